/*
 * Keeps one process-wide hook in a function-local static and turns a nonzero return from it into a
 * failed step with errno set.
 */
#include "archive/file_step_hook.h"

#include <cerrno>

namespace mirt {

namespace {

FileStepHook& StepHook() {
  static FileStepHook hook;
  return hook;
}

}  // namespace

void SetFileStepHookForTest(FileStepHook hook) { StepHook() = std::move(hook); }

bool FileStepAllowed(FileStep step, const std::string& path) {
  if (!StepHook()) return true;
  int code = StepHook()(step, path);
  if (code == 0) return true;
  errno = code;
  return false;
}

}  // namespace mirt
