#include "platform/single_instance.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
  std::string lockPath;
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> activate;
};

namespace {

// Whether dir is a real folder (no link) that only this user can use.
bool PrivateFolder(const std::string& dir, std::string& problem) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) {
    problem = dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    problem = dir + " is not a folder that only this user can use";
    return false;
  }
  return true;
}

// The folder for the lock and the socket: the user's runtime folder, else a
// folder of ours in the temporary folder made for this user alone. Never a
// shared folder, where another user could take the names first. "" and a
// reason when no private folder can be had.
std::string RuntimeFolder(std::string& problem) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && PrivateFolder(runtime, problem)) return runtime;
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  const std::string dir = (tmp / ("mirt-" + std::to_string(::getuid()))).string();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = dir + ": " + std::strerror(errno);
    return "";
  }
  return PrivateFolder(dir, problem) ? dir : "";
}

// A name safe for a file.
std::string SafeName(const std::string& name) {
  std::string safe = "mirt-";
  for (unsigned char c : name) safe += (std::isalnum(c) || c == '.') ? static_cast<char>(c) : '_';
  return safe;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Takes the lock on path: 1 taken, 0 held by another process, -1 failed
// (errno set). The file is removed by its holder at the end, so a lock taken
// on a file that has meanwhile left its name is taken again on the new one.
int TakeLock(const std::string& path, int& fd) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      ::close(fd);
      fd = -1;
      errno = code;
      return code == EWOULDBLOCK ? 0 : -1;
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return 1;
    ::close(fd);
    fd = -1;
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& name, std::function<void()> activate)
    : impl_(std::make_unique<Impl>()) {
  impl_->activate = std::move(activate);
  auto cannotCheck = [](const std::string& why) {
    std::fprintf(stderr, "mirt: cannot make sure that only one copy runs (%s); starting anyway\n", why.c_str());
  };
  std::string problem;
  const std::string folder = RuntimeFolder(problem);
  if (folder.empty()) {
    cannotCheck(problem);
    return;  // Failed
  }
  const std::string base = folder + "/" + SafeName(name);
  impl_->socketPath = base + ".sock";
  impl_->lockPath = base + ".lock";
  sockaddr_un addr;
  if (!MakeAddress(impl_->socketPath, addr)) {
    cannotCheck(impl_->socketPath + ": name too long");
    return;
  }

  const int taken = TakeLock(impl_->lockPath, impl_->lockFd);
  if (taken < 0) {
    cannotCheck(impl_->lockPath + ": " + std::strerror(errno));
    return;
  }
  if (taken == 0) {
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
  if (impl_->lockFd >= 0) {
    // Still holding the lock: the names go, and a copy that opened the file
    // meanwhile sees that it left its name and takes a new one.
    ::unlink(impl_->lockPath.c_str());
    ::close(impl_->lockFd);
  }
}

}  // namespace platform
