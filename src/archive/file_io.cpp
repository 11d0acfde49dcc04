/*
 * Small POSIX helpers that the archive's files share. OpenForReading keeps a descriptor only for a
 * regular file, and ReadWholeFile sizes its buffer with fstat and fills it through ReadFully. The
 * read and write loops retry after EINTR and continue after short transfers.
 */
#include "archive/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mirt {

namespace {

// Keeps a lone "/": "a//" becomes "a", and "/" stays "/".
std::string StripTrailingSlash(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

int OpenForReading(const std::string& path) {
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once instead of waiting, and the
  // S_ISREG check then rejects it.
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
  // Shrinks the buffer to the bytes actually read, so a short read gives a shorter string with no
  // trailing zeros.
  data.resize(ReadFully(fd, data.data(), data.size()));
  ::close(fd);
  return data;
}

size_t ReadFully(int fd, void* to, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, static_cast<char*>(to) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    // End of file (0) or any error other than EINTR stops the loop, and the count so far is
    // returned with errno left by read.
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
      // A zero-byte write makes no progress, so it stops the loop and is reported as ENOSPC.
      if (w == 0) errno = ENOSPC;
      return false;
    }
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace mirt
