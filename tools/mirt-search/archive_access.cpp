// Reading the archive's favorites safely and checking forum numbers.
#include "archive_access.h"

#include <cstdio>

#include "archive/file_error.h"
#include "archive/forum_numbers.h"
#include "archive/topic_list.h"

namespace mirt_search {

bool FavoritesReady(Archive& archive) {
  // An existing lock means an earlier call already completed any pending change. The lock is then
  // kept as long as the Archive lives, so later calls neither prepare again nor lock again.
  if (archive.favoritesLock) return true;
  mirt::FileError error;
  if (!mirt::PrepareFavorites(archive.favorites, &error)) {
    std::fprintf(stderr, "mirt-search: the favorites cannot be read: a change of them cannot be completed (%s)\n",
                 mirt::DescribeFileError(error).c_str());
    return false;
  }
  // Taken only after PrepareFavorites succeeded, in shared mode, for reading.
  archive.favoritesLock = std::make_unique<mirt::FavoritesLock>(archive.favorites, mirt::FavoritesLock::Mode::kShared);
  return true;
}

bool ForumExists(const Archive& archive, int n) {
  // Numbers up to kForumCount count as present without looking at the disk. A higher one must be
  // among the forums MessageForums finds in the archive folder.
  if (n <= mirt::kForumCount) return true;
  for (int held : mirt::MessageForums(archive.folder))
    if (held == n) return true;
  std::fprintf(stderr, "mirt-search: the archive has no forum %d\n", n);
  return false;
}

}  // namespace mirt_search
