// Writes a small demo archive (FORUM1..3 .IDX and .DAT) into a folder: a few
// hundred made-up topics with replies and BASIC, HTML and resource-script
// snippets. Deterministic: the same bytes on every run.
//
//   mirt-demo-archive FOLDER
#include <cstdio>
#include <new>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A small fixed generator, so the archive never depends on the library's.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Takes one 64-bit linear congruential step, which wraps modulo 2^64 because the arithmetic is
  // unsigned, and returns bits 33 to 63, so the value is always below 2^31.
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Maps to 0..n-1 by remainder, so n must be positive.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  template <typename T>
  const T& Pick(const std::vector<T>& v) {
    // Each call uses exactly one draw, and v must not be empty.
    return v[static_cast<size_t>(Below(static_cast<int>(v.size())))];
  }

 private:
  std::uint64_t state_;
};

const std::vector<std::string> kFirst = {"Alma",  "Bertil", "Chidi",  "Dora",     "Emeric", "Fenna",   "Gaspard",
                                         "Hilde", "Ivo",    "Jorun",  "Kasimir",  "Liesel", "Mato",    "Nadia",
                                         "Oskar", "Pia",    "Quirin", "Rosalind", "Sven",   "Tilda",   "Ulrich",
                                         "Vera",  "Wendel", "Xenia",  "Yorick",   "Zita",   "Ren\xE9", "Zo\xEB"};
const std::vector<std::string> kLast = {"Ackerly",  "Brumm",    "Castellan", "Dunmore", "Eskola",    "Falkner",
                                        "Grisham",  "Holloway", "Ingram",    "Jessup",  "Kowalczyk", "Lindqvist",
                                        "Morrow",   "Nakamura", "Okafor",    "Pell",    "Quist",     "Ravensworth",
                                        "Sandoval", "Thorne",   "M\xFCller", "Varga",   "Whitlock",  "Yilmaz"};
const std::vector<std::string> kRanks = {"Member", "Senior Member", "Moderator", "New Member", "Guest"};
const std::vector<std::string> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};

// Pools for one forum: subjects for the topic lines, and sentences from which paragraphs are
// built.
struct ForumText {
  std::vector<std::string> subjects;
  std::vector<std::string> sentences;
};

const ForumText kBugs = {
    {"Crash when closing a dialog twice", "LISTBOX loses its selection after sort",
     "Compiler reports wrong line for missing END IF", "Suggestion: a NOT EQUAL operator for strings",
     "Timer stops after the window is minimized", "PRINT USING rounds 2.5 the wrong way",
     "Resource compiler rejects DIALOGEX with a menu", "Feature request: inline assembler labels",
     "ARRAY SORT is slow on 500000 strings", "Caret vanishes in a read-only edit control",
     "Tooltips do not show on disabled buttons", "Wrong colour of the focus rectangle",
     "Suggestion: warn about unused variables", "GPF with nested SELECT CASE and EXIT FUNCTION",
     "Help file links point to the old site"},
    {"I can reproduce it every time with the code below.", "It only happens on the second run.",
     "The same code worked with the previous version.", "Is there a workaround until the next update?",
     "Thanks for looking into it.", "Attached is the smallest program that shows it.",
     "This would save a lot of typing in larger projects.", "The debugger shows the value as zero.",
     "Confirmed here as well, on two different machines.", "A fix is planned for the next release."}};

const ForumText kStories = {
    {"The lighthouse keeper of Skarholm", "Brief bio: the tinker Oswin Hale", "Letters from the salt flats",
     "A story about a clockwork heron", "Character sheet: Captain Maren Vos", "The last ferry of autumn",
     "Bio of the cartographer Ilse Brandt", "Night market at Quillon Bridge", "The orchard that forgot winter",
     "Short story: Seven keys for a door", "Who is the woman in grey?", "The apprentice who painted rain"},
    {"The fog came in before the bells had finished.", "Nobody in the village remembered her name.",
     "He kept every receipt in a tin box under the stairs.", "The map showed a river that was not there.",
     "She laughed, and the lamps flickered once.", "By morning the tracks had filled with snow.",
     "Chapter two follows next week, if you like it.", "I wrote this on the train, so be gentle.",
     "Lovely imagery, especially the part with the lanterns.", "What happens to the heron in the end?"}};

