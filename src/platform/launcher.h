// Opening an address or a file with the desktop's default handler. The
// target is handed over as one argument of a program started directly (no
// shell ever parses it); which targets may be opened is the caller's rule.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// How long a started handler is watched for a failing exit, in ms. The
// desktop's opener normally hands the target on and ends well within it.
constexpr int kHandlerWatchMs = 10000;

// Starts the desktop's handler for target (a web address or a file path)
// and returns at once; false when the handler could not be started (none on
// the PATH, not executable). A target that is empty, begins with '-' or
// holds a NUL is refused.
// Once started, the handler is watched without blocking: when it ends with
// a non-zero status or by a signal within kHandlerWatchMs, onFailure runs
// once, later, from the event loop. A handler still running then is taken
// to work (it may be the browser itself); it is left running and reaped
// whenever it ends.
bool OpenWithDesktopHandler(const std::string& target, std::function<void()> onFailure = nullptr);

// For tests: while a recorder is set, nothing is started; it receives the
// argument vector that would have been started and answers whether the
// start succeeded. nullptr starts real programs again.
void SetLaunchRecorderForTest(std::function<bool(const std::vector<std::string>& argv)> recorder);
// For tests: the handler program to start instead of the desktop's
// ("" restores it).
void SetDesktopHandlerForTest(const std::string& program);
// For tests: the watch bound in ms instead of kHandlerWatchMs (0 restores
// it), and how many started handlers are still watched.
void SetHandlerWatchForTest(int ms);
int WatchedHandlers();

}  // namespace platform
