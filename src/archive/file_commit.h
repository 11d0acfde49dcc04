// The archive's one commit: a change that spans several files (a forum's
// store and index, the favorites' pair, a search index and its chunk table)
// either happens whole or not at all, even when the process is killed at any
// step.
//
// The protocol, for every file of the change and for its marker M:
//  1. Each new file is written beside its target as "<target>.tmp-<pid>" and
//     flushed to disk (StagedFile; ReplaceFilesTogether does it from memory).
//     Until step 3 a failure or a death leaves the targets untouched: the
//     temporaries are removed by the writer, by the signal clean-up
//     (signal_cleanup.h) or by the next program that opens the folder.
//  2. A file that grows in place instead (AppendedFile, appended_file.h) got
//     an undecided marker M ("pending append": file, old size, pid) before its
//     first new byte; until step 3 the file is cut back to that size by
//     Discard, the clean-up or the next FinishPendingReplace.
//  3. Under the folder's lock (folder_lock.h), with the clean-up signals held
//     off, M is written: "mirt pending replace\n" and for each file its
//     temporary and its target, each ended by a NUL. Its rename into place is
//     the moment the change is decided; an appended file's bytes are kept from
//     then on.
//  4. The temporaries are renamed over their targets, the folder is synced
//     and M is removed.
// Every program that reads the files first runs FinishPendingReplace (through
// PrepareForum or PrepareArchive), which redoes step 4 for a marker that
// survived, or undoes step 2 for an undecided one whose process died. Nobody
// writes a second scheme: a new kind of change extends this one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/file_error.h"

namespace mirt {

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

}  // namespace mirt
