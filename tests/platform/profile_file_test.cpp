// Profile files: lookups without regard to case, trimming, the value
// buffer, edits in place, and saves that never leave a partial file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "platform/profile_file.h"
#include "platform/user_registry.h"

using namespace platform;
#include "support/test_files.h"

namespace fs = std::filesystem;
using testsupport::MakeTestFolder;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

// Each test gets a new folder from MakeTestFolder and a path for mirt.ini inside it; the file
// itself exists only once a test writes it.
class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTestFolder("mirt-profile");
    path = (dir / "mirt.ini").string();
  }
  void TearDown() override {
    // Permissions are restored before removal because some tests take away write access to the
    // folder or all access to the file, and remove_all could then fail to clear the folder.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string path;
};

TEST_F(ProfileFileTest, ReadsValuesWithoutRegardToCaseAndTrimmed) {
  // The text mixes CRLF and LF line ends, pads key and value with blanks, and repeats Search1, so
  // one read covers trimming, matching without regard to case, and which duplicate wins.
  WriteAll(path, "[Program]\r\n  fontname =  Courier New  \r\nX=12\n[search]\nSearch1=\"quoted\"\nSearch1=second\n");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* want;
  };
  const Case cases[] = {
      {"Program", "FontName", "", "Courier New"},
      {"PROGRAM", "x", "0", "12"},
      {"Search", "Search1", "", "quoted"},  // quotes stripped, first duplicate wins
      {"Search", "Search2", "", ""},
      {"Missing", "X", " 422 ", "422"},  // defaults are trimmed too
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, path), c.want) << c.section << "/" << c.key;
}

TEST_F(ProfileFileTest, ValuesAreCutToTheBuffer) {
  // The 1000-character value is far longer than the buffer, so the read returns exactly
  // kProfileValueBuffer - 1 characters.
  WriteAll(path, "[P]\nK=" + std::string(1000, 'v') + "\n");
  EXPECT_EQ(GetPrivateProfileString("P", "K", "", path).size(), kProfileValueBuffer - 1);
}

TEST_F(ProfileFileTest, WritesReplaceInPlaceAddKeysAndSections) {
  // The expected text shows each kind of edit: X keeps its line but takes the spelling "x" of the
  // write, W goes after the last key of [Program] and before its blank line, [Search] is added at
  // the end, the note line stays, and every line ends in CRLF.
  WriteAll(path, "; my notes\r\n[Program]\r\nX=1\r\nY=2\r\n\r\n[Other]\r\nk=v\r\n");
  // "program" and "x" find [Program] and X, because sections and keys are matched without regard
  // to case.
  ASSERT_TRUE(WritePrivateProfileString("program", "x", "5", path));
  ASSERT_TRUE(WritePrivateProfileString("Program", "W", "422", path));
  ASSERT_TRUE(WritePrivateProfileString("Search", "Forum1", "-1", path));
  EXPECT_EQ(ReadAll(path),
            "; my notes\r\n[Program]\r\nx=5\r\nY=2\r\nW=422\r\n\r\n[Other]\r\nk=v\r\n[Search]\r\nForum1=-1\r\n");
}

// The first write creates the file, and each later write replaces K, so the file always holds just
// "[P]" and one K line.
TEST_F(ProfileFileTest, EveryValueReadsBackAsItWasWritten) {
  // Reading trims blanks and strips one pair of quotes; values that reading
  // would change are stored in quotes, plain ones stay plain.
  struct Case {
    const char* value;
    const char* line;
  };
  // A worked case: " lead" would lose its blank when read back, so it is stored as "\" lead\"". A
  // lone quote, or a quote without its partner, is not a pair, so it stays plain.
  const Case cases[] = {
      {"plain words", "K=plain words"},
      {"  ", "K=\"  \""},
      {" lead", "K=\" lead\""},
      {"trail\t", "K=\"trail\t\""},
      {"\"quoted\"", "K=\"\"quoted\"\""},
      {"'single'", "K=\"'single'\""},
      {"\"", "K=\""},
      {"\"half", "K=\"half"},
      {"mixed'", "K=mixed'"},
      {"", "K="},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WritePrivateProfileString("P", "K", c.value, path));
    EXPECT_EQ(ReadAll(path), std::string("[P]\r\n") + c.line + "\r\n") << c.value;
    EXPECT_EQ(GetPrivateProfileString("P", "K", "<none>", path), c.value);
  }
}

