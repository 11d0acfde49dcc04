// The process's GUI application object and the event-loop helpers the
// program uses to let pending messages run during long work.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/beep.h"

namespace platform {

class Application {
 public:
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Called when a message handler runs out of memory (std::bad_alloc): the
// handler's work is dropped there and the event loop goes on. Without a
// handler set, the program beeps.
void SetOutOfMemoryHandler(std::function<void()> handler);

// Whether the process's application object exists.
bool ApplicationExists();
// Whether windows can be shown at all: a display to reach, or a platform
// chosen through QT_QPA_PLATFORM. Without one, making the application object
// would end the process.
bool CanShowWindows();

// The folder of the running executable, ending in "/".
std::string ProgramFolder();

// Runs what is pending in the event queue once (PeekMessage + dispatch).
void PumpOneMessage();
// Six rounds of PumpOneMessage, as long operations call it between steps.
void DoEvents();
// Runs the event loop until done() is true (checked after every event
// batch) or, with a timeout (ms > 0), until that much time has passed.
// Returns done().
bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 0);
// Ends the innermost RunEventLoopUntil at its next check.
void WakeEventLoop();
// Runs onSignal from the event loop (never inside the signal handler) each
// time the process gets SIGTERM or SIGHUP, as when the session ends, so that
// the program can close the normal way. nullptr gives the signals back their
// default action.
void OnSessionEndSignal(std::function<void()> onSignal);
// Wait cursor over the whole program while a long operation runs.
void SetWaitCursor(bool on);

}  // namespace platform
