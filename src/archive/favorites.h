// The favorites (forum 4): adding the shown topic from the viewer's text and
// deleting one, with the index renumbered and the store packed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/file_error.h"

namespace mirt {

// Names the favorites files are created under; lookups ignore case.
inline constexpr std::string_view kFavoritesIndexName = "Forum4.idx";
inline constexpr std::string_view kFavoritesStoreName = "Forum4.dat";
// Present only while a change of both files is being completed.
inline constexpr std::string_view kFavoritesMarkerName = "Forum4.commit";
// Beside the favorites once they have been changed: every change (and the
// completion of a pending one) holds an flock on it, so that two programs
// adding at once both keep their favorite. It stays, empty.
inline constexpr std::string_view kFavoritesLockName = "Forum4.lock";

// An flock on the favorites' lock file in folder, held until destruction.
// Exclusive for a change, shared for a reader that must not see one half
// done. Waits for the lock. A lock file that cannot be made or opened (a
// read-only folder, where no one changes the favorites) gives no lock, and the
// caller goes on without it; a reader never makes the lock file. Locks of one process do not nest: a second lock
// taken while one is held waits for ever.
class FavoritesLock {
 public:
  enum class Mode { kShared, kExclusive };
  FavoritesLock(const std::string& folder, Mode mode);
  ~FavoritesLock();
  FavoritesLock(const FavoritesLock&) = delete;
  FavoritesLock& operator=(const FavoritesLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;  // the locked lock file, -1 when no lock is held
};

// Completes a change of the favorites files that a killed or failed write left
// half done, or removes what a write that never got that far left behind.
// Runs before every favorites command and before forum 4 is read. False (error
// filled when given) when a pending change cannot be completed yet. Takes the
// exclusive lock while it completes one: call it while holding no lock.
bool PrepareFavorites(const std::string& folder, FileError* error = nullptr);

// Adds viewerText (the viewer's whole text) as a new favorite. selectedRecord is
// the selected topic record, "" when no row is selected. Nothing happens (false)
// for an empty text or for a favorite (forum 4); a file that cannot be read or
// written also gives false, with error saying which and why. True means
// "Favorite Added!". Both files change together or not at all, and the files
// are read and written under the exclusive lock.
bool AddFavorite(const std::string& folder, std::string_view viewerText, std::string_view selectedRecord,
                 FileError* error = nullptr);

// Whether the delete command may run: the favorites index holds a line, the
// viewer holds text and the selected record is a favorite.
bool CanDeleteFavorite(const std::string& folder, std::string_view viewerText, std::string_view selectedRecord);

// Removes the favorite whose field 4 reads n, renumbers the rest 0, 1, 2, ...
// and packs their texts at the front of the store. Deleting the only favorite
// removes both files. True means "Favorite Deleted!"; false when no favorite
// has that number, or, with error filled, when a file cannot be read or
// written. Both files change together or not at all, under the exclusive lock.
bool DeleteFavorite(const std::string& folder, int64_t n, FileError* error = nullptr);

}  // namespace mirt
