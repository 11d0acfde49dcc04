// What the archive's file changes share among their own files (file_replace,
// file_commit, appended_file, signal_cleanup, forum_preparation) and nobody
// else may use: temporary files and their owners, the clean-up slots the
// signal handler reads, and the markers' formats.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/file_error.h"

namespace mirt::file_change {

// ---- file_replace.cpp: names, temporaries, steps

// Fills error (when given) and returns false.
bool Fail(FileError* error, const std::string& path, int code);
std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);
// "<target>.tmp-<pid>" of this process.
std::string TempNameFor(const std::string& target);
// The pid of a "<base><tag><pid>" name, 0 when name is not one.
long OwnerOf(std::string_view name, std::string_view base, std::string_view tag);
long TempOwner(std::string_view name, std::string_view base);
// The pids of the "<path><tag><pid>" files whose process no longer runs.
std::vector<long> DeadOwners(const std::string& path, std::string_view tag);
void SyncDirectory(const std::string& dir);
// Creates temp afresh for writing, with likeTarget's owner and permission
// bits when it exists, what the umask leaves when it does not, and 0600 for
// no likeTarget. -1 (errno set, nothing left) on failure.
int OpenTemp(const std::string& temp, const std::string* likeTarget);
// Writes data through the step hook; 0 or the errno value of the failure.
int WriteSteps(int fd, const std::string& temp, std::string_view data);
// Flushes fd to disk and closes it; 0 or the errno value of the failure.
int SyncAndClose(int fd, const std::string& temp);
// Writes data to temp (see OpenTemp) and flushes it to disk. On failure temp
// is gone and errno says why.
bool WriteTempFile(const std::string& temp, const std::string* likeTarget, std::string_view data);
bool RenameOver(const std::string& temp, const std::string& target);
bool Exists(const std::string& path);  // links are not followed

// ---- signal_cleanup.cpp: what the handler undoes

inline constexpr size_t kCleanupPathBytes = 4096;
inline constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot that names a temporary file for the handler to remove; -1 when temp
// does not fit or all slots are taken: the file is then left for the next
// run's removal of dead writers' files.
int ClaimCleanupSlot(const std::string& temp);
void ReleaseCleanupSlot(int& slot);

// The one file an undecided change appends to that the handler cuts back to
// oldSize through fd (kept open for it), removing marker. AppendCutFree says
// whether the place is free for marker; another change then waits for the
// next access to be undone.
bool AppendCutFree(const std::string& marker);
void SetAppendCut(int fd, int64_t oldSize, const std::string& marker);
void ClearAppendCut();

// Holds the cleanup signals off while a commit runs: from the marker on, the
// temporary files belong to the change and must not be removed.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// ---- file_commit.cpp: the markers

// An undecided marker: a file being extended in place by a process, and the
// size it had before.
struct AppendIntent {
  long pid = 0;
  std::string target;
  int64_t oldSize = 0;
};
std::string IntentText(const AppendIntent& intent);
bool ParseIntent(const std::string& text, AppendIntent& intent);

// FinishPendingReplace with the folder's lock held.
bool FinishPendingLocked(const std::string& marker, FileError* error);

}  // namespace mirt::file_change
