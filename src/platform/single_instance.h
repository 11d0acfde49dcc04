// One running copy of the program: the first copy holds a lock named after
// its window title and listens on a local socket of the same name, both in
// the user's private runtime folder; a second copy asks the first to come to
// the front and then ends. When no private folder or lock can be had, the
// reason goes to standard error and the result is Failed (run anyway).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class SingleInstance {
 public:
  enum class Result { First, OtherRunning, Failed };
  // activate runs in the first copy whenever a later copy starts.
  SingleInstance(const std::string& name, std::function<void()> activate);
  ~SingleInstance();
  Result result() const { return result_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Result result_ = Result::Failed;
};

}  // namespace platform
