#include "app/archive_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/forum_files.h"
#include "archive/writable_folder.h"

namespace mirt {

namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes folder and its missing parents; false with errno set when it fails.
bool MakeFolders(const std::string& folder, mode_t mode) {
  std::string path;
  for (size_t at = 0; at <= folder.size(); ++at) {
    if (at == folder.size() || (folder[at] == '/' && at > 0)) {
      path = folder.substr(0, at);
      if (!path.empty() && !IsFolder(path) && ::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
  }
  return IsFolder(folder);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  auto fail = [&cl](std::string problem) {
    cl.action = CommandLine::Action::UsageError;
    cl.problem = std::move(problem);
    return cl;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string folder;
    if (a == "--help" || a == "-h") {
      cl.action = CommandLine::Action::Help;
      return cl;
    } else if (a == "--version") {
      cl.action = CommandLine::Action::Version;
      return cl;
    } else if (a == "--folder") {
      if (i + 1 >= args.size()) return fail("--folder needs a folder");
      folder = args[++i];
    } else if (a.rfind("--folder=", 0) == 0) {
      folder = a.substr(9);
    } else if (a == "--") {
      if (i + 2 != args.size()) return fail("-- takes one folder");
      folder = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + a);
    } else {
      folder = a;
    }
    if (folder.empty()) return fail("the folder is empty");
    if (!cl.folder.empty()) return fail("only one archive folder can be opened");
    cl.folder = folder;
  }
  return cl;
}

std::string ProgramUsage() {
  return std::string(
      "usage: mirt [--folder DIR | DIR]\n"
      "  Reads and searches the forum archive in DIR. Without DIR: the program's\n"
      "  own folder when it holds an archive (FORUM<n>.IDX or mirt.ini), else\n"
      "  the user's data folder ($XDG_DATA_HOME/mirt, made when missing).\n"
      "  --help     this text\n"
      "  --version  the program's version\n"
      "Settings (mirt.ini) and favorites are kept beside the archive, or in\n"
      "$XDG_CONFIG_HOME/mirt/archives/ when the archive's folder is read-only.\n");
}

bool HoldsArchive(const std::string& folder) {
  const std::string f = WithSlash(folder);
  if (FileExists(ArchiveFilePath(f, "mirt.ini"))) return true;
  for (int n = 1; n <= kForumCount; ++n)
    if (FileExists(ArchiveFilePath(f, IndexFileName(n)))) return true;
  return false;
}

std::string UserDataFolder() { return XdgUserFolder("XDG_DATA_HOME", ".local/share") + "mirt/"; }

ArchiveFolders ChooseArchiveFolders(const std::string& programFolder, const std::string& explicitFolder) {
  ArchiveFolders out;
  if (!explicitFolder.empty()) {
    if (!IsFolder(explicitFolder)) {
      struct stat st {};
      const bool exists = ::stat(explicitFolder.c_str(), &st) == 0;
      out.problem = explicitFolder + ": " + (exists ? "not a folder" : std::strerror(errno));
      return out;
    }
    out.archive = WithSlash(explicitFolder);
  } else if (HoldsArchive(programFolder)) {
    out.archive = WithSlash(programFolder);
  } else {
    out.archive = UserDataFolder();
    if (!MakeFolders(out.archive.substr(0, out.archive.size() - 1), 0700)) {
      out.problem = out.archive + ": " + std::strerror(errno);
      return out;
    }
  }
  out.writable = FavoritesFolderFor(out.archive);
  if (out.writable != out.archive) {
    if (!MakeFolders(out.writable.substr(0, out.writable.size() - 1), 0700)) {
      out.problem = out.writable + ": " + std::strerror(errno);
      return out;
    }
  }
  return out;
}

}  // namespace mirt
