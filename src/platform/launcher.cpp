#include "platform/launcher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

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

// The freedesktop opener picks the user's chosen program for the target's
// type; it is looked up on the PATH once per call, so a missing one fails
// cleanly instead of reaching a shell.
std::string HandlerProgram() {
  if (!HandlerOverride().empty()) return HandlerOverride();
  const QString found = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  return found.isEmpty() ? std::string("xdg-open") : found.toStdString();
}

}  // namespace

bool OpenWithDesktopHandler(const std::string& target) {
  if (target.empty() || target[0] == '-' || target.find('\0') != std::string::npos) return false;
  const std::vector<std::string> argv = {HandlerProgram(), target};
  if (Recorder()) return Recorder()(argv);
  // Targets are Windows-1252 text of the program; web addresses that get
  // here are plain ASCII, file paths are the user's own (local encoding).
  QStringList args;
  args << QString::fromLocal8Bit(target.c_str());
  return QProcess::startDetached(QString::fromLocal8Bit(argv[0].c_str()), args);
}

void SetLaunchRecorderForTest(std::function<bool(const std::vector<std::string>&)> recorder) {
  Recorder() = std::move(recorder);
}

void SetDesktopHandlerForTest(const std::string& program) { HandlerOverride() = program; }

}  // namespace platform
