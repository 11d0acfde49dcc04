// Writes a large, deterministic archive for the benchmarks: three forums of
// forum-like messages (header lines, paragraphs, replies), texts back to back.
// usage: gen_archive FOLDER [TOPICS_FORUM1 TOPICS_FORUM2 TOPICS_FORUM3]
//        gen_archive --zipf --store-gb X|--store-mb N [--seed S] FOLDER
//        gen_archive --zipf --append-mb N [--seed S] FOLDER
// The second form writes an archive of about the given store size whose words
// follow a Zipf law over a vocabulary of 200,000 words, with planted words of
// known frequency; it lists them, with the number of topics holding each, in
// FOLDER/bench-words.tsv (see WriteWordList). The third adds about N MB of
// new topics (nothing planted) to the end of forum 3 of such an archive.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Every step mixes the state by shifts and XORs, so the state must start nonzero: a state of zero
// stays zero and every Next then returns zero. WriteForum seeds it with an odd constant times the
// forum number 1 to 3, and that product is never zero.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Takes the high 32 bits of Next modulo n, so n must be nonzero. The result lies in [0, n).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }
};

// The order is the rank: Vocabulary gives the entry at index i the weight 1/(i+1). Some entries
// hold bytes above 127, so the store is not pure ASCII. The "\xFC" "ber" split is needed because a
// hex escape would otherwise go on to swallow the following hex digits b and e.
const char* const kCommon[] = {
    "the",
    "to",
    "and",
    "a",
    "of",
    "is",
    "in",
    "it",
    "you",
    "that",
    "for",
    "this",
    "with",
    "on",
    "be",
    "if",
    "not",
    "can",
    "but",
    "have",
    "are",
    "as",
    "or",
    "do",
    "code",
    "function",
    "window",
    "my",
    "so",
    "when",
    "program",
    "use",
    "will",
    "there",
    "what",
    "at",
    "from",
    "an",
    "all",
    "would",
    "file",
    "get",
    "one",
    "just",
    "handle",
    "string",
    "like",
    "error",
    "by",
    "your",
    "compiler",
    "how",
    "any",
    "message",
    "then",
    "no",
    "set",
    "should",
    "which",
    "value",
    "thanks",
    "here",
    "array",
    "dialog",
    "control",
    "loop",
    "long",
    "dim",
    "sub",
    "end",
    "text",
    "data",
    "caf\xE9",
    "na\xEFve",
    "r\xE9sum\xE9",
    "\xFC"
    "ber",
    "listbox",
    "callback",
    "pointer",
};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Makes a 4000-word list: kCommon first, then made-up words. It then builds a 65,536-slot lookup
// table that maps a uniform 16-bit number to a word index in proportion to the word's weight.
class Vocabulary {
 public:
  explicit Vocabulary(Rng& rng) {
    for (const char* w : kCommon) words_.push_back(w);
    // Made-up words for the long tail.
    const char* syll[] = {"ka", "lo", "mi", "ter", "ban", "qu", "ex", "zor", "pel", "vin", "dra", "su", "ton", "re"};
    // Made-up words are not checked against each other or against kCommon. A repeated word
    // therefore takes up more than one rank and gets the weights of all of them.
    while (words_.size() < 4000) {
      std::string w;
      // Each made-up word has 2 to 4 syllables, each drawn from the 14 entries of syll.
      for (uint32_t k = 2 + rng.Below(3); k > 0; --k) w += syll[rng.Below(14)];
      words_.push_back(w);
    }
    // Zipf-like: word i drawn with weight 1/(i+1).
    double total = 0;
    // total is the sum of 1/1 through 1/4000, about 8.87.
    for (size_t i = 0; i < words_.size(); ++i) total += 1.0 / static_cast<double>(i + 1);
    double acc = 0;
    size_t w = 0;
    table_.resize(1 << 16);
    for (size_t slot = 0; slot < table_.size(); ++slot) {
      // Aims at the middle of the slot's share of the total weight. For slot 0 that is 0.5/65536
      // times total.
      double target = (static_cast<double>(slot) + 0.5) / static_cast<double>(table_.size()) * total;
      // acc is the weight of all words before w. The loop moves on while word w's range ends
      // before the target. For example, word 0 has weight 1 of about 8.87, so it takes roughly 11%
      // of the slots, about 7,400. Each tail word gets one or two slots. The w + 1 < size guard
      // keeps w in range even when rounding leaves a target past the end.
      while (acc + 1.0 / static_cast<double>(w + 1) < target && w + 1 < words_.size())
        acc += 1.0 / static_cast<double>(++w);
      table_[slot] = static_cast<uint16_t>(w);
    }
  }
  // The top 16 bits of Next pick a slot uniformly, and the slot names the word.
  const std::string& Pick(Rng& rng) const { return words_[table_[rng.Next() >> 48]]; }

 private:
  std::vector<std::string> words_;
  std::vector<uint16_t> table_;
};

