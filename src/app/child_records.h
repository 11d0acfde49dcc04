// Reading the record lines our child programs (mirt-import --progress-fd,
// mirt-search index --progress-fd) write: fields split at single blanks,
// numbers as plain decimal digits.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace mirt {

// The line's fields between single blanks (an empty field where two meet).
inline std::vector<std::string> RecordFields(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= line.size()) {
    const size_t blank = line.find(' ', at);
    out.push_back(line.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
    if (blank == std::string::npos) break;
    at = blank + 1;
  }
  return out;
}

// Decimal digits only, at most maxDigits of them, no sign, no blank.
inline bool RecordNumber(const std::string& text, uint64_t& out, size_t maxDigits = 20) {
  if (text.empty() || text.size() > maxDigits || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  out = n;
  return true;
}

}  // namespace mirt
