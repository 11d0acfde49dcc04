#include "app/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/archive_folder.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "archive/favorites.h"
#include "archive/forum_reservation.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/single_instance.h"
#include "platform/user_registry.h"
#include "platform/window.h"

namespace mirt {

namespace {

constexpr char kImportTag[] = "import";

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return path;
  std::string out = cwd;
  std::free(cwd);
  return out + (out.back() == '/' ? "" : "/") + path;
}

}  // namespace

std::string ReadCompilerSetting(const std::string& subKey, const std::string& valueName) {
  std::string key = std::string("Software\\BasicCompiler\\6.10\\") + subKey;
  if (!platform::UserRegistryKeyExists(key.substr(0, 259))) {
    key = std::string("Software\\BasicCompiler\\6.00\\") + subKey;
    if (!platform::UserRegistryKeyExists(key.substr(0, 259))) return "";
  }
  return TrimBlanks(platform::ReadUserRegistry(key, valueName).value_or(""));
}

void FindHelpFiles(AppState& app) {
  if (app.apiHelpPath.empty()) app.apiHelpPath = ReadCompilerSetting("Editor", "OpenPath");
  if (app.compilerHelpPath.empty()) {
    std::string compiler = ReadCompilerSetting("Compiler", "Compiler");
    if (!compiler.empty()) {
      // The compiler's own folder; either separator may stand in the value.
      size_t cut = compiler.find_last_of("\\/");
      app.compilerHelpPath = (cut == std::string::npos ? std::string() : compiler.substr(0, cut + 1)) + "compiler.hlp";
    }
  }
}

AppState MakeAppState(const std::string& programFolder, const std::string& writableFolder) {
  auto withSlash = [](std::string f) { return f.empty() || f.back() != '/' ? f + '/' : f; };
  AppState app;
  app.programFolder = withSlash(programFolder);
  app.favoritesFolder = writableFolder.empty() ? app.programFolder : withSlash(writableFolder);
  app.settingsPath = app.favoritesFolder + "mirt.ini";
  app.windowTitle = std::string("MIRT v") + kVersion;
  return app;
}

std::string InstanceKey(const std::string& name, const std::string& folder) {
  std::string canonical = folder;
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    canonical = real;
    std::free(real);
  }
  if (canonical.empty() || canonical.back() != '/') canonical += '/';
  return name + "\n" + canonical;
}

std::string ImportRequest(const std::vector<std::string>& sources) {
  if (sources.empty()) return "";
  std::string request(kImportTag, sizeof kImportTag);  // with its NUL
  for (const std::string& s : sources) request.append(s.c_str(), s.size() + 1);
  return request;
}

std::vector<std::string> ImportRequestSources(const std::string& request) {
  std::vector<std::string> sources;
  const std::string tag(kImportTag, sizeof kImportTag);
  if (request.compare(0, tag.size(), tag) != 0 || request.back() != '\0') return sources;
  for (size_t at = tag.size(); at < request.size();) {
    const size_t end = request.find('\0', at);
    if (end > at) sources.push_back(request.substr(at, end - at));
    at = end + 1;
  }
  return sources;
}

