// main() of the GUI tests: the platform's application object must exist before
// any window is made. Without a runtime folder of the user's, the tests get
// one of their own for the run (the toolkit would otherwise leave one in the
// temporary folder).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/application.h"

int main(int argc, char** argv) {
  std::string runtime;
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    runtime = (std::filesystem::temp_directory_path() / "mirt-test-run-XXXXXX").string();
    if (::mkdtemp(&runtime[0]))
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else
      runtime.clear();
  }
  int result;
  {
    platform::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (!runtime.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
  }
  return result;
}
