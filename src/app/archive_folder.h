// Where a run's archive lives and where its settings and favorites are kept,
// and the program's command line (--help, --version, --folder DIR, --import).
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
  // The folder came as a lone argument (as a desktop hands a file), not
  // after --folder or --: it is only opened when it holds an archive.
  bool folderFromArgument = false;
  std::string problem;  // what was wrong, for UsageError
  // Mail to import into a new forum once the window is up, as given.
  std::vector<std::string> importSources;
};

// Reads the arguments after the program's name. An argument without an
// option is the archive folder, unless it is mail (IsMailSource): then it is
// imported as if given after --import, so that a file manager can hand a
// mailbox to the program.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// What becomes of a folder given as a lone argument that is neither mail
// nor an archive (a desktop may hand the program any folder): the window
// says so and opens the archive it opens when started without a folder, so
// nothing (no mirt.ini) is written into the folder. An empty `notice` when
// the folder is opened as given (it holds an archive, is no folder, or came
// after --folder, which makes a new archive wherever the user asks).
struct FolderArgument {
  std::string folder;  // what to open: cl.folder, or "" for the usual choice
  std::string notice;  // the message box's text, or ""
};
FolderArgument CheckFolderArgument(const CommandLine& cl, const std::string& programFolder);

// Whether path is mail rather than an archive folder: a file (an mbox or a
// message), a Maildir (a folder with cur/ or new/) or an MH folder (with
// .mh_sequences) that holds no archive. A missing path is not.
bool IsMailSource(const std::string& path);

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
