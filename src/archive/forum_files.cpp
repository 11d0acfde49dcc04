// One file: the commit, its recovery and the signal clean-up share the
// marker formats and the clean-up slots, which no other file may touch.
#include "archive/forum_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace mirt {

std::string ForumName(int64_t n) {
  if (n < 1 || n > kForumCount) return "";
  return kForumTable[n - 1];
}

const std::string& ForumFolder(const std::string& folder, const std::string& favoritesFolder, int n) {
  return n == kFavoritesForum && !favoritesFolder.empty() ? favoritesFolder : folder;
}

std::string IndexFileName(int n) { return "FORUM" + std::to_string(n) + ".IDX"; }
std::string StoreFileName(int n) { return "FORUM" + std::to_string(n) + ".DAT"; }
std::string DatabaseFileName(int n) { return "FORUM" + std::to_string(n) + ".DB"; }

namespace {

std::string StripTrailingSlash(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

std::string ArchiveFilePath(const std::string& folder, std::string_view name) {
  std::string exact = folder + std::string(name);
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0) return exact;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return exact;
  // Several case variants can exist on a case-sensitive file system; take the
  // smallest name so that the choice does not depend on directory order.
  std::string best;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view entryName(entry->d_name);
    if (SameNameIgnoringCase(entryName, name) && (best.empty() || entryName < best)) best = entryName;
  }
  ::closedir(dir);
  return best.empty() ? exact : folder + best;
}

int OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(StripTrailingSlash(path).c_str(), &st) == 0;
}

