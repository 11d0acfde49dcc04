#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <unistd.h>

namespace platform {

struct SingleInstance::Impl {
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QLocalServer> server;
  std::function<void()> activate;
};

namespace {

// A name safe for a file and a socket, unique per user.
QString SafeName(const std::string& name) {
  QString out = QStringLiteral("mirt-%1-").arg(static_cast<qulonglong>(::getuid()));
  for (unsigned char c : name) out += (std::isalnum(c) || c == '.') ? QChar(c) : QChar('_');
  return out;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& name, std::function<void()> activate)
    : impl_(std::make_unique<Impl>()) {
  impl_->activate = std::move(activate);
  const QString base = SafeName(name);
  const QString dir = QDir::tempPath();
  impl_->lock = std::make_unique<QLockFile>(dir + QStringLiteral("/") + base + QStringLiteral(".lock"));
  impl_->lock->setStaleLockTime(0);  // a lock whose process is gone is stale at once
  if (!impl_->lock->tryLock(0)) {
    if (impl_->lock->error() != QLockFile::LockFailedError) {
      result_ = Result::Failed;
      return;
    }
    // Someone else runs: ask it to come forward.
    QLocalSocket socket;
    socket.connectToServer(base);
    if (socket.waitForConnected(1000)) {
      socket.write("activate\n");
      socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
    }
    result_ = Result::OtherRunning;
    return;
  }
  QLocalServer::removeServer(base);
  impl_->server = std::make_unique<QLocalServer>();
  impl_->server->setSocketOptions(QLocalServer::UserAccessOption);
  if (impl_->server->listen(base)) {
    Impl* impl = impl_.get();
    QObject::connect(impl_->server.get(), &QLocalServer::newConnection, impl_->server.get(), [impl]() {
      while (QLocalSocket* s = impl->server->nextPendingConnection()) {
        QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        if (impl->activate) impl->activate();
      }
    });
  }
  result_ = Result::First;
}

SingleInstance::~SingleInstance() {
  if (impl_->server) impl_->server->close();
  if (impl_->lock) impl_->lock->unlock();
}

}  // namespace platform
