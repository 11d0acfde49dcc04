// Where a run's archive lives and where its settings and favorites are kept,
// and the program's command line (--help, --version, --folder DIR).
//
// A program that sits in its archive folder keeps reading it from there. An
// installed program (its folder holds no archive) reads the folder named on
// the command line, else the user's data folder for the program. The settings
// and the favorites stay beside the archive unless that folder cannot be
// written; then they go to a folder of the user's own for that archive.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_folder.h"
#include "archive/writable_folder.h"

namespace mirt {

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  std::string folder;   // --folder DIR or a lone DIR; "" when none was given
  std::string problem;  // what was wrong, for UsageError
};

// Reads the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help for the program.
std::string ProgramUsage();

struct ArchiveFolders {
  std::string archive;   // ends in "/"
  std::string writable;  // mirt.ini and the favorites; ends in "/"
  std::string problem;   // non-empty when a folder could not be used or made
};

// Chooses the folders by ChooseArchiveFolder; the user's data folder is made
// when missing, and a folder given must be one. The
// writable folder (FavoritesFolderFor) is made (mode 0700) when it must move
// away from the archive.
ArchiveFolders ChooseArchiveFolders(const std::string& programFolder, const std::string& explicitFolder);

}  // namespace mirt
