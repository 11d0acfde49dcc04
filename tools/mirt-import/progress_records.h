// mirt-import's records on --progress-fd: the progress and the result of an
// import, as lines a program that runs it (the window's import) reads.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mirt::import_tool {

// Seconds on a clock that only goes forward.
inline double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The records of --progress-fd (described in the usage text), whole lines
// from this one writer. A reader that went away (EPIPE) cancels the import:
// nobody would learn what became of it.
class ProgressRecords {
 public:
  ProgressRecords() = default;
  // fd < 0: no records.
  explicit ProgressRecords(int fd) : fd_(fd) {
    if (fd_ >= 0) Write("mirt-import-progress 1");
  }
  bool readerGone() const { return gone_; }

  void Forum(int n) { Write("forum " + std::to_string(n)); }
  // At most one progress record per 20 ms, and always the last (last = true).
  void Progress(uint64_t messages, uint64_t done, uint64_t total, bool last = false) {
    if (fd_ < 0) return;
    const double now = Seconds();
    if (!last && now - written_ < 0.02) return;
    written_ = now;
    Write("progress " + std::to_string(messages) + " " + std::to_string(done) + " " + std::to_string(total));
  }
  // Before "done" when the import added to a forum it had written before:
  // how many messages were new and how many it held already.
  void Added(uint64_t added, uint64_t held) {
    Write("added " + std::to_string(added) + " " + std::to_string(held));
  }
  void Done(int forum, uint64_t messages, uint64_t topics) {
    Write("done " + std::to_string(forum) + " " + std::to_string(messages) + " " + std::to_string(topics));
  }
  void Error(const std::string& text) { Write("error " + Escaped(text)); }

 private:
  // Backslash, line ends and other control bytes escaped; every other byte
  // (file names in their own encoding) as it is.
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (c == '\\') {
        out += "\\\\";
      } else if (c == '\n') {
        out += "\\n";
      } else if (b < 0x20 || b == 0x7F) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
      } else {
        out += c;
      }
    }
    return out;
  }
  void Write(std::string line) {
    if (fd_ < 0 || gone_) return;
    line += '\n';
    size_t at = 0;
    while (at < line.size()) {
      const ssize_t n = ::write(fd_, line.data() + at, line.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        gone_ = errno == EPIPE;
        if (!gone_) fd_ = -1;  // a descriptor that cannot be written: no more records
        return;
      }
      at += static_cast<size_t>(n);
    }
  }

  int fd_ = -1;
  bool gone_ = false;
  double written_ = 0;
};

}  // namespace mirt::import_tool