const ForumText kGeneral = {
    {"How do I read a file line by line?", "Drawing a gradient on a dialog", "Best way to store settings",
     "Converting a date to a serial number", "Owner-drawn list box example", "Using a web page as help",
     "Sorting a string array without case", "Sending keys to another window", "Printing a text file",
     "Centering a dialog on its parent", "Reading the registry safely", "A tiny HTML generator",
     "Where do I put my resource script?", "Splitting a line at tabs", "Fast string concatenation"},
    {"Here is what I use in my own programs.", "Try the following, it should get you started.",
     "Remember to close the file when you are done.", "You can also do it with a memory buffer.",
     "The documentation has a short example as well.", "That did the trick, many thanks!",
     "Works fine here, even with long lines.", "Be careful with the length of the buffer.",
     "I would keep it simple and use the built-in statement.", "Good question, I wondered the same."}};

// Returns one of four fixed BASIC snippets. They use LF line ends only and end in a newline, and
// one draw picks the snippet.
std::string Basic(Random& r) {
  const std::vector<std::string> snippets = {
      "FUNCTION PBMAIN () AS LONG\n    LOCAL i AS LONG, s AS STRING\n    FOR i = 1 TO 10\n"
      "        s = s & STR$(i) ' build the list\n    NEXT\n    MSGBOX s, %MB_OK, \"Numbers\"\nEND FUNCTION\n",
      "SUB ReadLines (BYVAL fileName AS STRING)\n    LOCAL hFile AS LONG, lineText AS STRING\n"
      "    hFile = FREEFILE\n    OPEN fileName FOR INPUT AS #hFile\n    WHILE NOT EOF(hFile)\n"
      "        LINE INPUT #hFile, lineText\n        PRINT lineText\n    WEND\n    CLOSE #hFile\nEND SUB\n",
      "' Centre a dialog over its parent\nSUB CenterOver (BYVAL hDlg AS DWORD, BYVAL hParent AS DWORD)\n"
      "    LOCAL rc AS RECT, rp AS RECT\n    GetWindowRect hDlg, rc\n    GetWindowRect hParent, rp\n"
      "    SetWindowPos hDlg, 0, (rp.nLeft + rp.nRight - rc.nRight + rc.nLeft) \\ 2, _\n"
      "                 (rp.nTop + rp.nBottom - rc.nBottom + rc.nTop) \\ 2, 0, 0, %SWP_NOSIZE\nEND SUB\n",
      "DIM a(1 TO 5) AS STRING\nARRAY ASSIGN a() = \"pear\", \"Apple\", \"fig\", \"Banana\", \"cherry\"\n"
      "ARRAY SORT a(), COLLATE UCASE\nREM the array is now in alphabetical order\n"};
  return r.Pick(snippets);
}

// Returns one of two HTML snippets, picked with one draw.
std::string Html(Random& r) {
  const std::vector<std::string> snippets = {
      "<html>\n<head><title>Help</title></head>\n<body bgcolor=\"#FFFFFF\">\n"
      "<!-- generated page -->\n<h1>Contents</h1>\n<p>Choose a <a href=\"topic1.html\">topic</a>.</p>\n"
      "</body>\n</html>\n",
      "<table border=\"1\" cellpadding=\"2\">\n  <tr><td>Name</td><td>Value</td></tr>\n"
      "  <tr><td>Width</td><td>640</td></tr>\n</table>\n"};
  return r.Pick(snippets);
}

// Returns one of two resource-script snippets, picked with one draw.
std::string Resource(Random& r) {
  const std::vector<std::string> snippets = {
      "#include \"resource.h\"\nIDD_MAIN DIALOGEX 0, 0, 200, 100\nSTYLE WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
      "CAPTION \"Main\"\nFONT 8, \"MS Sans Serif\"\nBEGIN\n    DEFPUSHBUTTON \"OK\", IDOK, 140, 80, 50, 14\n"
      "    LTEXT \"Hello\", -1, 10, 10, 100, 8 // a label\nEND\n",
      "IDI_APP ICON \"app.ico\"\nSTRINGTABLE\nBEGIN\n    1, \"Ready\"\n    2, \"Working...\"\nEND\n"};
  return r.Pick(snippets);
}

// Month and year come from the index, so they rise in steps as the topics go on: the month changes
// every 10 values and wraps after 12, and the year offset changes every 120 and wraps after 9. For
// index 125, the month is (125 / 10) % 12 = 0 and the year offset is (125 / 120) % 9 = 1. Day
// 1..28, hour 1..12, minute and the AM or PM mark are drawn in that order, and day 28 at most fits
// every month.
std::string Date(Random& r, int index) {
  const int year = 2000 + (index / 120) % 9;
  const int month = (index / 10) % 12;
  const int day = 1 + r.Below(28);
  const int hour = 1 + r.Below(12);
  const int minute = r.Below(60);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %02d, %04d %02d:%02d %s", kMonths[static_cast<size_t>(month)].c_str(), day, year,
                hour, minute, r.Below(2) ? "PM" : "AM");
  return buf;
}

