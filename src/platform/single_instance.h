// One running copy of the program per name (the program names it after its
// title and archive folder): the first copy holds a lock named after it and
// listens on a local socket of the same name, both in the user's private
// runtime folder; a later copy hands its request to the first and then ends.
// When no private folder or lock can be had, the reason goes to standard
// error and the result is Failed (run anyway).
#pragma once

#include <functional>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class SingleInstance {
 public:
  enum class Result { First, OtherRunning, Failed };
  // activate runs in the first copy, from the event loop, whenever a later
  // copy starts, with that copy's request (any bytes, at most
  // kMaxRequestBytes; "" for a plain start). A later copy sends request.
  SingleInstance(const std::string& name, std::function<void(const std::string& request)> activate,
                 const std::string& request = "");
  ~SingleInstance();
  Result result() const { return result_; }

  // More than a command line can hold (ARG_MAX), so that every start's
  // request arrives whole.
  static constexpr size_t kMaxRequestBytes = size_t(4) << 20;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Result result_ = Result::Failed;
};

// The file name (without ".lock" or ".sock") the lock and the socket take for
// name: the name itself with every byte but letters, digits, "." and "-"
// written as "_XX", so that different names never meet; one longer than
// longest bytes is cut and followed by a 128-bit hash of the whole (37 bytes
// at the least), so that the socket's path fits in its address.
std::string SingleInstanceFileName(const std::string& name, size_t longest = 60);

}  // namespace platform