int RunProgram(int argc, char** argv, const RunOptions& options) {
  platform::Application application(argc, argv);
  if (!options.notice.empty())
    platform::MessageBox(nullptr, options.notice, std::string("MIRT v") + kVersion, platform::MB_ICONEXCLAMATION);
  AppState app = MakeAppState(options.programFolder.empty() ? platform::ProgramFolder() : options.programFolder,
                              options.writableFolder);
  if (!options.importSources.empty()) app.pendingImports.push_back(options.importSources);

  platform::HWND mainWindow = nullptr;
  auto activate = [&mainWindow, &options, &app](const std::string& request) {
    const std::vector<std::string> sources = ImportRequestSources(request);
    if (!sources.empty()) {
      // Imported once the window is free; a window still being made finds
      // the request when it starts.
      app.pendingImports.push_back(sources);
      if (platform::IsWindow(mainWindow)) platform::PostMessage(mainWindow, kMainImportRequested, 0, 0);
    }
    // Enabled first, in case a modal box had disabled it.
    if (platform::IsWindow(mainWindow)) {
      mainWindow->Enable(true);
      mainWindow->BringToFront();
      if (options.quitWhenActivated && sources.empty()) platform::PostMessage(mainWindow, platform::WM_CLOSE, 0, 0);
    }
  };
  platform::SingleInstance instance(
      InstanceKey(options.instanceName.empty() ? app.windowTitle : options.instanceName, app.programFolder), activate,
      ImportRequest(options.importSources));
  // Without the lock (an odd runtime folder) the program still runs: the
  // single-instance object has said why on standard error.
  if (instance.result() == platform::SingleInstance::Result::OtherRunning) return 0;

  // At the end of a session the window closes as on Exit, so the settings
  // are written; a signal before the window exists closes it when it comes.
  bool closeRequested = false;
  platform::OnSessionEndSignal([&mainWindow, &closeRequested]() {
    closeRequested = true;
    if (platform::IsWindow(mainWindow)) platform::PostMessage(mainWindow, platform::WM_CLOSE, 0, 0);
  });

  app.infoDocument = platform::LoadDataResource("RTFINFO").value_or("");
  ReadSettings(app.settingsPath, app.settings);
  PrepareFavorites(app.favoritesFolder);
  // What killed imports and index builds left: one read of the folder when
  // there is nothing, so the first paint does not wait for it.
  PrepareArchive(app.programFolder);
  FindHelpFiles(app);
  MainWindowOptions mw;
  mw.quitAfterFirstPaint = options.quitAfterFirstPaint;
  mw.firstPainted = options.firstPainted;
  mw.created = [&mainWindow, &closeRequested](platform::HWND w) {
    mainWindow = w;
    if (closeRequested) platform::PostMessage(w, platform::WM_CLOSE, 0, 0);
  };
  platform::SetOutOfMemoryHandler([&app, &mainWindow]() {
    platform::MessageBox(platform::IsWindow(mainWindow) ? mainWindow : nullptr,
                         "There is not enough memory for this operation.", app.windowTitle,
                         platform::MB_ICONEXCLAMATION);
  });
  RunMainWindow(app, mw);
  platform::SetOutOfMemoryHandler(nullptr);
  platform::OnSessionEndSignal(nullptr);
  app.topicList.Clear();
  app.searchTopicList.clear();
  return 0;
}

int ReportStartFailure(int argc, char** argv, const std::string& problem) {
  std::fprintf(stderr, "mirt: %s\n", problem.c_str());
  if (!platform::CanShowWindows()) return 1;
  // Qt sees only the program's name: the arguments are ours.
  int qtArgc = argc > 0 ? 1 : 0;
  std::unique_ptr<platform::Application> application;
  if (!platform::ApplicationExists()) application = std::make_unique<platform::Application>(qtArgc, argv);
  platform::MessageBox(nullptr, "The program cannot start:\r\n" + problem, std::string("MIRT v") + kVersion,
                       platform::MB_ICONEXCLAMATION);
  return 1;
}

int RunFromCommandLine(int argc, char** argv, const RunOptions& base) {
  const CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
  switch (cl.action) {
    case CommandLine::Action::Help: std::fputs(ProgramUsage().c_str(), stdout); return 0;
    case CommandLine::Action::Version: std::printf("MIRT v%s\n", kVersion); return 0;
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "mirt: %s\n%s", cl.problem.c_str(), ProgramUsage().c_str());
      return 2;
    case CommandLine::Action::Run: break;
  }
  // The same rule and the same program folder as the tools.
  const std::string programFolder = base.programFolder.empty() ? ExecutableFolder() : base.programFolder;
  const FolderArgument chosen = CheckFolderArgument(cl, programFolder);
  const ArchiveFolders folders = ChooseArchiveFolders(programFolder, chosen.folder);
  if (!folders.problem.empty()) return ReportStartFailure(argc, argv, folders.problem);
  RunOptions options = base;
  options.notice = chosen.notice;
  options.programFolder = folders.archive;
  options.writableFolder = folders.writable;
  // The running copy that may take them over has another current folder.
  for (const std::string& source : cl.importSources) options.importSources.push_back(AbsolutePath(source));
  // Qt sees only the program's name: the arguments are ours.
  int qtArgc = argc > 0 ? 1 : 0;
  return RunProgram(qtArgc, argv, options);
}

}  // namespace mirt
