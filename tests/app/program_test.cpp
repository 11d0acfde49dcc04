// The whole program in a folder of its own: first start, settings written
// at the end, and a second copy that hands over to the first.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/settings.h"
#include "platform/profile_file.h"

extern char** environ;
#include "support/test_files.h"

namespace fs = std::filesystem;
using testsupport::MakeTestFolder;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

// Starts a program; with errorFile its standard error goes there, with
// outputFile its standard output.
pid_t Spawn(const std::vector<std::string>& args, const std::string& errorFile = "",
            const std::string& outputFile = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!outputFile.empty())
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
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
    // The program's lock and socket go to a runtime folder of the test's own,
    // linked from "run".
    std::string run = "/tmp/mirt-run-XXXXXX";
    ASSERT_NE(::mkdtemp(&run[0]), nullptr);
    runFolder = run;
    fs::create_directory_symlink(runFolder, dir / "run");
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = old;
    setenv("XDG_RUNTIME_DIR", runFolder.c_str(), 1);
  }
  void TearDown() override {
    if (oldRuntime.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    unsetenv("TMPDIR");
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir);
    fs::remove_all(runFolder);
  }
  // Waits until the program has started (its settings file exists).
  void WaitForStart() {
    for (int i = 0; i < 500 && !fs::exists(dir / "mirt.ini"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir / "mirt.ini"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  fs::path dir;
  fs::path runFolder;
  std::string oldRuntime;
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
  EXPECT_NE(s.x, 0);    // the window's place is remembered...
  EXPECT_EQ(s.w, 396);  // ...with the default client size in dialog units
  EXPECT_EQ(s.h, 260);
}

TEST_F(ProgramTest, ASecondCopyOnTheSameFolderActivatesTheFirstAndWritesNothing) {
  pid_t first = Spawn({MIRT_PROBE, dir.string(), "--quit-when-activated"});
  ASSERT_GT(first, 0);
  WaitForStart();
  // The lock and the socket are in the user's runtime folder, and go with the copy.
  size_t locks = 0;
  for (const auto& e : fs::directory_iterator(dir / "run"))
    locks += e.path().extension() == ".lock" && e.path().filename().string().rfind("mirt-MIRT_20test_20copy", 0) == 0;
  EXPECT_EQ(locks, 1u);

  // The same folder by another name: it ends by itself, so it ran no window
  // of its own...
  fs::create_directory_symlink(dir, dir / "same");
  const fs::path spy = dir / "same-spy";
  pid_t second = Spawn({MIRT_PROBE, (dir / "same").string()}, spy.string());
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitFor(second, 20), 0);
  EXPECT_EQ(ReadAll(spy), "");  // ...and no complaint about the lock
  // The first copy was asked to come forward, and closes on it in this test.
  EXPECT_EQ(WaitFor(first, 20), 0);
  EXPECT_NE(ReadAll(dir / "mirt.ini").find("ShowState="), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir / "run"));
}

// Each archive folder has a copy of its own: a start on another folder opens
// a window for it while the first goes on; mail handed to the copy of a
// folder is imported by that copy.
TEST_F(ProgramTest, ACopyPerArchiveFolderAndImportsGoToTheCopyOfTheirFolder) {
  pid_t first = Spawn({MIRT_PROBE, dir.string(), "--quit-when-activated"});
  ASSERT_GT(first, 0);
  WaitForStart();

  const fs::path other = dir / "other";
  fs::create_directories(other);
  pid_t second = Spawn({MIRT_PROBE, other.string(), "--quit-after-paint"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitFor(second, 30), 0);
  EXPECT_NE(ReadAll(other / "mirt.ini").find("ShowState="), std::string::npos);  // its own window
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);                                // the first runs on

  WriteAll(dir / "list.mbox",
           "From a@x Tue Mar  5 15:45:10 2002\nFrom: A <a@x>\nSubject: Handed over\nMessage-ID: <1@x>\n\nText.\n");
  pid_t third = Spawn({MIRT_PROBE, dir.string(), "--import", (dir / "list.mbox").string()});
  ASSERT_GT(third, 0);
  EXPECT_EQ(WaitFor(third, 20), 0);
  // The first copy imports into its folder's first free forum.
  for (int i = 0; i < 1000 && !fs::exists(dir / "FORUM1.IDX"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadAll(dir / "FORUM1.IDX").rfind("Handed over\t", 0), 0u);
  EXPECT_FALSE(fs::exists(other / "FORUM1.IDX"));
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);

  pid_t fourth = Spawn({MIRT_PROBE, dir.string()});
  ASSERT_GT(fourth, 0);
  EXPECT_EQ(WaitFor(fourth, 20), 0);
  EXPECT_EQ(WaitFor(first, 20), 0);  // a plain start brings it forward: it closes on that here
  EXPECT_TRUE(fs::is_empty(dir / "run"));
}

