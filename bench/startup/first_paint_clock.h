// Prints, at the first paint, the wall clock (ns since the epoch), which
// run.sh subtracts from the moment it started the process, and the CPU time
// the process has used since it was started (ns), loading included.
#pragma once

#include <cstdio>
#include <ctime>

inline void PrintFirstPaintClock() {
  timespec wall, cpu;
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::printf("%lld %lld\n", static_cast<long long>(wall.tv_sec) * 1000000000LL + wall.tv_nsec,
              static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
  std::fflush(stdout);
}