// Appends the given number of words. The first word is capitalized only if it starts with an ASCII
// lowercase letter. The last word is followed by ". " and every other word by " ", so the output
// always ends in a space.
void Sentence(std::string& out, const Vocabulary& vocab, Rng& rng, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) {
    const std::string& w = vocab.Pick(rng);
    if (i == 0 && w[0] >= 'a' && w[0] <= 'z') {
      out += static_cast<char>(w[0] - 32);
      out.append(w, 1, std::string::npos);
    } else {
      out += w;
    }
    out += (i + 1 == words) ? ". " : " ";
  }
}

// Each line gets whole sentences until it reaches 50 + Below(25) characters. The bound is drawn
// again at every check, and the last sentence can carry a line past it.
void Body(std::string& out, const Vocabulary& vocab, Rng& rng, uint32_t lines) {
  for (uint32_t l = 0; l < lines; ++l) {
    size_t start = out.size();
    while (out.size() - start < 50 + rng.Below(25)) Sentence(out, vocab, rng, 4 + rng.Below(8));
    out += '\n';
  }
}

// Writes FORUMn.IDX and FORUMn.DAT. DAT holds the topic texts back to back. Each IDX line gives a
// topic's subject, author, date, number, 1-based offset in DAT and text length, separated by tabs.
// Both files are buffered and written in chunks. The forum's byte count is added to storeBytes.
bool WriteForum(const std::string& folder, int n, uint64_t topics, uint64_t seed, uint64_t& storeBytes) {
  Rng rng{seed};
  Vocabulary vocab(rng);
  std::string idxPath = folder + "FORUM" + std::to_string(n) + ".IDX";
  std::string datPath = folder + "FORUM" + std::to_string(n) + ".DAT";
  FILE* idx = std::fopen(idxPath.c_str(), "wb");
  FILE* dat = std::fopen(datPath.c_str(), "wb");
  if (!idx || !dat) return false;
  std::string idxBuf, datBuf, text, subject, author, date;
  // Offsets in the index are 1-based: the first text sits at pos 1, which is byte 0 of the DAT
  // file.
  uint64_t pos = 1;
  const char* names[] = {"Mike", "Egbert", "Borje", "Lance", "Semen", "Dave", "Chris", "Adam", "Eros", "Paul"};
  for (uint64_t t = 0; t < topics; ++t) {
    subject.clear();
    Sentence(subject, vocab, rng, 2 + rng.Below(6));
    // Drops the trailing space that Sentence leaves, so the subject ends with its period.
    subject.pop_back();
    author = std::string(names[rng.Below(10)]) + " " + std::string(names[rng.Below(10)]).substr(0, 1) +
             std::to_string(rng.Below(500));
    char d[64];
    unsigned hour = 1 + rng.Below(12);
    // Gives dates such as "March 05, 2003 07:42 PM": days 1 to 28, years 1998 to 2009, and a
    // 12-hour clock with the hour in 1 to 12.
    std::snprintf(d, sizeof d, "%s %02u, %u %02u:%02u %s", kMonths[rng.Below(12)], 1 + rng.Below(28),
                  1998 + rng.Below(12), hour, rng.Below(60), rng.Below(2) ? "PM" : "AM");
    date = d;
    text.clear();
    // The id n*10000000 + t stays unique across forums as long as a forum has fewer than ten
    // million topics.
    text += "Link:    http://forum.example/support/topic?id=" + std::to_string(n * 10000000 + t) + "\n\n";
    text += "Subject: " + subject + "\nAuthor:  " + author + ", member\nDate:    " + date + "\n\n";
    Body(text, vocab, rng, 1 + rng.Below(4));
    // Topics 7, 50028, 100049 and so on get the rare word. With the default counts that is 4
    // topics in each small forum (t up to 150070) and 40 in forum 3, 48 in all.
    if (t % 50021 == 7) text += "A rare xylophone shows up here.\n";
    // Adds 0 to 2 follow-ups, each with 1 to 3 body lines.
    for (uint32_t r = rng.Below(3); r > 0; --r) {
      text += "'FOLLOW-UP\nAuthor:  " + std::string(names[rng.Below(10)]) + "\n";
      Body(text, vocab, rng, 1 + rng.Below(3));
    }
    idxBuf += subject + '\t' + author + '\t' + date + '\t' + std::to_string(t) + '\t' + std::to_string(pos) + '\t' +
              std::to_string(text.size()) + '\n';
    datBuf += text;
    pos += text.size();
    // Flushes both buffers once the store buffer passes 32 MiB, which keeps memory bounded for
    // millions of topics. The index lines stay in step with the texts.
    if (datBuf.size() > (32u << 20)) {
      std::fwrite(datBuf.data(), 1, datBuf.size(), dat);
      std::fwrite(idxBuf.data(), 1, idxBuf.size(), idx);
      datBuf.clear();
      idxBuf.clear();
    }
  }
  std::fwrite(datBuf.data(), 1, datBuf.size(), dat);
  std::fwrite(idxBuf.data(), 1, idxBuf.size(), idx);
  // The store file is closed first, and the index file is then closed whether or not that
  // succeeded. A failure of either close makes the result false.
  bool ok = std::fclose(dat) == 0;
  ok = std::fclose(idx) == 0 && ok;
  // pos - 1 is the number of bytes written to this forum's DAT file.
  storeBytes += pos - 1;
  return ok;
}

}  // namespace

int ZipfMain(int argc, char** argv);

