// The forum table and the archive's files: names, case-insensitive lookup, whole-file
// reads, and atomic replacement of one file or of several together, with its recovery.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

// Forum numbers: 1 to 3 the supplied forums, 4 the favorites, 5 to kMaxForum
// forums an import added. kForumCount counts the four that always stand.
inline constexpr int kFavoritesForum = 4;
inline constexpr int kForumCount = 4;
inline constexpr int kMaxForum = 99;
inline constexpr const char* kForumTable[kForumCount] = {"Bug Reports and Suggestions", "Character Stories and Bios",
                                                         "General Discussion", "Favorites"};

// "" for a number outside 1 to 4.
std::string ForumName(int64_t n);

// 1 to kMaxForum.
inline bool IsForumNumber(int64_t n) { return n >= 1 && n <= kMaxForum; }
// A forum of messages (an import may write it): 1 to 3 or 5 to kMaxForum.
inline bool IsMessageForum(int64_t n) { return IsForumNumber(n) && n != kFavoritesForum; }

// The folder that holds forum n's files: favoritesFolder for the favorites
// when it is not "", folder otherwise. The favorites move to a folder of the
// user's when the archive's folder cannot be written.
const std::string& ForumFolder(const std::string& folder, const std::string& favoritesFolder, int n);

// "FORUM<n>.IDX" / "FORUM<n>.DAT".
std::string IndexFileName(int n);
std::string StoreFileName(int n);
// "FORUM<n>.DB": what mirt-import remembers of a forum it wrote, changed
// only through the forum's commit (import/forum_db.h).
std::string DatabaseFileName(int n);

// Whether two file names are equal when A-Z and a-z count as one letter
// (other bytes as they are): the archive's names are matched so.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// folder (ending in "/") + name. When no file of exactly that name exists, the
// folder is scanned for a name that differs only in letter case (A-Z), so that
// "Forum4.idx" finds FORUM4.IDX; without any match the exact path comes back.
std::string ArchiveFilePath(const std::string& folder, std::string_view name);

// A descriptor for reading path, -1 unless it is a regular file (a FIFO or a
// device under an archive name must not block or feed the program forever).
int OpenForReading(const std::string& path);

bool FileExists(const std::string& path);            // a trailing "/" is ignored
int64_t FileSizeOf(const std::string& path);         // 0 when missing or not a file
std::string ReadWholeFile(const std::string& path);  // "" when it cannot be read

// Closes a file descriptor (when it is one) at the end of its scope.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// Reads n bytes into to from the descriptor's position (ReadFully) or from
// offset (ReadFullyAt), going on after interrupted and short reads; fewer
// only at the end of the file or on an error. Returns the bytes read.
size_t ReadFully(int fd, void* to, size_t n);
size_t ReadFullyAt(int fd, void* to, size_t n, int64_t offset);

// Writes all n bytes, going on after interrupted and short writes. False
// (errno set, ENOSPC for a write that took nothing) when they did not all go.
bool WriteFully(int fd, const void* from, size_t n);

// Why a file change failed: the file it concerned and the errno value.
struct FileError {
  std::string path;
  int code = 0;
};
// "path: reason", for a message to the user.
std::string DescribeFileError(const FileError& error);

// Tests only: called before every step of a file change below with the file
// the step touches (the temporary file for kCreate, kWrite and kSync, the
// replaced file for kRename, the removed one for kRemove, a change's marker
// a store being indexed or a search index opened for kRead). A nonzero errno value makes that step
// fail with it; the hook may also end the process.
enum class FileStep { kCreate, kWrite, kSync, kRename, kRemove, kRead };
using FileStepHook = std::function<int(FileStep step, const std::string& path)>;
void SetFileStepHookForTest(FileStepHook hook);
// Runs the hook for a step that code outside this file takes on a change's
// file (a database written into a staged file): false, errno set, when the
// hook makes it fail.
bool FileStepAllowed(FileStep step, const std::string& path);

// The file a write to path must replace: symbolic links followed to their
// target (which need not exist yet), as an absolute path, so that a linked
// file gets the change and the link stays a link.
std::string ResolveWriteTarget(const std::string& path);

// Removes the temporary files a killed write left beside path
// ("<name>.tmp-<pid>" whose process no longer runs). path is taken as given;
// pass ResolveWriteTarget's result.
void RemoveStaleTempFiles(const std::string& path);

// Writes data to a temporary file beside path's target, flushes it to disk
// and renames it over the target, so that it holds either the old or the new
// content, never a mixture. The target keeps its permission bits and, where
// the process may set them, its owner and group. False (and
// the target untouched, error filled when given) on any failure, e.g. a full
// disk. Stale temporary files of earlier killed writes are removed first.
bool ReplaceFileAtomically(const std::string& path, std::string_view data, FileError* error = nullptr);

// Removes path's target (a link stays, for the next write to follow). True
// when it is gone or was never there.
bool RemoveFile(const std::string& path, FileError* error = nullptr);

// Several files replaced as one change: either all get their new content or
// none does, even when the process dies half way. Every new file is written
// and flushed under a temporary name, then markerPath is written (the change
// is decided from then on), then the renames run and the marker goes.
// FinishPendingReplace completes a change whose marker is still there.
class AppendedFile;

struct FileReplacement {
  std::string path;
  std::string_view data;
};
bool ReplaceFilesTogether(const std::string& markerPath, const std::vector<FileReplacement>& files,
                          FileError* error = nullptr);

