// The program's entry point: the command line, the archive folder, the run.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/archive_folder.h"
#include "app/startup.h"
#include "platform/application.h"

static int Run(int argc, char** argv) {
  const mirt::CommandLine cl = mirt::ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
  switch (cl.action) {
    case mirt::CommandLine::Action::Help: std::fputs(mirt::ProgramUsage().c_str(), stdout); return 0;
    case mirt::CommandLine::Action::Version: std::printf("MIRT v%s\n", mirt::kVersion); return 0;
    case mirt::CommandLine::Action::UsageError:
      std::fprintf(stderr, "mirt: %s\n%s", cl.problem.c_str(), mirt::ProgramUsage().c_str());
      return 2;
    case mirt::CommandLine::Action::Run: break;
  }
  const mirt::ArchiveFolders folders = mirt::ChooseArchiveFolders(platform::ProgramFolder(), cl.folder);
  if (!folders.problem.empty()) {
    std::fprintf(stderr, "mirt: %s\n", folders.problem.c_str());
    return 1;
  }
  mirt::RunOptions options;
  options.programFolder = folders.archive;
  options.writableFolder = folders.writable;
  // Qt sees only the program's name: the arguments are ours.
  int qtArgc = argc > 0 ? 1 : 0;
  return mirt::RunProgram(qtArgc, argv, options);
}

int main(int argc, char** argv) {
  // Failures inside the window's handlers are caught where each event is
  // delivered; this catches those of start-up and shutdown.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("mirt: out of memory\n", stderr);
    return 1;
  }
}
