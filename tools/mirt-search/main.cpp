// mirt-search: lists, shows, searches and sorts an archive folder's forums with
// the program's own archive code, for terminals and scripts. Records go to
// standard output; counts and errors to standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "archive/favorites.h"
#include "archive/forum_files.h"
#include "archive/forum_names.h"
#include "archive/message_text.h"
#include "archive/search.h"
#include "archive/search_hits.h"
#include "archive/topic_list.h"
#include "archive/topic_sort.h"
#include "archive/writable_folder.h"

namespace {

const char kUsage[] =
    "usage: mirt-search [--folder DIR] COMMAND\n"
    "       mirt-search --help | --version\n"
    "  forums                 number, name and topic count of each forum\n"
    "  list N                 forum N's topic records (N = 1 to 4)\n"
    "  show [--hits TEXT [--mode all|any|exact]] N I\n"
    "                         record I (0-based) of forum N as the viewer shows it;\n"
    "                         with --hits, every place of TEXT's words marked as\n"
    "                         the viewer marks search hits: in colour on a terminal\n"
    "                         (unless NO_COLOR is set), between [[ and ]] otherwise\n"
    "  find [--mode all|any|exact] [--field message|subject|author]\n"
    "       [--scope marked|1|2|3|4|results] [--marked DIGITS] [--listed FILE]\n"
    "       [--threads N] TEXT  matching records in result order; the message\n"
    "                         stores are scanned by N threads (default: one\n"
    "                         per processor core)\n"
    "  sort N topic|name|date|forum asc|desc\n"
    "                         forum N's records sorted by that column\n"
    "The folder defaults to the current one. Forum 4, the favorites, is read\n"
    "where the program keeps it: beside the archive, or under\n"
    "$XDG_CONFIG_HOME/mirt/archives/ when the archive's folder is read-only.\n"
    "TEXT is read as UTF-8 when it is\n"
    "valid UTF-8 and searched as Windows-1252; a character that Windows-1252\n"
    "lacks is refused (exit code 2).\n";

// The archive folder and, by the window's rule, the folder of its favorites
// (beside it, or the user's own folder for a read-only archive).
struct Archive {
  std::string folder;
  std::string favorites;
  // Held from the first read of the favorites on, so that no change by
  // another program is seen half done.
  std::unique_ptr<mirt::FavoritesLock> favoritesLock;
  const std::string& FolderOf(int n) const { return mirt::ForumFolder(folder, favorites, n); }
};

// Before the favorites are read: a change another program left half done is
// completed, as the window does it, and their lock is taken for reading. False
// (said on standard error) when the pending change cannot be completed, as
// the files would then give other texts under the titles.
bool FavoritesReady(Archive& archive) {
  if (archive.favoritesLock) return true;
  mirt::FileError error;
  if (!mirt::PrepareFavorites(archive.favorites, &error)) {
    std::fprintf(stderr, "mirt-search: the favorites cannot be read: a change of them cannot be completed (%s)\n",
                 mirt::DescribeFileError(error).c_str());
    return false;
  }
  archive.favoritesLock = std::make_unique<mirt::FavoritesLock>(archive.favorites, mirt::FavoritesLock::Mode::kShared);
  return true;
}

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "mirt-search: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

bool WriteAll(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t n = std::fwrite(bytes.data() + done, 1, bytes.size() - done, stdout);
    if (n == 0) return false;
    done += n;
  }
  return true;
}

bool PrintRecords(const mirt::TopicList& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (!WriteAll(list[i]) || std::fputc('\n', stdout) == EOF) return false;
  }
  return std::fflush(stdout) == 0;
}

bool ParseForum(const char* text, int& n) {
  if (std::strlen(text) != 1 || text[0] < '1' || text[0] > '4') return false;
  n = text[0] - '0';
  return true;
}

bool ParseIndex(const char* text, long long& value) {
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return *end == '\0' && errno == 0 && value >= 0;
}

