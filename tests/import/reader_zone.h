// Sets the reader's time zone (TZ) for a test and puts the old one back: the
// importer writes dates on the reader's clock.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace mirt::import {

class ReaderZone {
 public:
  explicit ReaderZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ReaderZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ReaderZone(const ReaderZone&) = delete;
  ReaderZone& operator=(const ReaderZone&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace mirt::import
