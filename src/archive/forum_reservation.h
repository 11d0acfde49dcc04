// Which import owns which forum number: a reservation is the file
// "FORUM<n>.LOCK" in the archive folder, flock-ed by the import for its whole
// life. It goes with its process: a file whose lock can be taken is stale,
// and its number is free again. Numbers are chosen and reserved under the
// folder's lock (FolderLock), so two imports started together never get the
// same one; every program that imports (mirt-import, and through it the
// window) goes through this file's rules. Also here: what every program does
// when it opens an archive folder (PrepareArchive), stale reservations
// included.
#pragma once

#include <string>

#include "archive/file_error.h"

namespace mirt {

// "FORUM<n>.LOCK". It is no file of the forum: MessageForums never lists a
// forum for it.
std::string ReservationFileName(int n);

class ForumReservation {
 public:
  enum class Result {
    kReserved,  // this object holds the number
    kBusy,      // a live import holds it; otherAdds() says what it does
    kAllTaken,  // ReserveNext: every number of 1 to 3 and 5 to kMaxForum is taken
    kFailed,    // the reservation file cannot be made (error filled)
  };

  ForumReservation() = default;
  ~ForumReservation() { Release(); }
  ForumReservation(const ForumReservation&) = delete;
  ForumReservation& operator=(const ForumReservation&) = delete;

  // Reserves forum n (1 to 3, 5 to kMaxForum) of folder at once: never waits
  // for another import. A stale reservation is taken over.
  Result Reserve(const std::string& folder, int n, FileError* error = nullptr);
  // Reserves the number NextFreeForum gives, in the same step under the
  // folder's lock; what dead writers left in the folder is cleared first
  // (PrepareArchive), so that a number whose forum never committed is free.
  Result ReserveNext(const std::string& folder, FileError* error = nullptr);
  // Says in the reservation file whether the import adds to the forum (the
  // message another import gets when it is refused).
  void SetAdding(bool adding);
  // Removes the reservation file and gives the number back.
  void Release();

  // Whether this object holds forum n of folder (its file still the one it
  // locked).
  bool Holds(const std::string& folder, int n) const;
  int forum() const { return fd_ >= 0 ? forum_ : 0; }
  // After kBusy: whether the import that holds the number adds to it.
  bool otherAdds() const { return otherAdds_; }

 private:
  Result ReserveLocked(const std::string& folder, int n, FileError* error);

  std::string path_;
  int forum_ = 0;
  int fd_ = -1;
  int signalSlot_ = -1;  // see RemoveOnSignal
  bool otherAdds_ = false;
};

// "forum N is busy: another import is adding to it" (or "... is writing it"):
// what an import that cannot have its number says.
std::string ForumBusyMessage(int n, bool otherAdds);

// Whether a live import holds forum n of folder (a test of its lock that
// never waits for the import).
bool ForumReserved(const std::string& folder, int n);

// What every program runs when it opens the archive in folder: one scan of
// the folder; then, only for the forums that need it, PrepareForum (a
// pending change completed, dead writers' temporary files removed: the
// forum's, its search index's and its import state's), and the removal of
// reservations whose import is gone and of dead writers' copies of the forum
// names' file. Cheap when nothing was left: a single
// directory read. False (error filled, the other forums still done) when a
// pending change cannot be completed yet.
bool PrepareArchive(const std::string& folder, FileError* error = nullptr);

}  // namespace mirt
