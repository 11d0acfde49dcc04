#include "archive/store_map.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <mutex>

namespace mirt {

StoreMap::StoreMap(int fd, int64_t size) {
  if (fd < 0 || size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return;
  void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return;
  // The search reads each byte once, front to back.
  ::madvise(p, static_cast<size_t>(size), MADV_SEQUENTIAL);
  data_ = static_cast<const uint8_t*>(p);
  size_ = size;
}

StoreMap::~StoreMap() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
}

void StoreMap::Release(int64_t end) {
  static const int64_t page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
  end = std::min(end, size_) / page * page;
  if (!data_ || end <= released_) return;
  ::madvise(const_cast<uint8_t*>(data_) + released_, static_cast<size_t>(end - released_), MADV_DONTNEED);
  released_ = end;
}

namespace {

thread_local sigjmp_buf* faultJump = nullptr;
struct sigaction previousBus;

void OnBus(int, siginfo_t*, void*) {
  if (sigjmp_buf* jump = faultJump) {
    faultJump = nullptr;
    siglongjmp(*jump, 1);
  }
  // Not a guarded read: put the old handling back; returning repeats the
  // faulting access, which then gets it.
  ::sigaction(SIGBUS, &previousBus, nullptr);
}

void InstallBusHandler() {
  struct sigaction sa = {};
  sa.sa_sigaction = &OnBus;
  // SA_NODEFER: the handler leaves by siglongjmp without restoring the
  // signal mask, so SIGBUS must not be blocked while it runs.
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGBUS, &sa, &previousBus);
}

}  // namespace

bool GuardedRun(void (*fn)(void*), void* arg) {
  static std::once_flag installed;
  std::call_once(installed, InstallBusHandler);
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  faultJump = &jump;
  fn(arg);
  faultJump = nullptr;
  return true;
}

}  // namespace mirt
