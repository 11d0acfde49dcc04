// Byte-level helpers shared by the search's index files (FORUM<n>.NGX and
// FORUM<n>.NGT): fixed-width values in native byte order, varints, and the
// wait that makes a later change of a file read get another time stamp.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace mirt::index_bytes {

template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

inline void AppendVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>(v | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Reads one varint at p (advanced past it); false when it runs past end or
// is longer than a 64-bit value.
inline bool ReadVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == end) return false;
    const uint8_t byte = *p++;
    v |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// Waits (at most 0.1 s) until the clock that stamps file changes has passed
// t (ns): a change of a file after it was read then always gets another time.
inline void WaitPast(int64_t t) {
  for (int i = 0; i < 50; ++i) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec > t) return;
    timespec pause = {0, 2000000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace mirt::index_bytes
