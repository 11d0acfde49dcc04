#include "platform/single_instance.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

// The first copy holds an exclusive lock on a file (the kernel drops it when
// the process ends, however it ends) and listens on a local socket; a later
// copy that finds the lock taken connects to the socket and leaves.
struct SingleInstance::Impl {
  int lockFd = -1;
  int listenFd = -1;
  std::string socketPath;
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> activate;
};

namespace {

// A name safe for a file, unique per user.
std::string BasePath(const std::string& name) {
  std::string safe = "mirt-" + std::to_string(::getuid()) + "-";
  for (unsigned char c : name) safe += (std::isalnum(c) || c == '.') ? static_cast<char>(c) : '_';
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  return (dir / safe).string();
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& name, std::function<void()> activate)
    : impl_(std::make_unique<Impl>()) {
  impl_->activate = std::move(activate);
  const std::string base = BasePath(name);
  impl_->socketPath = base + ".sock";
  sockaddr_un addr;
  if (!MakeAddress(impl_->socketPath, addr)) return;  // Failed

  impl_->lockFd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (impl_->lockFd < 0) return;
  if (::flock(impl_->lockFd, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    ::close(impl_->lockFd);
    impl_->lockFd = -1;
    if (!taken) return;
    // Someone else runs: ask it to come forward.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // The first copy may close its end at once: no SIGPIPE for that.
        const char msg[] = "activate\n";
        ssize_t ignored = ::send(fd, msg, sizeof msg - 1, MSG_NOSIGNAL);
        (void)ignored;
      }
      ::close(fd);
    }
    result_ = Result::OtherRunning;
    return;
  }

  // We hold the lock, so a socket file left behind is stale.
  ::unlink(impl_->socketPath.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0) {
    const mode_t old = ::umask(077);  // only this user may knock
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (bound && ::listen(fd, 4) == 0) {
      impl_->listenFd = fd;
      impl_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      Impl* impl = impl_.get();
      QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, impl_->notifier.get(), [impl]() {
        int client;
        while ((client = ::accept4(impl->listenFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
          ::close(client);
          if (impl->activate) impl->activate();
        }
      });
    } else {
      ::close(fd);
    }
  }
  result_ = Result::First;
}

SingleInstance::~SingleInstance() {
  impl_->notifier.reset();
  if (impl_->listenFd >= 0) {
    ::close(impl_->listenFd);
    ::unlink(impl_->socketPath.c_str());
  }
  if (impl_->lockFd >= 0) ::close(impl_->lockFd);
}

}  // namespace platform
