// Prints the wall clock (ns since the epoch) on standard output: the moment
// of the first paint, which run.sh subtracts from the moment it started the
// process.
#pragma once

#include <cstdio>
#include <ctime>

inline void PrintFirstPaintClock() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
  std::fflush(stdout);
}
