// A file that a change extends in place (a forum's store that gains texts),
// committed with the staged files of the same change (file_commit.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/file_error.h"

namespace mirt {

class StagedFile;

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

}  // namespace mirt
