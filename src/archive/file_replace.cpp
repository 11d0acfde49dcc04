#include "archive/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive/file_change_internal.h"
#include "archive/file_step_hook.h"

namespace mirt {

namespace file_change {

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

// Creates temp afresh for writing, with likeTarget's owner and permission
// bits when it exists, what the umask leaves when it does not, and 0600 for
// no likeTarget. -1 (errno set, nothing left) on failure.
int OpenTemp(const std::string& temp, const std::string* likeTarget) {
  if (!FileStepAllowed(FileStep::kCreate, temp)) return -1;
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
    if (!FileStepAllowed(FileStep::kWrite, temp)) return errno;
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
  if (!FileStepAllowed(FileStep::kSync, temp))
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
  if (!FileStepAllowed(FileStep::kRename, target)) return false;
  return ::rename(temp.c_str(), target.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace file_change

using namespace file_change;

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
  if (!FileStepAllowed(FileStep::kRemove, target) || (::unlink(target.c_str()) != 0 && errno != ENOENT))
    return Fail(error, path, errno);
  return true;
}

bool ProcessRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

long TempFileOwner(std::string_view name) {
  const size_t at = name.rfind(".tmp-");
  return at == std::string_view::npos ? 0 : OwnerOf(name, name.substr(0, at), ".tmp-");
}

}  // namespace mirt
