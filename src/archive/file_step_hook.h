// The tests' seam in every change of the archive's files: a hook called
// before each step, which can make the step fail or end the process there.
#pragma once

#include <functional>
#include <string>

namespace mirt {

// Tests only: called before every step of a file change (file_replace.h,
// file_commit.h, appended_file.h) with the file the step touches (the
// temporary file for kCreate, kWrite and kSync, the replaced file for
// kRename, the removed one for kRemove, a change's marker, a store being
// indexed or a search index opened for kRead). A nonzero errno value makes
// that step fail with it; the hook may also end the process.
enum class FileStep { kCreate, kWrite, kSync, kRename, kRemove, kRead };
using FileStepHook = std::function<int(FileStep step, const std::string& path)>;
void SetFileStepHookForTest(FileStepHook hook);
// Runs the hook for a step that code outside those files takes on a change's
// file (a database written into a staged file): false, errno set, when the
// hook makes it fail.
bool FileStepAllowed(FileStep step, const std::string& path);

}  // namespace mirt
