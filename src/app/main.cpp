// The program's entry point: the command line, the archive folder, the run.
#include <cstdio>
#include <new>

#include "app/startup.h"

int main(int argc, char** argv) {
  // Failures inside the window's handlers are caught where each event is
  // delivered; this catches those of start-up and shutdown.
  try {
    return mirt::RunFromCommandLine(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("mirt: out of memory\n", stderr);
    return 1;
  }
}
