// mirt-search's usage text and the readers of its arguments.
#include "arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/forum_numbers.h"
#include "archive/search.h"

namespace mirt_search {

// Usage writes this whole text to standard error, after the problem line when there is one.
const char kUsage[] =
    "usage: mirt-search [--folder DIR] [--format=tsv|json] [--raw] [--null] COMMAND\n"
    "       mirt-search --help | --version\n"
    "  forums                 each forum: number, name, topic count\n"
    "  list N                 forum N's topic records (N = 1 to 99: 1 to 3 and those\n"
    "                         an import added, 4 the favorites)\n"
    "  show [--hits TEXT [--mode all|any|exact]] N I\n"
    "                         record I (0-based) of forum N as the viewer shows it;\n"
    "                         with --hits, every place of TEXT's words marked as\n"
    "                         the viewer marks search hits: in colour on a terminal\n"
    "                         (unless NO_COLOR is set), between [[ and ]] otherwise\n"
    "  find [--mode all|any|exact] [--field message|subject|author]\n"
    "       [--scope marked|N|results] [--marked LIST] [--listed FILE]\n"
    "       [--any-author] [--threads N] [--no-index] TEXT\n"
    "                         matching records in result order; the message\n"
    "                         stores are scanned by N threads (default: one\n"
    "                         per processor core), only where a forum's\n"
    "                         index says the words can be, unless --no-index;\n"
    "                         --marked gives the forums \"marked\" searches\n"
    "                         (default: all), as numbers with commas (1,2,7)\n"
    "                         or as digits (124); --any-author searches the\n"
    "                         authors of every message of a topic, its\n"
    "                         replies' too, not only its first (--field author)\n"
    "  index [N...]           builds or extends the indexes of forums N (by\n"
    "                         default every forum of a few MB or more but the\n"
    "                         favorites): FORUM<n>.NGX beside the archive, or\n"
    "                         under $XDG_CACHE_HOME/mirt/ when its folder is\n"
    "                         read-only; a stale or damaged index is never used.\n"
    "                         --progress-fd FD: a line \"indexing N DONE TOTAL\"\n"
    "                         (store bytes) now and then while forum N is\n"
    "                         indexed, and \"indexed N\" once it is, on FD\n"
    "  sort N topic|name|date|forum asc|desc\n"
    "                         forum N's records sorted by that column\n"
    "Records (list, find, sort) are lines of seven TAB-separated columns:\n"
    "  1 subject  2 author  3 date as stored (\"March 05, 2002 03:45 PM\")\n"
    "  4 a number the forum keeps (in the favorites: the record's line)\n"
    "  5 position of the message in the store (1 = first byte)  6 its length\n"
    "  7 forum number\n"
    "A file of such lines is what find --scope results --listed reads.\n"
    "Output options (before or after COMMAND):\n"
    "  --format=json  one JSON object per record (JSON Lines, UTF-8): subject,\n"
    "                 author, date, date_iso (ISO 8601, null when the date does\n"
    "                 not read), number, position, length, forum, forum_name,\n"
    "                 index (the record's place in its forum, as show takes it;\n"
    "                 null when it is not there); forums gives forum, name, topics\n"
    "  --raw          the archive's bytes (Windows-1252) instead of the locale's\n"
    "                 character set\n"
    "  --null         end each record with NUL instead of LF (for xargs -0)\n"
    "  --verbose      say on standard error whether each forum's index was used\n"
    "                 and why not\n"
    "Text is written in the locale's character set with LF line ends (show too);\n"
    "under the C or POSIX locale, whose set is ASCII, letters beyond ASCII are\n"
    "written as UTF-8. TEXT is read in the locale's set (as UTF-8 under C or\n"
    "POSIX; bytes that are not UTF-8 as Windows-1252) and searched as\n"
    "Windows-1252; a character that Windows-1252 lacks is refused (exit status 2).\n"
    "The folder: --folder DIR, else the program's own folder when it holds an\n"
    "archive, else $XDG_DATA_HOME/mirt (the folder used is then named on\n"
    "standard error). Forum 4, the favorites, is read where the program keeps\n"
    "it: beside the archive, or under $XDG_CONFIG_HOME/mirt/archives/ when the\n"
    "archive's folder is read-only.\n"
    "Exit status: 0 records found or the command done; 1 find matched nothing,\n"
    "the folder holds no archive (no forum's index, no mirt.ini), or a folder\n"
    "or file could not be read (with a message); 2 usage error.\n";

// Always 2, so a command can end with "return Usage(...)" and give the usage-error status in one
// step.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "mirt-search: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseForum(std::string_view text, int& n) {
  // The length and first-character checks refuse "", "0", "07", "+7" and "100" before any digit is
  // read. The loop then refuses a second character that is not a digit. Example: "42" gives n = 4,
  // then 4 * 10 + 2 = 42.
  if (text.empty() || text.size() > 2 || text[0] < '1' || text[0] > '9') return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // The digit checks alone allow 1 to 99. The result must also pass mirt::IsForumNumber.
  return mirt::IsForumNumber(n);
}

bool ParseMarked(const std::string& text, mirt::ForumMarks& marked) {
  // Cleared first. When a later piece fails, marked still holds the forums set before it.
  marked = mirt::ForumMarks::None();
  if (text.empty()) return false;
  // One comma anywhere puts the whole text in comma mode. Without a comma, each character is a
  // forum of its own, so "124" marks 1, 2 and 4, and "12" marks 1 and 2, never 12.
  const bool commas = text.find(',') != std::string::npos;
  size_t start = 0;
  while (start <= text.size()) {
    // In comma mode, a piece runs to the next comma or to the end. An empty piece from ",1",
    // "1,,2" or a trailing comma in "1,2," reaches ParseForum as "" and is refused. The loop
    // condition start <= size is what lets that last empty piece be checked.
    const size_t end = commas ? std::min(text.find(',', start), text.size()) : start + 1;
    int n;
    if (!ParseForum(std::string_view(text).substr(start, end - start), n)) return false;
    marked.Set(n, true);
    // Stops once a piece has reached the end of the text. For "124", end is 1, 2 and then 3, which
    // equals the size.
    if (end >= text.size()) break;
    start = end + (commas ? 1 : 0);
  }
  return true;
}

bool ParseIndex(const char* text, long long& value) {
  // Without this check, strtoll would return 0 for "" with end left at the start, and *end == '\0'
  // would accept it.
  if (!*text) return false;
  char* end = nullptr;
  // strtoll sets errno only on a range error, so it is cleared first, and a number beyond long
  // long fails on ERANGE. strtoll itself accepts leading blanks and a sign: " 7" and "+7" pass,
  // while "-1" fails on value >= 0.
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return *end == '\0' && errno == 0 && value >= 0;
}

// On an unknown word, mode is left unchanged and false is returned.
bool ParseMode(const std::string& v, int& mode) {
  if (v == "all")
    mode = mirt::kFindAllWords;
  else if (v == "any")
    mode = mirt::kFindAnyWord;
  else if (v == "exact")
    mode = mirt::kFindExactMatch;
  else
    return false;
  return true;
}

// Compares the whole argument. "--folder=DIR" therefore does not claim the next argument.
bool TakesValue(const std::string& option) {
  for (const char* o : {"--folder", "--hits", "--mode", "--field", "--scope", "--marked", "--threads", "--listed"})
    if (option == o) return true;
  return false;
}

}  // namespace mirt_search