// Unicode code points 0x80-0x9F of Windows-1252 for its bytes 0x80-0x9F (0 =
// unassigned).
const unsigned short kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// What the search box hands over: Windows-1252 text. Bytes that are not UTF-8
// are taken as they are. A character the code page lacks makes it false, with
// that character in missing: no stand-in for it could find only what it
// stands for.
bool ToWindows1252(const std::string& text, std::string& out, unsigned& missing) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned cp = 0;
    size_t extra = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out = text;
      return true;
    }
    if (i + extra >= text.size()) {
      out = text;
      return true;
    }
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) {
        out = text;
        return true;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    i += extra + 1;
    if (cp >= 0xA0 && cp <= 0xFF) {
      out += static_cast<char>(cp);
      continue;
    }
    int mapped = -1;
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] && kCp1252High[k] == cp) mapped = 0x80 + k;
    if (mapped < 0) {
      missing = cp;
      return false;
    }
    out += static_cast<char>(mapped);
  }
  return true;
}

// False with the reason in errno when path is not a readable file.
bool LoadListedFile(const std::string& path, mirt::TopicList& list) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  std::string data = mirt::ReadWholeFile(path);
  size_t start = 0;
  while (start < data.size()) {
    size_t lf = data.find('\n', start);
    if (lf == std::string::npos) lf = data.size();
    list.Append(std::string_view(data).substr(start, lf - start));
    start = lf + 1;
  }
  return true;
}

