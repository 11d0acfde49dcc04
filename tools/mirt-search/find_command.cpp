// find: the search of the window's Find command, on the terminal.
#include "commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/file_io.h"
#include "archive/forum_numbers.h"
#include "archive/locale_text.h"
#include "archive/search.h"
#include "archive/topic_list.h"

#include "arguments.h"

namespace mirt_search {

namespace {

// False with the reason in errno when path is not a readable file. The lines
// are what list or find wrote: in the locale's character set, or the
// archive's own bytes (--raw); each is read back as the archive's text.
bool LoadListedFile(const std::string& path, const mirt::LocaleText& locale, mirt::TopicList& list) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. The descriptor is only used to
  // fstat the path.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) {
    // A directory gives EISDIR. Any other file that is not regular gives EINVAL, so the caller's
    // strerror names the reason.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  std::string data = mirt::ReadWholeFile(path);
  size_t start = 0;
  while (start < data.size()) {
    // A last line without LF is still read. A final LF adds no empty record, since the loop stops
    // when start reaches the size. Example: "a\nb\n" (4 bytes) gives lf 1 and lf 3, then start is
    // 4 and the loop ends: two records.
    size_t lf = data.find('\n', start);
    if (lf == std::string::npos) lf = data.size();
    const std::string_view line = std::string_view(data).substr(start, lf - start);
    std::string record;
    uint32_t missing = 0;
    // A line that cannot be converted from the locale's set is kept as its own bytes. This covers
    // a file written with --raw.
    if (locale.ToArchive(line, record, missing))
      list.Append(record);
    else
      list.Append(line);
    start = lf + 1;
  }
  return true;
}

}  // namespace

// Options and TEXT may come in any order. Each option is checked as it is read, and the archive is
// touched only after all of them were accepted.
int CmdFind(Archive& archive, Output& output, const std::vector<std::string>& args) {
  mirt::SearchRequest request;
  std::string listedPath;
  int threads = 0;
  bool useIndex = true;
  std::string text;
  bool haveText = false;
  bool fieldGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i past the value, so the loop resumes after it. Returns null when the option is the
    // last argument.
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
      fieldGiven = true;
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
    } else if (a == "--any-author") {
      request.anyAuthor = true;
    } else if (a == "--no-index") {
      useIndex = false;
    } else if (a == "--listed") {
      const std::string* v = value("--listed");
      if (!v) return Usage("--listed needs a file");
      listedPath = *v;
    } else if (a == "--") {
      // After "--", exactly one argument must follow. It is TEXT even when it starts with "--".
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
  // --any-author implies the author field. It is refused only when another field was given
  // explicitly.
  if (request.anyAuthor) {
    if (fieldGiven && request.searchField != mirt::kAuthorOnly) return Usage("--any-author searches the authors only");
    request.searchField = mirt::kAuthorOnly;
  }
  // Only a single-forum scope is checked here. The marked and results scopes are left to
  // IsForumNumber and the search.
  if (mirt::IsForumNumber(request.searchScope) && !ForumExists(archive, request.searchScope)) return 1;
  mirt::TopicList listed;
  // Read whenever --listed is given. The list is handed to RunSearch whatever the scope.
  if (!listedPath.empty() && !LoadListedFile(listedPath, *output.locale, listed)) {
    std::fprintf(stderr, "mirt-search: cannot read %s: %s\n", listedPath.c_str(), std::strerror(errno));
    return 1;
  }
  uint32_t missing = 0;
  // On failure, missing holds the code point that Windows-1252 lacks, shown as U+XXXX.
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
  // The favorites are made ready and locked before RunSearch can read forum 4.
  if (readsFavorites && !FavoritesReady(archive)) return 1;
  mirt::SearchContext ctx;
  ctx.options.folder = archive.folder;
  ctx.options.favoritesFolder = archive.favorites;
  ctx.options.threads = threads;
  ctx.options.useTextIndex = useIndex;
  // Index notes are set only with --verbose, so by default the search says nothing about indexes.
  if (archive.verbose)
    ctx.options.indexNote = [](int n, const std::string& note) {
      std::fprintf(stderr, "mirt-search: forum %d: %s\n", n, note.c_str());
    };
  // RunSearch returning false is taken as blank TEXT, and so as a usage error with status 2.
  if (!mirt::RunSearch(ctx, request, listed)) return Usage("TEXT is blank");
  // The count goes to standard error, so standard output holds only the records.
  if (!PrintRecords(archive, output, ctx.results, false)) return 1;
  std::fprintf(stderr, "%zu topic(s)\n", ctx.results.size());
  // As grep: nothing found is exit status 1.
  return ctx.results.empty() ? 1 : 0;
}

}  // namespace mirt_search
