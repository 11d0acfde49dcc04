// The program's entry point.
#include <cstdio>
#include <new>

#include "app/startup.h"

int main(int argc, char** argv) {
  // Failures inside the window's handlers are caught where each event is
  // delivered; this catches those of start-up and shutdown.
  try {
    return mirt::RunProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("mirt: out of memory\n", stderr);
    return 1;
  }
}
