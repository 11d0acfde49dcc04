#include "archive/file_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "archive/appended_file.h"
#include "archive/file_change_internal.h"
#include "archive/file_replace.h"
#include "archive/file_step_hook.h"
#include "archive/folder_lock.h"

namespace mirt {

using namespace file_change;

bool StagedFile::Open(const std::string& path, FileError* error) {
  Discard();
  path_ = path;
  target_ = ResolveWriteTarget(path);
  const std::string temp = TempNameFor(target_);
  // Claimed before the file exists, so that no signal can come between.
  cleanupSlot_ = ClaimCleanupSlot(temp);
  fd_ = OpenTemp(temp, &target_);
  if (fd_ < 0) {
    int code = errno;
    ReleaseCleanupSlot(cleanupSlot_);
    return Fail(error, path_, code);
  }
  temp_ = temp;
  return true;
}

bool StagedFile::Write(std::string_view data, FileError* error) {
  if (fd_ < 0) return Fail(error, path_, EBADF);
  int code = WriteSteps(fd_, temp_, data);
  if (code == 0) return true;
  Discard();  // the space goes back at once
  return Fail(error, path_, code);
}

bool StagedFile::Finish(FileError* error) {
  if (fd_ < 0) return Fail(error, path_, EBADF);
  int code = SyncAndClose(fd_, temp_);
  fd_ = -1;
  if (code != 0) {
    Discard();
    return Fail(error, path_, code);
  }
  finished_ = true;
  return true;
}

void StagedFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  ReleaseCleanupSlot(cleanupSlot_);
  finished_ = false;
}

namespace {

constexpr std::string_view kMarkerMagic = "mirt pending replace\n";

// The marker: a first line, then for each file its temporary name and its
// target, each ended by a NUL (file names may hold any other byte).
std::string MarkerText(const std::vector<std::pair<std::string, std::string>>& renames) {
  std::string text(kMarkerMagic);
  for (const auto& [temp, target] : renames) {
    text += temp;
    text += '\0';
    text += target;
    text += '\0';
  }
  return text;
}

// The renames a marker asks for; false for a marker that is not one of ours
// or names anything but "<target>.tmp-<pid>" to rename over its target.
bool ParseMarker(const std::string& text, std::vector<std::pair<std::string, std::string>>& renames) {
  if (text.compare(0, kMarkerMagic.size(), kMarkerMagic) != 0) return false;
  std::vector<std::string> names;
  size_t start = kMarkerMagic.size();
  while (start < text.size()) {
    size_t nul = text.find('\0', start);
    if (nul == std::string::npos) return false;
    names.push_back(text.substr(start, nul - start));
    start = nul + 1;
  }
  if (names.empty() || names.size() % 2 != 0) return false;
  for (size_t i = 0; i < names.size(); i += 2) {
    const std::string& temp = names[i];
    const std::string& target = names[i + 1];
    if (target.empty() || target[0] != '/' || DirectoryOf(temp) != DirectoryOf(target) ||
        TempOwner(BaseNameOf(temp), BaseNameOf(target)) <= 0)
      return false;
    renames.emplace_back(temp, target);
  }
  return true;
}

constexpr std::string_view kIntentMagic = "mirt pending append\n";

}  // namespace

std::string file_change::IntentText(const AppendIntent& intent) {
  std::string text(kIntentMagic);
  text += std::to_string(intent.pid);
  text += '\0';
  text += intent.target;
  text += '\0';
  text += std::to_string(intent.oldSize);
  text += '\0';
  return text;
}

bool file_change::ParseIntent(const std::string& text, AppendIntent& intent) {
  if (text.compare(0, kIntentMagic.size(), kIntentMagic) != 0) return false;
  std::vector<std::string> fields;
  size_t start = kIntentMagic.size();
  while (start < text.size()) {
    size_t nul = text.find('\0', start);
    if (nul == std::string::npos) return false;
    fields.push_back(text.substr(start, nul - start));
    start = nul + 1;
  }
  if (fields.size() != 3 || fields[0].empty() || fields[0].size() > 9 || fields[2].empty() || fields[2].size() > 18 ||
      fields[1].empty() || fields[1][0] != '/')
    return false;
  for (const std::string* f : {&fields[0], &fields[2]})
    if (f->find_first_not_of("0123456789") != std::string::npos) return false;
  intent.pid = std::stol(fields[0]);
  intent.target = fields[1];
  intent.oldSize = std::stoll(fields[2]);
  return intent.pid > 0;
}