int main(int argc, char** argv) {
  // Hands ZipfMain the arguments after the program name and "--zipf".
  if (argc > 1 && std::strcmp(argv[1], "--zipf") == 0) return ZipfMain(argc - 2, argv + 2);
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr,
                 "usage: gen_archive FOLDER [TOPICS1 TOPICS2 TOPICS3]\n"
                 "       gen_archive --zipf --store-gb X|--store-mb N|--append-mb N [--seed S] FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  // Defaults to two small forums and one large one, 2.4 million topics in all.
  uint64_t counts[3] = {200000, 200000, 2000000};
  if (argc == 5)
    for (int i = 0; i < 3; ++i) counts[i] = std::strtoull(argv[2 + i], nullptr, 10);
  uint64_t store = 0;
  for (int n = 1; n <= 3; ++n)
    if (!WriteForum(folder, n, counts[n - 1], 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(n), store)) {
      std::fprintf(stderr, "gen_archive: cannot write forum %d in %s\n", n, folder.c_str());
      return 1;
    }
  std::fprintf(stderr, "%llu topics, %llu bytes of message store\n",
               static_cast<unsigned long long>(counts[0] + counts[1] + counts[2]),
               static_cast<unsigned long long>(store));
  return 0;
}

// The Zipf archive (--zipf): words drawn from a vocabulary of 200,000 with
// weight 1 / rank, messages the size of a mailing list's, and planted words
// of known frequency for the index benchmarks.
namespace {

// xorshift64*: better low bits than the plain xorshift above, which the
// alias table uses.
struct Rng64 {
  uint64_t s;
  uint64_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
  // Maps the top 32 bits into [0, n) by multiplying and shifting rather than taking a modulo. For
  // n = 12 and top bits 2^31, the result is 6.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
};

// Scrambles its input so that neighbouring inputs, such as consecutive topic numbers or seeds,
// give unrelated outputs. The topic-frequency choices and the generator seeds are drawn from it.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The most frequent words of English mail on a programming forum, roughly by
// rank; duplicates are dropped when the vocabulary is made.
const char* const kEnglish[] = {"the",
                                "to",
                                "and",
                                "of",
                                "a",
                                "I",
                                "in",
                                "is",
                                "it",
                                "you",
                                "that",
                                "for",
                                "this",
                                "on",
                                "with",
                                "be",
                                "have",
                                "not",
                                "are",
                                "as",
                                "if",
                                "but",
                                "can",
                                "or",
                                "was",
                                "my",
                                "do",
                                "at",
                                "so",
                                "from",
                                "will",
                                "what",
                                "an",
                                "by",
                                "all",
                                "there",
                                "one",
                                "would",
                                "your",
                                "just",
                                "when",
                                "they",
                                "has",
                                "get",
                                "like",
                                "no",
                                "any",
                                "then",
                                "some",
                                "use",
                                "which",
                                "about",
                                "me",
                                "know",
                                "been",
                                "how",
                                "more",
                                "here",
                                "should",
                                "out",
                                "we",
                                "also",
                                "thanks",
                                "up",
                                "only",
                                "other",
                                "think",
                                "need",
                                "file",
                                "code",
                                "because",
                                "problem",
                                "does",
                                "way",
                                "new",
                                "work",
                                "want",
                                "time",
                                "did",
                                "see",
                                "set",
                                "could",
                                "make",
                                "than",
                                "try",
                                "first",
                                "program",
                                "them",
                                "using",
                                "value",
                                "it's",
                                "don't",
                                "into",
                                "now",
                                "where",
                                "same",
                                "each",
                                "data",
                                "these",
                                "string",
                                "function",
                                "window",
                                "error",
                                "help",
                                "his",
                                "who",
                                "two",
                                "line",
                                "list",
                                "while",
                                "text",
                                "name",
                                "used",
                                "why",
                                "number",
                                "call",
                                "form",
                                "run",
                                "those",
                                "sure",
                                "well",
                                "still",
                                "after",
                                "find",
                                "look",
                                "something",
                                "very",
                                "good",
                                "even",
                                "may",
                                "back",
                                "much",
                                "over",
                                "right",
                                "version",
                                "system",
                                "question",
                                "message",
                                "change",
                                "again",
                                "its",
                                "user",
                                "thing",
                                "mail",
                                "send",
                                "test",
                                "without",
                                "read",
                                "object",
                                "around",
                                "both",
                                "last",
                                "next",
                                "case",
                                "type",
                                "own",
                                "let",
                                "put",
                                "add",
                                "between",
                                "example",
                                "great",
                                "off",
                                "write",
                                "long",
                                "end",
                                "return",
                                "since",
                                "before",
                                "few",
                                "every",
                                "might",
                                "said",
                                "another",
                                "control",
                                "memory",
                                "array",
                                "loop",
                                "class",
                                "variable",
                                "access",
                                "pointer",
                                "handle",
                                "dialog",
                                "button",
                                "callback",
                                "listbox",
                                "compiler",
                                "library",
                                "header",
                                "caf\xE9",
                                "na\xEFve",
                                "r\xE9sum\xE9",
                                "\xFC"
                                "ber",
                                "stra\xDF"
                                "e",
                                "\xE0",
                                "d\xE9j\xE0"};

// Code as it shows up in posts, ranked among the common words.
const char* const kCode[] = {
    "#include",    "->Next",      "A$",     "NULL",     "int",       "i++",     "==",      "{",      "}",
    "();",         "!=",          "&&",     "void",     "char*",     "return;", "#define", "0x00",   "->Prev",
    "B$",          "std::string", "m_hWnd", "HWND",     "LPARAM",    "sizeof",  "malloc",  "printf", "<stdio.h>",
    "<windows.h>", "x[i]",        "->Data", "//",       "/*",        "*/",      "Dim",     "Sub",    "End",
    "Mid$",        "Left$",       "&H0",    "\"\"",     "x=0",       "++i",     "->",      "::",     "#endif",
    "#ifdef",      "struct",      "const",  "unsigned", "GetDlgItem"};

// The text of every topic outside its words: no planted text may occur in it.
const char* const kFixed[] = {"Link:    http://forum.example/support/topic?id=",
                              "Subject: ",
                              "Author:  ",
                              ", member",
                              "Date:    ",
                              "'FOLLOW-UP",
                              "> ",
                              "AM",
                              "PM",
                              "January February March April May June July August September October November "
                              "December",
                              "Mike Egbert Borje Lance Semen Dave Chris Adam Eros Paul"};

// Capitalizes only an ASCII lowercase first byte. Other first bytes and the empty string are
// returned unchanged.
std::string Capitalized(std::string w) {
  if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
  return w;
}

// Upper-cases ASCII letters only. Bytes above 127 pass through as they are.
std::string Upper(std::string w) {
  for (char& c : w)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return w;
}

// A code-like form of a made-up word.
std::string Decorated(const std::string& stem, uint32_t kind) {
  // kind modulo 12 picks one of twelve forms. For example, stem "bako" with kind 8 gives
  // "BAKO_MAX", and with kind 9 gives "<bako.h>".
  switch (kind % 12) {
    case 0: return "->" + Capitalized(stem);
    case 1: return "#" + stem;
    case 2: return Capitalized(stem) + "$";
    case 3: return "m_" + stem;
    case 4: return Capitalized(stem) + "::Get";
    case 5: return stem + "()";
    case 6: return "p" + Capitalized(stem);
    case 7: return stem + "_t";
    case 8: return Upper(stem) + "_MAX";
    case 9: return "<" + stem + ".h>";
    case 10: return "&" + stem;
    default: return stem + "[i]";
  }
}

// Holds 200,000 distinct words ranked by frequency. Pick draws them in constant time through an
// alias table with weight 1/rank. MayOccur checks planted words against every word and against the
// fixed topic text.
class ZipfVocabulary {
 public:
  static constexpr size_t kWords = 200000;

