// Runs a change of the archive's files in a child process that is ended at
// one of its file steps, for the tests that prove a change leaves whole files
// wherever it is cut short. Tests linked with mirt_archive only.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "archive/file_step_hook.h"
#include "archive/signal_cleanup.h"

namespace testsupport {

namespace detail {

inline int RunChildEndedAtStep(int step, int sig, bool cleanup, const std::function<int()>& run) {
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  if (child == 0) {
    // The cleanup is made before the hook, as a program's main makes it
    // before any change starts.
    std::unique_ptr<mirt::TempFileCleanupOnSignals> onSignals;
    if (cleanup) onSignals = std::make_unique<mirt::TempFileCleanupOnSignals>();
    int calls = 0;
    mirt::SetFileStepHookForTest([&](mirt::FileStep, const std::string&) {
      if (calls++ == step) ::kill(::getpid(), sig);
      return 0;
    });
    ::_exit(run());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "waitpid failed";
    return -1;
  }
  return status;
}

}  // namespace detail

// Runs run() in a child that is killed (SIGKILL) right before its file step
// number step (counted from 0 over every step, file_step_hook.h); the child
// exits with run's value when it has fewer steps. Returns waitpid's status,
// or -1 (with a test failure) when the child could not be run.
inline int RunKilledAtStep(int step, const std::function<int()>& run) {
  return detail::RunChildEndedAtStep(step, SIGKILL, false, run);
}

// The same with an interrupt (SIGINT, SIGTERM, SIGHUP) in place of the kill,
// in a child that holds the clean-up on signals a program's main installs.
inline int RunInterruptedAtStep(int step, int sig, const std::function<int()>& run) {
  return detail::RunChildEndedAtStep(step, sig, true, run);
}

}  // namespace testsupport
