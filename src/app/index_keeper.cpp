#include "app/index_keeper.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/child_records.h"
#include "archive/archive_folder.h"

extern char** environ;

namespace mirt {

namespace {

// The I/O priority of the child: the idle class, served only when no one
// else uses the disk (linux/ioprio.h, which not every system installs).
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;
// The descriptor the child writes its records to.
constexpr int kRecordFd = 3;
// How long Stop waits for the child's own clean-up before killing it.
constexpr int kStopBoundMs = 1000;
constexpr size_t kLongestLine = 256;

}  // namespace

bool ApplyIndexRecord(const std::string& line, IndexProgress& p) {
  const std::vector<std::string> f = RecordFields(line);
  int64_t n[3] = {};
  for (size_t i = 1; i < f.size() && i <= 3; ++i) {
    uint64_t v = 0;
    if (!RecordNumber(f[i], v, 18)) return false;  // 18 digits always fit an int64_t
    n[i - 1] = static_cast<int64_t>(v);
  }
  if (f[0] == "indexing" && f.size() == 4 && n[0] >= 1 && n[0] <= 99 && n[1] <= n[2]) {
    p.forum = static_cast<int>(n[0]);
    p.done = n[1];
    p.total = n[2];
  } else if (f[0] == "indexed" && f.size() == 2 && n[0] >= 1 && n[0] <= 99) {
    p.forum = -1;
    p.done = p.total = 0;
    ++p.forumsDone;
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> IndexStatusForms(const IndexProgress& p) {
  if (p.forum < 0) return {};
  const int percent = p.total > 0 ? static_cast<int>(p.done * 100 / p.total) : 0;
  const std::string n = std::to_string(p.forum), pc = std::to_string(percent) + "%";
  return {"Indexing forum " + n + ": " + pc, "Indexing " + n + ": " + pc, "Index " + n + ": " + pc};
}

std::string IndexProgramBeside() { return ExecutableFolder() + "mirt-search"; }

IndexKeeper::~IndexKeeper() { Stop(); }

bool IndexKeeper::Start(const std::string& program, const std::string& folder, std::string& error) {
  if (running()) {
    error = "an index build is running";
    return false;
  }
  int records[2] = {-1, -1};
  if (::pipe2(records, O_CLOEXEC) != 0) {
    error = "cannot start " + program + ": " + std::strerror(errno);
    return false;
  }
  // Everything the child needs is made before the fork: after it, in a
  // process with threads, only system calls are safe.
  std::vector<std::string> args = {program, "--folder", folder, "index", "--progress-fd", std::to_string(kRecordFd)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char devNull[] = "/dev/null";

  const pid_t pid = ::fork();
  if (pid == 0) {
    // The lowest CPU priority and the idle I/O class: the user's work
    // always goes first. Failing to lower them is no reason not to index.
    ::setpriority(PRIO_PROCESS, 0, 19);
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
    const int null = ::open(devNull, O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    if (records[1] == kRecordFd) {
      ::fcntl(kRecordFd, F_SETFD, 0);
    } else {
      ::dup2(records[1], kRecordFd);
    }
    // The child's clean-up on SIGTERM needs the default actions, whatever
    // this process ignores or blocks.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  const int code = errno;
  ::close(records[1]);
  if (pid < 0) {
    ::close(records[0]);
    error = "cannot start " + program + ": " + std::strerror(code);
    return false;
  }
  ::fcntl(records[0], F_SETFL, ::fcntl(records[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  recordFd_ = records[0];
  partial_.clear();
  progress_ = IndexProgress{};
  exitCode_ = -1;
  return true;
}

void IndexKeeper::Drain() {
  char buf[4096];
  while (recordFd_ >= 0) {
    const ssize_t n = ::read(recordFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      ::close(recordFd_);
      recordFd_ = -1;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        ApplyIndexRecord(partial_, progress_);
        partial_.clear();
      } else if (partial_.size() < kLongestLine) {
        partial_ += buf[i];
      }
    }
  }
}

void IndexKeeper::Reaped(int status) {
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  // A forum cut short shows no more.
  progress_.forum = -1;
  if (recordFd_ >= 0) ::close(recordFd_);
  recordFd_ = -1;
  partial_.clear();
}

bool IndexKeeper::Poll() {
  if (pid_ <= 0) return false;
  Drain();
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == 0) return true;
  Drain();  // what it wrote before it ended
  Reaped(r == pid_ ? status : 0);
  return false;
}

void IndexKeeper::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::kill(pid_, SIGCONT);
  int status = 0;
  for (int waited = 0; waited < kStopBoundMs; waited += 5) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      Reaped(r == pid_ ? status : 0);
      return;
    }
    ::poll(nullptr, 0, 5);
  }
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Reaped(status);
}

}  // namespace mirt