  explicit ZipfVocabulary(uint64_t seed) {
    // seen makes every word in words_ distinct. A rejected duplicate costs only an attempt.
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& w) {
      if (seen.insert(w).second) words_.push_back(w);
    };
    // Code tokens ranked among the common words, one in every five.
    size_t code = 0;
    for (size_t i = 0; i < sizeof kEnglish / sizeof *kEnglish; ++i) {
      // From the English word at index 20 onward, a code token is inserted before every English
      // word whose index is a multiple of 4.
      if (i >= 20 && i % 4 == 0 && code < sizeof kCode / sizeof *kCode) add(kCode[code++]);
      add(kEnglish[i]);
    }
    while (code < sizeof kCode / sizeof *kCode) add(kCode[code++]);
    // The long tail: made-up words of syllables without j, q, x and z (the
    // planted words use those), one in twelve in a code-like form.
    static const char* const kSyllables[] = {
        "ba",  "be", "bi", "bo", "ca", "ce", "co", "da", "de",  "di", "do", "fa",  "fe",  "fi",  "ga",  "ge",  "go",
        "ha",  "he", "hi", "ka", "ke", "ki", "la", "le", "li",  "lo", "lu", "ma",  "me",  "mi",  "mo",  "mu",  "na",
        "ne",  "ni", "no", "pa", "pe", "pi", "po", "ra", "re",  "ri", "ro", "ru",  "sa",  "se",  "si",  "so",  "su",
        "ta",  "te", "ti", "to", "tu", "va", "ve", "vi", "wa",  "we", "wi", "ter", "ban", "pel", "vin", "dra", "ton",
        "str", "ck", "ng", "th", "ll", "st", "rt", "nd", "ing", "ed", "er", "s",   "ly",  "ent", "al",  "ous", "tion"};
    const uint32_t syllables = sizeof kSyllables / sizeof *kSyllables;
    // OR-ing in 1 keeps the xorshift state nonzero for any seed.
    Rng64 rng{seed | 1};
    uint32_t made = 0;
    while (words_.size() < kWords) {
      std::string w;
      for (uint32_t k = 2 + rng.Below(3); k > 0; --k) w += kSyllables[rng.Below(syllables)];
      // made counts attempts, including rejected duplicates. Every twelfth attempt is turned into
      // a code form.
      if (++made % 12 == 0) w = Decorated(w, rng.Below(12));
      add(w);
    }
    // Weight 1 / rank, drawn in constant time by an alias table (Vose).
    const size_t n = words_.size();
    std::vector<double> p(n);
    double total = 0;
    for (size_t i = 0; i < n; ++i) total += 1.0 / static_cast<double>(i + 1);
    // Scales the weights so they average 1 and sum to n. The total is about 12.78 for n = 200,000,
    // so p[0] is about 15,650, and the words past rank 15,650 fall below 1.
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<double>(n) / static_cast<double>(i + 1) / total;
    // A threshold of 2^32 means the column always yields its own word.
    threshold_.assign(n, 1ull << 32);
    alias_.resize(n);
    std::vector<uint32_t> small, large;
    // Columns below 1 need filling, and columns at or above 1 have weight to give away.
    for (size_t i = 0; i < n; ++i) (p[i] < 1.0 ? small : large).push_back(static_cast<uint32_t>(i));
    while (!small.empty() && !large.empty()) {
      const uint32_t s = small.back(), l = large.back();
      small.pop_back();
      // The threshold is p[s] in 32-bit fixed point. With p = 0.25 it is 2^30, so a quarter of the
      // draws that land on column s yield s and the rest yield alias_[s].
      threshold_[s] = static_cast<uint64_t>(p[s] * 4294967296.0);
      alias_[s] = l;
      // l gives 1 - p[s] to fill s's column. If l then drops below 1 it moves to the small list;
      // otherwise it stays on top of large and fills the next small column.
      p[l] = (p[l] + p[s]) - 1.0;
      if (p[l] < 1.0) {
        large.pop_back();
        small.push_back(l);
      }
    }
    for (size_t i = 0; i < n; ++i)
      if (threshold_[i] == (1ull << 32)) alias_[i] = static_cast<uint32_t>(i);
    // The newline between words keeps a newline-free search text from matching across two words.
    for (const std::string& w : words_) upperWords_ += Upper(w) + '\n';
  }

