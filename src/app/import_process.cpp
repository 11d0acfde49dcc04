/*
 * Runs mirt-import through posix_spawn with two pipes, one for its records on kImportRecordFd and
 * one for its standard error, and reads both without blocking. Drain splits what arrives into
 * lines. Line turns record lines into progress_ and keeps the last "mirt-import: " line from
 * standard error. Poll drains, reaps the child with WNOHANG and drains once more after it ends.
 * Wait repeats Poll with a short poll() between rounds, Terminate sends SIGTERM, and Failure ranks
 * the error record, the ending signal, the last error line and the exit status into one message.
 */
#include "app/import_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/child_records.h"
#include "archive/archive_folder.h"

// Start copies this process's environment from here before laying the caller's entries over it.
extern char** environ;

namespace mirt {

namespace {

// The error record's text as mirt-import wrote it: "\\", "\n" and "\xNN"
// escapes; anything else stays as it is.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that is the last character is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      // The i + 3 check makes sure both hex digits exist; for example, "\x0a" gives byte 10, and i
      // moves past the three characters after the backslash.
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      // An unknown escape such as "\t" keeps its backslash, and the next character is copied on
      // the next round.
      out += text[i];
    }
  }
  return out;
}

// A descriptor above the standard three and the record number, so that
// moving the child's ends into place never clobbers another one.
bool MoveHigh(int& fd) {
  if (fd > 10) return true;
  // Takes the lowest free descriptor from 11 up, with close-on-exec set. Without this, a write end
  // numbered 2 or 3 could be overwritten by the spawn's other dup2 before it is itself moved.
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 11);
  if (high < 0) return false;
  ::close(fd);
  fd = high;
  return true;
}

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  // Setting -1 makes a second call do nothing.
  fd = -1;
}

constexpr size_t kLongestLine = 64 * 1024;  // longer: cut, the rest dropped
constexpr char kOwnPrefix[] = "mirt-import: ";

}  // namespace

bool ApplyImportRecord(const std::string& line, ImportProgress& p) {
  const size_t blank = line.find(' ');
  const std::string kind = line.substr(0, blank);
  // The error record is recognised before the split into fields, so its text, blanks included,
  // stays whole.
  if (kind == "error" && blank != std::string::npos) {
    p.failed = true;
    p.error = Unescaped(line.substr(blank + 1));
    return true;
  }
  const std::vector<std::string> f = RecordFields(line);
  uint64_t n[3] = {};
  // Fields 1 to 3 must all be numbers. A line with any other field fails before anything in p is
  // changed.
  for (size_t i = 1; i < f.size() && i <= 3; ++i)
    if (!RecordNumber(f[i], n[i - 1])) return false;
  // Each kind must have its exact field count; version must be 1 to 999, and forum numbers 0 to
  // 99.
  if (kind == "mirt-import-progress" && f.size() == 2 && n[0] > 0 && n[0] < 1000) {
    p.version = static_cast<int>(n[0]);
  } else if (kind == "forum" && f.size() == 2 && n[0] <= 99) {
    p.forum = static_cast<int>(n[0]);
  } else if (kind == "progress" && f.size() == 4) {
    p.messages = n[0];
    p.bytesDone = n[1];
    p.bytesTotal = n[2];
  } else if (kind == "added" && f.size() == 3) {
    p.added = true;
    p.addedMessages = n[0];
    p.heldMessages = n[1];
  } else if (kind == "done" && f.size() == 4 && n[0] <= 99) {
    p.done = true;
    p.doneForum = static_cast<int>(n[0]);
    p.doneMessages = n[1];
    p.doneTopics = n[2];
  } else {
    return false;
  }
  return true;
}

std::string ImportProgramBeside() { return ExecutableFolder() + "mirt-import"; }

ImportProcess::~ImportProcess() {
  // Only a started child that has not been reaped yet is signalled; Wait then reads its pipes
  // until it is reaped.
  if (running() && !ended_) {
    Terminate();
    Wait();
  }
  Close(recordFd_);
  Close(errorFd_);
}

