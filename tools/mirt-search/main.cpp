// mirt-search: lists, shows, searches and sorts an archive folder's forums with
// the program's own archive code, for terminals and scripts. Records go to
// standard output; counts and errors to standard error.
#include <dirent.h>
#include <langinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive_folder.h"
#include "archive/favorites.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/forum_reservation.h"
#include "archive/locale_text.h"
#include "archive/message_text.h"
#include "archive/search.h"
#include "archive/search_hits.h"
#include "archive/signal_cleanup.h"
#include "archive/text_index.h"
#include "archive/text_index_builder.h"
#include "archive/topic_list.h"
#include "archive/topic_record.h"
#include "archive/topic_sort.h"
#include "archive/writable_folder.h"

namespace {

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
    "       [--threads N] [--no-index] TEXT\n"
    "                         matching records in result order; the message\n"
    "                         stores are scanned by N threads (default: one\n"
    "                         per processor core), only where a forum's\n"
    "                         index says the words can be, unless --no-index;\n"
    "                         --marked gives the forums \"marked\" searches\n"
    "                         (default: all), as numbers with commas (1,2,7)\n"
    "                         or as digits (124)\n"
    "  index [N...]           builds or extends the indexes of forums N (by\n"
    "                         default every forum of a few MB or more but the\n"
    "                         favorites): FORUM<n>.NGX beside the archive, or\n"
    "                         under $XDG_CACHE_HOME/mirt/ when its folder is\n"
    "                         read-only; a stale or damaged index is never used\n"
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

// The archive folder and, by the window's rule, the folder of its favorites
// (beside it, or the user's own folder for a read-only archive).
struct Archive {
  bool verbose = false;  // --verbose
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

// How records are written: in the locale's character set, as the archive's
// bytes, or as JSON Lines; each ended by LF or NUL.
struct Output {
  enum class Format { Text, Raw, Json };
  Format format = Format::Text;
  char end = '\n';
  std::unique_ptr<mirt::LocaleText> locale;
  std::string line;  // scratch

  // Archive text as the output's character set.
  void AppendText(std::string_view archive) {
    if (format == Format::Raw)
      line.append(archive);
    else
      locale->AppendFromArchive(archive, line);
  }
  bool Flush() {
    const bool ok = WriteAll(line);
    line.clear();
    return ok;
  }
};

void AppendJsonField(std::string& out, const char* name, std::string_view text) {
  out += out.size() > 1 ? ",\"" : "\"";
  out += name;
  out += "\":\"";
  mirt::AppendJsonString(text, out);
  out += '"';
}

void AppendJsonField(std::string& out, const char* name, long long value, bool isNull = false) {
  out += out.size() > 1 ? ",\"" : "\"";
  out += name;
  out += "\":";
  out += isNull ? "null" : std::to_string(value);
}

// index is the record's place in its forum's index, -1 when unknown.
bool WriteRecord(Output& output, const mirt::ForumNames& names, std::string_view record, long long index) {
  std::string& line = output.line;
  if (output.format == Output::Format::Json) {
    line += '{';
    AppendJsonField(line, "subject", mirt::FieldOf(record, mirt::kFieldSubject));
    AppendJsonField(line, "author", mirt::FieldOf(record, mirt::kFieldAuthor));
    const std::string_view date = mirt::FieldOf(record, mirt::kFieldDate);
    AppendJsonField(line, "date", date);
    const std::string iso = mirt::IsoDateOf(date);
    if (iso.empty())
      AppendJsonField(line, "date_iso", 0, true);
    else
      AppendJsonField(line, "date_iso", iso);
    AppendJsonField(line, "number", mirt::BasicVal(mirt::FieldOf(record, mirt::kFieldNumber)));
    AppendJsonField(line, "position", mirt::RecordPosition(record));
    AppendJsonField(line, "length", mirt::RecordLength(record));
    const int forum = mirt::RecordForum(record);
    AppendJsonField(line, "forum", forum);
    AppendJsonField(line, "forum_name", names.Name(forum));
    AppendJsonField(line, "index", index, index < 0);
    line += '}';
  } else if (output.format == Output::Format::Raw) {
    line.append(record);
  } else {
    // The CR that ends a line of an index written with CR LF (the favorites')
    // belongs to no column: on a terminal it would hide the forum number.
    size_t start = 0;
    while (start <= record.size()) {
      size_t tab = record.find('\t', start);
      if (tab == std::string_view::npos) tab = record.size();
      std::string_view field = record.substr(start, tab - start);
      while (!field.empty() && field.back() == '\r') field.remove_suffix(1);
      output.AppendText(field);
      if (tab < record.size()) line += '\t';
      start = tab + 1;
    }
  }
  line += output.end;
  return output.Flush();
}

// Where each record stands in its forum's index, for the JSON "index": the
// forums are read once, when first asked about.
class IndexFinder {
 public:
  explicit IndexFinder(Archive& archive) : archive_(archive) {}
  long long Find(std::string_view record) {
    const int n = mirt::RecordForum(record);
    if (!mirt::IsForumNumber(n)) return -1;
    Forum& forum = forums_[static_cast<size_t>(n - 1)];
    if (!forum.loaded) {
      forum.loaded = true;
      if (n == mirt::kFavoritesForum && !FavoritesReady(archive_)) return -1;
      mirt::LoadTopicIndex(archive_.FolderOf(n), n, forum.list);
      for (size_t i = forum.list.size(); i-- > 0;) forum.where[forum.list[i]] = static_cast<long long>(i);
    }
    const auto it = forum.where.find(record);
    return it == forum.where.end() ? -1 : it->second;
  }