  const std::string& Pick(Rng64& rng) const {
    const uint64_t r = rng.Next();
    // The high 32 bits choose a column uniformly. The low 32 bits are then compared with its
    // threshold.
    const uint32_t i = static_cast<uint32_t>(((r >> 32) * words_.size()) >> 32);
    return words_[(r & 0xFFFFFFFFull) < threshold_[i] ? i : alias_[i]];
  }

  // Whether TEXT (ASCII) can occur in a topic other than where it is planted:
  // inside a word of the vocabulary or in the fixed text, in any case.
  bool MayOccur(const std::string& text) const {
    // Upper-cases both sides so the check ignores ASCII case, matching a case-insensitive search.
    // Matching a part of a word counts too.
    const std::string u = Upper(text);
    if (upperWords_.find(u) != std::string::npos) return true;
    for (const char* f : kFixed)
      if (Upper(f).find(u) != std::string::npos) return true;
    return false;
  }

 private:
  std::vector<std::string> words_;
  std::vector<uint64_t> threshold_;
  std::vector<uint32_t> alias_;
  std::string upperWords_;  // every word upper-cased, one a line
};

// The planted texts. Rare words go in a handful of topics spread evenly over
// the store, the two rare words together in three of them; the mid-frequency
// word in 1% of the topics; each word of the phrase alone in 0.5% and the
// phrase itself in 20 topics spread over the store.
const char kRare[] = "quillbadger";
const char kRare2[] = "zephyrine";
// This planted word has the "->" code form, and gen_archive writes its topic count to
// bench-words.tsv.
const char kSymbol[] = "->Wobblequant";
const char kMid[] = "marbleton";
const char kPhraseA[] = "velvet";
const char kPhraseB[] = "turbine";

struct Planting {
  // The schedule is sorted by atByte. Positions count bytes across all forums together, as
  // counts.store does.
  uint64_t atByte;  // planted in the first topic that starts at or after it
  // rare plants kRare and rare2 plants kRare2. An entry with both flags set puts the two words in
  // one topic.
  bool rare, rare2, symbol, phrase;
};

std::vector<Planting> PlantingSchedule(uint64_t storeBytes) {
  std::vector<Planting> list;
  const double s = static_cast<double>(storeBytes);
  auto at = [&](double f) { return static_cast<uint64_t>(s * f); };
  // Puts kRare in 6 topics at 1/12, 3/12 through 11/12 of the store. Those at k = 0, 2 and 4 also
  // get kRare2.
  for (int k = 0; k < 6; ++k) list.push_back({at((k + 0.5) / 6), true, k % 2 == 0, false, false});
  // Puts kRare2 alone at 0.25, about 0.583 and about 0.917 of the store.
  for (int k = 0; k < 3; ++k) list.push_back({at((k + 0.75) / 3), false, true, false, false});
  for (int k = 0; k < 5; ++k) list.push_back({at((k + 0.6) / 5), false, false, true, false});
  // Places the 20 phrase topics at 0.015, 0.065 and so on through 0.965 of the store. For a 1 GiB
  // store the first is at about 16 MB.
  for (int k = 0; k < 20; ++k) list.push_back({at((k + 0.3) / 20), false, false, false, true});
  // Sorting lets WriteZipfForum consume the entries in order with a single index, next.
  std::sort(list.begin(), list.end(), [](const Planting& a, const Planting& b) { return a.atByte < b.atByte; });
  return list;
}

