// The archive mirt-search reads: its folder, the favorites' folder by the
// window's rule, and the favorites' lock held while they are read.
#pragma once

#include <memory>
#include <string>

#include "archive/favorites.h"
#include "archive/forum_names.h"

namespace mirt_search {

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
bool FavoritesReady(Archive& archive);

// Forums 1 to 4 always stand; one an import added must have files. False
// (said on standard error) for one that does not.
bool ForumExists(const Archive& archive, int n);

}  // namespace mirt_search
