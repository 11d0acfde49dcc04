// The command line and the choice of the archive folder and of the folder
// that holds mirt.ini and the favorites.
#include "app/archive_folder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_files.h"

namespace fs = std::filesystem;
using mirt::CommandLine;

TEST(CommandLineTest, OptionsAndFolders) {
  struct Case {
    std::vector<std::string> args;
    CommandLine::Action action;
    std::string folder;
  };
  const Case cases[] = {
      {{}, CommandLine::Action::Run, ""},
      {{"--help"}, CommandLine::Action::Help, ""},
      {{"-h"}, CommandLine::Action::Help, ""},
      {{"--version"}, CommandLine::Action::Version, ""},
      {{"/srv/archive"}, CommandLine::Action::Run, "/srv/archive"},
      {{"--folder", "/srv/a"}, CommandLine::Action::Run, "/srv/a"},
      {{"--folder=/srv/b"}, CommandLine::Action::Run, "/srv/b"},
      {{"--", "-odd-name"}, CommandLine::Action::Run, "-odd-name"},
      {{"--folder"}, CommandLine::Action::UsageError, ""},
      {{"--folder="}, CommandLine::Action::UsageError, ""},
      {{"--bogus"}, CommandLine::Action::UsageError, ""},
      {{"-x"}, CommandLine::Action::UsageError, ""},
      {{"a", "b"}, CommandLine::Action::UsageError, ""},
      {{"--folder", "a", "b"}, CommandLine::Action::UsageError, ""},
  };
  for (const Case& c : cases) {
    const CommandLine cl = mirt::ParseCommandLine(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(cl.action, c.action) << joined;
    if (c.action == CommandLine::Action::Run) {
      EXPECT_EQ(cl.folder, c.folder) << joined;
    }
    if (c.action == CommandLine::Action::UsageError) {
      EXPECT_FALSE(cl.problem.empty()) << joined;
    }
  }
}

class ArchiveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testsupport::MakeTestFolder("mirt-folders");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    fs::create_directories(root / "bin");
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(ArchiveFolderTest, ProgramFolderWithAnArchiveIsKept) {
  for (const char* name : {"FORUM2.IDX", "forum4.idx", "mirt.ini"}) {
    fs::remove_all(root / "bin");
    fs::create_directories(root / "bin");
    testsupport::WriteAll(root / "bin" / name, "");
    const mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string(), "");
    EXPECT_EQ(f.archive, (root / "bin").string() + "/") << name;
    EXPECT_EQ(f.writable, f.archive) << name;
    EXPECT_TRUE(f.problem.empty()) << name;
  }
}

TEST_F(ArchiveFolderTest, InstalledProgramUsesTheUserDataFolderAndMakesIt) {
  testsupport::WriteAll(root / "bin" / "FORUM1.DAT", "a store alone is no archive");
  const mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string() + "/", "");
  EXPECT_EQ(f.archive, (root / "data" / "mirt").string() + "/");
  EXPECT_TRUE(fs::is_directory(root / "data" / "mirt"));
  EXPECT_EQ(f.writable, f.archive);
}

TEST_F(ArchiveFolderTest, ExplicitFolderWinsAndMustBeAFolder) {
  testsupport::WriteAll(root / "bin" / "FORUM1.IDX", "");
  fs::create_directories(root / "other");
  mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string(), (root / "other").string());
  EXPECT_EQ(f.archive, (root / "other").string() + "/");

  f = mirt::ChooseArchiveFolders((root / "bin").string(), (root / "missing").string());
  EXPECT_NE(f.problem.find("missing"), std::string::npos) << f.problem;
  testsupport::WriteAll(root / "file", "");
  f = mirt::ChooseArchiveFolders((root / "bin").string(), (root / "file").string());
  EXPECT_NE(f.problem.find("not a folder"), std::string::npos) << f.problem;
}

TEST_F(ArchiveFolderTest, ReadOnlyArchiveKeepsSettingsInTheUsersConfig) {
  const fs::path archive = root / "read only";
  fs::create_directories(archive);
  bool mounted = false;
  ::chmod(archive.c_str(), 0555);
  if (::access(archive.c_str(), W_OK) == 0) {
    // Permissions do not stop root: a read-only file system does.
    mounted = ::mount("tmpfs", archive.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    if (!mounted) GTEST_SKIP() << "cannot make a read-only folder here";
  }
  const mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string(), archive.string());
  if (mounted) ::umount(archive.c_str());
  EXPECT_EQ(f.archive, archive.string() + "/");
  const std::string escaped = mirt::PrivateFolderFor(archive.string());
  EXPECT_EQ(f.writable, escaped);
  EXPECT_EQ(escaped.rfind((root / "config" / "mirt" / "archives").string() + "/", 0), 0u) << escaped;
  EXPECT_EQ(escaped.find('/', (root / "config" / "mirt" / "archives").string().size() + 1), escaped.size() - 1)
      << "the archive's path is one folder name: " << escaped;
  struct stat st {};
  ASSERT_EQ(::stat(f.writable.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PrivateFolderTest, DistinctArchivesGetDistinctFolders) {
  EXPECT_NE(mirt::PrivateFolderFor("/a/b"), mirt::PrivateFolderFor("/a%2Fb"));
  EXPECT_EQ(mirt::PrivateFolderFor("/srv/x/"), mirt::PrivateFolderFor("/srv/x"));
}
