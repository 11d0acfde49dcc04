// The command line and the choice of the archive folder and of the folder
// that holds mirt.ini and the favorites.
#include "app/archive_folder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <filesystem>

#include "support/test_files.h"

namespace fs = std::filesystem;
using mirt::CommandLine;

// ParseCommandLine is checked case by case: the expected action, the folder for a Run, and a
// non-empty problem text for a UsageError. "--" ends the options, so "-odd-name" after it is a
// folder. "--folder" with no value, or with an empty value after "=", is an error. So are unknown
// long or short options and a second folder, whether it comes positionally or after --folder.
TEST(CommandLineTest, OptionsAndFolders) {
  // One row of the table: the arguments as given, the action they must yield, and the folder,
  // which is compared only when the action is Run.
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
  // The arguments are joined with spaces and streamed into each failure, so a failing row can be
  // told apart from the others in the output.
  for (const Case& c : cases) {
    const CommandLine cl = mirt::ParseCommandLine(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(cl.action, c.action) << joined;
    // Help, Version and UsageError results carry no folder worth comparing, so only Run rows check
    // it.
    if (c.action == CommandLine::Action::Run) {
      EXPECT_EQ(cl.folder, c.folder) << joined;
    }
    // Every usage error must explain itself: the problem text may not be empty.
    if (c.action == CommandLine::Action::UsageError) {
      EXPECT_FALSE(cl.problem.empty()) << joined;
    }
  }
}

// Each test gets a fresh root folder. XDG_DATA_HOME and XDG_CONFIG_HOME point into it, so the
// user's data folder resolves to root/data/mirt and the config folder to root/config/mirt.
// root/bin is the folder passed as the program's own.
class ArchiveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testsupport::MakeTestFolder("mirt-folders");
    // The final 1 overwrites any value already in the environment, so the user's real folders are
    // never touched.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    fs::create_directories(root / "bin");
  }
  // The variables are unset so they do not leak into later tests in the same process. root is made
  // owner-accessible again before remove_all, so the tree can still be walked and deleted.
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }
  fs::path root;
};

// A program folder that holds mirt.ini, or a FORUMn.IDX index in any letter case (2, 4, 7 and 99
// are tried), is taken as the archive. The settings then go in that same folder, with a trailing
// slash added to the path given.
TEST_F(ArchiveFolderTest, ProgramFolderWithAnArchiveIsKept) {
  for (const char* name : {"FORUM2.IDX", "forum4.idx", "mirt.ini", "Forum7.idx", "FORUM99.IDX"}) {
    // bin is emptied and recreated each round, so each name is judged with no other file beside
    // it.
    fs::remove_all(root / "bin");
    fs::create_directories(root / "bin");
    testsupport::WriteAll(root / "bin" / name, "");
    const mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string(), "");
    EXPECT_EQ(f.archive, (root / "bin").string() + "/") << name;
    EXPECT_EQ(f.writable, f.archive) << name;
    EXPECT_TRUE(f.problem.empty()) << name;
  }
}

// Neither .DAT stores nor FORUM100.IDX, whose number is past 99, make bin an archive. The choice
// falls to $XDG_DATA_HOME/mirt/, which ChooseArchiveFolders must create. The program folder is
// given here with its own trailing slash, which must not be doubled.
TEST_F(ArchiveFolderTest, InstalledProgramUsesTheUserDataFolderAndMakesIt) {
  testsupport::WriteAll(root / "bin" / "FORUM1.DAT", "a store alone is no archive");
  testsupport::WriteAll(root / "bin" / "FORUM7.DAT", "nor is an added forum's");
  testsupport::WriteAll(root / "bin" / "FORUM100.IDX", "nor a number beyond the forums");
  const mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string() + "/", "");
  EXPECT_EQ(f.archive, (root / "data" / "mirt").string() + "/");
  EXPECT_TRUE(fs::is_directory(root / "data" / "mirt"));
  EXPECT_EQ(f.writable, f.archive);
}

