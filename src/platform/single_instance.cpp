#include "platform/single_instance.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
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
  std::function<void(const std::string&)> activate;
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

// 64-bit FNV-1a from basis; two bases give the file name its 128 bits.
uint64_t Fnv1a(const std::string& text, uint64_t basis) {
  uint64_t h = basis;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Reads what a later copy sends until it closes its end; the copy writes at
// once, so a short wait bounds a peer that does not.
std::string ReadRequest(int fd) {
  timeval wait{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string request;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
    if (request.size() > SingleInstance::kMaxRequestBytes) return "";  // not one of ours
  }
  return request;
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

std::string SingleInstanceFileName(const std::string& name, size_t longest) {
  static const char hex[] = "0123456789abcdef";
  std::string escaped;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '-') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '_';
      escaped += hex[c >> 4];
      escaped += hex[c & 15];
    }
  }
  if (5 + escaped.size() <= longest) return "mirt-" + escaped;
  char hash[40];
  std::snprintf(hash, sizeof hash, "%016llx%016llx",
                static_cast<unsigned long long>(Fnv1a(name, 0xcbf29ce484222325ULL)),
                static_cast<unsigned long long>(Fnv1a(name, 0x84222325cbf29ce4ULL)));
  const size_t hashed = 5 + 32;  // "mirt-" and the hash
  if (longest <= hashed + 1) return "mirt-" + std::string(hash);
  return "mirt-" + escaped.substr(0, longest - hashed - 1) + "-" + hash;
}

SingleInstance::SingleInstance(const std::string& name, std::function<void(const std::string&)> activate,
                               const std::string& request)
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
  // The socket's whole path must fit in its address.
  const size_t room = sizeof(sockaddr_un::sun_path) - 1 - folder.size() - 1 - 5;
  const std::string base = folder + "/" + SingleInstanceFileName(name, std::min<size_t>(room, 60));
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
    // Someone else runs: hand it the request, which also brings it forward.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // The first copy may close its end early: no SIGPIPE for that.
        for (size_t sent = 0; sent < request.size();) {
          const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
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
          const std::string request = ReadRequest(client);
          ::close(client);
          if (impl->activate) impl->activate(request);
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
