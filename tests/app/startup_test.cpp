// Start-up: the help files found through the compiler's registry values, the
// fresh run's values, and where the main window goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "platform/message_box.h"
#include "platform/user_registry.h"

namespace fs = std::filesystem;
using namespace mirt;

namespace {

// Each test points the user registry at its own per-process ini file; TearDown passes an empty
// path and removes the file.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = fs::temp_directory_path() / ("mirt-registry-" + std::to_string(::getpid()) + ".ini");
    platform::SetUserRegistryPathForTest(file.string());
  }
  void TearDown() override {
    platform::SetUserRegistryPathForTest("");
    fs::remove(file);
  }
  void Write(const std::string& s) {
    std::ofstream out(file, std::ios::binary);
    out << s;
  }
  fs::path file;
};

TEST_F(RegistryTest, FallsBackToTheOlderKeyAndTrimsTheValue) {
  // Without a 6.10 section, the 6.00 one is read, and the quotes and surrounding blanks are
  // stripped from the value.
  Write("[Software\\BasicCompiler\\6.00\\Editor]\nOpenPath=\"  /opt/basic/api.hlp  \"\n");
  EXPECT_EQ(ReadCompilerSetting("Editor", "OpenPath"), "/opt/basic/api.hlp");
}

TEST_F(RegistryTest, TheNewerKeyWinsEvenWithoutTheValue) {
  // Once a 6.10 Editor section exists, it alone is used: a missing value gives "" rather than the
  // 6.00 one, and so does an unknown section.
  Write("[Software\\BasicCompiler\\6.10\\Editor]\nOther=1\n[Software\\BasicCompiler\\6.00\\Editor]\nOpenPath=/old\n");
  EXPECT_EQ(ReadCompilerSetting("Editor", "OpenPath"), "");
  EXPECT_EQ(ReadCompilerSetting("Nothing", "OpenPath"), "");
}

TEST_F(RegistryTest, HelpFilesComeFromTheCompilerFolder) {
  struct Case {
    const char* compilerValue;
    const char* want;
  };
  // The help path is the compiler value's folder, found by / or \, plus "compiler.hlp"; a bare
  // name gives the bare file name, and a blank value gives "".
  const Case cases[] = {
      {"/opt/basic/bin/compiler", "/opt/basic/bin/compiler.hlp"},
      {"C:\\BASIC\\BIN\\BASIC.EXE", "C:\\BASIC\\BIN\\compiler.hlp"},
      {"basic", "compiler.hlp"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    Write(std::string("[Software\\BasicCompiler\\6.10\\Compiler]\nCompiler=") + c.compilerValue +
          "\n[Software\\BasicCompiler\\6.10\\Editor]\nOpenPath=/api.hlp\n");
    // A fresh state each round, so the help paths start empty and are filled in.
    AppState app = MakeAppState("/x/");
    FindHelpFiles(app);
    EXPECT_EQ(app.compilerHelpPath, c.want) << c.compilerValue;
    EXPECT_EQ(app.apiHelpPath, "/api.hlp");
  }
  // Paths already set (by the configuration dialog) are kept.
  AppState app = MakeAppState("/x/");
  app.apiHelpPath = "/mine.hlp";
  FindHelpFiles(app);
  EXPECT_EQ(app.apiHelpPath, "/mine.hlp");
}

// A start that fails before the window exists says why in a message box too:
// started from a menu, the program would otherwise just not appear.
TEST(StartFailureTest, AFolderThatCannotBeUsedIsReportedInAMessageBox) {
  std::vector<platform::MessageBoxCall> boxes;
  // Records each box and answers IDOK, so no real dialog opens; the handler is cleared right after
  // the run.
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall& c) {
    boxes.push_back(c);
    return platform::IDOK;
  });
  const std::string missing = (fs::temp_directory_path() / "mirt-no-such-folder" / "archive").string();
  std::vector<std::string> args = {"mirt", "--folder", missing};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  EXPECT_EQ(RunFromCommandLine(static_cast<int>(args.size()), argv.data()), 1);
  platform::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  // The text is the fixed lead line, CR LF, the path, and the system's error text for the missing
  // folder.
  EXPECT_EQ(boxes[0].text, "The program cannot start:\r\n" + missing + ": No such file or directory");
  EXPECT_EQ(boxes[0].caption, "MIRT v09.06.10");
  EXPECT_EQ(boxes[0].type, platform::MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes[0].owner, nullptr);
}