TEST_F(ProfileFileTest, OddFilesReadAsDefaultsWithoutHarm) {
  // The length of 13 is given because the literal holds NULs. It cuts the data just after "K=V",
  // so the last line has no line end.
  const std::string binary("\0\xff\x01[\n=\n[P\nK=V\n\0", 13);
  WriteAll(path, binary);
  EXPECT_EQ(GetPrivateProfileString("Program", "X", "0", path), "0");
  EXPECT_EQ(GetPrivateProfileString("P", "K", "", path), "V");  // an unclosed bracket still names a section
  // Keys that come before any section header belong to no section, so neither "Program" nor an
  // empty section name finds X.
  WriteAll(path, "X=5\nno section at all\n");
  EXPECT_EQ(GetPrivateProfileString("Program", "X", "0", path), "0");
  EXPECT_EQ(GetPrivateProfileString("", "X", "0", path), "0");
  EXPECT_EQ(GetPrivateProfileString("Program", "X", "7", (dir / "none.ini").string()), "7");
}

// As root, a missing folder is the only reliable way to make the save fail. The test then checks
// that the failed write created nothing.
TEST_F(ProfileFileTest, ASaveThatCannotWriteLeavesTheOldFile) {
  if (::geteuid() == 0) {
    // root writes through permissions; a missing folder fails for everyone.
    const std::string gone = (dir / "nofolder" / "mirt.ini").string();
    EXPECT_FALSE(WritePrivateProfileString("P", "K", "V", gone));
    EXPECT_FALSE(fs::exists(gone));
    return;
  }
  WriteAll(path, "[P]\r\nK=old\r\n");
  // mirt.ini itself keeps its write permission, yet the save is expected to fail, so a save must
  // be able to create a file in the folder, not only rewrite mirt.ini.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(WritePrivateProfileString("P", "K", "new", path));
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(ReadAll(path), "[P]\r\nK=old\r\n");
  // The folder still holds a single entry, so the failed save left no other file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ProfileFileTest, AnUnreadableFileIsNotReplacedByOneKey) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteAll(path, "[P]\r\nA=1\r\nB=2\r\n");
  // With no read access, a write cannot see A and B. The test requires it to fail rather than
  // write a file that holds only A=9.
  fs::permissions(path, fs::perms::none);
  EXPECT_FALSE(WritePrivateProfileString("P", "A", "9", path));
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadAll(path), "[P]\r\nA=1\r\nB=2\r\n");
}

TEST_F(ProfileFileTest, UserRegistryReadsKeyPathsAsSections) {
  const std::string reg = (dir / "registry.ini").string();
  // The registry is a profile file whose section names are key paths. [Software\Empty] has no
  // keys, yet it must still count as an existing key.
  WriteAll(reg, "[Software\\BasicCompiler\\6.00\\Editor]\nOpenPath=  /opt/help/api.hlp  \n[Software\\Empty]\n");
  SetUserRegistryPathForTest(reg);
  EXPECT_TRUE(UserRegistryKeyExists("software\\basiccompiler\\6.00\\editor"));
  EXPECT_TRUE(UserRegistryKeyExists("Software\\Empty"));
  EXPECT_FALSE(UserRegistryKeyExists("Software\\BasicCompiler\\6.10\\Editor"));
  EXPECT_EQ(ReadUserRegistry("Software\\BasicCompiler\\6.00\\Editor", "OpenPath").value_or("?"), "/opt/help/api.hlp");
  EXPECT_FALSE(ReadUserRegistry("Software\\Empty", "OpenPath").has_value());
  // Clearing the override keeps later tests from using this folder's file, which TearDown deletes.
  SetUserRegistryPathForTest("");
}

