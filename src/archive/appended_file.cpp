/*
 * Extends a file in place under a marker that says how to undo the change. Open writes the
 * undecided marker (process, target and old size) before it opens the file. Write then adds bytes
 * at size_, Finish flushes them, and the commit (a friend) keeps them. Discard, also run by the
 * destructor, cuts the file back to oldSize_ and removes the marker only once the file is back at
 * that size.
 */
#include "archive/appended_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive/file_change_internal.h"
#include "archive/file_io.h"
#include "archive/file_replace.h"
#include "archive/file_step_hook.h"
#include "archive/folder_lock.h"

namespace mirt {

using namespace file_change;

bool AppendedFile::Open(const std::string& markerPath, const std::string& path, FileError* error) {
  Discard();
  path_ = path;
  // Links are followed, so the size and the writes concern the real file.
  target_ = ResolveWriteTarget(path);
  const std::string marker = ResolveWriteTarget(markerPath);
  // Until the handler knows of the change, an interrupt waits.
  CleanupSignalsHeld held;
  FolderLock lock(DirectoryOf(marker));
  // A leftover marker from a dead process is settled first. One that still exists after that
  // belongs to a live appender.
  if (!FinishPendingLocked(marker, error)) return false;
  if (Exists(marker)) return Fail(error, markerPath, EBUSY);  // another process appends
  struct stat st;
  if (::stat(target_.c_str(), &st) != 0) return Fail(error, path_, errno);
  if (!S_ISREG(st.st_mode)) return Fail(error, path_, EINVAL);
  AppendIntent intent;
  intent.pid = ::getpid();
  intent.target = target_;
  intent.oldSize = static_cast<int64_t>(st.st_size);
  // Written under a temporary name and renamed, so the marker appears whole or not at all.
  const std::string markerTemp = TempNameFor(marker);
  if (!WriteTempFile(markerTemp, nullptr, IntentText(intent)) || !RenameOver(markerTemp, marker)) {
    const int code = errno;
    ::unlink(markerTemp.c_str());
    return Fail(error, markerPath, code);
  }
  // The directory is synced so the marker is on disk before any byte is appended.
  SyncDirectory(DirectoryOf(marker));
  marker_ = marker;
  oldSize_ = size_ = intent.oldSize;
  fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) {
    const int code = errno;
    // Nothing was written yet, so size_ equals oldSize_ and the marker can go.
    DropMarkerLocked();
    return Fail(error, path_, code);
  }
  // An interrupt (TempFileCleanupOnSignals) undoes the change at once; one
  // change at a time per process can be so undone, the others wait for the
  // next access.
  if (AppendCutFree(marker_)) {
    // A second descriptor lets the interrupt handler cut the file back. It is opened only when no
    // other change in this process holds that role.
    cutFd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (cutFd_ >= 0) SetAppendCut(cutFd_, oldSize_, marker_);
  }
  return true;
}

void AppendedFile::ReleaseCut() {
  if (cutFd_ < 0) return;
  ClearAppendCut();
  ::close(cutFd_);
  cutFd_ = -1;
}

bool AppendedFile::Write(std::string_view data, FileError* error) {
  if (fd_ < 0 || finished_) return Fail(error, path_, EBADF);
  size_t done = 0;
  while (done < data.size()) {
    if (!FileStepAllowed(FileStep::kWrite, target_)) return Fail(error, path_, errno);
    // Writes at size_ rather than in append mode, and loops over partial writes. EINTR retries; a
    // write of zero bytes counts as ENOSPC.
    const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, path_, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
    size_ += n;
  }
  return true;
}

bool AppendedFile::Finish(FileError* error) {
  if (fd_ < 0 || finished_) return Fail(error, path_, EBADF);
  // The step hook may refuse the sync, and the error is then taken from errno.
  if (!FileStepAllowed(FileStep::kSync, target_) || ::fsync(fd_) != 0) return Fail(error, path_, errno);
  ::close(fd_);
  fd_ = -1;
  finished_ = true;
  return true;
}

// Old size 1000 and 200 bytes written give size 1200, which is cut back to 1000. size_ is reset
// only when both the truncate and the fsync succeed.
void AppendedFile::CutBack() {
  ReleaseCut();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  finished_ = false;
  if (marker_.empty() || size_ == oldSize_) return;
  int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  // Should the cut fail, the marker stays for the next access to cut.
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(oldSize_)) == 0 && ::fsync(fd) == 0) size_ = oldSize_;
  ::close(fd);
}

// A file still longer than its old size keeps its marker, for the next access to cut. The marker
// file is removed only when it names this process, but marker_ is forgotten either way.
void AppendedFile::DropMarkerLocked() {
  if (marker_.empty() || size_ != oldSize_) return;
  AppendIntent intent;
  if (ParseIntent(ReadWholeFile(marker_), intent) && intent.pid == ::getpid() && ::unlink(marker_.c_str()) == 0)
    SyncDirectory(DirectoryOf(marker_));
  marker_.clear();
}

void AppendedFile::Discard() {
  CutBack();
  if (marker_.empty()) return;
  // The lock is taken only when there is still a marker to drop.
  FolderLock lock(DirectoryOf(marker_));
  DropMarkerLocked();
}

}  // namespace mirt