bool ImportProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, std::string& error) {
  auto fail = [&](int code) {
    error = "cannot start " + program + ": " + std::strerror(code);
    return false;
  };
  int records[2] = {-1, -1}, errors[2] = {-1, -1};
  if (::pipe2(records, O_CLOEXEC) != 0) return fail(errno);
  // If the second pipe fails, the first pair is closed before returning.
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    const int code = errno;
    ::close(records[0]);
    ::close(records[1]);
    return fail(code);
  }
  auto closeAll = [&]() {
    for (int* fd : {&records[0], &records[1], &errors[0], &errors[1]}) Close(*fd);
  };
  if (!MoveHigh(records[1]) || !MoveHigh(errors[1])) {
    const int code = errno;
    closeAll();
    return fail(code);
  }

  // The program's path is argv[0], and "--progress-fd 3" comes before the caller's arguments.
  std::vector<std::string> args = {program, "--progress-fd", std::to_string(kImportRecordFd)};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into args' strings, which stay alive until posix_spawn has copied them.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // This process's environment with the given entries in place of theirs.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // The comparison covers the name plus '=', so an own "PATHX=1" does not replace an inherited
    // "PATH=...".
    for (const std::string& own : environment) replaced = replaced || own.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // dup2 leaves close-on-exec off on descriptors 2 and 3, so they survive the exec while the
  // O_CLOEXEC originals close.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, records[1], kImportRecordFd);
  // The child starts with the default action for the signals its cleanup
  // handles, whatever this process ignores or blocks.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno, so that number is what fail
  // reports.
  const int code = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent closes its write ends whether or not the spawn worked, so the read ends see end of
  // file once the child is gone.
  Close(records[1]);
  Close(errors[1]);
  if (code != 0) {
    closeAll();
    return fail(code);
  }
  // Non-blocking reads let Drain stop at EAGAIN instead of stalling the dialog's timer.
  for (int fd : {records[0], errors[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  recordFd_ = records[0];
  errorFd_ = errors[0];
  return true;
}

bool ImportProcess::Drain(int& fd, std::string& partial, bool records) {
  char buf[8192];
  while (fd >= 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    // At end of file or on another error, an unfinished last line is still delivered before the
    // descriptor closes.
    if (n <= 0) {
      if (!partial.empty()) Line(partial, records);
      partial.clear();
      Close(fd);
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        Line(partial, records);
        partial.clear();
      } else if (partial.size() < kLongestLine) {
        partial += buf[i];
      }
    }
  }
  return false;
}

void ImportProcess::Line(const std::string& line, bool records) {
  if (records) {
    ApplyImportRecord(line, progress_);
  } else if (line.compare(0, sizeof kOwnPrefix - 1, kOwnPrefix) == 0) {
    lastErrorLine_ = line.substr(sizeof kOwnPrefix - 1);
  }
}

bool ImportProcess::Poll() {
  if (pid_ <= 0 || ended_) return false;
  Drain(recordFd_, recordPartial_, true);
  Drain(errorFd_, errorPartial_, false);
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  // r == 0 means the child still runs.
  if (r == 0) return true;
  if (r == pid_) {
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    termSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  } else {
    exitCode_ = -1;  // reaped elsewhere: nothing to learn about its end
  }
  // What it wrote before it ended is in the pipes (nobody else writes to them).
  Drain(recordFd_, recordPartial_, true);
  Drain(errorFd_, errorPartial_, false);
  Close(recordFd_);
  Close(errorFd_);
  ended_ = true;
  return false;
}

void ImportProcess::Terminate() {
  if (pid_ <= 0 || ended_) return;
  ::kill(pid_, SIGTERM);
  ::kill(pid_, SIGCONT);
  terminated_ = true;
}

void ImportProcess::Wait() {
  while (Poll()) {
    pollfd fds[2];
    // Only descriptors still open are watched; with both closed, poll simply waits out its bound.
    nfds_t n = 0;
    for (int fd : {recordFd_, errorFd_})
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    // The pipes' end tells when the child is gone; a short bound in case
    // something else keeps them open.
    ::poll(fds, n, 20);
  }
}

std::string ImportProcess::Failure() const {
  // An error record wins even when the exit status is 0.
  if (progress_.failed) return progress_.error;
  // Success needs all three: reaped, status 0 and a "done" record.
  if (ended_ && exitCode_ == 0 && progress_.done) return "";
  // A signal is reported before the last error line. A child that exits 1 with neither record nor
  // line gives "ended with exit status 1 and no result".
  if (termSignal_ != 0)
    return "mirt-import ended by signal " + std::to_string(termSignal_) + " (" + strsignal(termSignal_) + ")";
  if (!lastErrorLine_.empty()) return lastErrorLine_;
  if (!ended_) return "mirt-import is still running";
  if (exitCode_ < 0) return "mirt-import ended without a result";
  return "mirt-import ended with exit status " + std::to_string(exitCode_) + " and no result";
}

}  // namespace mirt
