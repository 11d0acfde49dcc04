/*
 * The folder rules: whether a folder holds an archive (a mirt.ini or any forum's topic index),
 * where the executable and the user's data folder are, which folder to use, and how to make a
 * folder path.
 */
#include "archive/archive_folder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive/file_io.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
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

}  // namespace

bool HoldsArchive(const std::string& folder) {
  const std::string f = WithSlash(folder);
  if (FileExists(ArchiveFilePath(f, "mirt.ini"))) return true;
  // Forums 1 to kForumCount are checked by number first. Then higher numbers found in the folder
  // are checked.
  for (int n = 1; n <= kForumCount; ++n)
    if (FileExists(ArchiveFilePath(f, IndexFileName(n)))) return true;
  for (int n : MessageForums(f))  // and those an import added
    if (n > kForumCount && FileExists(ArchiveFilePath(f, IndexFileName(n)))) return true;
  return false;
}

std::string UserDataFolder() { return XdgUserFolder("XDG_DATA_HOME", ".local/share") + "mirt/"; }

std::string ExecutableFolder() {
  char buf[PATH_MAX + 1];
  // readlink adds no NUL, so only the n bytes returned are used.
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n > 0) {
    const std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) return path.substr(0, slash + 1);
  }
  return "./";
}

ChosenFolder ChooseArchiveFolder(const std::string& programFolder, const std::string& explicitFolder) {
  if (!explicitFolder.empty()) return {WithSlash(explicitFolder), ChosenFolder::Source::Given};
  if (HoldsArchive(programFolder)) return {WithSlash(programFolder), ChosenFolder::Source::ProgramFolder};
  return {UserDataFolder(), ChosenFolder::Source::UserData};
}

bool MakeFolderPath(const std::string& folder, unsigned mode) {
  std::string path;
  // "/a/b" makes "/a" and then "/a/b". The leading slash is skipped, and EEXIST is accepted when a
  // folder appears meanwhile.
  for (size_t at = 0; at <= folder.size(); ++at) {
    if (at == folder.size() || (folder[at] == '/' && at > 0)) {
      path = folder.substr(0, at);
      if (!path.empty() && !IsFolder(path) && ::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return false;
    }
  }
  // A part of the path that exists but is no folder ends here with ENOTDIR.
  if (IsFolder(folder)) return true;
  errno = ENOTDIR;
  return false;
}

}  // namespace mirt
