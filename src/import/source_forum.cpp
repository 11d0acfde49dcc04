/*
 * Maps source paths to real-path keys, then opens each existing message forum database in the
 * folder, in ascending number, and asks it for those keys.
 */
#include "import/source_forum.h"

#include <unistd.h>

#include <cstdlib>

#include "archive/forum_numbers.h"
#include "import/forum_db.h"

namespace mirt::import {

std::string SourceKey(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string key = real ? real : path;
  std::free(real);
  return key;
}

std::vector<int> ForumsOfSources(const std::string& folder, const std::vector<std::string>& sources) {
  std::vector<std::string> keys;
  for (const std::string& s : sources) keys.push_back(SourceKey(s));
  std::vector<int> forums;
  for (int n = 1; n <= kMaxForum; ++n) {
    if (!IsMessageForum(n)) continue;
    // A '/' is added only when folder is non-empty and lacks one: "arch" gives "arch/" before the
    // file name.
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + DatabaseFileName(n);
    if (::access(path.c_str(), F_OK) != 0) continue;
    ForumDb db;
    HeldForum held;
    std::string error;
    if (!db.OpenForReading(path, held, error)) continue;
    for (const std::string& key : keys) {
      // One match is enough; the break lists each forum once.
      if (db.HoldsSource(key)) {
        forums.push_back(n);
        break;
      }
    }
  }
  return forums;
}

}  // namespace mirt::import