// The names are the archive's own where its names file gives them.
int CmdForums(Archive& archive, const std::vector<std::string>& args) {
  if (!args.empty()) return Usage("forums takes no arguments");
  const mirt::ForumNames names = mirt::ForumNames::Load(archive.folder);
  for (int n = 1; n <= mirt::kForumCount; ++n) {
    mirt::TopicList list;
    if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
    mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
    if (!WriteAll(std::to_string(n) + "\t" + names.Name(n) + "\t" + std::to_string(list.size()) + "\n")) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int CmdList(Archive& archive, const std::vector<std::string>& args) {
  int n;
  if (args.size() != 1 || !ParseForum(args[0].c_str(), n)) return Usage("list needs a forum number 1 to 4");
  if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
  mirt::TopicList list;
  mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
  if (!PrintRecords(list)) return 1;
  std::fprintf(stderr, "%zu topic(s)\n", list.size());
  return 0;
}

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

int CmdShow(Archive& archive, const std::vector<std::string>& allArgs) {
  std::vector<std::string> args;
  std::string hits;
  bool haveHits = false;
  int mode = mirt::kFindAllWords;
  for (size_t i = 0; i < allArgs.size(); ++i) {
    const std::string& a = allArgs[i];
    if (a == "--hits") {
      if (i + 1 >= allArgs.size()) return Usage("--hits needs a TEXT");
      hits = allArgs[++i];
      haveHits = true;
    } else if (a == "--mode") {
      if (i + 1 >= allArgs.size() || !ParseMode(allArgs[++i], mode)) return Usage("--mode is all, any or exact");
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      args.push_back(a);
    }
  }
  int n;
  long long index;
  if (args.size() != 2 || !ParseForum(args[0].c_str(), n) || !ParseIndex(args[1].c_str(), index))
    return Usage("show needs a forum number 1 to 4 and a record index");
  std::string hitsText;
  unsigned missing = 0;
  if (!ToWindows1252(hits, hitsText, missing)) {
    std::fprintf(stderr,
                 "mirt-search: --hits TEXT holds U+%04X, which the archive's code page (Windows-1252) cannot "
                 "hold; no topic can contain it\n",
                 missing);
    return 2;
  }
  const mirt::HitWords words(hitsText, mode);
  if (haveHits && words.empty()) return Usage("--hits TEXT is blank");
  if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
  mirt::TopicList list;
  mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
  if (static_cast<unsigned long long>(index) >= list.size()) {
    std::fprintf(stderr, "mirt-search: forum %d has no record %lld\n", n, index);
    return 1;
  }
  std::string text;
  switch (mirt::LoadTopicText(archive.folder, list[static_cast<size_t>(index)], text, archive.favorites)) {
    case mirt::TopicTextResult::kStoreMissing: std::fprintf(stderr, "This forum could not be opened.\n"); return 1;
    case mirt::TopicTextResult::kUnreadable:
      std::fprintf(stderr, "mirt-search: the message store cannot be read\n");
      return 1;
    case mirt::TopicTextResult::kTooLarge:
      std::fprintf(stderr, "mirt-search: the message is too large to show (at most %lld MB)\n",
                   static_cast<long long>(mirt::kLargestShownTopic >> 20));
      return 1;
    case mirt::TopicTextResult::kShown: break;
  }
  std::string status = mirt::TopicStatusText(text);
  if (haveHits) {
    const std::vector<mirt::HitSpan> marks = words.FindIn(text);
    const bool colour = ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
    // Black on yellow, then back to the terminal's own colours.
    text = colour ? mirt::MarkHits(text, marks, "\x1b[30;43m", "\x1b[0m") : mirt::MarkHits(text, marks, "[[", "]]");
    status += mirt::HitStatusText(marks.size());
  }
  if (!WriteAll(text) || std::fflush(stdout) != 0) return 1;
  std::fprintf(stderr, "%s\n", status.c_str());
  return 0;
}

int CmdFind(Archive& archive, const std::vector<std::string>& args) {
  mirt::SearchRequest request;
  std::string listedPath;
  int threads = 0;
  std::string text;
  bool haveText = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      (void)name;
      return &args[++i];
    };
    if (a == "--mode") {
      const std::string* v = value("--mode");
      if (!v) return Usage("--mode needs a value");
      if (!ParseMode(*v, request.searchMode)) return Usage("--mode is all, any or exact");
    } else if (a == "--field") {
      const std::string* v = value("--field");
      if (!v) return Usage("--field needs a value");
      if (*v == "message")
        request.searchField = mirt::kEntireMessage;
      else if (*v == "subject")
        request.searchField = mirt::kSubjectOnly;
      else if (*v == "author")
        request.searchField = mirt::kAuthorOnly;
      else
        return Usage("--field is message, subject or author");
    } else if (a == "--scope") {
      const std::string* v = value("--scope");
      if (!v) return Usage("--scope needs a value");
      int n;
      if (*v == "marked")
        request.searchScope = mirt::kAllMarkedForums;
      else if (*v == "results")
        request.searchScope = mirt::kSearchResults;
      else if (ParseForum(v->c_str(), n))
        request.searchScope = n;
      else
        return Usage("--scope is marked, 1, 2, 3, 4 or results");
    } else if (a == "--marked") {
      const std::string* v = value("--marked");
      if (!v) return Usage("--marked needs digits");
      request.marked = {false, false, false, false};
      for (char c : *v) {
        if (c < '1' || c > '4') return Usage("--marked takes the digits 1 to 4");
        request.marked[c - '1'] = true;
      }
    } else if (a == "--threads") {
      const std::string* v = value("--threads");
      long long n = 0;
      if (!v || !ParseIndex(v->c_str(), n) || n < 1 || n > 256) return Usage("--threads needs a number 1 to 256");
      threads = static_cast<int>(n);
    } else if (a == "--listed") {
      const std::string* v = value("--listed");
      if (!v) return Usage("--listed needs a file");
      listedPath = *v;
    } else if (a == "--") {
      if (i + 2 != args.size()) return Usage("find takes one TEXT");
      text = args[++i];
      haveText = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      if (haveText) return Usage("find takes one TEXT (quote it to search several words)");
      text = a;
      haveText = true;
    }
  }
  if (!haveText) return Usage("find needs a TEXT");
  mirt::TopicList listed;
  if (!listedPath.empty() && !LoadListedFile(listedPath, listed)) {
    std::fprintf(stderr, "mirt-search: cannot read %s: %s\n", listedPath.c_str(), std::strerror(errno));
    return 1;
  }
  unsigned missing = 0;
  if (!ToWindows1252(text, request.text, missing)) {
    // A wrong argument, like the other usage errors: exit code 2.
    std::fprintf(stderr,
                 "mirt-search: TEXT holds U+%04X, which the archive's code page (Windows-1252) cannot hold; "
                 "no topic can contain it\n",
                 missing);
    return 2;
  }
  // The listed results may hold favorites too.
  const bool readsFavorites = request.searchScope == mirt::kFavoritesForum ||
                              request.searchScope == mirt::kSearchResults ||
                              (request.searchScope == mirt::kAllMarkedForums && request.marked[3]);
  if (readsFavorites && !FavoritesReady(archive)) return 1;
  mirt::SearchContext ctx;
  ctx.folder = archive.folder;
  ctx.favoritesFolder = archive.favorites;
  ctx.threads = threads;
  if (!mirt::RunSearch(ctx, request, listed)) return Usage("TEXT is blank");
  if (!PrintRecords(ctx.results)) return 1;
  std::fprintf(stderr, "%zu topic(s)\n", ctx.results.size());
  return 0;
}