 private:
  struct Forum {
    bool loaded = false;
    mirt::TopicList list;
    std::unordered_map<std::string_view, long long> where;  // first place of each record
  };
  Archive& archive_;
  Forum forums_[mirt::kMaxForum];
};

// list gives each record's place itself (knownPlaces); find and sort ask
// the forum.
bool PrintRecords(Archive& archive, Output& output, const mirt::TopicList& list, bool knownPlaces) {
  const mirt::ForumNames names = mirt::ForumNames::Load(archive.folder);
  std::unique_ptr<IndexFinder> finder;
  if (output.format == Output::Format::Json && !knownPlaces) finder = std::make_unique<IndexFinder>(archive);
  for (size_t i = 0; i < list.size(); ++i) {
    const long long index = finder ? finder->Find(list[i]) : static_cast<long long>(i);
    if (!WriteRecord(output, names, list[i], index)) return false;
  }
  return std::fflush(stdout) == 0;
}

// A forum number, 1 to 99, in decimal without sign or leading zero.
bool ParseForum(std::string_view text, int& n) {
  if (text.empty() || text.size() > 2 || text[0] < '1' || text[0] > '9') return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return mirt::IsForumNumber(n);
}

// Forums 1 to 4 always stand; one an import added must have files. False
// (said on standard error) for one that does not.
bool ForumExists(const Archive& archive, int n) {
  if (n <= mirt::kForumCount) return true;
  for (int held : mirt::MessageForums(archive.folder))
    if (held == n) return true;
  std::fprintf(stderr, "mirt-search: the archive has no forum %d\n", n);
  return false;
}

// --marked: forum numbers separated by commas, or single digits run together.
bool ParseMarked(const std::string& text, mirt::ForumMarks& marked) {
  marked = mirt::ForumMarks::None();
  if (text.empty()) return false;
  const bool commas = text.find(',') != std::string::npos;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = commas ? std::min(text.find(',', start), text.size()) : start + 1;
    int n;
    if (!ParseForum(std::string_view(text).substr(start, end - start), n)) return false;
    marked.Set(n, true);
    if (end >= text.size()) break;
    start = end + (commas ? 1 : 0);
  }
  return true;
}

bool ParseIndex(const char* text, long long& value) {
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return *end == '\0' && errno == 0 && value >= 0;
}

// False with the reason in errno when path is not a readable file. The lines
// are what list or find wrote: in the locale's character set, or the
// archive's own bytes (--raw); each is read back as the archive's text.
bool LoadListedFile(const std::string& path, const mirt::LocaleText& locale, mirt::TopicList& list) {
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
    const std::string_view line = std::string_view(data).substr(start, lf - start);
    std::string record;
    uint32_t missing = 0;
    if (locale.ToArchive(line, record, missing))
      list.Append(record);
    else
      list.Append(line);
    start = lf + 1;
  }
  return true;
}

