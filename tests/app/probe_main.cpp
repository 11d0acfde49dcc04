// The program with a chosen program folder and a single-instance lock of its
// own, for whole-program tests:
//   mirt-probe FOLDER [--quit-after-paint] [--quit-when-activated] [--import SOURCE...]
//   mirt-probe --command-line PROGRAMFOLDER [--quit-after-paint] -- ARGS...
// The second form reads ARGS as the program's command line, with
// PROGRAMFOLDER in place of the executable's folder; its message boxes are
// answered at once and written to standard output as "box: CAPTION: TEXT".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/message_box.h"

int main(int argc, char** argv) {
  mirt::RunOptions options;
  options.instanceName = "MIRT test copy";
  if (argc > 2 && std::strcmp(argv[1], "--command-line") == 0) {
    options.programFolder = argv[2];
    std::vector<char*> args = {argv[0]};
    int i = 3;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
      if (std::strcmp(argv[i], "--quit-after-paint") == 0) options.quitAfterFirstPaint = true;
    for (++i; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    platform::SetMessageBoxHandler([](const platform::MessageBoxCall& c) {
      std::printf("box: %s: %s\n", c.caption.c_str(), c.text.c_str());
      std::fflush(stdout);
      return platform::IDOK;
    });
    return mirt::RunFromCommandLine(static_cast<int>(args.size()) - 1, args.data(), options);
  }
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
