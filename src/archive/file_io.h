// Reading files whole or in pieces and writing descriptors fully: the loops
// over interrupted and short reads and writes that every file of the archive
// needs, and the regular-file check for anything opened by an archive name.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace mirt {

// A descriptor for reading path, -1 unless it is a regular file (a FIFO or a
// device under an archive name must not block or feed the program forever).
int OpenForReading(const std::string& path);

bool FileExists(const std::string& path);            // a trailing "/" is ignored
int64_t FileSizeOf(const std::string& path);         // 0 when missing or not a file
std::string ReadWholeFile(const std::string& path);  // "" when it cannot be read

// Closes a file descriptor (when it is one) at the end of its scope.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// Reads n bytes into to from the descriptor's position (ReadFully) or from
// offset (ReadFullyAt), going on after interrupted and short reads; fewer
// only at the end of the file or on an error. Returns the bytes read.
size_t ReadFully(int fd, void* to, size_t n);
size_t ReadFullyAt(int fd, void* to, size_t n, int64_t offset);

// Writes all n bytes, going on after interrupted and short writes. False
// (errno set, ENOSPC for a write that took nothing) when they did not all go.
bool WriteFully(int fd, const void* from, size_t n);

}  // namespace mirt
