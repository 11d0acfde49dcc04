// Read-only memory maps of message stores for the search, and the guard that
// makes a map of a file that shrinks meanwhile safe to read: touching a page
// past the new end raises SIGBUS, which GuardedRun turns into a failed call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirt {

// The whole of an open regular file, mapped for reading; data() is null when
// the file is empty or cannot be mapped (the caller then reads with pread).
class StoreMap {
 public:
  StoreMap(int fd, int64_t size);
  ~StoreMap();
  StoreMap(const StoreMap&) = delete;
  StoreMap& operator=(const StoreMap&) = delete;

  const uint8_t* data() const { return data_; }
  // Drops the pages of the map before 0-based offset end from this
  // process's memory (the file's cached pages stay); reading them again
  // maps them again. Keeps a search's resident size to what it scans.
  void Release(int64_t end);
  int64_t size() const { return size_; }  // bytes mapped, 0 without a map

 private:
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int64_t released_ = 0;
};

// Runs fn(arg) and returns true, or returns false when a read of mapped
// memory faulted with SIGBUS during it. fn may be cut short at any read, so
// it must keep nothing on its stack that needs a destructor; its other
// effects up to the fault stay. A SIGBUS outside a guarded call gets the
// program's previous handling.
bool GuardedRun(void (*fn)(void*), void* arg);

template <class F>
bool GuardedRun(F& fn) {
  return GuardedRun([](void* f) { (*static_cast<F*>(f))(); }, &fn);
}

}  // namespace mirt
