// Runs a command and prints its wall time, CPU time and peak resident memory
// on one line: "wall_s user_s sys_s maxrss_kb status" (status: the exit code,
// or 128 + the signal). Its standard output goes to OUT, its standard error
// to OUT.err. usage: bench-index-timed OUT COMMAND [ARG...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench-index-timed OUT COMMAND [ARG...]\n");
    return 2;
  }
  const std::string out = argv[1], err = out + ".err";
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (outFd < 0 || errFd < 0) {
    std::fprintf(stderr, "bench-index-timed: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
    return 2;
  }
  timespec start, end;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::fprintf(stderr, "bench-index-timed: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (pid == 0) {
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "bench-index-timed: cannot run %s: %s\n", argv[2], std::strerror(errno));
    ::_exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  while (::wait4(pid, &wstatus, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "bench-index-timed: wait: %s\n", std::strerror(errno));
      return 2;
    }
  }
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const double wall = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  std::printf("%.6f %.6f %.6f %ld %d\n", wall, seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss,
              status);
  return 0;
}