// The names are the archive's own where its names file gives them.
int CmdForums(Archive& archive, Output& output, const std::vector<std::string>& args) {
  if (!args.empty()) return Usage("forums takes no arguments");
  const mirt::ForumNames names = mirt::ForumNames::Load(archive.folder);
  std::vector<int> forums = mirt::MessageForums(archive.folder);
  forums.insert(forums.begin() + (mirt::kFavoritesForum - 1), mirt::kFavoritesForum);
  for (int n : forums) {
    mirt::TopicList list;
    if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
    mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
    std::string& line = output.line;
    if (output.format == Output::Format::Json) {
      line += '{';
      AppendJsonField(line, "forum", n);
      AppendJsonField(line, "name", names.Name(n));
      AppendJsonField(line, "topics", static_cast<long long>(list.size()));
      line += '}';
    } else {
      line += std::to_string(n) + "\t";
      output.AppendText(names.Name(n));
      line += "\t" + std::to_string(list.size());
    }
    line += output.end;
    if (!output.Flush()) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int CmdList(Archive& archive, Output& output, const std::vector<std::string>& args) {
  int n;
  if (args.size() != 1 || !ParseForum(args[0], n)) return Usage("list needs a forum number 1 to 99");
  if (!ForumExists(archive, n)) return 1;
  if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
  mirt::TopicList list;
  mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
  if (!PrintRecords(archive, output, list, true)) return 1;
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

int CmdShow(Archive& archive, Output& output, const std::vector<std::string>& allArgs) {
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
  if (args.size() != 2 || !ParseForum(args[0], n) || !ParseIndex(args[1].c_str(), index))
    return Usage("show needs a forum number 1 to 99 and a record index");
  if (output.format == Output::Format::Json || output.end != '\n')
    return Usage("show writes a message's text: --format=json and --null are for records");
  std::string hitsText;
  uint32_t missing = 0;
  if (!output.locale->ToArchive(hits, hitsText, missing)) {
    std::fprintf(stderr,
                 "mirt-search: --hits TEXT holds U+%04X, which the archive's code page (Windows-1252) cannot "
                 "hold; no topic can contain it\n",
                 static_cast<unsigned>(missing));
    return 2;
  }
  const mirt::HitWords words(hitsText, mode);
  if (haveHits && words.empty()) return Usage("--hits TEXT is blank");
  if (!ForumExists(archive, n)) return 1;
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
  // Lines end in LF: the CR the viewer puts before each LF goes, and so does
  // a CR that the stored text held there itself.
  std::string lf;
  lf.reserve(text.size());
  size_t crs = 0;
  for (char c : text) {
    if (c == '\r') {
      ++crs;
      continue;
    }
    if (c != '\n') lf.append(crs, '\r');
    crs = 0;
    lf += c;
  }
  lf.append(crs, '\r');
  output.AppendText(lf);
  if (!output.Flush() || std::fflush(stdout) != 0) return 1;
  std::fprintf(stderr, "%s\n", status.c_str());
  return 0;
}

int CmdFind(Archive& archive, Output& output, const std::vector<std::string>& args) {
  mirt::SearchRequest request;
  std::string listedPath;
  int threads = 0;
  bool useIndex = true;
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
      else if (ParseForum(*v, n))
        request.searchScope = n;
      else
        return Usage("--scope is marked, a forum number 1 to 99 or results");
    } else if (a == "--marked") {
      const std::string* v = value("--marked");
      if (!v) return Usage("--marked needs forum numbers");
      if (!ParseMarked(*v, request.marked))
        return Usage("--marked takes forum numbers 1 to 99 with commas (1,2,7) or digits (124)");
    } else if (a == "--threads") {
      const std::string* v = value("--threads");
      long long n = 0;
      if (!v || !ParseIndex(v->c_str(), n) || n < 1 || n > 256) return Usage("--threads needs a number 1 to 256");
      threads = static_cast<int>(n);
    } else if (a == "--no-index") {
      useIndex = false;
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
  if (mirt::IsForumNumber(request.searchScope) && !ForumExists(archive, request.searchScope)) return 1;
  mirt::TopicList listed;
  if (!listedPath.empty() && !LoadListedFile(listedPath, *output.locale, listed)) {
    std::fprintf(stderr, "mirt-search: cannot read %s: %s\n", listedPath.c_str(), std::strerror(errno));
    return 1;
  }
  uint32_t missing = 0;
  if (!output.locale->ToArchive(text, request.text, missing)) {
    // A wrong argument, like the other usage errors: exit code 2.
    std::fprintf(stderr,
                 "mirt-search: TEXT holds U+%04X, which the archive's code page (Windows-1252) cannot hold; "
                 "no topic can contain it\n",
                 static_cast<unsigned>(missing));
    return 2;
  }
  // The listed results may hold favorites too.
  const bool readsFavorites =
      request.searchScope == mirt::kFavoritesForum || request.searchScope == mirt::kSearchResults ||
      (request.searchScope == mirt::kAllMarkedForums && request.marked.Has(mirt::kFavoritesForum));
  if (readsFavorites && !FavoritesReady(archive)) return 1;
  mirt::SearchContext ctx;
  ctx.options.folder = archive.folder;
  ctx.options.favoritesFolder = archive.favorites;
  ctx.options.threads = threads;
  ctx.options.useTextIndex = useIndex;
  if (archive.verbose)
    ctx.options.indexNote = [](int n, const std::string& note) {
      std::fprintf(stderr, "mirt-search: forum %d: %s\n", n, note.c_str());
    };
  if (!mirt::RunSearch(ctx, request, listed)) return Usage("TEXT is blank");
  if (!PrintRecords(archive, output, ctx.results, false)) return 1;
  std::fprintf(stderr, "%zu topic(s)\n", ctx.results.size());
  // As grep: nothing found is exit status 1.
  return ctx.results.empty() ? 1 : 0;
}

int CmdSort(Archive& archive, Output& output, const std::vector<std::string>& args) {
  int n;
  if (args.size() != 3 || !ParseForum(args[0], n)) return Usage("sort needs N, a column and asc or desc");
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
  if (!ForumExists(archive, n)) return 1;
  if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
  mirt::TopicList list;
  mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
  const mirt::ForumNames names = mirt::ForumNames::Load(archive.folder);
  mirt::SortTopics(list, header, args[2] == "asc", -1, &names);
  if (!PrintRecords(archive, output, list, false)) return 1;
  std::fprintf(stderr, "%zu topic(s)\n", list.size());
  return 0;
}

// Builds or extends forum indexes, with a progress bar when standard error
// is a terminal. Forums named build whatever their size.
int CmdIndex(Archive& archive, const std::vector<std::string>& args) {
  std::vector<int> forums;
  for (const std::string& a : args) {
    long long n = 0;
    if (!ParseIndex(a.c_str(), n) || !mirt::IsForumNumber(n))
      return Usage("index takes forum numbers 1 to 99");
    forums.push_back(static_cast<int>(n));
  }
  const bool named = !forums.empty();
  if (!named) forums = mirt::MessageForums(archive.folder);
  const bool bar = ::isatty(STDERR_FILENO);
  // Ctrl+C leaves no half-written index behind.
  const mirt::TempFileCleanupOnSignals cleanup;
  int status = 0;
  for (int n : forums) {
    mirt::TextIndexOptions options;
    if (named) options.smallestStore = 0;
    int shown = -1;
    if (bar)
      options.progress = [&](int64_t done, int64_t total) {
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent == shown) return;
        shown = percent;
        std::string line(static_cast<size_t>(percent / 4), '#');
        line.resize(25, ' ');
        std::fprintf(stderr, "\rforum %d: [%s] %3d%%", n, line.c_str(), percent);
      };
    if (!mirt::FileExists(mirt::ArchiveFilePath(archive.FolderOf(n), mirt::StoreFileName(n)))) {
      if (named) std::fprintf(stderr, "forum %d: there is no store\n", n);
      continue;
    }
    std::string message;
    const mirt::TextIndexBuild result = mirt::BuildForumTextIndex(archive.folder, n, options, &message);
    if (bar && shown >= 0) std::fputs("\r\x1b[K", stderr);
    std::fprintf(stderr, "forum %d: %s\n", n, message.c_str());
    if (result == mirt::TextIndexBuild::kFailed) status = 1;
  }
  return status;
}

// Options that take the next argument as their value: the output options are
// looked for everywhere but there (and after "--").
bool TakesValue(const std::string& option) {
  for (const char* o : {"--folder", "--hits", "--mode", "--field", "--scope", "--marked", "--threads", "--listed"})
    if (option == o) return true;
  return false;
}

}  // namespace

int Run(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> all(argv + 1, argv + argc);
  Output output;
  std::string format = "tsv";
  bool raw = false;
  bool verbose = false;
  std::vector<std::string> args;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& a = all[i];
    if (a == "--") {
      args.insert(args.end(), all.begin() + static_cast<long>(i), all.end());
      break;
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--null") {
      output.end = '\0';
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a.rfind("--format=", 0) == 0) {
      format = a.substr(9);
    } else if (a == "--format") {
      if (i + 1 >= all.size()) return Usage("--format needs tsv or json");
      format = all[++i];
    } else {
      args.push_back(a);
      if (TakesValue(a) && i + 1 < all.size()) args.push_back(all[++i]);
    }
  }
  if (format == "json")
    output.format = Output::Format::Json;
  else if (format != "tsv")
    return Usage("--format is tsv or json");
  if (raw) {
    if (output.format == Output::Format::Json) return Usage("--raw is for text: JSON is always UTF-8");
    output.format = Output::Format::Raw;
  }
  output.locale = std::make_unique<mirt::LocaleText>(nl_langinfo(CODESET));

  std::string given;
  size_t at = 0;
  while (at < args.size() && args[at].rfind("--", 0) == 0) {
    if (args[at] == "--folder") {
      if (at + 1 >= args.size() || args[at + 1].empty()) return Usage("--folder needs a folder");
      given = args[at + 1];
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
  const std::string command = args[at];
  // index also takes --folder after the command.
  if (command == "index" && at + 1 < args.size() && args[at + 1] == "--folder") {
    if (at + 2 >= args.size() || args[at + 2].empty()) return Usage("--folder needs a folder");
    given = args[at + 2];
  }
  bool known = false;
  for (const char* c : {"forums", "list", "show", "find", "sort", "index"}) known = known || command == c;
  if (!known) return Usage(("unknown command " + command).c_str());
  const mirt::ChosenFolder chosen = mirt::ChooseArchiveFolder(mirt::ExecutableFolder(), given);
  const std::string& folder = chosen.folder;
  if (chosen.source != mirt::ChosenFolder::Source::Given)
    std::fprintf(
        stderr, "mirt-search: archive folder %s (%s)\n", folder.c_str(),
        chosen.source == mirt::ChosenFolder::Source::ProgramFolder ? "the program's folder" : "the user's data folder");
  // A folder that is missing or cannot be read is an error, not an empty archive.
  if (DIR* dir = ::opendir(folder.c_str())) {
    ::closedir(dir);
  } else {
    std::fprintf(stderr, "mirt-search: cannot open folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  // A change of a forum's files that a killed import left pending is
  // completed before anything is read.
  mirt::FileError prepareError;
  if (!mirt::PrepareArchive(folder, &prepareError))
    std::fprintf(stderr, "mirt-search: cannot complete an earlier change: %s\n",
                 mirt::DescribeFileError(prepareError).c_str());
  // A mistyped --folder is no empty archive: without a forum's index or the
  // settings file there is nothing to list, show, search or index.
  if (!mirt::HoldsArchive(folder)) {
    std::fprintf(stderr, "mirt-search: no archive in %s\n", folder.c_str());
    return 1;
  }
  std::vector<std::string> rest(args.begin() + static_cast<long>(at) + 1, args.end());
  if (command == "index" && rest.size() >= 2 && rest[0] == "--folder") rest.erase(rest.begin(), rest.begin() + 2);
  Archive archive;
  archive.verbose = verbose;
  archive.folder = folder;
  archive.favorites = mirt::FavoritesFolderFor(folder);
  if (command == "forums") return CmdForums(archive, output, rest);
  if (command == "list") return CmdList(archive, output, rest);
  if (command == "show") return CmdShow(archive, output, rest);
  if (command == "find") return CmdFind(archive, output, rest);
  if (command == "sort") return CmdSort(archive, output, rest);
  if (command == "index") return CmdIndex(archive, rest);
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