int64_t FileSizeOf(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(StripTrailingSlash(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

std::string ReadWholeFile(const std::string& path) {
  int fd = OpenForReading(path);
  if (fd < 0) return {};
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return {};
  }
  data.resize(static_cast<size_t>(st.st_size));
  data.resize(ReadFully(fd, data.data(), data.size()));
  ::close(fd);
  return data;
}

size_t ReadFully(int fd, void* to, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, static_cast<char*>(to) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

size_t ReadFullyAt(int fd, void* to, size_t n, int64_t offset) {
  size_t got = 0;
  while (got < n) {
    ssize_t r =
        ::pread(fd, static_cast<char*>(to) + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

bool WriteFully(int fd, const void* from, size_t n) {
  const char* at = static_cast<const char*>(from);
  while (n > 0) {
    ssize_t w = ::write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string DescribeFileError(const FileError& error) {
  return error.path + ": " + std::strerror(error.code ? error.code : EIO);
}

namespace {

FileStepHook& StepHook() {
  static FileStepHook hook;
  return hook;
}

// Runs the test hook for a step; false (errno set) when it makes the step fail.
bool StepAllowed(FileStep step, const std::string& path) {
  if (!StepHook()) return true;
  int code = StepHook()(step, path);
  if (code == 0) return true;
  errno = code;
  return false;
}

bool Fail(FileError* error, const std::string& path, int code) {
  if (error) *error = FileError{path, code ? code : EIO};
  return false;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempNameFor(const std::string& target) { return target + ".tmp-" + std::to_string(::getpid()); }

// The pid of a "<base><tag><pid>" name, 0 when name is not one.
long OwnerOf(std::string_view name, std::string_view base, std::string_view tag) {
  if (name.size() <= base.size() + tag.size() || name.substr(0, base.size()) != base ||
      name.substr(base.size(), tag.size()) != tag)
    return 0;
  std::string_view digits = name.substr(base.size() + tag.size());
  if (digits.size() > 9) return 0;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

long TempOwner(std::string_view name, std::string_view base) { return OwnerOf(name, base, ".tmp-"); }

// The pids of the "<path><tag><pid>" files whose process no longer runs.
std::vector<long> DeadOwners(const std::string& path, std::string_view tag) {
  const std::string base = BaseNameOf(path);
  std::vector<long> dead;
  DIR* dir = ::opendir(DirectoryOf(path).c_str());
  if (!dir) return dead;
  while (dirent* entry = ::readdir(dir)) {
    long pid = OwnerOf(entry->d_name, base, tag);
    // kill(pid, 0) fails with ESRCH only when no such process exists.
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) dead.push_back(pid);
  }
  ::closedir(dir);
  return dead;
}

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The temporary files being written, for the signal handler of
// TempFileCleanupOnSignals: fixed buffers, as a handler may not allocate. A
// slot is claimed, filled and then marked ready; the handler reads ready ones.
constexpr int kCleanupSlots = 16;
constexpr size_t kCleanupPathBytes = 4096;
char cleanupPaths[kCleanupSlots][kCleanupPathBytes];
std::atomic<bool> cleanupClaimed[kCleanupSlots];
std::atomic<bool> cleanupReady[kCleanupSlots];

// -1 when temp does not fit or all slots are taken: the file is then left for
// the next run's removal of dead writers' files.
int ClaimCleanupSlot(const std::string& temp) {
  if (temp.size() >= kCleanupPathBytes) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    bool expected = false;
    if (!cleanupClaimed[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(cleanupPaths[i], temp.c_str(), temp.size() + 1);
    cleanupReady[i].store(true);
    return i;
  }
  return -1;
}

void ReleaseCleanupSlot(int& slot) {
  if (slot < 0) return;
  cleanupReady[slot].store(false);
  cleanupClaimed[slot].store(false);
  slot = -1;
}

// The file an undecided change appends to, for the same handler: cut back to
// its old size through a descriptor kept open for it, and its marker removed.
int appendCutFd = -1;
off_t appendOldSize = 0;
char appendMarker[kCleanupPathBytes];
std::atomic<bool> appendReady{false};

void RemoveTempFilesAndEnd(int sig) {
  for (int i = 0; i < kCleanupSlots; ++i)
    if (cleanupReady[i].load()) ::unlink(cleanupPaths[i]);
  if (appendReady.load() && ::ftruncate(appendCutFd, appendOldSize) == 0) {
    ::fsync(appendCutFd);
    ::unlink(appendMarker);
  }
  // SA_RESETHAND has put the default action back: raised again, the signal
  // ends the process as soon as this handler returns, with the usual status.
  ::raise(sig);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the cleanup signals off while a commit runs: from the marker on, the
// temporary files belong to the change and must not be removed.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Creates temp afresh for writing, with likeTarget's owner and permission
// bits when it exists, what the umask leaves when it does not, and 0600 for
// no likeTarget. -1 (errno set, nothing left) on failure.
int OpenTemp(const std::string& temp, const std::string* likeTarget) {
  if (!StepAllowed(FileStep::kCreate, temp)) return -1;
  ::unlink(temp.c_str());  // our own name: a leftover of this pid is ours
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || !likeTarget) return fd;
  mode_t mode;
  struct stat st;
  if (::stat(likeTarget->c_str(), &st) == 0) {
    // Owner first: a change of owner clears the set-id bits. Only root may
    // give a file away; a user may still keep its group when a member of it.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    int code = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = code;
    return -1;
  }
  return fd;
}

// Writes data through the step hook; 0 or the errno value of the failure.
int WriteSteps(int fd, const std::string& temp, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    if (!StepAllowed(FileStep::kWrite, temp)) return errno;
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Flushes fd to disk and closes it; 0 or the errno value of the failure.
int SyncAndClose(int fd, const std::string& temp) {
  int code = 0;
  if (!StepAllowed(FileStep::kSync, temp))
    code = errno;
  else if (::fsync(fd) != 0)
    code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  return code;
}

// Writes data to temp (see OpenTemp) and flushes it to disk. On failure temp
// is gone and errno says why.
bool WriteTempFile(const std::string& temp, const std::string* likeTarget, std::string_view data) {
  int slot = ClaimCleanupSlot(temp);
  int fd = OpenTemp(temp, likeTarget);
  int code = fd < 0 ? errno : WriteSteps(fd, temp, data);
  if (fd >= 0) {
    if (code != 0)
      ::close(fd);
    else
      code = SyncAndClose(fd, temp);
  }
  if (code != 0) ::unlink(temp.c_str());
  ReleaseCleanupSlot(slot);
  errno = code;
  return code == 0;
}

bool RenameOver(const std::string& temp, const std::string& target) {
  if (!StepAllowed(FileStep::kRename, target)) return false;
  return ::rename(temp.c_str(), target.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void SetFileStepHookForTest(FileStepHook hook) { StepHook() = std::move(hook); }

bool FileStepAllowed(FileStep step, const std::string& path) { return StepAllowed(step, path); }

std::string ResolveWriteTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {  // a loop of links ends here and fails later
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(target.c_str(), &link[0], link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) break;
    link.resize(static_cast<size_t>(n));
    target = link[0] == '/' ? link : DirectoryOf(target) + "/" + link;
  }
  if (!target.empty() && target[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) target = std::string(cwd) + "/" + target;
  }
  return target;
}

void RemoveStaleTempFiles(const std::string& path) {
  for (long pid : DeadOwners(path, ".tmp-")) ::unlink((path + ".tmp-" + std::to_string(pid)).c_str());
}

bool ReplaceFileAtomically(const std::string& path, std::string_view data, FileError* error) {
  const std::string target = ResolveWriteTarget(path);
  RemoveStaleTempFiles(target);
  const std::string temp = TempNameFor(target);
  if (!WriteTempFile(temp, &target, data)) return Fail(error, path, errno);
  if (!RenameOver(temp, target)) {
    int code = errno;
    ::unlink(temp.c_str());
    return Fail(error, path, code);
  }
  SyncDirectory(DirectoryOf(target));
  return true;
}

bool RemoveFile(const std::string& path, FileError* error) {
  const std::string target = ResolveWriteTarget(path);
  if (!StepAllowed(FileStep::kRemove, target) || (::unlink(target.c_str()) != 0 && errno != ENOENT))
    return Fail(error, path, errno);
  return true;
}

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

// An undecided marker: a file being extended in place by a process, and the
// size it had before.
struct AppendIntent {
  long pid = 0;
  std::string target;
  int64_t oldSize = 0;
};

std::string IntentText(const AppendIntent& intent) {
  std::string text(kIntentMagic);
  text += std::to_string(intent.pid);
  text += '\0';
  text += intent.target;
  text += '\0';
  text += std::to_string(intent.oldSize);
  text += '\0';
  return text;
}

bool ParseIntent(const std::string& text, AppendIntent& intent) {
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

// The whole marker in text; false (errno set) when it cannot be read. A
// marker that cannot be read is never taken for one that is none of ours.
bool ReadMarker(const std::string& marker, std::string& text) {
  const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  text.clear();
  char buf[4096];
  int code = 0;
  for (;;) {
    ssize_t n = StepAllowed(FileStep::kRead, marker) ? ::read(fd, buf, sizeof buf) : -1;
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

bool ProcessRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

long TempFileOwner(std::string_view name) {
  const size_t at = name.rfind(".tmp-");
  return at == std::string_view::npos ? 0 : OwnerOf(name, name.substr(0, at), ".tmp-");
}

bool FileLockHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno != ENOENT;
  // Only a lock that is there says so: a file system without locks holds none.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // gives the test's shared lock back
  return held;
}

FolderLock::FolderLock(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// FinishPendingReplace with the folder's lock held.
// An undecided marker of a live process stays: what it appends lies past the
// end of anything the forum's files point at, and the change is its own to
// commit or discard. One whose process died is undone: the file is cut back to
// the size it had.
bool FinishPendingLocked(const std::string& marker, FileError* error) {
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
    if (StepAllowed(FileStep::kRemove, marker) && ::unlink(marker.c_str()) == 0) SyncDirectory(DirectoryOf(marker));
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
  if (StepAllowed(FileStep::kRemove, marker) && ::unlink(marker.c_str()) == 0) SyncDirectory(DirectoryOf(marker));
  return true;
}

}  // namespace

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
  if (appended && (!appended->finished_ || appended->marker_.empty() ||
                   appended->marker_ != ResolveWriteTarget(markerPath))) {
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
    appended->ReleaseCut();  // signals are held: no cut can be under way
    appended->marker_.clear();  // its bytes stay
    appended->finished_ = false;
  }
  SyncDirectory(DirectoryOf(marker));
  return FinishPendingLocked(marker, error);
}

bool AppendedFile::Open(const std::string& markerPath, const std::string& path, FileError* error) {
  Discard();
  path_ = path;
  target_ = ResolveWriteTarget(path);
  const std::string marker = ResolveWriteTarget(markerPath);
  // Until the handler knows of the change, an interrupt waits.
  CleanupSignalsHeld held;
  FolderLock lock(DirectoryOf(marker));
  if (!FinishPendingLocked(marker, error)) return false;
  if (Exists(marker)) return Fail(error, markerPath, EBUSY);  // another process appends
  struct stat st;
  if (::stat(target_.c_str(), &st) != 0) return Fail(error, path_, errno);
  if (!S_ISREG(st.st_mode)) return Fail(error, path_, EINVAL);
  AppendIntent intent;
  intent.pid = ::getpid();
  intent.target = target_;
  intent.oldSize = static_cast<int64_t>(st.st_size);
  const std::string markerTemp = TempNameFor(marker);
  if (!WriteTempFile(markerTemp, nullptr, IntentText(intent)) || !RenameOver(markerTemp, marker)) {
    const int code = errno;
    ::unlink(markerTemp.c_str());
    return Fail(error, markerPath, code);
  }
  SyncDirectory(DirectoryOf(marker));
  marker_ = marker;
  oldSize_ = size_ = intent.oldSize;
  fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) {
    const int code = errno;
    DropMarkerLocked();
    return Fail(error, path_, code);
  }
  // An interrupt (TempFileCleanupOnSignals) undoes the change at once; one
  // change at a time per process can be so undone, the others wait for the
  // next access.
  if (marker_.size() < kCleanupPathBytes && !appendReady.load()) {
    cutFd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (cutFd_ >= 0) {
      appendCutFd = cutFd_;
      appendOldSize = static_cast<off_t>(oldSize_);
      std::memcpy(appendMarker, marker_.c_str(), marker_.size() + 1);
      appendReady.store(true);
    }
  }
  return true;
}

void AppendedFile::ReleaseCut() {
  if (cutFd_ < 0) return;
  appendReady.store(false);
  ::close(cutFd_);
  cutFd_ = -1;
}

bool AppendedFile::Write(std::string_view data, FileError* error) {
  if (fd_ < 0 || finished_) return Fail(error, path_, EBADF);
  size_t done = 0;
  while (done < data.size()) {
    if (!StepAllowed(FileStep::kWrite, target_)) return Fail(error, path_, errno);
    const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, path_, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
    size_ += n;
  }
  return true;
}

bool AppendedFile::Finish(FileError* error) {
  if (fd_ < 0 || finished_) return Fail(error, path_, EBADF);
  if (!StepAllowed(FileStep::kSync, target_) || ::fsync(fd_) != 0) return Fail(error, path_, errno);
  ::close(fd_);
  fd_ = -1;
  finished_ = true;
  return true;
}

void AppendedFile::CutBack() {
  ReleaseCut();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  finished_ = false;
  if (marker_.empty() || size_ == oldSize_) return;
  int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  // Should the cut fail, the marker stays for the next access to cut.
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(oldSize_)) == 0 && ::fsync(fd) == 0) size_ = oldSize_;
  ::close(fd);
}

void AppendedFile::DropMarkerLocked() {
  if (marker_.empty() || size_ != oldSize_) return;
  AppendIntent intent;
  if (ParseIntent(ReadWholeFile(marker_), intent) && intent.pid == ::getpid() && ::unlink(marker_.c_str()) == 0)
    SyncDirectory(DirectoryOf(marker_));
  marker_.clear();
}

void AppendedFile::Discard() {
  CutBack();
  if (marker_.empty()) return;
  FolderLock lock(DirectoryOf(marker_));
  DropMarkerLocked();
}

struct TempFileCleanupOnSignals::Saved {
  struct sigaction old[sizeof kCleanupSignals / sizeof kCleanupSignals[0]];
  bool installed[sizeof kCleanupSignals / sizeof kCleanupSignals[0]] = {};
};

TempFileCleanupOnSignals::TempFileCleanupOnSignals() : saved_(new Saved) {
  struct sigaction action {};
  action.sa_handler = RemoveTempFilesAndEnd;
  sigemptyset(&action.sa_mask);
  for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);  // one cleanup at a time
  action.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i) {
    if (::sigaction(kCleanupSignals[i], nullptr, &saved_->old[i]) != 0 || saved_->old[i].sa_handler == SIG_IGN)
      continue;  // e.g. SIGHUP under nohup: ignored it stays
    saved_->installed[i] = ::sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
}

TempFileCleanupOnSignals::~TempFileCleanupOnSignals() {
  for (size_t i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i)
    if (saved_->installed[i]) ::sigaction(kCleanupSignals[i], &saved_->old[i], nullptr);
  delete saved_;
}

int RemoveOnSignal(const std::string& path) { return ClaimCleanupSlot(path); }
void ForgetOnSignal(int& slot) { ReleaseCleanupSlot(slot); }

std::string ForumMarkerName(int n) { return "FORUM" + std::to_string(n) + ".COMMIT"; }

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
