// The rule that picks the archive folder for the window and the tools.
#include "archive/archive_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_files.h"

namespace fs = std::filesystem;

TEST(ChooseArchiveFolderTest, GivenThenProgramFolderWithAnArchiveThenUserData) {
  const fs::path root = testsupport::MakeTestFolder("mirt-choose");
  // XDG_DATA_HOME is pointed inside the test folder, so the user-data case expects root/data/mirt/
  // and the check below can tell whether choosing created that folder.
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "empty");
  // bin holds only an empty lower-case index, which already counts as an archive; empty holds only
  // an upper-case store, which the last case shows does not.
  testsupport::WriteAll(root / "bin" / "forum3.idx", "");
  testsupport::WriteAll(root / "empty" / "FORUM3.DAT", "a store alone is no archive");
  using Source = mirt::ChosenFolder::Source;
  struct Case {
    const char* what;
    std::string program, given, folder;
    Source source;
  };
  const std::string bin = (root / "bin").string(), empty = (root / "empty").string();
  // A given folder is taken even when it does not exist, and every chosen folder ends in exactly
  // one slash, whether or not the input had one.
  const Case cases[] = {
      {"given wins", bin, "/srv/a", "/srv/a/", Source::Given},
      {"given, even when missing", bin, "/no/such", "/no/such/", Source::Given},
      {"program folder with an index", bin, "", bin + "/", Source::ProgramFolder},
      {"program folder with a slash", bin + "/", "", bin + "/", Source::ProgramFolder},
      {"program folder without one", empty, "", (root / "data" / "mirt").string() + "/", Source::UserData},
  };
  for (const Case& c : cases) {
    const mirt::ChosenFolder chosen = mirt::ChooseArchiveFolder(c.program, c.given);
    EXPECT_EQ(chosen.folder, c.folder) << c.what;
    EXPECT_EQ(chosen.source, c.source) << c.what;
  }
  // Choosing only names a folder: the user-data fallback is reported but not created.
  EXPECT_FALSE(fs::exists(root / "data")) << "choosing makes nothing";
  unsetenv("XDG_DATA_HOME");
  fs::remove_all(root);
}

TEST(ChooseArchiveFolderTest, ExecutableFolderIsTheTestsOwn) {
  const std::string folder = mirt::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The returned folder must contain the file that /proc/self/exe links to, so this check is
  // Linux-only.
  EXPECT_TRUE(fs::exists(fs::path(folder) / fs::read_symlink("/proc/self/exe").filename()));
}