TEST(AppStateTest, FreshRunValues) {
  AppState app = MakeAppState("/srv/archive");
  // A trailing slash is added to the folder, and the settings file sits inside it.
  EXPECT_EQ(app.programFolder, "/srv/archive/");
  EXPECT_EQ(app.settingsPath, "/srv/archive/mirt.ini");
  EXPECT_EQ(app.windowTitle, "MIRT v09.06.10");
  EXPECT_EQ(app.lastIndex, -1);
  EXPECT_TRUE(app.topicList.empty());
}

TEST(PlacementTest, DefaultCentredSavedPlacedAbsurdBroughtOnScreen) {
  Settings s;
  // Base units 6 x 13 on a 1920 x 1040 work area.
  Placement p = MainWindowPlacement(s, 6, 13, 0, 0, 1920, 1040);
  EXPECT_TRUE(p.centred);
  EXPECT_EQ(p.clientW, 594);
  EXPECT_EQ(p.clientH, 423);
  EXPECT_EQ(p.x, (1920 - 594) / 2);

  s.x = 20;
  s.y = 10;
  s.w = 422;
  s.h = 278;
  // Saved values are in dialog units: x 20 × 6 / 4 = 30, y 10 × 13 / 8 = 16.25 → 16, w 422 × 6 / 4
  // = 633, h 278 × 13 / 8 = 451.75 → 452.
  p = MainWindowPlacement(s, 6, 13, 0, 0, 1920, 1040);
  EXPECT_FALSE(p.centred);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 16);
  EXPECT_EQ(p.clientW, 633);
  EXPECT_EQ(p.clientH, 452);

  s.x = -90000;
  s.y = 2000000000;
  s.w = -5;
  s.h = 999999;
  // Absurd saved values are brought inside the work area, and the width stays positive.
  p = MainWindowPlacement(s, 6, 13, 0, 0, 1920, 1040);
  EXPECT_GE(p.x, 0);
  EXPECT_GE(p.y, 0);
  EXPECT_LE(p.x + p.clientW, 1920);
  EXPECT_LE(p.y + p.clientH, 1040);
  EXPECT_GT(p.clientW, 0);
}

}  // namespace

// One running copy per archive folder: the same folder however it is named
// meets the copy already there; another folder does not.
TEST(InstanceKeyTest, TheFolderIsKeyedByItsCanonicalPath) {
  const fs::path dir = fs::temp_directory_path() / ("mirt-key-" + std::to_string(::getpid()));
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directory_symlink(dir / "a", dir / "link");
  const std::string a = InstanceKey("MIRT", (dir / "a").string());
  // The key is the name, a newline, then the canonical folder with a trailing slash.
  EXPECT_EQ(a, "MIRT\n" + fs::canonical(dir / "a").string() + "/");
  EXPECT_EQ(InstanceKey("MIRT", (dir / "a").string() + "/"), a);
  // A trailing slash, a symlink and a ".." step all give the same key; another folder or another
  // name does not.
  EXPECT_EQ(InstanceKey("MIRT", (dir / "link").string()), a);
  EXPECT_EQ(InstanceKey("MIRT", (dir / "b" / ".." / "a").string()), a);
  EXPECT_NE(InstanceKey("MIRT", (dir / "b").string()), a);
  EXPECT_NE(InstanceKey("Other", (dir / "a").string()), a);
  fs::remove_all(dir);
}

TEST(ImportRequestTest, SourcesTravelWholeAndOtherRequestsAreNone) {
  const std::vector<std::string> sources = {"/m/a b.mbox", "/m/line\nend", "/m/\xE9t\xE9"};
  // Paths with a blank, a newline or bytes above 127 survive the round trip. An empty list gives
  // an empty request, and each malformed string below gives no sources.
  EXPECT_EQ(ImportRequestSources(ImportRequest(sources)), sources);
  EXPECT_EQ(ImportRequest({}), "");
  for (const std::string& other : {std::string(), std::string("activate\n"), std::string("import"),
                                   std::string("import\0/a", 9), std::string("imports\0/a\0", 10)})
    EXPECT_TRUE(ImportRequestSources(other).empty()) << other;
}
