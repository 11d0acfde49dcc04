// The window's import as a child process: mirt-import's records read back,
// SIGTERM at each file it stages leaves the old forum and none of its files,
// and a child that dies, cannot start or refuses says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/import_process.h"
#include "support/test_files.h"

#include "import_child.h"

namespace fs = std::filesystem;

namespace {

TEST(ImportRecords, EachLineChangesWhatItNames) {
  struct Case {
    std::string line;
    bool known;
    std::string after;  // the progress after the line, as Show prints it
  };
  auto show = [](const mirt::ImportProgress& p) {
    return "v" + std::to_string(p.version) + " f" + std::to_string(p.forum) + " " + std::to_string(p.messages) + "/" +
           std::to_string(p.bytesDone) + "/" + std::to_string(p.bytesTotal) + (p.done ? " done " : " - ") +
           std::to_string(p.doneForum) + "/" + std::to_string(p.doneMessages) + "/" + std::to_string(p.doneTopics) +
           (p.added ? " added " + std::to_string(p.addedMessages) + "/" + std::to_string(p.heldMessages) : "") +
           (p.failed ? " error[" + p.error + "]" : "");
  };
  const Case cases[] = {
      {"mirt-import-progress 1", true, "v1 f-1 0/0/0 - -1/0/0"},
      {"forum 7", true, "v0 f7 0/0/0 - -1/0/0"},
      {"progress 12 3400 9000", true, "v0 f-1 12/3400/9000 - -1/0/0"},
      {"done 7 41 40", true, "v0 f-1 0/0/0 done 7/41/40"},
      {"added 3 38", true, "v0 f-1 0/0/0 - -1/0/0 added 3/38"},
      {"error /mail/a\\\\b: No such file", true, "v0 f-1 0/0/0 - -1/0/0 error[/mail/a\\b: No such file]"},
      {"error line\\none\\x09tab\\x1B", true, "v0 f-1 0/0/0 - -1/0/0 error[line\none\ttab\x1B]"},
      {"error caf\xC3\xA9 \xE9", true, "v0 f-1 0/0/0 - -1/0/0 error[caf\xC3\xA9 \xE9]"},  // bytes kept
      // Not records: nothing changes.
      {"", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"forum", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"forum -3", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"forum 100", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"progress 1 2", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"progress 1 2 x", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"progress 1 2 99999999999999999999999", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"done 2 1", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"added 3", false, "v0 f-1 0/0/0 - -1/0/0"},
      {"warning later", false, "v0 f-1 0/0/0 - -1/0/0"},
  };
  for (const Case& c : cases) {
    mirt::ImportProgress p;
    EXPECT_EQ(mirt::ApplyImportRecord(c.line, p), c.known) << c.line;
    EXPECT_EQ(show(p), c.after) << c.line;
  }
}

class ImportChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTestFolder("mirt-import-child");
    mail = testsupport::MakeTestFolder("mirt-import-child-mail");
    testsupport::WriteAll(mail / "list.mbox", importchild::Mbox(30));
    folder = dir.string() + "/";
  }
  void TearDown() override {
    fs::remove_all(dir);
    fs::remove_all(mail);
  }
  // Runs mirt-import with arguments to its end.
  void Run(mirt::ImportProcess& child, const std::vector<std::string>& arguments,
           const std::vector<std::string>& environment = {}) {
    std::string error;
    ASSERT_TRUE(child.Start(mirt::ImportProgramBeside(), arguments, environment, error)) << error;
    child.Wait();
  }

  fs::path dir, mail;
  std::string folder;
};

TEST_F(ImportChildTest, RecordsNameTheForumTheProgressAndTheResult) {
  testsupport::WriteAll(dir / "FORUM1.IDX", "Kept\tme\tMarch 05, 2002 03:45 PM\t0\t1\t10\n");
  mirt::ImportProcess child;
  Run(child, {"--folder", folder, "--", (mail / "list.mbox").string()});
  const mirt::ImportProgress& p = child.progress();
  EXPECT_EQ(child.exitCode(), 0) << child.lastErrorLine();
  EXPECT_EQ(child.Failure(), "");
  EXPECT_EQ(p.version, 1);
  EXPECT_EQ(p.forum, 2);  // the next free one, said before it is written
  EXPECT_EQ(p.messages, 30u);
  EXPECT_EQ(p.bytesTotal, fs::file_size(mail / "list.mbox"));
  EXPECT_EQ(p.bytesDone, p.bytesTotal);
  EXPECT_TRUE(p.done);
  EXPECT_EQ(p.doneForum, 2);
  EXPECT_EQ(p.doneMessages, 30u);
  EXPECT_EQ(p.doneTopics, 30u);
  EXPECT_FALSE(p.failed);
  EXPECT_TRUE(fs::exists(dir / "FORUM2.IDX"));
  // Its summary, the last line it wrote on standard error.
  EXPECT_EQ(child.lastErrorLine().rfind("30 message(s) in 30 topic(s) written to forum 2", 0), 0u)
      << child.lastErrorLine();
}