namespace {

// The whole marker in text; false (errno set) when it cannot be read. A
// marker that cannot be read is never taken for one that is none of ours.
bool ReadMarker(const std::string& marker, std::string& text) {
  const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  text.clear();
  char buf[4096];
  int code = 0;
  for (;;) {
    ssize_t n = FileStepAllowed(FileStep::kRead, marker) ? ::read(fd, buf, sizeof buf) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    if (n <= 0 || text.size() > (size_t(1) << 20)) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  errno = code;
  return code == 0;
}

}  // namespace

// FinishPendingReplace with the folder's lock held.
// An undecided marker of a live process stays: what it appends lies past the
// end of anything the forum's files point at, and the change is its own to
// commit or discard. One whose process died is undone: the file is cut back to
// the size it had.
bool file_change::FinishPendingLocked(const std::string& marker, FileError* error) {
  RemoveStaleTempFiles(marker);
  if (!Exists(marker)) return true;
  std::string text;
  if (!ReadMarker(marker, text)) return Fail(error, marker, errno);
  AppendIntent intent;
  if (ParseIntent(text, intent)) {
    if (intent.pid == ::getpid() || ProcessRuns(intent.pid)) return true;
    struct stat st;
    if (::stat(intent.target.c_str(), &st) == 0 && st.st_size > intent.oldSize) {
      int fd = ::open(intent.target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(intent.oldSize)) != 0 || ::fsync(fd) != 0) {
        const int code = errno;
        if (fd >= 0) ::close(fd);
        return Fail(error, intent.target, code);
      }
      ::close(fd);
    }
    if (FileStepAllowed(FileStep::kRemove, marker) && ::unlink(marker.c_str()) == 0) SyncDirectory(DirectoryOf(marker));
    return true;
  }
  std::vector<std::pair<std::string, std::string>> renames;
  if (ParseMarker(text, renames)) {
    std::vector<std::string> dirs;
    for (const auto& [temp, target] : renames) {
      // A missing temporary file was renamed before the process stopped.
      if (Exists(temp) && !RenameOver(temp, target)) return Fail(error, target, errno);
      dirs.push_back(DirectoryOf(target));
    }
    for (const std::string& dir : dirs) SyncDirectory(dir);
  }
  // The renames are on disk (or the marker was none of ours): it can go.
  // Should that fail, the next call finds nothing left to rename.
  if (FileStepAllowed(FileStep::kRemove, marker) && ::unlink(marker.c_str()) == 0) SyncDirectory(DirectoryOf(marker));
  return true;
}

bool FinishPendingReplace(const std::string& markerPath, FileError* error) {
  const std::string marker = ResolveWriteTarget(markerPath);
  FolderLock lock(DirectoryOf(marker));
  return FinishPendingLocked(marker, error);
}

bool ReplaceFilesTogether(const std::string& markerPath, const std::vector<FileReplacement>& files, FileError* error) {
  if (!FinishPendingReplace(markerPath, error)) return false;  // never mix two changes
  std::unique_ptr<StagedFile[]> staged(new StagedFile[files.size()]);
  std::vector<StagedFile*> all;
  for (size_t i = 0; i < files.size(); ++i) {
    // Only now: the pending change above may have needed a dead writer's files.
    RemoveStaleTempFiles(ResolveWriteTarget(files[i].path));
    StagedFile& file = staged[i];
    if (!file.Open(files[i].path, error) || !file.Write(files[i].data, error) || !file.Finish(error)) return false;
    all.push_back(&file);
  }
  return CommitStagedFiles(markerPath, all, error);
}

bool CommitStagedFiles(const std::string& markerPath, const std::vector<StagedFile*>& files, FileError* error,
                       AppendedFile* appended) {
  // Under the folder's lock (held below) the appended file's undo must not
  // take it again.
  bool locked = false;
  auto discardAll = [&files, &appended, &locked]() {
    for (StagedFile* file : files) file->Discard();
    if (appended) {
      appended->CutBack();
      if (locked)
        appended->DropMarkerLocked();
      else
        appended->Discard();
    }
  };
  if (appended &&
      (!appended->finished_ || appended->marker_.empty() || appended->marker_ != ResolveWriteTarget(markerPath))) {
    const std::string path = appended->path();
    discardAll();
    return Fail(error, path, EINVAL);
  }
  for (StagedFile* file : files) {
    // A folder in a target's place would stop the renames half way, after the
    // change was decided: such a change is refused before.
    struct stat st;
    const int code = !file->finished_ || file->temp_.empty()                           ? EINVAL
                     : ::lstat(file->target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR
                                                                                       : 0;
    if (code != 0) {
      const std::string path = file->path();
      discardAll();
      return Fail(error, path, code);
    }
  }
  CleanupSignalsHeld held;
  const std::string marker = ResolveWriteTarget(markerPath);
  FolderLock lock(DirectoryOf(marker));
  locked = true;
  if (!FinishPendingLocked(marker, error)) {  // never mix two changes
    discardAll();
    return false;
  }
  // What is left is an undecided marker: ours to decide, or another live
  // process's, whose change must not be mixed with this one.
  if (Exists(marker) && !appended) {
    discardAll();
    return Fail(error, markerPath, EBUSY);
  }
  std::vector<std::pair<std::string, std::string>> renames;
  for (StagedFile* file : files) renames.emplace_back(file->temp_, file->target_);
  // The marker's own rename is the moment the change is decided.
  const std::string markerTemp = TempNameFor(marker);
  const bool committed = WriteTempFile(markerTemp, nullptr, MarkerText(renames)) && RenameOver(markerTemp, marker);
  if (!committed) {
    int code = errno;
    ::unlink(markerTemp.c_str());
    discardAll();
    return Fail(error, markerPath, code);
  }
  // From here on the files belong to the marker: a failure below leaves the
  // change for the next FinishPendingReplace to complete.
  for (StagedFile* file : files) {
    file->temp_.clear();
    file->finished_ = false;
    ReleaseCleanupSlot(file->cleanupSlot_);
  }
  if (appended) {
    appended->ReleaseCut();     // signals are held: no cut can be under way
    appended->marker_.clear();  // its bytes stay
    appended->finished_ = false;
  }
  SyncDirectory(DirectoryOf(marker));
  return FinishPendingLocked(marker, error);
}

}  // namespace mirt
