// Loaded into a program by tests (LD_PRELOAD) to hold it at a known step: the
// process stops itself (SIGSTOP) right after it has created the Nth file whose
// path holds MIRT_TEST_STOP_AT, N being MIRT_TEST_STOP_COUNT (1 when unset).
// The test then finds the file on disk and signals the stopped process.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> created{0};

void AfterOpen(const char* path, int flags, int fd) {
  const char* part = std::getenv("MIRT_TEST_STOP_AT");
  if (fd < 0 || !(flags & O_CREAT) || !part || !*part || !path || !std::strstr(path, part)) return;
  const char* count = std::getenv("MIRT_TEST_STOP_COUNT");
  if (created.fetch_add(1) + 1 == (count ? std::atoi(count) : 1)) ::raise(SIGSTOP);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  static const auto real = Next<int (*)(const char*, int, ...)>("open");
  const int fd = real(path, flags, mode);
  AfterOpen(path, flags, fd);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  static const auto real = Next<int (*)(const char*, int, ...)>("open64");
  const int fd = real(path, flags, mode);
  AfterOpen(path, flags, fd);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  const int fd = real(dir, path, flags, mode);
  AfterOpen(path, flags, fd);
  return fd;
}

}  // extern "C"