// Whatever stands under the file's name, a read ends at once: a FIFO would
// block the open for ever, a device would feed the reader until memory ran
// out. Such a file reads as no file and is never replaced by a write.
TEST_F(ProfileFileTest, OnlyRegularFilesUpToTheBoundAreRead) {
  // make builds the object at the path. read says whether Load, Get, the plain read and the write
  // should all succeed on it.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool read;
  };
  const std::string settings = "[P]\r\nK=V\r\n";
  // settings is 10 bytes, so kMaxProfileFileBytes + 1 - 10 semicolons make a file one byte past
  // the bound. The case after it is exactly at the bound.
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, false},
      {"one byte over the bound",
       [&](const fs::path& p) { WriteAll(p, settings + std::string(kMaxProfileFileBytes + 1 - settings.size(), ';')); },
       false},
      {"at the bound",
       [&](const fs::path& p) { WriteAll(p, settings + std::string(kMaxProfileFileBytes - settings.size(), ';')); },
       true},
      {"regular file", [&](const fs::path& p) { WriteAll(p, settings); }, true},
  };
  for (const Case& c : cases) {
    const fs::path p = dir / "odd.ini";
    // remove_all clears whatever the previous case left, including a folder, so make always starts
    // from an empty name.
    fs::remove_all(p);
    c.make(p);
    // The type before the write is recorded so the test can check that a write never turns a FIFO,
    // link or folder into a regular file.
    const auto typeBefore = fs::symlink_status(p).type();
    ProfileFile f;
    EXPECT_EQ(f.Load(p.string()), c.read) << c.what;
    EXPECT_EQ(f.Get("P", "K", "none"), c.read ? "V" : "none") << c.what;
    EXPECT_EQ(GetPrivateProfileString("P", "K", "none", p.string()), c.read ? "V" : "none") << c.what;
    EXPECT_EQ(WritePrivateProfileString("P", "K", "new", p.string()), c.read) << c.what;
    EXPECT_EQ(fs::symlink_status(p).type(), typeBefore) << c.what;
    // Only the oversized case is both unread and a regular file. Its unchanged size shows that the
    // refused write left it alone.
    if (!c.read && fs::is_regular_file(fs::symlink_status(p))) {
      EXPECT_EQ(fs::file_size(p), kMaxProfileFileBytes + 1) << c.what;
    }
  }
  // The registry reads the same way.
  const fs::path reg = dir / "registry.ini";
  // A FIFO under the registry's name must read as no registry rather than block the lookups.
  ASSERT_EQ(::mkfifo(reg.c_str(), 0600), 0);
  SetUserRegistryPathForTest(reg.string());
  EXPECT_FALSE(UserRegistryKeyExists("Software\\BasicCompiler\\6.10\\Editor"));
  EXPECT_FALSE(ReadUserRegistry("Software\\BasicCompiler\\6.10\\Editor", "OpenPath").has_value());
  SetUserRegistryPathForTest("");
}

// Two ProfileFile objects are loaded from the same text. One gets each entry by Set, the other
// gets the whole list by SetKeys, and their Text() results must match.
TEST(ProfileSetKeysTest, ManyKeysAtOnceGiveWhatOneByOneGives) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* file;
    Entries entries;
  };
  const Case cases[] = {
      {"", {{"A", "1"}, {"b", "2"}}},                                                // no section yet
      {"[S]\r\nb=old\r\n\r\n[T]\r\nA=t\r\n", {{"A", "1"}, {"B", "2"}, {"c", "3"}}},  // new keys before the blank
      {"[s]\r\nA=1\r\nA=dup\r\n", {{"a", "new"}, {"Z", "z"}, {"z", "again"}}},       // duplicates both sides
      {"x=1\r\n[S]\r\n\r\n\r\n", {{" K ", "line\r\nbreak"}}},
      {"[S]\r\n", {}},
  };
  for (const Case& c : cases) {
    ProfileFile one, many;
    // The process id in the name keeps runs in separate processes from sharing one file.
    const fs::path file = fs::temp_directory_path() / ("mirt-setkeys-" + std::to_string(::getpid()) + ".ini");
    WriteAll(file, c.file);
    one.Load(file.string());
    many.Load(file.string());
    // The file is removed once both objects have loaded. The comparison is made on what Text()
    // returns.
    fs::remove(file);
    for (const auto& [key, value] : c.entries) one.Set("S", key, value);
    many.SetKeys("S", c.entries);
    EXPECT_EQ(many.Text(), one.Text()) << c.file;
  }
}

}  // namespace
