// The window's import runs mirt-import as a child process, so that the window
// loads no mail library and a failing import cannot take it down. This file
// starts the child (no shell), reads its progress records (mirt-import
// --progress-fd) and its standard error without blocking, ends it on Cancel
// and reaps it. POSIX only, no toolkit: the dialog polls it from its timer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mirt {

// What the child's records said so far.
struct ImportProgress {
  int version = 0;  // of the record format; 0 until its first line
  int forum = -1;   // the forum it writes, once it has chosen it
  uint64_t messages = 0, bytesDone = 0, bytesTotal = 0;
  bool added = false;  // "added": new mail went into a forum it had written
  uint64_t addedMessages = 0, heldMessages = 0;  // ... how many were new, how many held
  bool done = false;  // "done": the forum was written or is up to date
  int doneForum = -1;
  uint64_t doneMessages = 0, doneTopics = 0;
  bool failed = false;  // "error": error holds why
  std::string error;
};

// Applies one record line (without its line end) to progress. False for a
// line it does not know, which changes nothing (a later format may add some).
bool ApplyImportRecord(const std::string& line, ImportProgress& progress);

// mirt-import beside the running program (the folder of /proc/self/exe).
std::string ImportProgramBeside();

// The descriptor number the child writes its records to.
constexpr int kImportRecordFd = 3;

class ImportProcess {
 public:
  ImportProcess() = default;
  // A child still running is ended (SIGTERM) and waited for.
  ~ImportProcess();
  ImportProcess(const ImportProcess&) = delete;
  ImportProcess& operator=(const ImportProcess&) = delete;

  // Starts program with arguments (argv[1]...; "--progress-fd 3" is added in
  // front) and extra "NAME=value" entries over this process's environment.
  // False, with error filled ("cannot start PROGRAM: No such file or
  // directory"), when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, std::string& error);
  // Reads what the pipes hold now and reaps the child once it has ended;
  // never blocks. True while the child runs or its records are not all read.
  bool Poll();
  // Asks the child to stop (SIGTERM; it removes its temporary files and
  // leaves the forum as it was). A stopped child is continued so that the
  // signal reaches it.
  void Terminate();
  // Waits until the child has ended, reading its pipes.
  void Wait();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  bool ended() const { return ended_; }
  const ImportProgress& progress() const { return progress_; }
  // After ended(): how. exitCode -1 when a signal (termSignal) ended it.
  int exitCode() const { return exitCode_; }
  int termSignal() const { return termSignal_; }
  bool terminated() const { return terminated_; }  // Terminate was called
  // The last line the child wrote to standard error that came from it
  // ("mirt-import: ..." lines, that prefix left off).
  const std::string& lastErrorLine() const { return lastErrorLine_; }
  // Why the import did not succeed, for a message box: the child's error
  // record, else its last line on standard error, else how it ended. Empty
  // when it ended well (a "done" record and exit status 0).
  std::string Failure() const;

 private:
  // Reads fd until it would block or ends, each whole line to Line. False at
  // the end of the pipe (the descriptor is then closed).
  bool Drain(int& fd, std::string& partial, bool records);
  void Line(const std::string& line, bool records);

  pid_t pid_ = -1;
  int recordFd_ = -1, errorFd_ = -1;
  std::string recordPartial_, errorPartial_;
  ImportProgress progress_;
  std::string lastErrorLine_;
  bool ended_ = false, terminated_ = false;
  int exitCode_ = -1, termSignal_ = 0;
};

}  // namespace mirt
