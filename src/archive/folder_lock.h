// The archive folder's lock between processes (flock on the folder), and the
// test whether another process holds a lock on a file.
#pragma once

#include <string>

namespace mirt {

// Whether a process holds an flock on the file at path: a test that takes a
// shared lock for a moment and never waits. Ask it with the folder's lock
// held (FolderLock), so that the test cannot make another's lock fail. A
// file that cannot be opened to test counts as held, unless it is gone; on a
// file system without locks nothing is held.
bool FileLockHeld(const std::string& path);

// Holds the archive folder's lock (flock on the folder) while it lives: a
// commit, the completion of a pending one and the reservation of a forum
// number (archive/forum_reservation.h) run one at a time between processes.
// A folder that cannot be locked is used without. Held only for short steps,
// never while mail is read.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace mirt
