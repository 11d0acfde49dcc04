// Clean-up on SIGINT, SIGTERM and SIGHUP for a program's main: the temporary
// files of changes still being written are removed and a file being appended
// to is cut back before the process ends. A program's main creates the object
// (a test: its child), never a library.
#pragma once

#include <string>

namespace mirt {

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

}  // namespace mirt