// The new content of one file of such a change, written piece by piece by the
// caller, for files too large to hold in memory. It goes to "<target>.tmp-<pid>"
// beside path's target (links followed), with the target's permission bits
// and owner, and is removed again when the object goes without a commit, or
// when the process is ended by a signal that TempFileCleanupOnSignals handles.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file. Stale temporary files are not removed here,
  // as a pending change may still need them: run FinishPendingReplace (or
  // PrepareForum) first.
  bool Open(const std::string& path, FileError* error = nullptr);
  bool Write(std::string_view data, FileError* error = nullptr);
  // Flushes the file to disk and closes it; it is then ready for the commit.
  bool Finish(FileError* error = nullptr);
  // Removes the temporary file, if there still is one of ours.
  void Discard();
  // The path given to Open, as errors name it.
  const std::string& path() const { return path_; }
  // The temporary file, for a writer that writes it by name (a database
  // engine) between Open and Finish; Finish flushes what it wrote too.
  const std::string& tempPath() const { return temp_; }

 private:
  friend bool CommitStagedFiles(const std::string& markerPath, const std::vector<StagedFile*>& files, FileError* error,
                                AppendedFile* appended);
  std::string path_, target_, temp_;  // temp_ empty: nothing of ours on disk
  int fd_ = -1;                       // open from Open until Finish
  int cleanupSlot_ = -1;              // see TempFileCleanupOnSignals
  bool finished_ = false;
};

// A file that a change extends in place (a forum's store that gains texts):
// the new bytes go past its old end, where nothing of the old state points,
// so a reader of the old state never notices them. Before the first byte is
// written, the change's marker is written undecided ("pending append": the
// file, its old size and the writing process). Should the change fail or its
// process die before the commit, Discard or the next FinishPendingReplace
// cuts the file back to its old size; CommitStagedFiles turns the marker into
// the ordinary one in one rename, which keeps the bytes. Only one change at a
// time may append under a marker: Open fails with EBUSY while another live
// process holds it.
class AppendedFile {
 public:
  AppendedFile() = default;
  ~AppendedFile() { Discard(); }
  AppendedFile(const AppendedFile&) = delete;
  AppendedFile& operator=(const AppendedFile&) = delete;

  // Completes a pending change under markerPath, records path's size in the
  // undecided marker and opens path (links followed) for writing at its end.
  bool Open(const std::string& markerPath, const std::string& path, FileError* error = nullptr);
  bool Write(std::string_view data, FileError* error = nullptr);
  // Flushes the new bytes to disk; the file is then ready for the commit.
  bool Finish(FileError* error = nullptr);
  // Without a commit: cuts the file back to its old size and removes the
  // undecided marker.
  void Discard();
  int64_t oldSize() const { return oldSize_; }
  int64_t size() const { return size_; }  // old size + bytes written
  const std::string& path() const { return path_; }

 private:
  friend bool CommitStagedFiles(const std::string& markerPath, const std::vector<StagedFile*>& files, FileError* error,
                                AppendedFile* appended);
  void CutBack();
  void DropMarkerLocked();
  void ReleaseCut();
  int cutFd_ = -1;                      // for the signal handler of TempFileCleanupOnSignals
  std::string path_, target_, marker_;  // marker_ empty: nothing to undo
  int fd_ = -1;
  int64_t oldSize_ = 0, size_ = 0;
  bool finished_ = false;
};

// ReplaceFilesTogether for files written with StagedFile: every one must be
// finished, and so must appended when given (its marker must be markerPath).
// A pending change is completed first. On failure before the marker, the
// staged files are removed, the appended file is cut back and the targets are
// untouched; a failure after it leaves the change to be completed at the next
// access.
bool CommitStagedFiles(const std::string& markerPath, const std::vector<StagedFile*>& files, FileError* error = nullptr,
                       AppendedFile* appended = nullptr);

// Completes the renames of a change whose marker survived (the process died or
// a rename failed) and removes the marker. True when nothing is left pending.
bool FinishPendingReplace(const std::string& markerPath, FileError* error = nullptr);

// While an object lives, SIGINT, SIGTERM and SIGHUP remove the temporary
// files of changes still being written and cut an AppendedFile back (a
// commit that has begun holds them off until it is done), and then end the
// process as the signal would have.
// A signal the process ignores stays ignored. Not nested.
class TempFileCleanupOnSignals {
 public:
  TempFileCleanupOnSignals();
  ~TempFileCleanupOnSignals();
  TempFileCleanupOnSignals(const TempFileCleanupOnSignals&) = delete;
  TempFileCleanupOnSignals& operator=(const TempFileCleanupOnSignals&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

// A file that TempFileCleanupOnSignals removes too, until ForgetOnSignal (a
// reservation, which an interrupted import must not leave behind). Returns
// the slot to give back, -1 when none is free (the next program that opens
// the folder removes the file then).
int RemoveOnSignal(const std::string& path);
void ForgetOnSignal(int& slot);

// "FORUM<n>.COMMIT": the marker of a change of forum n's store and index.
std::string ForumMarkerName(int n);

// Completes the changes of forum n's files (1 to 3, 5 to kMaxForum) that a
// killed or failed write left pending (its store and index, FORUM<n>.COMMIT;
// its search index, "FORUM<n>.NGX-commit"), and then removes every
// "FORUM<n>.<name>.tmp-<pid>" whose process no longer runs, and a
// reservation (FORUM<n>.LOCK, archive/forum_reservation.h) that no live
// process holds. Every program
// runs it before it reads the forum. False (error filled) when a pending
// change cannot be completed yet, e.g. in a folder that cannot be written;
// the dead writers' files a pending change needs then stay for it.
bool PrepareForum(const std::string& folder, int n, FileError* error = nullptr);

// The pid of a "<anything>.tmp-<pid>" file name, 0 for any other name.
long TempFileOwner(std::string_view name);
// Whether a process of that pid may still run (only "no such process" says no).
bool ProcessRuns(long pid);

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