struct PlantCounts {
  // A single object is shared by all forums, so topics and store count across the whole archive,
  // and the planted counts are per topic.
  uint64_t rare = 0, rare2 = 0, both = 0, symbol = 0, mid = 0, phrase = 0, topics = 0, store = 0;
};

// Paragraph of about LINES lines of about 72 characters, sentences of
// vocabulary words; EXTRA (if any) goes in as words of the first sentence.
void ZipfParagraph(std::string& out, const ZipfVocabulary& vocab, Rng64& rng, uint32_t lines,
                   const std::vector<const char*>& extra) {
  size_t lineStart = out.size();
  // With no extra words there is nothing to place, and extraAt is then n, which no word index
  // matches.
  bool placed = extra.empty();
  while (lines > 0) {
    const uint32_t n = 3 + rng.Below(15);
    // The extra words go at a random spot in the first sentence. Once they are placed, later
    // sentences get n, which is never reached.
    const uint32_t extraAt = placed ? n : rng.Below(n);
    for (uint32_t i = 0; i < n && lines > 0; ++i) {
      if (i == extraAt) {
        for (const char* e : extra) {
          out += e;
          out += ' ';
        }
        placed = true;
      }
      const std::string& w = vocab.Pick(rng);
      // Capitalizes the first word of a sentence only if it starts with an ASCII lowercase letter,
      // so code tokens such as "#include" stay as they are.
      if (i == 0 && w[0] >= 'a' && w[0] <= 'z') {
        out += static_cast<char>(w[0] - 32);
        out.append(w, 1, std::string::npos);
      } else {
        out += w;
      }
      // A sentence ends in '?' about one time in six and in '.' otherwise. A word inside a
      // sentence takes a comma about one time in ten.
      if (i + 1 == n)
        out += rng.Below(6) == 0 ? '?' : '.';
      else if (rng.Below(10) == 0)
        out += ',';
      // Words are never split, so a line ends at the first word that takes it to 72 characters or
      // more, and the paragraph has the requested number of lines.
      if (out.size() - lineStart >= 72) {
        out += '\n';
        lineStart = out.size();
        --lines;
      } else {
        out += ' ';
      }
    }
  }
  // If the lines ran out before the chosen position in the first sentence, the extra words still
  // go in at the end, so a planted word is never lost.
  if (!placed)
    for (const char* e : extra) {
      out += e;
      out += ' ';
    }
  // Ends the last line and adds an empty line, so paragraphs are separated by a blank line.
  if (out.back() == ' ') out.back() = '\n';
  out += '\n';
}

void ZipfPost(std::string& out, const ZipfVocabulary& vocab, Rng64& rng, const std::vector<const char*>& extra) {
  // A post has 1 to 4 paragraphs of 1 to 6 lines each. Only the first paragraph carries the extra
  // words.
  for (uint32_t p = 1 + rng.Below(4), i = 0; i < p; ++i)
    ZipfParagraph(out, vocab, rng, 1 + rng.Below(6), i == 0 ? extra : std::vector<const char*>{});
}

