// The window keeps its forums' search indexes up to date by itself: after its
// first paint it runs `mirt-search index` (found beside the program) as a
// child process at the lowest CPU priority and the idle I/O class, which
// builds or extends a missing or stale index one forum at a time and tells
// its progress on a pipe. A search meanwhile scans (an index is only used
// once it is whole and fresh); a crash of the build cannot take the window
// down. POSIX only, no toolkit: the window polls it from a timer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mirt {

// What the child's records said so far.
struct IndexProgress {
  int forum = -1;  // the forum being indexed, -1 between forums
  int64_t done = 0, total = 0;  // its store bytes indexed so far, of total
  int forumsDone = 0;           // forums checked and brought up to date
};

// Applies one record line ("indexing N DONE TOTAL", "indexed N") to progress.
// False for a line it does not know, which changes nothing.
bool ApplyIndexRecord(const std::string& line, IndexProgress& progress);

// The status field's text while forum progress.forum is indexed, longest
// form first (the field is narrow: the window shows the first that fits);
// none between forums.
std::vector<std::string> IndexStatusForms(const IndexProgress& progress);

// mirt-search beside the running program.
std::string IndexProgramBeside();

class IndexKeeper {
 public:
  IndexKeeper() = default;
  // A child still running is stopped (Stop).
  ~IndexKeeper();
  IndexKeeper(const IndexKeeper&) = delete;
  IndexKeeper& operator=(const IndexKeeper&) = delete;

  // Starts `program --folder FOLDER index --progress-fd 3` at low priority.
  // False, with error filled, when it cannot be started or one still runs.
  bool Start(const std::string& program, const std::string& folder, std::string& error);
  // Reads what the pipe holds now and reaps the child once it has ended;
  // never blocks. True while the child runs.
  bool Poll();
  // Ends the child at once: SIGTERM, on which it removes its temporary files
  // and ends (an index being committed is committed first); a child that
  // has not ended after a short bound is killed (the next program that opens
  // the folder removes what it left). Returns when the child is reaped.
  void Stop();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const IndexProgress& progress() const { return progress_; }
  // How the last child ended: its exit status, -1 after a signal.
  int exitCode() const { return exitCode_; }

 private:
  void Drain();
  void Reaped(int status);

  pid_t pid_ = -1;
  int recordFd_ = -1;
  std::string partial_;
  IndexProgress progress_;
  int exitCode_ = -1;
};

}  // namespace mirt
