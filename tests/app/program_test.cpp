// The whole program in a folder of its own: first start, settings written
// at the end, and a second copy that hands over to the first.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/settings.h"

extern char** environ;
#include "support/test_files.h"

namespace fs = std::filesystem;
using testsupport::MakeTestFolder;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Exit code, or -1 when it did not end in time (it is then killed).
int WaitFor(pid_t pid, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTestFolder("mirt-program");
    fs::create_directories(dir / "config");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ProgramTest, FirstStartWritesTheSettingsWhenTheWindowCloses) {
  pid_t pid = Spawn({MIRT_PROBE, dir.string(), "--quit-after-paint"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitFor(pid, 30), 0);
  const std::string ini = ReadAll(dir / "mirt.ini");
  EXPECT_NE(ini.find("[Program]\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ShowState=1\r\n"), std::string::npos) << ini;
  // The main window fills in the viewer font the first run leaves empty.
  EXPECT_NE(ini.find("FontName=Courier New\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FontSize=9\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Forum1=-1\r\n"), std::string::npos) << ini;

  mirt::Settings s;
  mirt::ReadSettings((dir / "mirt.ini").string(), s);
  EXPECT_NE(s.x, 0);  // the window's place is remembered...
  EXPECT_EQ(s.w, 396);  // ...with the default client size in dialog units
  EXPECT_EQ(s.h, 260);
}

TEST_F(ProgramTest, ASecondCopyActivatesTheFirstAndWritesNothing) {
  pid_t first = Spawn({MIRT_PROBE, dir.string(), "--quit-when-activated"});
  ASSERT_GT(first, 0);
  // Wait until the first copy has created its settings file (it is running).
  for (int i = 0; i < 500 && !fs::exists(dir / "mirt.ini"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir / "mirt.ini"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const fs::path other = dir / "other";
  fs::create_directories(other);
  pid_t second = Spawn({MIRT_PROBE, other.string()});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitFor(second, 20), 0);
  EXPECT_FALSE(fs::exists(other / "mirt.ini"));  // no window, no settings
  // The first copy was asked to come forward, and closes on it in this test.
  EXPECT_EQ(WaitFor(first, 20), 0);
  EXPECT_NE(ReadAll(dir / "mirt.ini").find("ShowState="), std::string::npos);
}

}  // namespace