// Joins one to four sentences with single blanks and ends them with a newline, and a sentence can
// repeat.
std::string Paragraph(Random& r, const ForumText& t) {
  std::string p;
  const int n = 1 + r.Below(4);
  for (int i = 0; i < n; ++i) p += (i ? " " : "") + r.Pick(t.sentences);
  return p + "\n";
}

// The kind is drawn below 3, or below 8 in forum 2, so forum 2 gets no snippet five times in
// eight. Kind 0 is BASIC. Kind 1 is a resource script in forum 1 and HTML elsewhere. Kind 2 is a
// resource script in forum 3 and BASIC elsewhere.
std::string Snippet(Random& r, int forum) {
  const int kind = r.Below(forum == 2 ? 8 : 3);
  if (kind == 0) return Basic(r);
  if (kind == 1) return forum == 1 ? Resource(r) : Html(r);
  if (kind == 2) return forum == 3 ? Resource(r) : Basic(r);
  return "";
}

// Builds the whole .DAT text and its .IDX in memory, then writes both files. Each topic is one
// message. Its index line holds, separated by tabs, the subject, author, date, topic id, the
// 1-based start of the message in the .DAT and its byte length. A fixed seed per forum and a fixed
// order of draws give the same bytes on every run, so adding or moving any draw changes everything
// after it.
bool WriteForum(const std::string& folder, int forum, const ForumText& text, int topics, std::uint64_t seed) {
  Random r(seed);
  std::string index, store;
  for (int i = 0; i < topics; ++i) {
    std::string subject = r.Pick(text.subjects);
    // A third of the subjects get a suffix from " (2)" to " (6)".
    if (r.Below(3) == 0) subject += " (" + std::to_string(2 + r.Below(5)) + ")";
    const std::string author = r.Pick(kFirst) + " " + r.Pick(kLast);
    // The date index i * 3 + forum grows with the topic, and the replies use the indexes that
    // follow it.
    const std::string date = Date(r, i * 3 + forum);
    // Ids are forum * 10000 + i + 1, so the first topic of forum 2 is 20001.
    const int topicId = forum * 10000 + i + 1;

    std::string msg;
    msg += "Topic: https://forum.example.org/forum" + std::to_string(forum) + "/topic" + std::to_string(topicId) +
           ".html\n";
    msg += "\n";
    msg += "Subject: " + subject + "\n";
    msg += "Author:  " + author + ", " + r.Pick(kRanks) + "\n";
    msg += "Date:    " + date + "\n";
    msg += "\n";
    msg += Paragraph(r, text);
    msg += Snippet(r, forum);
    const int replies = r.Below(5);
    for (int k = 0; k < replies; ++k) {
      // Each reply starts after a blank line with a 'FOLLOW-UP line.
      msg += "\n'FOLLOW-UP\n";
      msg += "Author:  " + r.Pick(kFirst) + " " + r.Pick(kLast) + ", " + r.Pick(kRanks) + "\n";
      msg += "Date:    " + Date(r, i * 3 + forum + k + 1) + "\n\n";
      msg += Paragraph(r, text);
      if (r.Below(3) == 0) msg += Snippet(r, forum);
    }
    // Positions are 1-based: the first message starts at 1, and the next one starts at 1 plus the
    // size of the first.
    const size_t pos = store.size() + 1;
    store += msg;
    index += subject + "\t" + author + "\t" + date + "\t" + std::to_string(topicId) + "\t" + std::to_string(pos) +
             "\t" + std::to_string(msg.size()) + "\n";
  }
  const std::string base = folder + "/FORUM" + std::to_string(forum);
  // Binary mode writes the LF line ends byte for byte, with no conversion.
  std::ofstream idx(base + ".IDX", std::ios::binary), dat(base + ".DAT", std::ios::binary);
  idx << index;
  dat << store;
  // Both streams must still be good after writing, and a file that could not be opened leaves its
  // stream bad.
  return idx.good() && dat.good();
}

}  // namespace

static int Run(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mirt-demo-archive FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  // The three forums hold 140 + 90 + 170 = 400 topics. The && chain stops at the first forum that
  // fails, so no forum after it is written.
  bool ok = WriteForum(folder, 1, kBugs, 140, 11) && WriteForum(folder, 2, kStories, 90, 22) &&
            WriteForum(folder, 3, kGeneral, 170, 33);
  if (!ok) {
    std::cerr << "mirt-demo-archive: cannot write the archive in " << folder << "\n";
    return 1;
  }
  return 0;
}

// An allocation failure while the text is built is reported, with exit code 1, and no other
// exception is caught here.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("mirt-demo-archive: out of memory\n", stderr);
    return 1;
  }
}
