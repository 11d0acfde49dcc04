// Start-up and shutdown: the program folder, the single running copy, the
// information document, the settings, the help files, and the main window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"

namespace mirt {

// A value the BASIC compiler keeps in the user's registry: key
// "Software\BasicCompiler\6.10\" + subKey, or the 6.00 key when the 6.10 one
// doesn't exist; "" when neither opens or the value is missing. Blanks
// around the value are removed.
std::string ReadCompilerSetting(const std::string& subKey, const std::string& valueName);

// Fills the help paths that are still empty from the compiler's settings.
void FindHelpFiles(AppState& app);

// The values of a fresh run in programFolder (ending in "/"): title, paths,
// empty topic lists. mirt.ini and the favorites go to writableFolder, or to
// programFolder when it is "". Reads nothing.
AppState MakeAppState(const std::string& programFolder, const std::string& writableFolder = "");

struct RunOptions {
  // For the start-up benchmark: close the main window once it has painted.
  bool quitAfterFirstPaint = false;
  // For the start-up benchmark: called once the main window has painted.
  std::function<void()> firstPainted;
  // For tests: end when a second copy asks this one to come forward.
  bool quitWhenActivated = false;
  // Program folder to use instead of the executable's (the command line's
  // folder, tests).
  std::string programFolder;
  // Where mirt.ini and the favorites go when not beside the archive.
  std::string writableFolder;
  // Name of the single-instance lock instead of the window title (tests,
  // so that they never meet a copy a user is running).
  std::string instanceName;
  // Mail to import into a new forum once the window is up (absolute paths);
  // handed to the copy already running on the folder, if there is one.
  std::vector<std::string> importSources;
  // Said in a message box before anything else (why the folder opened is
  // not the one asked for); "" for none.
  std::string notice;
};

// The name one running copy per archive folder goes by: name and the folder's
// canonical path (the folder as given when it cannot be resolved), so that a
// link or "dir/../dir" meets the copy already running there.
std::string InstanceKey(const std::string& name, const std::string& folder);

// What a later copy hands the running one: a request to import sources
// ("" for none, a plain start), and the sources read back from it (none for
// any other request).
std::string ImportRequest(const std::vector<std::string>& sources);
std::vector<std::string> ImportRequestSources(const std::string& request);

// The whole program: returns the process exit code.
int RunProgram(int argc, char** argv, const RunOptions& options = {});

// The program as started from its command line: --help, --version, the
// archive folder's choice (a folder that cannot be used ends the start with a
// message box and exit code 1; a lone folder that holds no archive is said
// and the usual archive opened, CheckFolderArgument), then RunProgram with
// base's other options (tests; base.programFolder stands for the
// executable's folder). Returns the exit code.
int RunFromCommandLine(int argc, char** argv, const RunOptions& base = {});

// Says why the program cannot start: on standard error, and in a message box
// when windows can be shown (the program is mostly started from a menu, where
// no one reads standard error). Returns 1, the exit code for it.
int ReportStartFailure(int argc, char** argv, const std::string& problem);

}  // namespace mirt
