#include "platform/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

std::function<bool(const std::vector<std::string>&)>& Recorder() {
  static std::function<bool(const std::vector<std::string>&)> r;
  return r;
}

std::string& HandlerOverride() {
  static std::string h;
  return h;
}

int& WatchBoundOverride() {
  static int ms = 0;
  return ms;
}

// The freedesktop opener picks the user's chosen program for the target's
// type; it is looked up on the PATH at each call, never in the current
// folder. "" when there is none.
std::string HandlerProgram() {
  if (!HandlerOverride().empty()) return HandlerOverride();
  return QStandardPaths::findExecutable(QStringLiteral("xdg-open")).toLocal8Bit().toStdString();
}

// A child that outlived its watch is waited for by a thread of its own, so
// that it never stays behind as a zombie and nothing polls for it.
void ReapWhenDone(pid_t pid) {
  std::thread([pid]() {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

struct Watch {
  pid_t pid = 0;
  QElapsedTimer since;
  std::function<void()> onFailure;
};

// The handlers being watched, polled by one timer of the event loop while
// there are any. Invariant: the timer runs exactly while the list is not
// empty.
class HandlerWatcher {
 public:
  void Add(pid_t pid, std::function<void()> onFailure) {
    Watch w;
    w.pid = pid;
    w.since.start();
    w.onFailure = std::move(onFailure);
    watches_.push_back(std::move(w));
    if (!timer_) {
      timer_ = new QTimer();
      timer_->setInterval(kPollMs);
      QObject::connect(timer_, &QTimer::timeout, [this]() { Poll(); });
    }
    if (!timer_->isActive()) timer_->start();
  }

  int Count() const { return static_cast<int>(watches_.size()); }

 private:
  static constexpr int kPollMs = 50;

  void Poll() {
    const int bound = WatchBoundOverride() > 0 ? WatchBoundOverride() : kHandlerWatchMs;
    std::vector<std::function<void()>> failed;
    for (auto it = watches_.begin(); it != watches_.end();) {
      int status = 0;
      const pid_t r = ::waitpid(it->pid, &status, WNOHANG);
      if (r == it->pid) {
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed.push_back(std::move(it->onFailure));
        it = watches_.erase(it);
      } else if (r < 0 && errno != EINTR) {
        it = watches_.erase(it);  // reaped elsewhere: its status is unknown
      } else if (it->since.elapsed() >= bound) {
        ReapWhenDone(it->pid);
        it = watches_.erase(it);
      } else {
        ++it;
      }
    }
    if (watches_.empty()) timer_->stop();
    // Last: a callback may show a modal box, whose loop polls again.
    for (auto& f : failed)
      if (f) f();
  }

  std::vector<Watch> watches_;
  QTimer* timer_ = nullptr;
};

HandlerWatcher& Watcher() {
  static HandlerWatcher w;
  return w;
}

// Starts argv[0] with argv directly; 0 when it could not be started. The
// child starts in a session of its own (a Ctrl+C in our terminal does not
// end the browser) with default signal handling, no signals blocked, stdin
// from /dev/null and none of our other files open.
pid_t Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t files;
  if (posix_spawnattr_init(&attr) != 0) return 0;
  if (posix_spawn_file_actions_init(&files) != 0) {
    posix_spawnattr_destroy(&attr);
    return 0;
  }
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &files, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : 0;
}

}  // namespace

bool OpenWithDesktopHandler(const std::string& target, std::function<void()> onFailure) {
  if (target.empty() || target[0] == '-' || target.find('\0') != std::string::npos) return false;
  const std::vector<std::string> argv = {HandlerProgram(), target};
  if (Recorder()) return Recorder()(argv);
  if (argv[0].empty()) return false;
  // Targets are handed over as they are: web addresses that get here are
  // plain ASCII, file paths are the user's own (local encoding).
  const pid_t pid = Spawn(argv);
  if (pid <= 0) return false;
  if (onFailure && QCoreApplication::instance())
    Watcher().Add(pid, std::move(onFailure));
  else
    ReapWhenDone(pid);
  return true;
}

void SetLaunchRecorderForTest(std::function<bool(const std::vector<std::string>&)> recorder) {
  Recorder() = std::move(recorder);
}

void SetDesktopHandlerForTest(const std::string& program) { HandlerOverride() = program; }

void SetHandlerWatchForTest(int ms) { WatchBoundOverride() = ms; }

int WatchedHandlers() { return Watcher().Count(); }

}  // namespace platform
