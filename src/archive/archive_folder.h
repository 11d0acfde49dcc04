// The one rule that picks the archive folder for the window and for the
// command-line tools: the folder asked for, else the program's own folder when
// it holds an archive, else the user's data folder for the program.
#pragma once

#include <string>

namespace mirt {

// Whether folder holds a topic index of any forum or a mirt.ini.
bool HoldsArchive(const std::string& folder);

// The user's data folder for the program: $XDG_DATA_HOME/mirt, else
// ~/.local/share/mirt; ends in "/". Not created here.
std::string UserDataFolder();

// The folder of the running executable (from /proc/self/exe), ending in "/";
// the current folder when that cannot be read.
std::string ExecutableFolder();

struct ChosenFolder {
  enum class Source { Given, ProgramFolder, UserData };
  std::string folder;  // ends in "/"
  Source source = Source::Given;
};

// The archive folder: explicitFolder when it is not "", else programFolder
// when it holds an archive, else UserDataFolder(). Only looks: nothing is
// checked or made, so each program decides what a missing folder means.
ChosenFolder ChooseArchiveFolder(const std::string& programFolder, const std::string& explicitFolder);

// Makes folder and its missing parents with mode; false with errno set when
// that fails or the path is no folder.
bool MakeFolderPath(const std::string& folder, unsigned mode);

}  // namespace mirt
