#include "archive/forum_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

namespace {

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

std::string StripTrailingSlash(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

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

// The pid of a "<base>.tmp-<pid>" name, 0 when name is not one.
long TempOwner(std::string_view name, std::string_view base) {
  const std::string_view tag = ".tmp-";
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

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes data to temp, created afresh, with the given permission bits, and
// flushes it to disk. On failure temp is gone and errno tells why.
bool WriteTempFile(const std::string& temp, std::string_view data, mode_t mode) {
  if (!StepAllowed(FileStep::kCreate, temp)) return false;
  ::unlink(temp.c_str());  // our own name: a leftover of this pid is ours
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  int code = 0;
  if (::fchmod(fd, mode) != 0) code = errno;
  size_t done = 0;
  while (code == 0 && done < data.size()) {
    if (!StepAllowed(FileStep::kWrite, temp)) {
      code = errno;
      break;
    }
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      code = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (code == 0 && !StepAllowed(FileStep::kSync, temp)) code = errno;
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    errno = code;
    return false;
  }
  return true;
}

// Permission bits for the new content of target: those it has, or what a new
// file gets under the current umask.
mode_t ModeFor(const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool RenameOver(const std::string& temp, const std::string& target) {
  if (!StepAllowed(FileStep::kRename, target)) return false;
  return ::rename(temp.c_str(), target.c_str()) == 0;
}

}  // namespace

void SetFileStepHookForTest(FileStepHook hook) { StepHook() = std::move(hook); }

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
  const std::string base = BaseNameOf(path);
  DIR* dir = ::opendir(DirectoryOf(path).c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    long pid = TempOwner(entry->d_name, base);
    // kill(pid, 0) fails with ESRCH only when no such process exists.
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      stale.push_back(DirectoryOf(path) + "/" + entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) ::unlink(name.c_str());
}

bool ReplaceFileAtomically(const std::string& path, std::string_view data, FileError* error) {
  const std::string target = ResolveWriteTarget(path);
  RemoveStaleTempFiles(target);
  const std::string temp = TempNameFor(target);
  if (!WriteTempFile(temp, data, ModeFor(target))) return Fail(error, path, errno);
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

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool ReplaceFilesTogether(const std::string& markerPath, const std::vector<FileReplacement>& files, FileError* error) {
  if (!FinishPendingReplace(markerPath, error)) return false;  // never mix two changes
  std::vector<std::pair<std::string, std::string>> renames;
  for (const FileReplacement& file : files) {
    const std::string target = ResolveWriteTarget(file.path);
    RemoveStaleTempFiles(target);
    const std::string temp = TempNameFor(target);
    if (!WriteTempFile(temp, file.data, ModeFor(target))) {
      int code = errno;
      for (const auto& done : renames) ::unlink(done.first.c_str());
      return Fail(error, file.path, code);
    }
    renames.emplace_back(temp, target);
  }
  // The marker's own rename is the moment the change is decided.
  const std::string marker = ResolveWriteTarget(markerPath);
  const std::string markerTemp = TempNameFor(marker);
  bool committed = WriteTempFile(markerTemp, MarkerText(renames), 0600) && RenameOver(markerTemp, marker);
  if (!committed) {
    int code = errno;
    ::unlink(markerTemp.c_str());
    for (const auto& done : renames) ::unlink(done.first.c_str());
    return Fail(error, markerPath, code);
  }
  SyncDirectory(DirectoryOf(marker));
  return FinishPendingReplace(markerPath, error);
}

bool FinishPendingReplace(const std::string& markerPath, FileError* error) {
  const std::string marker = ResolveWriteTarget(markerPath);
  RemoveStaleTempFiles(marker);
  if (!Exists(marker)) return true;
  std::vector<std::pair<std::string, std::string>> renames;
  if (ParseMarker(ReadWholeFile(marker), renames)) {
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

}  // namespace mirt