// An explicit folder is chosen even though bin holds an index. An explicit path that does not
// exist, or that names a file, yields a problem text instead of a folder.
TEST_F(ArchiveFolderTest, ExplicitFolderWinsAndMustBeAFolder) {
  testsupport::WriteAll(root / "bin" / "FORUM1.IDX", "");
  fs::create_directories(root / "other");
  mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string(), (root / "other").string());
  EXPECT_EQ(f.archive, (root / "other").string() + "/");

  // The problem text must name the path, which is checked here by its last component "missing".
  f = mirt::ChooseArchiveFolders((root / "bin").string(), (root / "missing").string());
  EXPECT_NE(f.problem.find("missing"), std::string::npos) << f.problem;
  testsupport::WriteAll(root / "file", "");
  f = mirt::ChooseArchiveFolders((root / "bin").string(), (root / "file").string());
  EXPECT_NE(f.problem.find("not a folder"), std::string::npos) << f.problem;
}

// When the archive cannot be written, the settings folder is PrivateFolderFor(archive). It lies
// under $XDG_CONFIG_HOME/mirt/archives/, its whole archive path forms a single escaped folder
// name, and it is created with mode 0700.
TEST_F(ArchiveFolderTest, ReadOnlyArchiveKeepsSettingsInTheUsersConfig) {
  const fs::path archive = root / "read only";
  fs::create_directories(archive);
  bool mounted = false;
  ::chmod(archive.c_str(), 0555);
  // A 0555 folder still reports writable to the superuser. A read-only tmpfs is then mounted over
  // it, and the test is skipped when even that mount fails.
  if (::access(archive.c_str(), W_OK) == 0) {
    // Permissions do not stop root: a read-only file system does.
    mounted = ::mount("tmpfs", archive.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    if (!mounted) GTEST_SKIP() << "cannot make a read-only folder here";
  }
  const mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string(), archive.string());
  // The mount is undone right after the call, before any assertion, so an ASSERT that returns
  // early cannot leave it in place for TearDown's remove_all.
  if (mounted) ::umount(archive.c_str());
  EXPECT_EQ(f.archive, archive.string() + "/");
  const std::string escaped = mirt::PrivateFolderFor(archive.string());
  EXPECT_EQ(f.writable, escaped);
  // rfind(x, 0) == 0 is a starts-with test: the private folder lies directly in the archives
  // folder of the test's config home.
  EXPECT_EQ(escaped.rfind((root / "config" / "mirt" / "archives").string() + "/", 0), 0u) << escaped;
  // The first slash after "archives/" must be the trailing one. Every slash of the archive path
  // was escaped, so "/srv/x%y" becomes the single name "%2Fsrv%2Fx%25y".
  EXPECT_EQ(escaped.find('/', (root / "config" / "mirt" / "archives").string().size() + 1), escaped.size() - 1)
      << "the archive's path is one folder name: " << escaped;
  struct stat st {};
  // st_mode & 0777 keeps only the permission bits. 0700 means only the owner may list, create in
  // or enter the folder.
  ASSERT_EQ(::stat(f.writable.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A file manager hands the program a mailbox, a Maildir or an archive folder
// alike: mail is imported, a folder is opened. --import takes every path.
TEST_F(ArchiveFolderTest, MailOnTheCommandLineIsImportedFoldersAreOpened) {
  // r ends in a slash, so each case can append a bare name.
  const std::string r = root.string() + "/";
  // Each kind of mail source is made here. An mbox begins with a "From " line, a Maildir has cur/
  // and an MH folder has .mh_sequences. A plain folder that holds only an index stays an archive
  // even with a new/ subfolder. An empty folder is neither mail nor an archive.
  testsupport::WriteAll(root / "list.mbox", "From a@b Tue Mar  5 15:45:10 2002\n\nx\n");
  fs::create_directories(root / "Maildir" / "cur");
  fs::create_directories(root / "mh");
  testsupport::WriteAll(root / "mh" / ".mh_sequences", "");
  fs::create_directories(root / "archive" / "new");  // an archive with a new/ of its own stays an archive
  testsupport::WriteAll(root / "archive" / "FORUM1.IDX", "");
  fs::create_directories(root / "empty");
  struct Case {
    std::vector<std::string> args;
    CommandLine::Action action;
    std::string folder;
    std::vector<std::string> sources;
  };
  // The expected split between folder and importSources is given per row. Several mail paths are
  // imported together. An archive and an mbox yield both. --import takes each following path, even
  // an empty folder or a nonexistent "new.mbox", up to --folder. After "--" even "--folder" is an
  // import path. --import with no path before --folder or the end is an error. A missing path
  // becomes the folder.
  const Case cases[] = {
      {{r + "list.mbox"}, CommandLine::Action::Run, "", {r + "list.mbox"}},
      {{r + "Maildir", r + "mh"}, CommandLine::Action::Run, "", {r + "Maildir", r + "mh"}},
      {{r + "archive"}, CommandLine::Action::Run, r + "archive", {}},
      {{r + "empty"}, CommandLine::Action::Run, r + "empty", {}},
      {{r + "archive", r + "list.mbox"}, CommandLine::Action::Run, r + "archive", {r + "list.mbox"}},
      {{"--import", r + "empty", "new.mbox", "--folder", r + "archive"},
       CommandLine::Action::Run,
       r + "archive",
       {r + "empty", "new.mbox"}},
      {{"--import", "--", "-odd.mbox", "--folder"}, CommandLine::Action::Run, "", {"-odd.mbox", "--folder"}},
      {{"--import"}, CommandLine::Action::UsageError, "", {}},
      {{"--import", "--folder", r + "archive"}, CommandLine::Action::UsageError, "", {}},
      {{r + "missing"}, CommandLine::Action::Run, r + "missing", {}},  // opened, and refused as no folder
  };
  // Rows that expect an error check only the action. The problem text is streamed along so a wrong
  // result explains itself.
  for (const Case& c : cases) {
    const CommandLine cl = mirt::ParseCommandLine(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(cl.action, c.action) << joined << cl.problem;
    if (c.action != CommandLine::Action::Run) continue;
    EXPECT_EQ(cl.folder, c.folder) << joined;
    EXPECT_EQ(cl.importSources, c.sources) << joined;
  }
}

// A desktop may hand the program any folder as its file. One that holds no
// archive is not opened (nothing may be written into it): the usual archive
// is, with a word on why. A folder after --folder is opened whatever it holds.
TEST_F(ArchiveFolderTest, ALoneFolderWithoutAnArchiveIsSaidAndTheUsualArchiveOpened) {
  // CheckFolderArgument turns the parsed folder into the one to open, with "" meaning the usual
  // archive. A positional folder that is neither archive nor mail yields "" plus a notice. An
  // archive, a missing path, mail, a --folder value, no arguments at all, and the usual archive
  // folder itself are all passed on without a notice.
  const std::string r = root.string() + "/";
  fs::create_directories(root / "photos");
  testsupport::WriteAll(root / "photos" / "beach.jpg", "not mail");
  fs::create_directories(root / "empty");
  fs::create_directories(root / "archive");
  testsupport::WriteAll(root / "archive" / "FORUM2.IDX", "");
  fs::create_directories(root / "Maildir" / "new");
  testsupport::WriteAll(root / "list.mbox", "From a@b Tue Mar  5 15:45:10 2002\n\nx\n");
  // The usual archive folder exists but holds no index yet, so giving its path on the command line
  // checks that it is still opened as itself.
  fs::create_directories(root / "data" / "mirt");
  const std::string usual = (root / "data" / "mirt").string() + "/";
  struct Case {
    std::vector<std::string> args;
    std::string opened;  // "" for the usual archive
    bool said;
  };
  const Case cases[] = {
      {{r + "photos"}, "", true},
      {{r + "empty/"}, "", true},
      {{"--", r + "photos"}, "", true},
      {{r + "photos", r + "list.mbox"}, "", true},  // the mail goes to the usual archive
      {{r + "archive"}, r + "archive", false},
      {{r + "missing"}, r + "missing", false},  // refused as no folder, as before
      {{r + "list.mbox"}, "", false},
      {{r + "Maildir"}, "", false},  // imported
      {{"--folder", r + "photos"}, r + "photos", false},
      {{"--folder=" + r + "empty"}, r + "empty", false},
      {{}, "", false},
      {{r + "data/mirt"}, r + "data/mirt", false},  // the usual archive itself, before its first run
  };
  // Every row must parse as Run, since CheckFolderArgument is only asked about a folder that would
  // be opened.
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    const CommandLine cl = mirt::ParseCommandLine(c.args);
    ASSERT_EQ(cl.action, CommandLine::Action::Run) << joined << cl.problem;
    const mirt::FolderArgument f = mirt::CheckFolderArgument(cl, (root / "bin").string());
    EXPECT_EQ(f.folder, c.opened) << joined;
    // Rows without a notice must have an empty one; the rest go on to check its wording.
    if (!c.said) {
      EXPECT_EQ(f.notice, "") << joined;
      continue;
    }
    // The notice begins with the folder exactly as parsed (so "empty/" keeps its slash). It names
    // the usual archive path and suggests the --folder form that would open the refused folder
    // anyway.
    EXPECT_EQ(f.notice.rfind(cl.folder + " is not a forum archive", 0), 0u) << f.notice;
    EXPECT_NE(f.notice.find("opens the archive in " + usual + " instead"), std::string::npos) << f.notice;
    EXPECT_NE(f.notice.find("--folder " + cl.folder), std::string::npos) << f.notice;
  }
  // Refusing a folder must write nothing into it: no mirt.ini may appear in either refused folder.
  EXPECT_FALSE(fs::exists(root / "photos" / "mirt.ini"));
  EXPECT_FALSE(fs::exists(root / "empty" / "mirt.ini"));
}

// "%" is itself escaped to "%25", so "/a%2Fb" cannot collide with the escaped "/a/b". A trailing
// slash is ignored, so one archive maps to one folder however it is written.
TEST(PrivateFolderTest, DistinctArchivesGetDistinctFolders) {
  EXPECT_NE(mirt::PrivateFolderFor("/a/b"), mirt::PrivateFolderFor("/a%2Fb"));
  EXPECT_EQ(mirt::PrivateFolderFor("/srv/x/"), mirt::PrivateFolderFor("/srv/x"));
}

// The archive's whole path is one folder name, and a file system takes at
// most 255 bytes for it: a long path keeps its beginning and gets a hash.
// Names that fit keep their old form, so folders made by earlier runs are
// still found.
TEST(PrivateFolderTest, LongPathsGetAShortenedNameOfTheirOwnShortOnesStayAsTheyWere) {
  const std::string config = (fs::temp_directory_path() / "mirt-config-names").string();
  // This test has no fixture, so it points the config home at a fixed temporary path itself and
  // unsets it at the end.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string base = config + "/mirt/archives/";
  // Checks that the folder lies in base and ends in a slash, then returns only the name between
  // them.
  auto name = [&](const std::string& archive) {
    const std::string folder = mirt::PrivateFolderFor(archive);
    EXPECT_EQ(folder.rfind(base, 0), 0u) << folder;
    EXPECT_EQ(folder.back(), '/');
    return folder.substr(base.size(), folder.size() - base.size() - 1);
  };
  // A slash becomes "%2F" and a percent sign "%25"; every other byte is kept.
  EXPECT_EQ(name("/srv/x%y"), "%2Fsrv%2Fx%25y");
  // 255 bytes exactly still fit: "/" + 252 letters escapes to 3 + 252.
  const std::string fits = "/" + std::string(252, 'a');
  // 255 bytes is the longest name kept whole, with no hash added.
  EXPECT_EQ(name(fits), "%2F" + std::string(252, 'a'));

  // A label for failure messages and the archive path whose name is checked.
  struct Case {
    const char* what;
    std::string archive;
  };
  // 29 folders of 7 letters: 232 bytes, 290 once the slashes are escaped.
  std::string deep;
  // Each round adds 8 bytes (a slash and 7 copies of one letter), and i % 26 wraps past "z" back
  // to "a". 29 rounds give 232 bytes, which grow to 290 once the slashes are escaped.
  for (int i = 0; i < 29; ++i) deep += "/" + std::string(7, static_cast<char>('a' + i % 26));
  // One byte too long gives 1 + 253 bytes, escaped to 256. The escapes case gives 203 escaped
  // bytes, then 40 slashes and 40 percents at 3 bytes each, so the cut falls among escapes. The
  // UTF-8 case gives 3 + 234 = 237 bytes followed by twenty 2-byte sequences, so the cut falls
  // inside them.
  const Case cases[] = {
      {"one byte too long", "/" + std::string(253, 'a')},
      {"a 232-byte path of many folders", deep},
      {"the same but its last letter", deep.substr(0, deep.size() - 1) + "#"},
      {"escapes at the cut", "/" + std::string(200, 'b') + std::string(40, '/') + std::string(40, '%') + "x"},
      {"UTF-8 letters at the cut", "/" + std::string(234, 'c') +
                                       [] {
                                         // Twenty copies of one 2-byte UTF-8 sequence, 40 bytes in
                                         // all.
                                         std::string e;
                                         for (int i = 0; i < 20; ++i) e += "\xc3\xa9";
                                         return e;
                                       }()},
      {"very long", "/" + std::string(3000, 'z')},
  };
  std::set<std::string> seen;
  // Each long name must hold at most 255 bytes and no slash, and must end in "~" plus 16 bytes.
  // Its prefix must start the escaped path, be at least 230 bytes long, and end neither inside an
  // escape nor on a UTF-8 lead byte. The name must be the same on a second call and unlike every
  // other case's name.
  for (const Case& c : cases) {
    const std::string n = name(c.archive);
    EXPECT_LE(n.size(), 255u) << c.what;
    EXPECT_EQ(n.find('/'), std::string::npos) << c.what;
    ASSERT_GE(n.size(), 17u) << c.what;
    // The suffix is fixed at 17 bytes, so at most 238 bytes are left for the prefix. The cut may
    // move back a few bytes to avoid splitting an escape or a character, and the test allows down
    // to 230.
    EXPECT_EQ(n[n.size() - 17], '~') << c.what << ": " << n;
    const std::string prefix = n.substr(0, n.size() - 17);
    // The beginning is the escaped path's own, cut between escapes.
    std::string escaped;
    // The test rebuilds the escaped form by the two rules seen above, to compare the kept
    // beginning against it.
    for (char ch : c.archive) escaped += ch == '/' ? "%2F" : ch == '%' ? "%25" : std::string(1, ch);
    EXPECT_EQ(escaped.rfind(prefix, 0), 0u) << c.what;
    EXPECT_GE(prefix.size(), 230u) << c.what;
    const size_t pct = prefix.rfind('%');
    // The last '%' in the prefix must have both of its hex digits before the cut, so "%2" alone
    // can never end a prefix.
    EXPECT_TRUE(pct == std::string::npos || pct + 3 <= prefix.size()) << c.what << ": " << prefix;
    // A byte of the form 11xxxxxx starts a multi-byte UTF-8 character, so a prefix ending in one
    // would split that character.
    EXPECT_NE(static_cast<unsigned char>(prefix.back()) & 0xC0, 0xC0) << c.what << ": a character cut in two";
    EXPECT_EQ(name(c.archive), n) << c.what << ": the same archive, the same folder";
    // The two deep paths differ only in their last byte, far past the cut. Their names can
    // therefore differ only through the hash.
    EXPECT_TRUE(seen.insert(n).second) << c.what << ": shared with another archive";
  }
  unsetenv("XDG_CONFIG_HOME");
}

// A read-only archive at a long path keeps its settings in a folder that can
// really be made.
TEST_F(ArchiveFolderTest, ALongReadOnlyArchivePathStillGetsItsPrivateFolder) {
  // Folders of 7 letters up to 232 bytes: over 255 once the slashes are escaped.
  std::string path = root.string();
  while (232 - path.size() > 9) path += "/ppppppp";
  // The loop added "/ppppppp" segments of 8 bytes while more than 9 bytes were left, so 2 to 9
  // bytes remain. The last segment is a slash plus that many q's, less one, which makes the path
  // exactly 232 bytes.
  path += "/" + std::string(232 - path.size() - 1, 'q');
  const fs::path archive = path;
  ASSERT_EQ(archive.string().size(), 232u);
  fs::create_directories(archive);
  bool mounted = false;
  ::chmod(archive.c_str(), 0555);
  // As above: the superuser ignores 0555, so a read-only tmpfs is mounted instead, or the test is
  // skipped.
  if (::access(archive.c_str(), W_OK) == 0) {
    mounted = ::mount("tmpfs", archive.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    if (!mounted) GTEST_SKIP() << "cannot make a read-only folder here";
  }
  const mirt::ArchiveFolders f = mirt::ChooseArchiveFolders((root / "bin").string(), archive.string());
  // FavoritesFolderFor is asked while the archive is still read-only, so it sees the same state as
  // the ChooseArchiveFolders call just made.
  EXPECT_EQ(mirt::FavoritesFolderFor(archive.string()), f.writable);
  // The mount is undone before the checks below, so none of them can leave it in place.
  if (mounted) ::umount(archive.c_str());
  EXPECT_EQ(f.problem, "");
  EXPECT_EQ(f.writable, mirt::PrivateFolderFor(archive.string()));
  // The shortened name must be one that mkdir accepts. The folder must really exist, and its '~'
  // shows the hashed form was used.
  EXPECT_TRUE(fs::is_directory(f.writable)) << f.writable;
  EXPECT_NE(f.writable.find('~'), std::string::npos) << f.writable;
}