// Cancel's SIGTERM while each of the forum's files is staged: the child ends
// by that signal, and the folder holds the old forum and nothing else.
TEST_F(ImportChildTest, SigtermWhileStagingLeavesTheOldForumAndNoTemporary) {
  mirt::ImportProcess first;
  Run(first, {"--folder", folder, "--forum", "1", "--", (mail / "list.mbox").string()});
  ASSERT_TRUE(first.progress().done) << first.Failure();
  const auto before = importchild::Contents(dir);
  testsupport::WriteAll(mail / "other.mbox", importchild::Mbox(12, "Other"));
  for (int k = 1; k <= 3; ++k) {  // the new index, database and store
    const std::string where = "stopped at staged file " + std::to_string(k);
    mirt::ImportProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(mirt::ImportProgramBeside(),
                            {"--folder", folder, "--forum", "1", "--replace", "--", (mail / "other.mbox").string()},
                            importchild::StopAtStaged(k), error))
        << error;
    ASSERT_TRUE(importchild::WaitUntilStopped(child.pid())) << where;
    EXPECT_EQ(importchild::Temporaries(dir).size(), static_cast<size_t>(k)) << where;
    child.Terminate();
    child.Wait();
    EXPECT_EQ(child.termSignal(), SIGTERM) << where;
    EXPECT_FALSE(child.progress().done) << where;
    const auto now = importchild::Contents(dir);
    EXPECT_EQ(importchild::Names(now), importchild::Names(before)) << where;
    EXPECT_TRUE(now == before) << where << ": the old forum's files changed";
  }
}

// Records that nobody reads any more (the window went away) stop the import
// as a cancel does, rather than a SIGPIPE that would leave its files.
TEST_F(ImportChildTest, AReaderThatGoesAwayStopsTheImport) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string program = mirt::ImportProgramBeside(), source = (mail / "list.mbox").string();
  std::vector<std::string> args = {program, "--folder", folder, "--progress-fd", "3", "--", source};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(importchild::Contents(dir).empty());
}

// However the child ends without its result, the failure is said, with what
// it said last or how it ended; never an empty (successful) one.
TEST_F(ImportChildTest, AChildThatDiesOrRefusesIsAFailureWithItsMessage) {
  // Killed while it writes.
  {
    mirt::ImportProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(mirt::ImportProgramBeside(), {"--folder", folder, "--", (mail / "list.mbox").string()},
                            importchild::StopAtStaged(1), error));
    ASSERT_TRUE(importchild::WaitUntilStopped(child.pid()));
    ::kill(child.pid(), SIGKILL);
    child.Wait();
    EXPECT_FALSE(child.progress().done);
    EXPECT_EQ(child.Failure(), "mirt-import ended by signal 9 (Killed)");
  }
  // Refused: every forum number taken.
  {
    for (int n = 1; n <= 99; ++n)
      if (n != 4) testsupport::WriteAll(dir / ("FORUM" + std::to_string(n) + ".IDX"), "");
    mirt::ImportProcess child;
    Run(child, {"--folder", folder, "--", (mail / "list.mbox").string()});
    EXPECT_EQ(child.exitCode(), 1);
    EXPECT_FALSE(child.progress().done);
    EXPECT_EQ(child.Failure(), "every forum number (1 to 3, 5 to 99) is taken in " + folder);
  }
  // Refused before it started: its usage line, not the usage text.
  {
    mirt::ImportProcess child;
    Run(child, {"--folder", folder, "--forum", "4", "--", (mail / "list.mbox").string()});
    EXPECT_EQ(child.exitCode(), 2);
    EXPECT_EQ(child.Failure(), "forum 4 is the favorites, which an import cannot write: choose 1 to 3 or 5 to 99");
  }
  // Not there at all.
  {
    mirt::ImportProcess child;
    std::string error;
    EXPECT_FALSE(child.Start((dir / "no-such-mirt-import").string(), {}, {}, error));
    EXPECT_EQ(error, "cannot start " + (dir / "no-such-mirt-import").string() + ": No such file or directory");
    EXPECT_FALSE(child.running());
  }
}

}  // namespace
