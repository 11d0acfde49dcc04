// index: builds or extends the forums' search indexes.
#include "commands.h"

#include <unistd.h>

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

}  // namespace mirt_search
