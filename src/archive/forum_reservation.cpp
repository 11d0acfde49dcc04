/*
 * Reserves forum numbers by flock-ing a file per number in the archive folder, and clears what
 * dead processes left there. Choosing a free number, creating its file and removing reservation
 * files all happen under FolderLock, so the scan and the reservation form one step. A
 * ForumReservation keeps the descriptor, path and number from ReserveLocked until Release. Release
 * unlinks the file only while the path still names the file it locked. PrepareArchive scans the
 * folder once, hands forums with commit markers, dead writers' temporaries or ".old-" files to
 * PrepareForum, and then removes reservation files that no process locks.
 */
#include "archive/forum_reservation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "archive/file_error.h"
#include "archive/file_replace.h"
#include "archive/folder_lock.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/forum_preparation.h"
#include "archive/signal_cleanup.h"

namespace mirt {

namespace {

// A refused import compares what it reads with kAdding exactly, newline included.
constexpr std::string_view kAdding = "adding\n";
constexpr std::string_view kWriting = "writing\n";

// An empty folder means the current one. The result always ends in '/', so file names can be
// appended to it.
std::string WithSlash(const std::string& folder) {
  if (folder.empty()) return "./";
  return folder.back() == '/' ? folder : folder + "/";
}

// rest is the name after the forum prefix. It matches exactly "COMMIT", or any longer name ending
// in "-COMMIT" such as "NGX-commit", ignoring case.
bool IsMarkerName(std::string_view rest) {
  constexpr std::string_view kCommit = "-COMMIT";
  return SameNameIgnoringCase(rest, "COMMIT") ||
         (rest.size() > kCommit.size() && SameNameIgnoringCase(rest.substr(rest.size() - kCommit.size()), kCommit));
}

// A temporary file whose writer is gone.
bool IsDeadWritersFile(std::string_view name) {
  // Needs a positive owner pid. Files of this process never count, so its own writes in progress
  // stay.
  const long owner = TempFileOwner(name);
  return owner > 0 && owner != ::getpid() && !ProcessRuns(owner);
}

bool LockHeld(const std::string& path) { return FileLockHeld(path); }

// The lowest free forum number of folder (see NextFreeForum), with the
// folder's lock held; stale reservation files go when removeStale.
int LowestFreeLocked(const std::string& folder, bool removeStale) {
  // taken: any file of the forum except its reservation and dead writers' temporaries. reserved: a
  // reservation file exists. A folder that cannot be opened leaves both empty.
  std::array<bool, kMaxForum + 1> taken{}, reserved{};
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view rest;
      const int n = ForumOfFileName(entry->d_name, &rest);
      if (n == 0) continue;
      if (SameNameIgnoringCase(rest, "LOCK"))
        reserved[static_cast<size_t>(n)] = true;
      else if (!IsDeadWritersFile(entry->d_name))
        taken[static_cast<size_t>(n)] = true;
    }
    ::closedir(dir);
  }
  // A held reservation keeps its number. An unheld one is stale: it is unlinked only when
  // removeStale, and its number is returned either way. For example, with FORUM1 files present and
  // an unlocked FORUM2.LOCK, the result is 2.
  for (int n = 1; n <= kMaxForum; ++n) {
    if (!IsMessageForum(n) || taken[static_cast<size_t>(n)]) continue;
    if (reserved[static_cast<size_t>(n)]) {
      const std::string path = folder + ReservationFileName(n);
      if (LockHeld(path)) continue;
      if (removeStale) ::unlink(path.c_str());
    }
    return n;
  }
  // Every message forum number is taken or held.
  return -1;
}

// A code of 0 is reported as EIO, so a filled error never carries 0.
bool Fail(FileError* error, const std::string& path, int code) {
  if (error) *error = FileError{path, code ? code : EIO};
  return false;
}

// Rewrites the file's text in place. Failures are ignored, since the text only informs a refused
// import.
void Describe(int fd, std::string_view what) {
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, what.data(), what.size(), 0);
}

}  // namespace

std::string ReservationFileName(int n) { return "FORUM" + std::to_string(n) + ".LOCK"; }

std::string ForumBusyMessage(int n, bool otherAdds) {
  return "forum " + std::to_string(n) + " is busy: another import is " + (otherAdds ? "adding to it" : "writing it");
}

// Only reads: a stale reservation file stays, but its number still counts as free.
int NextFreeForum(const std::string& folder) {
  const std::string dir = WithSlash(folder);
  FolderLock lock(dir);
  return LowestFreeLocked(dir, false);
}

bool ForumReserved(const std::string& folder, int n) {
  const std::string dir = WithSlash(folder);
  FolderLock lock(dir);
  return LockHeld(dir + ReservationFileName(n));
}

