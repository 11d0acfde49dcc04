#include "platform/application.h"
#include "platform/accessible.h"
#include "platform/window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QTimer>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <climits>
#include <filesystem>
#include <new>

namespace platform {

namespace {
QEventLoop* gLoop = nullptr;
}  // namespace

std::function<void()>& OutOfMemoryHandler() {
  static std::function<void()> handler;
  return handler;
}

// Every event reaches the program's message procedures through notify(): an
// allocation failure in one of them ends that one event, not the program.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
      if (OutOfMemoryHandler())
        OutOfMemoryHandler()();
      else
        QApplication::beep();
      return false;
    }
  }
};

struct Application::Impl {
  std::unique_ptr<QApplication> app;
};

void SetOutOfMemoryHandler(std::function<void()> handler) { OutOfMemoryHandler() = std::move(handler); }

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  impl_->app = std::make_unique<GuardedApplication>(argc, argv);
  QApplication::setDesktopSettingsAware(true);
  // Lets the desktop match the windows to the installed desktop entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.mirtreader.mirt"));
  // Double clicks as Windows times them.
  QApplication::setDoubleClickInterval(500);
  // Before the first window: screen readers see every window through the
  // bridge, which the windows themselves know nothing of.
  InstallAccessibleFactory();
  QObject::connect(impl_->app.get(), &QGuiApplication::applicationStateChanged, impl_->app.get(),
                   [](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive || state == Qt::ApplicationInactive)
                       NotifyApplicationActive(state == Qt::ApplicationActive);
                   });
}

Application::~Application() = default;

bool ApplicationExists() { return QCoreApplication::instance() != nullptr; }

bool CanShowWindows() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::string ProgramFolder() {
  std::string path;
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n > 0) {
    buf[n] = 0;
    path = std::filesystem::path(buf).parent_path().string();
  } else {
    path = std::filesystem::current_path().string();
  }
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

namespace {

// The signal handler only writes a byte into this pipe; the event loop reads
// it and runs the program's handler.
int gSignalPipe[2] = {-1, -1};
std::function<void()> gOnSessionEnd;

void SessionEndHandler(int) {
  const int saved = errno;
  const char byte = 1;
  ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);  // full pipe: a wake-up is pending anyway
  (void)ignored;
  errno = saved;
}

}  // namespace

void OnSessionEndSignal(std::function<void()> onSignal) {
  gOnSessionEnd = std::move(onSignal);
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  if (!gOnSessionEnd) {
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return;
  }
  if (gSignalPipe[0] < 0) {
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Owned by the application object, so it goes before the event loop does.
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, []() {
      char bytes[64];
      while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
      }
      if (gOnSessionEnd) gOnSessionEnd();
    });
  }
  action.sa_handler = SessionEndHandler;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

void PumpOneMessage() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void DoEvents() {
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QEventLoop* outer = gLoop;
  gLoop = &loop;
  QTimer poll;
  poll.setInterval(timeoutMs > 0 ? std::min(timeoutMs, 20) : 20);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
    if (done() || (timeoutMs > 0 && clock.elapsed() >= timeoutMs)) loop.quit();
  });
  poll.start();
  // Also check after every batch of events, so a closed window ends the
  // loop without waiting for the poll.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &loop, [&]() {
    if (done()) loop.quit();
  });
  if (!done()) loop.exec();
  gLoop = outer;
  return done();
}

void WakeEventLoop() {
  if (gLoop) QTimer::singleShot(0, gLoop, []() {});
}

void SetWaitCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
}

}  // namespace platform