// Writes forum N with about FORUM_BYTES of texts; with APPEND, adds that much
// to its end instead (new topics, nothing planted), as an import does.
bool WriteZipfForum(const std::string& folder, int n, uint64_t forumBytes, const ZipfVocabulary& vocab, Rng64& rng,
                    std::vector<Planting>& schedule, size_t& next, PlantCounts& counts, bool append = false) {
  const std::string idxPath = folder + "FORUM" + std::to_string(n) + ".IDX";
  const std::string datPath = folder + "FORUM" + std::to_string(n) + ".DAT";
  uint64_t firstTopic = 0, pos = 1;
  if (append) {
    FILE* old = std::fopen(idxPath.c_str(), "rb");
    if (!old) return false;
    // Counts the existing index lines, so appended topics continue the forum's numbering.
    for (int c; (c = std::getc(old)) != EOF;) firstTopic += c == '\n';
    std::fclose(old);
  }
  FILE* idx = std::fopen(idxPath.c_str(), append ? "ab" : "wb");
  FILE* dat = std::fopen(datPath.c_str(), append ? "ab" : "wb");
  // Seeks to the end before taking the size, so appended offsets stay 1-based and continue from
  // the end of the existing store.
  if (dat && append && std::fseek(dat, 0, SEEK_END) == 0) pos = 1 + static_cast<uint64_t>(std::ftell(dat));
  // end is the last offset to reach. The loop stops after the topic that passes it, overshooting
  // by at most one topic.
  const uint64_t end = pos - 1 + forumBytes;
  if (!idx || !dat) {
    if (idx) std::fclose(idx);
    if (dat) std::fclose(dat);
    return false;
  }
  static const char* const names[] = {"Mike", "Egbert", "Borje", "Lance", "Semen",
                                      "Dave", "Chris",  "Adam",  "Eros",  "Paul"};
  std::string idxBuf, datBuf, text, subject, author;
  std::vector<const char*> extra;
  bool ok = true;
  for (uint64_t t = firstTopic; pos - 1 < end; ++t) {
    // t numbers topics within this forum, while topic is the count across all forums and feeds
    // Mix.
    const uint64_t topic = counts.topics++;
    extra.clear();
    bool rare = false, rare2 = false;
    // A topic takes at most one schedule entry, once the bytes written in all forums reach its
    // position. Entries that fall due together go into consecutive topics.
    if (next < schedule.size() && counts.store >= schedule[next].atByte) {
      const Planting& p = schedule[next++];
      rare = p.rare;
      rare2 = p.rare2;
      if (p.rare) extra.push_back(kRare);
      if (p.symbol) extra.push_back(kSymbol);
      if (p.phrase) {
        extra.push_back(kPhraseA);
        extra.push_back(kPhraseB);
        ++counts.phrase;
      }
      counts.symbol += p.symbol;
    }
    // In append mode h is 3, so 3 % 100 and 3 % 200 are both 3 and none of the frequency plantings
    // fire.
    const uint64_t h = append ? 3 : Mix(topic);
    // About 1% of topics get the mid word, and about 0.5% each get the two phrase words alone (h %
    // 200 of 1 or 2). Those residues never overlap the mid case.
    if (h % 100 == 0) {
      extra.push_back(kMid);
      ++counts.mid;
    }
    if (h % 200 == 1) extra.push_back(kPhraseA);
    if (h % 200 == 2) extra.push_back(kPhraseB);
    counts.rare += rare;
    counts.rare2 += rare2;
    counts.both += rare && rare2;

    subject.clear();
    // A subject has 2 to 7 words with the first capitalized and, unlike the first generator's
    // subjects, no period.
    for (uint32_t k = 2 + rng.Below(6), i = 0; i < k; ++i) {
      if (i) subject += ' ';
      subject += i ? vocab.Pick(rng) : Capitalized(vocab.Pick(rng));
    }
    author = std::string(names[rng.Below(10)]) + " " + names[rng.Below(10)][0] + std::to_string(rng.Below(500));
    char date[64];
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    std::snprintf(date, sizeof date, "%s %02u, %u %02u:%02u %s", months[rng.Below(12)], 1 + rng.Below(28),
                  1998 + rng.Below(12), 1 + rng.Below(12), rng.Below(60), rng.Below(2) ? "PM" : "AM");
    text.clear();
    text += "Link:    http://forum.example/support/topic?id=" + std::to_string(n * 100000000ull + t) + "\n\n";
    text += "Subject: " + subject + "\nAuthor:  " + author + ", member\nDate:    " + date + "\n\n";
    // Marks where the post begins, so the next reply can quote its first line.
    size_t bodyStart = text.size();
    ZipfPost(text, vocab, rng, extra);
    // Replies quote a line of the post before them, as mail does; the second
    // rare word goes in the first reply.
    uint32_t replies = rng.Below(5);
    // Forces at least one reply so kRare2 has one to go in.
    if (rare2 && replies == 0) replies = 1;
    for (uint32_t i = 0; i < replies; ++i) {
      // Each reply quotes the first line of the post before it. Since that line is itself a "> "
      // quote, replies after the first nest their quotes. Quoting copies text only within the same
      // topic, so the per-topic counts still hold.
      const size_t quoteEnd = text.find('\n', bodyStart);
      const std::string quote = text.substr(bodyStart, quoteEnd - bodyStart);
      text += "'FOLLOW-UP\nAuthor:  " + std::string(names[rng.Below(10)]) + "\n";
      bodyStart = text.size();
      if (!quote.empty()) text += "> " + quote + "\n\n";
      ZipfPost(text, vocab, rng, i == 0 && rare2 ? std::vector<const char*>{kRare2} : std::vector<const char*>{});
    }
    idxBuf += subject + '\t' + author + '\t' + date + '\t' + std::to_string(t) + '\t' + std::to_string(pos) + '\t' +
              std::to_string(text.size()) + '\n';
    datBuf += text;
    pos += text.size();
    counts.store += text.size();
    if (datBuf.size() > (32u << 20)) {
      // ok records any short write, and writing goes on regardless, so the caller learns of a
      // failure only at the end.
      ok = std::fwrite(datBuf.data(), 1, datBuf.size(), dat) == datBuf.size() && ok;
      ok = std::fwrite(idxBuf.data(), 1, idxBuf.size(), idx) == idxBuf.size() && ok;
      datBuf.clear();
      idxBuf.clear();
    }
  }
  ok = std::fwrite(datBuf.data(), 1, datBuf.size(), dat) == datBuf.size() && ok;
  ok = std::fwrite(idxBuf.data(), 1, idxBuf.size(), idx) == idxBuf.size() && ok;
  ok = std::fclose(dat) == 0 && ok;
  ok = std::fclose(idx) == 0 && ok;
  return ok;
}

}  // namespace

