// main() of the GUI tests: the platform's application object must exist before
// any window is made.
#include <gtest/gtest.h>

#include "platform/application.h"

int main(int argc, char** argv) {
  platform::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
