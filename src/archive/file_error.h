// How a change of the archive's files reports a failure: the file it
// concerned and the errno value.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace mirt {

// Why a file change failed: the file it concerned and the errno value.
struct FileError {
  std::string path;
  int code = 0;
};
// "path: reason", for a message to the user.
inline std::string DescribeFileError(const FileError& error) {
  return error.path + ": " + std::strerror(error.code ? error.code : EIO);
}

}  // namespace mirt
