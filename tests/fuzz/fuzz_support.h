// Shared by the fuzz harnesses: a check that names the broken rule in the
// crash report, and where scratch files go.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Names the failed condition, so that a crash report says which rule broke.
#define CHECK(cond)                                                         \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "check failed, line %d: %s\n", __LINE__, #cond); \
      std::abort();                                                         \
    }                                                                       \
  } while (false)

// The folder for a harness's scratch files: TMPDIR, else a memory file system
// when there is one (the code under test syncs what it writes), else /tmp.
inline std::string FuzzScratchBase() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
}