// The caller holds the folder's lock, and folder ends in '/'. Opening an existing file is how a
// stale reservation is taken over, since its flock is free.
ForumReservation::Result ForumReservation::ReserveLocked(const std::string& folder, int n, FileError* error) {
  const std::string path = folder + ReservationFileName(n);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    Fail(error, path, errno);
    return Result::kFailed;
  }
  // EWOULDBLOCK means a live import holds the lock. At most 15 bytes of its file are read, which
  // is enough for either text.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (code == EWOULDBLOCK) {
      char what[16] = {};
      const ssize_t got = ::pread(fd, what, sizeof what - 1, 0);
      otherAdds_ = got > 0 && std::string_view(what, static_cast<size_t>(got)) == kAdding;
      ::close(fd);
      return Result::kBusy;
    }
    // A file system without locks: used without, as the folder's lock is.
    if (code != ENOLCK && code != EOPNOTSUPP && code != EINVAL) {
      ::close(fd);
      Fail(error, path, code);
      return Result::kFailed;
    }
  }
  // Every new reservation starts as "writing". The signal slot is kept for ForgetOnSignal in
  // Release.
  Describe(fd, kWriting);
  signalSlot_ = RemoveOnSignal(path);
  path_ = path;
  forum_ = n;
  fd_ = fd;
  return Result::kReserved;
}

ForumReservation::Result ForumReservation::Reserve(const std::string& folder, int n, FileError* error) {
  // Any earlier reservation of this object is given up first, even if this one then fails.
  Release();
  otherAdds_ = false;
  if (!IsMessageForum(n)) {
    Fail(error, WithSlash(folder) + ReservationFileName(n), EINVAL);
    return Result::kFailed;
  }
  const std::string dir = WithSlash(folder);
  FolderLock lock(dir);
  return ReserveLocked(dir, n, error);
}

ForumReservation::Result ForumReservation::ReserveNext(const std::string& folder, FileError* error) {
  Release();
  otherAdds_ = false;
  const std::string dir = WithSlash(folder);
  // Its error is ignored. Stale LOCK files it misses are removed by LowestFreeLocked with
  // removeStale.
  PrepareArchive(dir);  // what it cannot clear keeps its number taken
  FolderLock lock(dir);
  const int n = LowestFreeLocked(dir, true);
  if (n < 0) return Result::kAllTaken;
  return ReserveLocked(dir, n, error);
}

void ForumReservation::SetAdding(bool adding) {
  // Does nothing when no reservation is held.
  if (fd_ >= 0) Describe(fd_, adding ? kAdding : kWriting);
}

bool ForumReservation::Holds(const std::string& folder, int n) const {
  if (fd_ < 0 || n != forum_) return false;
  struct stat mine, there;
  const std::string path = WithSlash(folder) + ReservationFileName(n);
  // Device and inode must match, so a file recreated at the path after this one was unlinked does
  // not count.
  return ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
         mine.st_ino == there.st_ino;
}

void ForumReservation::Release() {
  if (fd_ < 0) return;
  {
    // Removed while it is still locked, under the folder's lock: a process
    // that reserves the number next makes a file of its own.
    const size_t slash = path_.rfind('/');
    // The folder part of path_, including its '/'; a path without '/' uses ".".
    FolderLock lock(slash == std::string::npos ? "." : path_.substr(0, slash + 1));
    struct stat mine, there;
    // Unlinks only while the path still names this object's file, so another process's later
    // reservation of the number survives. The descriptor is closed afterwards, so the lock is held
    // until the file is gone.
    if (::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
        mine.st_ino == there.st_ino)
      ::unlink(path_.c_str());
  }
  ForgetOnSignal(signalSlot_);
  ::close(fd_);
  fd_ = -1;
  forum_ = 0;
  path_.clear();
}

bool PrepareArchive(const std::string& folder, FileError* error) {
  const std::string dir = WithSlash(folder);
  // pending: a commit marker, a dead writer's temporary, or any name containing ".old-".
  std::array<bool, kMaxForum + 1> pending{}, reserved{};
  bool anyReserved = false;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      std::string_view rest;
      const int n = ForumOfFileName(entry->d_name, &rest);
      if (n == 0) {
        // The forum names' file, replaced alone: a dead writer's copy is
        // nobody's.
        const std::string_view name = entry->d_name;
        // Removed only when the name is exactly the forum names' file name plus ".tmp-<pid>" and
        // that writer is dead.
        if (name.rfind(kForumNamesFileName, 0) == 0 && TempFileOwner(name) > 0 &&
            name.substr(0, name.rfind(".tmp-")) == kForumNamesFileName && IsDeadWritersFile(name))
          ::unlink((dir + entry->d_name).c_str());
        continue;
      }
      if (SameNameIgnoringCase(rest, "LOCK")) {
        reserved[static_cast<size_t>(n)] = anyReserved = true;
      } else if (IsMarkerName(rest) || IsDeadWritersFile(entry->d_name) ||
                 std::string_view(entry->d_name).find(".old-") != std::string_view::npos) {
        pending[static_cast<size_t>(n)] = true;
      }
    }
    ::closedir(d);
  }
  bool ok = true;
  // Every pending forum is prepared even after a failure; only the first failure's error is
  // reported.
  for (int n = 1; n <= kMaxForum; ++n) {
    FileError failed;
    if (pending[static_cast<size_t>(n)] && !PrepareForum(dir, n, &failed) && ok) {
      ok = false;
      if (error) *error = failed;
    }
  }
  // Tested and unlinked under the folder's lock, so an import that reserves meanwhile already
  // holds its flock and is kept. Only forums whose LOCK file the scan saw are tested.
  if (anyReserved) {
    FolderLock lock(dir);
    for (int n = 1; n <= kMaxForum; ++n) {
      const std::string path = dir + ReservationFileName(n);
      if (reserved[static_cast<size_t>(n)] && !LockHeld(path)) ::unlink(path.c_str());
    }
  }
  return ok;
}

}  // namespace mirt