// The program started as a desktop starts it, with a folder as its file:
// a folder without an archive gets nothing written into it; the window
// says why and opens the user's archive. --folder makes an archive anywhere.
TEST_F(ProgramTest, AFolderHandedOverThatHoldsNoArchiveStaysUntouched) {
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  fs::create_directories(dir / "bin");  // the program's folder: no archive
  fs::create_directories(dir / "photos");
  WriteAll(dir / "photos" / "beach.jpg", "not mail");
  fs::create_directories(dir / "archive");
  WriteAll(dir / "archive" / "FORUM1.IDX", "");
  fs::create_directories(dir / "new archive");
  const fs::path usual = dir / "data" / "mirt";
  struct Case {
    std::vector<std::string> args;
    fs::path opened;
    bool said;
  };
  const Case cases[] = {
      {{(dir / "photos").string()}, usual, true},
      {{"--", (dir / "photos").string()}, usual, true},
      {{(dir / "archive").string()}, dir / "archive", false},
      {{"--folder", (dir / "new archive").string()}, dir / "new archive", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(usual);
    std::vector<std::string> args = {MIRT_PROBE, "--command-line", (dir / "bin").string(), "--quit-after-paint", "--"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string out = (dir / "stdout").string();
    pid_t pid = Spawn(args, "", out);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid, 30), 0) << c.args.back();
    EXPECT_NE(ReadAll(c.opened / "mirt.ini").find("ShowState=1\r\n"), std::string::npos)
        << c.args.back() << ": the window did not open " << c.opened;
    const std::string box = "box: MIRT v09.06.10: " + (dir / "photos").string() + " is not a forum archive";
    EXPECT_EQ(ReadAll(out).rfind(box, 0) == 0, c.said) << ReadAll(out);
    std::vector<std::string> photos;
    for (const auto& e : fs::directory_iterator(dir / "photos")) photos.push_back(e.path().filename().string());
    EXPECT_EQ(photos, std::vector<std::string>{"beach.jpg"}) << c.args.back();
  }
}

TEST_F(ProgramTest, TheEndOfASessionClosesTheWindowAndWritesTheSettings) {
  for (int signal : {SIGTERM, SIGHUP}) {
    fs::remove(dir / "mirt.ini");
    pid_t pid = Spawn({MIRT_PROBE, dir.string()});
    ASSERT_GT(pid, 0);
    WaitForStart();
    ASSERT_EQ(kill(pid, signal), 0);
    EXPECT_EQ(WaitFor(pid, 20), 0) << signal;
    EXPECT_NE(ReadAll(dir / "mirt.ini").find("ShowState=1\r\n"), std::string::npos) << signal;
  }
}

// Settings and registry files that are not regular files (or are far too
// large) once hung the start or read until memory ran out. The program must
// start with defaults at once and leave such a file as it found it.
TEST_F(ProgramTest, OddSettingsAndRegistryFilesStartWithDefaultsAndStayUntouched) {
  const fs::path registry = dir / "config" / "mirt" / "registry.ini";
  fs::create_directories(registry.parent_path());
  const std::string big(platform::kMaxProfileFileBytes + 1, ';');
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool regular;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, false},
      {"oversized file", [&](const fs::path& p) { WriteAll(p, big); }, false},
      {"regular file", [](const fs::path& p) { WriteAll(p, "[Program]\r\nPing=0\r\n"); }, true},
  };
  for (const Case& c : cases) {
    for (const fs::path& p : {dir / "mirt.ini", registry}) {
      fs::remove_all(p);
      c.make(p);
    }
    struct stat before {};
    ASSERT_EQ(::lstat((dir / "mirt.ini").c_str(), &before), 0);
    pid_t pid = Spawn({MIRT_PROBE, dir.string(), "--quit-after-paint"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid, 30), 0) << c.what;
    struct stat after {};
    ASSERT_EQ(::lstat((dir / "mirt.ini").c_str(), &after), 0) << c.what;
    if (c.regular) {
      EXPECT_NE(ReadAll(dir / "mirt.ini").find("ShowState=1\r\n"), std::string::npos) << c.what;
      EXPECT_NE(ReadAll(dir / "mirt.ini").find("Ping=0\r\n"), std::string::npos) << c.what;
      continue;
    }
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(after.st_size, before.st_size) << c.what;
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.what;
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.what;
    EXPECT_EQ(fs::symlink_status(registry).type(), fs::symlink_status(dir / "mirt.ini").type()) << c.what;
  }
}

TEST_F(ProgramTest, AFolderOthersCouldUseForTheLockIsRefusedAndTheProgramStartsAnyway) {
  // No runtime folder, and the per-user folder in the temporary folder is
  // open to everyone (as if someone else had made it first).
  unsetenv("XDG_RUNTIME_DIR");
  // A short name: the socket's path must fit in a socket address.
  std::string shortName = (fs::temp_directory_path() / "mirt-XXXXXX").string();
  ASSERT_NE(::mkdtemp(&shortName[0]), nullptr);
  const fs::path tmp = shortName;
  struct Remove {
    fs::path at;
    ~Remove() { fs::remove_all(at); }
  } remove{tmp};
  const fs::path mine = tmp / ("mirt-" + std::to_string(::getuid()));
  fs::create_directories(mine);
  fs::permissions(mine, fs::perms::all);
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string errors = (dir / "stderr").string();
  pid_t pid = Spawn({MIRT_PROBE, dir.string(), "--quit-after-paint"}, errors);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid, 30), 0);
  const std::string said = "mirt: cannot make sure that only one copy runs (" + mine.string() +
                           " is not a folder that only this user can use); starting anyway\n";
  EXPECT_NE(ReadAll(errors).find(said), std::string::npos) << ReadAll(errors);
  EXPECT_NE(ReadAll(dir / "mirt.ini").find("ShowState=1\r\n"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(mine));

  // Made afresh by the program itself, the folder is private and used.
  fs::remove_all(mine);
  pid = Spawn({MIRT_PROBE, dir.string(), "--quit-after-paint"}, errors);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid, 30), 0);
  EXPECT_EQ(ReadAll(errors).find("mirt:"), std::string::npos) << ReadAll(errors);
  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
