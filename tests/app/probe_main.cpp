// The program with a chosen program folder and a single-instance lock of its
// own, for whole-program tests:
//   mirt-probe FOLDER [--quit-after-paint] [--quit-when-activated] [--import SOURCE...]
#include <cstring>

#include "app/startup.h"

int main(int argc, char** argv) {
  mirt::RunOptions options;
  options.instanceName = "MIRT test copy";
  if (argc > 1) options.programFolder = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quit-after-paint") == 0) options.quitAfterFirstPaint = true;
    if (std::strcmp(argv[i], "--quit-when-activated") == 0) options.quitWhenActivated = true;
    if (std::strcmp(argv[i], "--import") == 0) {
      for (++i; i < argc; ++i) options.importSources.push_back(argv[i]);
    }
  }
  return mirt::RunProgram(argc, argv, options);
}
