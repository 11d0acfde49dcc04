#include "archive/signal_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "archive/file_change_internal.h"

namespace mirt {

namespace file_change {

namespace {

// The temporary files being written, for the signal handler of
// TempFileCleanupOnSignals: fixed buffers, as a handler may not allocate. A
// slot is claimed, filled and then marked ready; the handler reads ready ones.
constexpr int kCleanupSlots = 16;
char cleanupPaths[kCleanupSlots][kCleanupPathBytes];
std::atomic<bool> cleanupClaimed[kCleanupSlots];
std::atomic<bool> cleanupReady[kCleanupSlots];

}  // namespace

int ClaimCleanupSlot(const std::string& temp) {
  if (temp.size() >= kCleanupPathBytes) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    bool expected = false;
    if (!cleanupClaimed[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(cleanupPaths[i], temp.c_str(), temp.size() + 1);
    cleanupReady[i].store(true);
    return i;
  }
  return -1;
}

void ReleaseCleanupSlot(int& slot) {
  if (slot < 0) return;
  cleanupReady[slot].store(false);
  cleanupClaimed[slot].store(false);
  slot = -1;
}

namespace {

// The file an undecided change appends to, for the same handler: cut back to
// its old size through a descriptor kept open for it, and its marker removed.
int appendCutFd = -1;
off_t appendOldSize = 0;
char appendMarker[kCleanupPathBytes];
std::atomic<bool> appendReady{false};

void RemoveTempFilesAndEnd(int sig) {
  for (int i = 0; i < kCleanupSlots; ++i)
    if (cleanupReady[i].load()) ::unlink(cleanupPaths[i]);
  if (appendReady.load() && ::ftruncate(appendCutFd, appendOldSize) == 0) {
    ::fsync(appendCutFd);
    ::unlink(appendMarker);
  }
  // SA_RESETHAND has put the default action back: raised again, the signal
  // ends the process as soon as this handler returns, with the usual status.
  ::raise(sig);
}

}  // namespace

bool AppendCutFree(const std::string& marker) { return marker.size() < kCleanupPathBytes && !appendReady.load(); }

void SetAppendCut(int fd, int64_t oldSize, const std::string& marker) {
  appendCutFd = fd;
  appendOldSize = static_cast<off_t>(oldSize);
  std::memcpy(appendMarker, marker.c_str(), marker.size() + 1);
  appendReady.store(true);
}

void ClearAppendCut() { appendReady.store(false); }

CleanupSignalsHeld::CleanupSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace file_change

using namespace file_change;

struct TempFileCleanupOnSignals::Saved {
  struct sigaction old[sizeof kCleanupSignals / sizeof kCleanupSignals[0]];
  bool installed[sizeof kCleanupSignals / sizeof kCleanupSignals[0]] = {};
};

TempFileCleanupOnSignals::TempFileCleanupOnSignals() : saved_(new Saved) {
  struct sigaction action {};
  action.sa_handler = RemoveTempFilesAndEnd;
  sigemptyset(&action.sa_mask);
  for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);  // one cleanup at a time
  action.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i) {
    if (::sigaction(kCleanupSignals[i], nullptr, &saved_->old[i]) != 0 || saved_->old[i].sa_handler == SIG_IGN)
      continue;  // e.g. SIGHUP under nohup: ignored it stays
    saved_->installed[i] = ::sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
}

TempFileCleanupOnSignals::~TempFileCleanupOnSignals() {
  for (size_t i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i)
    if (saved_->installed[i]) ::sigaction(kCleanupSignals[i], &saved_->old[i], nullptr);
  delete saved_;
}

int RemoveOnSignal(const std::string& path) { return ClaimCleanupSlot(path); }
void ForgetOnSignal(int& slot) { ReleaseCleanupSlot(slot); }

}  // namespace mirt
