#include "archive/forum_preparation.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "archive/file_change_internal.h"
#include "archive/file_commit.h"
#include "archive/file_replace.h"
#include "archive/folder_lock.h"
#include "archive/forum_numbers.h"

namespace mirt {

using namespace file_change;

namespace {

// Importers of earlier versions kept the old store as "<store>.old-<pid>"
// while they renamed their new store and then their new index
// ("<index>.tmp-<pid>", complete and on disk by then) into place. One that
// died between the two left the new store with the old index: its new index
// goes in now. The kept old store is removed in every case.
void FinishEarlierImports(const std::string& index, const std::string& store) {
  for (long pid : DeadOwners(store, ".old-")) {
    const std::string owner = std::to_string(pid);
    const std::string newIndex = index + ".tmp-" + owner;
    if (Exists(newIndex) && !Exists(store + ".tmp-" + owner) && ::rename(newIndex.c_str(), index.c_str()) == 0)
      SyncDirectory(DirectoryOf(index));
    ::unlink((store + ".old-" + owner).c_str());
  }
}

}  // namespace

namespace {

// Whether name begins with "FORUM<n>." in any letter case.
bool IsFileOfForum(std::string_view name, const std::string& prefix) {
  return name.size() > prefix.size() && SameNameIgnoringCase(name.substr(0, prefix.size()), prefix);
}

bool EndsWithCommit(std::string_view name) {
  constexpr std::string_view kCommit = "-COMMIT";
  return name.size() >= kCommit.size() && SameNameIgnoringCase(name.substr(name.size() - kCommit.size()), kCommit);
}

}  // namespace

bool PrepareForum(const std::string& folder, int n, FileError* error) {
  if (!IsMessageForum(n)) return true;  // the favorites: PrepareFavorites
  if (!FinishPendingReplace(folder + ForumMarkerName(n), error)) return false;
  const std::string index = ArchiveFilePath(folder, IndexFileName(n));
  const std::string store = ArchiveFilePath(folder, StoreFileName(n));
  FinishEarlierImports(index, store);
  // The forum's other changes (its search index's) and the temporary files
  // of writers that died, whatever file of the forum they were to replace.
  const std::string prefix = "FORUM" + std::to_string(n) + ".";
  std::vector<std::string> markers, dead;
  std::string reservation;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (!IsFileOfForum(name, prefix)) continue;
      const long owner = TempFileOwner(name);
      if (name == prefix + "LOCK")
        reservation = name;
      else if (owner == 0 && EndsWithCommit(name))
        markers.emplace_back(name);
      else if (owner > 0 && owner != ::getpid() && !ProcessRuns(owner))
        dead.emplace_back(name);
    }
    ::closedir(dir);
  }
  for (const std::string& marker : markers)
    if (!FinishPendingReplace(folder + marker, error)) return false;  // its files stay for it
  for (const std::string& name : dead) ::unlink((folder + name).c_str());
  if (!reservation.empty()) {
    FolderLock lock(folder.empty() ? "." : folder);
    if (!FileLockHeld(folder + reservation)) ::unlink((folder + reservation).c_str());
  }
  // Beside linked files' targets too.
  RemoveStaleTempFiles(ResolveWriteTarget(index));
  RemoveStaleTempFiles(ResolveWriteTarget(store));
  RemoveStaleTempFiles(ResolveWriteTarget(ArchiveFilePath(folder, DatabaseFileName(n))));
  return true;
}

}  // namespace mirt