namespace {

// FOLDER/bench-words.tsv: what the benchmarks search, a line each: a label, the
// search mode, the number of topics that hold the text (-1: not counted) and
// the text, TAB-separated (the text last: it may hold spaces).
bool WriteWordList(const std::string& folder, const PlantCounts& c) {
  // The list is written only after all forums, when the counts are final.
  const std::string path = folder + "bench-words.tsv";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The header line starts with '#', so a reader can skip it.
  std::fprintf(f, "# label\tmode\ttopics\ttext (planted by gen_archive --zipf; topics -1: not counted)\n");
  std::fprintf(f, "rare\tall\t%llu\t%s\n", static_cast<unsigned long long>(c.rare), kRare);
  std::fprintf(f, "mid\tall\t%llu\t%s\n", static_cast<unsigned long long>(c.mid), kMid);
  // The count given is c.both, the topics that hold both rare words.
  std::fprintf(f, "two_rare\tall\t%llu\t%s %s\n", static_cast<unsigned long long>(c.both), kRare, kRare2);
  std::fprintf(f, "phrase\texact\t%llu\t%s %s\n", static_cast<unsigned long long>(c.phrase), kPhraseA, kPhraseB);
  std::fprintf(f, "frequent\tall\t-1\tthe\n");
  std::fprintf(f, "symbol\tall\t%llu\t%s\n", static_cast<unsigned long long>(c.symbol), kSymbol);
  return std::fclose(f) == 0;
}

}  // namespace

int ZipfMain(int argc, char** argv) {
  double storeBytes = 0, appendBytes = 0;
  uint64_t seed = 1;
  std::string folder;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // All four options are parsed as a double. A seed such as 2.7 is truncated to 2, and the
    // positive-number check rejects a seed of 0.
    if ((a == "--store-gb" || a == "--store-mb" || a == "--append-mb" || a == "--seed") && i + 1 < argc) {
      char* end = nullptr;
      const double v = std::strtod(argv[++i], &end);
      // Rejects trailing characters, zero, negative values, NaN (because !(v > 0) is true for it)
      // and values over a million.
      if (!end || *end || !(v > 0) || v > 1e6) {
        std::fprintf(stderr, "gen_archive: %s needs a positive number\n", a.c_str());
        return 2;
      }
      if (a == "--seed")
        seed = static_cast<uint64_t>(v);
      else if (a == "--append-mb")
        appendBytes = v * 1048576.0;
      else
        storeBytes = v * (a == "--store-gb" ? 1073741824.0 : 1048576.0);
    } else if (folder.empty() && !a.empty() && a[0] != '-') {
      folder = a;
    } else {
      folder.clear();
      break;
    }
  }
  // Exactly one of a store size or an append size of at least one byte must be given.
  if (folder.empty() || (storeBytes < 1) == (appendBytes < 1)) {
    std::fprintf(stderr, "usage: gen_archive --zipf --store-gb X|--store-mb N|--append-mb N [--seed S] FOLDER\n");
    return 2;
  }
  if (folder.back() != '/') folder += '/';
  // The vocabulary depends only on the seed, so an append run with the original seed draws from
  // the same words as the archive it extends.
  const ZipfVocabulary vocab(Mix(seed));
  for (const char* planted : {kRare, kRare2, kSymbol, kMid, kPhraseA, kPhraseB})
    if (vocab.MayOccur(planted)) {
      std::fprintf(stderr, "gen_archive: the planted word %s occurs in the vocabulary; choose another seed\n", planted);
      return 1;
    }
  if (appendBytes >= 1) {
    // New topics at the end of the large forum, nothing planted: the counts
    // in bench-words.tsv stay true.
    std::vector<Planting> none;
    size_t next = 0;
    PlantCounts counts;
    // Mixing in the current time makes each append add different text. Only the vocabulary stays
    // fixed by the seed.
    Rng64 rng{Mix(seed + 2 + static_cast<uint64_t>(std::time(nullptr))) | 1};
    if (!WriteZipfForum(folder, 3, static_cast<uint64_t>(appendBytes), vocab, rng, none, next, counts, true)) {
      std::fprintf(stderr, "gen_archive: cannot add to forum 3 in %s\n", folder.c_str());
      return 1;
    }
    std::fprintf(stderr, "%llu topics, %llu bytes added to forum 3\n", static_cast<unsigned long long>(counts.topics),
                 static_cast<unsigned long long>(counts.store));
    return 0;
  }
  const uint64_t total = static_cast<uint64_t>(storeBytes);
  std::vector<Planting> schedule = PlantingSchedule(total);
  size_t next = 0;
  PlantCounts counts;
  // Uses seed + 1 so the text stream differs from the stream that built the vocabulary.
  Rng64 rng{Mix(seed + 1) | 1};
  // Two small forums and a large one, as a real archive has them.
  const uint64_t share[3] = {total / 12, total / 12, total - 2 * (total / 12)};
  // rng, schedule, next and counts carry over from forum to forum, so the planting positions span
  // the whole store.
  for (int n = 1; n <= 3; ++n)
    if (!WriteZipfForum(folder, n, share[n - 1], vocab, rng, schedule, next, counts)) {
      std::fprintf(stderr, "gen_archive: cannot write forum %d in %s\n", n, folder.c_str());
      return 1;
    }
  if (!WriteWordList(folder, counts)) {
    std::fprintf(stderr, "gen_archive: cannot write %sbench-words.tsv\n", folder.c_str());
    return 1;
  }
  std::fprintf(stderr, "%llu topics, %llu bytes of message store; planted words in %sbench-words.tsv\n",
               static_cast<unsigned long long>(counts.topics), static_cast<unsigned long long>(counts.store),
               folder.c_str());
  return 0;
}
