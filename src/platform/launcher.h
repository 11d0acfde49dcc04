// Opening an address or a file with the desktop's default handler. The
// target is handed over as one argument of a program started directly (no
// shell ever parses it); which targets may be opened is the caller's rule.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts the desktop's handler for target (a web address or a file path)
// and returns at once; false when the handler could not be started. A
// target that is empty, begins with '-' or holds a NUL is refused.
bool OpenWithDesktopHandler(const std::string& target);

// For tests: while a recorder is set, nothing is started; it receives the
// argument vector that would have been started and answers whether the
// start succeeded. nullptr starts real programs again.
void SetLaunchRecorderForTest(std::function<bool(const std::vector<std::string>& argv)> recorder);
// For tests: the handler program to start instead of the desktop's
// ("" restores it).
void SetDesktopHandlerForTest(const std::string& program);

}  // namespace platform