int CmdSort(Archive& archive, const std::vector<std::string>& args) {
  int n;
  if (args.size() != 3 || !ParseForum(args[0].c_str(), n)) return Usage("sort needs N, a column and asc or desc");
  mirt::SortHeader header;
  if (args[1] == "topic")
    header = mirt::SortHeader::kTopic;
  else if (args[1] == "name")
    header = mirt::SortHeader::kName;
  else if (args[1] == "date")
    header = mirt::SortHeader::kDate;
  else if (args[1] == "forum")
    header = mirt::SortHeader::kForum;
  else
    return Usage("the column is topic, name, date or forum");
  if (args[2] != "asc" && args[2] != "desc") return Usage("the direction is asc or desc");
  if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
  mirt::TopicList list;
  mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
  mirt::SortTopics(list, header, args[2] == "asc", -1);
  if (!PrintRecords(list)) return 1;
  std::fprintf(stderr, "%zu topic(s)\n", list.size());
  return 0;
}

}  // namespace

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string folder = "./";
  size_t at = 0;
  while (at < args.size() && args[at].rfind("--", 0) == 0) {
    if (args[at] == "--folder") {
      if (at + 1 >= args.size()) return Usage("--folder needs a folder");
      folder = args[at + 1];
      if (folder.empty()) folder = "./";
      if (folder.back() != '/') folder += '/';
      at += 2;
    } else if (args[at] == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[at] == "--version") {
      std::puts("mirt-search (MIRT v09.06.10)");
      return 0;
    } else {
      return Usage(("unknown option " + args[at]).c_str());
    }
  }
  if (at >= args.size()) return Usage(nullptr);
  // A folder that is missing or cannot be read is an error, not an empty archive.
  if (DIR* dir = ::opendir(folder.c_str())) {
    ::closedir(dir);
  } else {
    std::fprintf(stderr, "mirt-search: cannot open folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  // A change of a forum's files that a killed import left pending is
  // completed before anything is read.
  for (int n = 1; n < mirt::kFavoritesForum; ++n) mirt::PrepareForum(folder, n);
  std::string command = args[at];
  std::vector<std::string> rest(args.begin() + static_cast<long>(at) + 1, args.end());
  Archive archive;
  archive.folder = folder;
  archive.favorites = mirt::FavoritesFolderFor(folder);
  if (command == "forums") return CmdForums(archive, rest);
  if (command == "list") return CmdList(archive, rest);
  if (command == "show") return CmdShow(archive, rest);
  if (command == "find") return CmdFind(archive, rest);
  if (command == "sort") return CmdSort(archive, rest);
  return Usage(("unknown command " + command).c_str());
}

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("mirt-search: out of memory\n", stderr);
    return 1;
  }
}
