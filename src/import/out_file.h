// A file written through a buffer: the import's spool (a descriptor) or one
// of the forum's files that the archive's commit stages or appends to.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/appended_file.h"
#include "archive/file_commit.h"
#include "archive/file_error.h"
#include "archive/file_io.h"

namespace mirt::import {

// Remembers a failure instead of failing each call.
class OutFile {
 public:
  ~OutFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(int fd) {
    fd_ = fd;
    return fd_ >= 0;
  }
  // Writes go to file, which the caller opened and finishes.
  void Stage(mirt::StagedFile* file) { staged_ = file; }
  void Append(mirt::AppendedFile* file) { appended_ = file; }
  void Write(std::string_view bytes) {
    size_ += bytes.size();
    if (buffer_.size() + bytes.size() > kBuffer) Flush();
    if (bytes.size() >= kBuffer)
      Put(bytes);
    else
      buffer_.append(bytes);
  }
  bool Flush() {
    Put(buffer_);
    buffer_.clear();
    return ok_;
  }
  uint64_t size() const { return size_; }
  int fd() const { return fd_; }
  bool ok() const { return ok_; }
  // Why the first failed write failed (for the spool only its code).
  const mirt::FileError& error() const { return error_; }

 private:
  void Put(std::string_view bytes) {
    if (!ok_ || bytes.empty()) return;
    ok_ = staged_     ? staged_->Write(bytes, &error_)
          : appended_ ? appended_->Write(bytes, &error_)
                      : mirt::WriteFully(fd_, bytes.data(), bytes.size());
    if (!ok_ && !staged_ && !appended_) error_.code = errno;
  }
  static constexpr size_t kBuffer = 1 << 20;
  int fd_ = -1;
  mirt::StagedFile* staged_ = nullptr;
  mirt::AppendedFile* appended_ = nullptr;
  bool ok_ = true;
  uint64_t size_ = 0;
  std::string buffer_;
  mirt::FileError error_;
};

}  // namespace mirt::import
