// The program, closing itself once its main window has painted.
//   bench-startup-mirt FOLDER
#include "app/startup.h"
#include "first_paint_clock.h"

int main(int argc, char** argv) {
  mirt::RunOptions options;
  options.quitAfterFirstPaint = true;
  options.firstPainted = PrintFirstPaintClock;
  if (argc > 1) options.programFolder = argv[1];
  return mirt::RunProgram(argc, argv, options);
}
