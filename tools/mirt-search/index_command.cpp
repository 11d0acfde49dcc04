// index: builds or extends the forums' search indexes.
#include "commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/file_io.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/search.h"
#include "archive/signal_cleanup.h"
#include "archive/text_index_builder.h"

#include "arguments.h"

namespace mirt_search {

// Builds or extends forum indexes, with a progress bar when standard error
// is a terminal. Forums named build whatever their size.
int CmdIndex(Archive& archive, const std::vector<std::string>& args) {
  std::vector<int> forums;
  int recordFd = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    long long n = 0;
    if (args[i] == "--progress-fd") {
      if (i + 1 >= args.size() || !ParseIndex(args[i + 1].c_str(), n) || n > 1000000)
        return Usage("--progress-fd needs a descriptor number");
      recordFd = static_cast<int>(n);
      ++i;
      continue;
    }
    if (!ParseIndex(args[i].c_str(), n) || !mirt::IsForumNumber(n))
      return Usage("index takes forum numbers 1 to 99");
    forums.push_back(static_cast<int>(n));
  }
  // Records for a program that runs this one (the window keeps its indexes
  // with it): whole lines, each in one write. A reader gone is no error.
  auto record = [recordFd](const std::string& line) {
    if (recordFd < 0) return;
    const std::string whole = line + "\n";
    ssize_t n;
    while ((n = ::write(recordFd, whole.data(), whole.size())) < 0 && errno == EINTR) {
    }
  };
  const bool named = !forums.empty();
  if (!named) forums = mirt::MessageForums(archive.folder);
  const bool bar = ::isatty(STDERR_FILENO);
  // Ctrl+C leaves no half-written index behind.
  const mirt::TempFileCleanupOnSignals cleanup;
  int status = 0;
  for (int n : forums) {
    mirt::TextIndexOptions options;
    if (named) options.smallestStore = 0;
    int shown = -1, recorded = -1;
    if (bar || recordFd >= 0)
      options.progress = [&](int64_t done, int64_t total) {
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent != recorded && recordFd >= 0) {
          recorded = percent;
          record("indexing " + std::to_string(n) + " " + std::to_string(done) + " " + std::to_string(total));
        }
        if (percent == shown || !bar) return;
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
    record("indexed " + std::to_string(n));
    if (result == mirt::TextIndexBuild::kFailed) status = 1;
  }
  return status;
}

}  // namespace mirt_search
