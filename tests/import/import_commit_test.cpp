// How mirt-import replaces a forum that is already there: a failure, a kill or
// an interrupt at any file step leaves the old forum or the new one for the
// next reader, never a mixture and never files of its own; the replaced files
// keep their permission bits, owner and links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/file_step_hook.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/forum_preparation.h"
#include "archive/forum_reservation.h"
#include "archive/message_text.h"
#include "archive/search.h"
#include "archive/topic_list.h"
#include "archive/topic_record.h"
#include "import/importer.h"
#include "support/kill_at_step.h"
#include "support/test_files.h"

namespace mirt::import {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::RunInterruptedAtStep;
using testsupport::RunKilledAtStep;
using testsupport::WriteAll;

std::string Mail(const std::string& id, const std::string& subject, const std::string& extra, int day) {
  return "From x@example.org Tue Mar  5 15:45:10 2002\nFrom: Writer <x@example.org>\nSubject: " + subject +
         "\nDate: " + std::to_string(day) + " Mar 2002 15:45:10 +0000\nMessage-ID: <" + id + ">\n" + extra + "\n" +
         "Text of " + subject + ", long enough to tell the forums apart by their sizes.\n\n";
}

// The forum before (two topics) and the one that replaces it (three topics,
// one with a reply): different sizes, so that a store of one read with the
// index of the other shows wrong texts.
const std::string kOldSource = Mail("o1@x", "Old one", "", 1) + Mail("o2@x", "Old two", "", 2);
const std::string kNewSource = Mail("n1@x", "New first", "", 3) +
                               Mail("n2@x", "Re: New first", "In-Reply-To: <n1@x>\n", 4) +
                               Mail("n3@x", "New second", "", 5) + Mail("n4@x", "New third", "", 6);

// The index, the store and the database that says what they hold.
struct Forum {
  std::string index, store, db;
  bool operator==(const Forum& o) const { return index == o.index && store == o.store && db == o.db; }
  bool operator!=(const Forum& o) const { return !(*this == o); }
};

// A process id that certainly does not run: a child that has ended.
pid_t DeadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
  return out;
}

class ImportCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTestFolder("mirt-import-commit");
    fs::create_directories(dir_ / "src");
    WriteAll(dir_ / "src/old.mbox", kOldSource);
    WriteAll(dir_ / "src/new.mbox", kNewSource);
    ImportSummary s;
    ASSERT_TRUE(Import("old.mbox", s)) << s.error;
    before_ = Files();
    // The new forum as an import into an empty folder writes it.
    const fs::path clean = dir_ / "clean";
    fs::create_directories(clean);
    ImportOptions o;
    o.folder = clean.string();
    o.sources = {(dir_ / "src/new.mbox").string()};
    ASSERT_TRUE(RunImport(o, nullptr, s)) << s.error;
    after_ = {ReadAll(clean / "FORUM3.IDX"), ReadAll(clean / "FORUM3.DAT"), ReadAll(clean / "FORUM3.DB")};
    fs::remove_all(clean);
    ASSERT_NE(before_, after_);
  }
  void TearDown() override {
    SetFileStepHookForTest(nullptr);
    fs::remove_all(dir_);
  }

  std::string Folder() const { return dir_.string() + "/"; }
  bool Import(const std::string& source, ImportSummary& summary) {
    ImportOptions o;
    o.folder = Folder();
    o.sources = {(dir_ / "src" / source).string()};
    return RunImport(o, nullptr, summary);
  }
  Forum Files() const { return {ReadAll(dir_ / "FORUM3.IDX"), ReadAll(dir_ / "FORUM3.DAT"), ReadAll(dir_ / "FORUM3.DB")}; }
  void Restore() {
    for (const std::string& name : Names(dir_))
      if (name != "src") fs::remove_all(dir_ / name);
    WriteAll(dir_ / "FORUM3.IDX", before_.index);
    WriteAll(dir_ / "FORUM3.DAT", before_.store);
    WriteAll(dir_ / "FORUM3.DB", before_.db);
  }
  // What a reader sees at its next access: the forum exactly as before or
  // exactly as after, every topic's text its own, and nothing else left.
  // withDb: the database is one of the two too (not so for the leftovers of
  // importers that knew none).
  void ExpectWholeForReader(const std::string& where, bool withDb = true) {
    ASSERT_TRUE(PrepareForum(Folder(), 3)) << where;
    Forum now = Files(), before = before_, after = after_;
    if (!withDb) now.db = before.db = after.db = "";
    EXPECT_TRUE(now == before || now == after) << where << "\nindex:\n" << now.index;
    TopicList list;
    LoadTopicIndex(Folder(), 3, list);
    for (size_t i = 0; i < list.size(); ++i) {
      std::string text;
      ASSERT_EQ(LoadTopicText(Folder(), list[i], text), TopicTextResult::kShown) << where;
      EXPECT_NE(text.find("Subject: " + std::string(FieldOf(list[i], 1)) + "\r\n"), std::string::npos)
          << where << ", topic " << i;
    }
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX", "src"})) << where;
  }

  fs::path dir_;
  Forum before_, after_;
};

// The steps an import over an existing forum takes, as the hook sees them.
struct StepLog {
  std::vector<std::pair<FileStep, std::string>> steps;
  bool Saw(FileStep step, const std::string& nameEnd) const {
    for (const auto& [s, path] : steps)
      if (s == step && path.size() >= nameEnd.size() &&
          path.compare(path.size() - nameEnd.size(), nameEnd.size(), nameEnd) == 0)
        return true;
    return false;
  }
};

TEST_F(ImportCommit, EveryFileStepGoesThroughTheArchiveCommit) {
  StepLog log;
  SetFileStepHookForTest([&](FileStep step, const std::string& path) {
    log.steps.emplace_back(step, path);
    return 0;
  });
  ImportSummary s;
  ASSERT_TRUE(Import("new.mbox", s)) << s.error;
  SetFileStepHookForTest(nullptr);
  EXPECT_EQ(Files(), after_);
  const std::string tmp = ".tmp-" + std::to_string(::getpid());
  for (const char* name : {"FORUM3.DAT", "FORUM3.IDX", "FORUM3.DB", "FORUM3.COMMIT"}) {
    EXPECT_TRUE(log.Saw(FileStep::kCreate, name + tmp)) << name;
    EXPECT_TRUE(log.Saw(FileStep::kWrite, name + tmp)) << name;
    EXPECT_TRUE(log.Saw(FileStep::kSync, name + tmp)) << name;
    EXPECT_TRUE(log.Saw(FileStep::kRename, std::string("/") + name)) << name;
  }
  EXPECT_TRUE(log.Saw(FileStep::kRemove, "/FORUM3.COMMIT"));
  // The marker's rename decides the change: both files are complete before it.
  size_t marker = std::string::npos, lastSync = 0;
  for (size_t i = 0; i < log.steps.size(); ++i) {
    if (log.steps[i].first == FileStep::kSync) lastSync = i;
    if (log.steps[i].first == FileStep::kRename && marker == std::string::npos) marker = i;
  }
  ASSERT_NE(marker, std::string::npos);
  EXPECT_NE(log.steps[marker].second.find("FORUM3.COMMIT"), std::string::npos);
  EXPECT_LT(lastSync, marker);
}

TEST_F(ImportCommit, AFailureAtAnyStepLeavesTheOldForumOrTheNew) {
  int failedUnchanged = 0;
  int k = 0;
  for (;; ++k) {
    Restore();
    int calls = 0;
    SetFileStepHookForTest([&](FileStep, const std::string&) { return calls++ == k ? ENOSPC : 0; });
    ImportSummary s;
    const bool done = Import("new.mbox", s);
    SetFileStepHookForTest(nullptr);
    const std::string where = "failing step " + std::to_string(k);
    if (calls <= k) {  // every step ran
      EXPECT_TRUE(done) << where << ": " << s.error;
      EXPECT_EQ(Files(), after_) << where;
      break;
    }
    if (!done) {
      EXPECT_NE(s.error.find(std::strerror(ENOSPC)), std::string::npos) << where << ": " << s.error;
      EXPECT_NE(s.error.find("FORUM3."), std::string::npos) << where << ": " << s.error;
      EXPECT_FALSE(s.written) << where;
      if (Files() == before_) ++failedUnchanged;
    }
    ExpectWholeForReader(where);
  }
  // Create, write and sync of both files and of the marker, its rename.
  EXPECT_GE(failedUnchanged, 10);
  EXPECT_GE(k, 13);
}

// A cancel asked at any of the importer's questions, up to the last one before
// the commit, keeps the old forum byte for byte and leaves no file of its own;
// one asked never lets the import through.
TEST_F(ImportCommit, ACancelAtAnyPointKeepsTheOldForumAndLeavesNothing) {
  struct Cancelling : ImportReporter {
    int at = -1;  // the question that says yes; -1: none
    int asked = 0;
    bool CancelRequested() override { return asked++ == at; }
  };
  Cancelling count;
  ImportSummary s;
  ImportOptions o;
  o.folder = Folder();
  o.sources = {(dir_ / "src/new.mbox").string()};
  ASSERT_TRUE(RunImport(o, &count, s)) << s.error;
  ASSERT_FALSE(s.cancelled);
  ASSERT_GE(count.asked, 5);  // between the messages, after reading, before the commit
  for (int at = 0; at < count.asked; ++at) {
    Restore();
    Cancelling cancel;
    cancel.at = at;
    const bool done = RunImport(o, &cancel, s);
    const std::string where = "cancel at question " + std::to_string(at);
    EXPECT_FALSE(done) << where;
    EXPECT_TRUE(s.cancelled) << where;
    EXPECT_FALSE(s.written) << where;
    EXPECT_EQ(s.error, "the import was cancelled") << where;
    EXPECT_EQ(Files(), before_) << where;
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX", "src"})) << where;
  }
}

TEST_F(ImportCommit, AKillAtAnyStepLeavesTheOldForumOrTheNew) {
  int k = 0, sawOld = 0, sawNew = 0;
  for (;; ++k) {
    Restore();
    const int status = RunKilledAtStep(k, [&] {
      ImportSummary s;
      return Import("new.mbox", s) ? 0 : 1;
    });
    ASSERT_GE(status, 0);
    const std::string where = "killed at step " + std::to_string(k);
    ExpectWholeForReader(where);
    if (!WIFSIGNALED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << where;
      EXPECT_EQ(Files(), after_) << where;
      break;
    }
    ++(Files() == before_ ? sawOld : sawNew);
  }
  EXPECT_GE(k, 13);
  EXPECT_GE(sawOld, 10);  // killed before the marker went in
  EXPECT_GE(sawNew, 2);   // killed between the renames: completed by the reader
}

TEST_F(ImportCommit, InterruptedImportsLeaveNoFilesBehind) {
  for (int sig : {SIGINT, SIGTERM}) {
    int interrupted = 0;
    for (int k = 0;; ++k) {
      Restore();
      // With the cleanup a program's main installs (mirt-import's does).
      const int status = RunInterruptedAtStep(k, sig, [&] {
        ImportSummary s;
        return Import("new.mbox", s) ? 0 : 1;
      });
      ASSERT_GE(status, 0);
      const std::string where = std::string(strsignal(sig)) + " at step " + std::to_string(k);
      // No reader has run: the import itself left nothing and no mixture.
      EXPECT_EQ(Names(dir_), (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX", "src"})) << where;
      const Forum now = Files();
      EXPECT_TRUE(now == before_ || now == after_) << where;
      if (!WIFSIGNALED(status)) {
        EXPECT_EQ(now, after_) << where;
        break;
      }
      // Ended by the signal itself, as the shell expects of an interrupt.
      EXPECT_EQ(WTERMSIG(status), sig) << where;
      ++interrupted;
    }
    EXPECT_GE(interrupted, 13) << strsignal(sig);
  }
}

TEST_F(ImportCommit, LeftoversOfDeadImportsGoAtTheNextRunOthersStay) {
  const std::string dead = std::to_string(DeadPid()), alive = std::to_string(::getppid());
  const std::set<std::string> kept = {"FORUM3.DAT.tmp-" + alive, "FORUM3.IDX.old-" + dead, "FORUM2.DAT.tmp-" + dead,
                                      "FORUM3.DAT.tmp-x1"};
  for (const std::string& name : kept) WriteAll(dir_ / name, "x");
  for (const char* name : {"FORUM3.DAT.tmp-", "FORUM3.IDX.tmp-", "FORUM3.COMMIT.tmp-", "FORUM3.DAT.old-"})
    WriteAll(dir_ / (name + dead), std::string(5000, 'x'));
  ImportSummary s;
  ASSERT_TRUE(Import("new.mbox", s)) << s.error;
  std::set<std::string> want = kept;
  want.insert({"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX", "src"});
  EXPECT_EQ(Names(dir_), want);
  EXPECT_EQ(Files(), after_);
}

// Importers of earlier versions renamed the store, then the index, keeping
// the old store as ".old-<pid>" meanwhile: each state one of them could die in
// is made whole at the next access.
TEST_F(ImportCommit, AnEarlierImporterKilledMidwayIsMadeWhole) {
  const std::string dead = std::to_string(DeadPid());
  const struct {
    const char* name;
    bool storeRenamed, indexRenamed;
  } cases[] = {
      {"before the renames", false, false},
      {"between the renames", true, false},
      {"after the renames", true, true},
  };
  for (const auto& c : cases) {
    Restore();
    WriteAll(dir_ / ("FORUM3.DAT.old-" + dead), before_.store);
    WriteAll(dir_ / (c.storeRenamed ? "FORUM3.DAT" : "FORUM3.DAT.tmp-" + dead), after_.store);
    WriteAll(dir_ / (c.indexRenamed ? "FORUM3.IDX" : "FORUM3.IDX.tmp-" + dead), after_.index);
    // Those importers knew no database: the one there stays as it was.
    ExpectWholeForReader(c.name, false);
    const Forum now = Files();
    EXPECT_EQ(now.index, c.storeRenamed ? after_.index : before_.index) << c.name;
    EXPECT_EQ(now.store, c.storeRenamed ? after_.store : before_.store) << c.name;
  }
}

// A pending change (killed after its marker) is completed by the search too,
// which reads forums without loading them first.
TEST_F(ImportCommit, TheSearchCompletesAPendingImportBeforeItReads) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetFileStepHookForTest([](FileStep step, const std::string& path) {
      if (step == FileStep::kRename && path.find("FORUM3.DAT") != std::string::npos) ::raise(SIGKILL);
      return 0;
    });
    ImportSummary s;
    ::_exit(Import("new.mbox", s) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(dir_ / "FORUM3.COMMIT"));
  EXPECT_EQ(Files(), before_);  // nothing renamed yet

  SearchContext ctx;
  ctx.options.folder = Folder();
  ASSERT_TRUE(RunSearch(ctx, {"second", kFindAllWords, kEntireMessage, 3, {}}, TopicList()));
  ASSERT_EQ(ctx.results.size(), 1u);
  EXPECT_EQ(FieldOf(ctx.results[0], 1), "New second");
  EXPECT_EQ(Files(), after_);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX", "src"}));
}

// A reader that comes while an import is renaming its files waits for it, so
// that neither does half of the other's renames (and the import's own rename
// never finds its file gone).
TEST_F(ImportCommit, AReaderWaitsForTheCommitInProgress) {
  int atRename[2], go[2];
  ASSERT_EQ(::pipe(atRename), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetFileStepHookForTest([&](FileStep step, const std::string& path) {
      if (step == FileStep::kRename && path.find("FORUM3.DAT") != std::string::npos) {
        char c = 'r';
        if (::write(atRename[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(3);
      }
      return 0;
    });
    ImportSummary s;
    ::_exit(Import("new.mbox", s) ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(atRename[0], &c, 1), 1);
  std::thread reader([this]() { PrepareForum(Folder(), 3); });
  // Time enough for a reader that does not wait to do the renames itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  reader.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {atRename[0], atRename[1], go[0], go[1]}) ::close(fd);
  EXPECT_EQ(Files(), after_);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX", "src"}));
}

TEST_F(ImportCommit, ModeOwnerAndLinksOfTheForumAreKept) {
  const mode_t oldMask = ::umask(022);
  ASSERT_EQ(::chmod((dir_ / "FORUM3.DAT").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((dir_ / "FORUM3.IDX").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir_ / "FORUM3.DAT").c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chown((dir_ / "FORUM3.IDX").c_str(), 4321, 4322), 0);
  }
  ImportSummary s;
  const bool done = Import("new.mbox", s);
  ::umask(oldMask);
  ASSERT_TRUE(done) << s.error;
  EXPECT_EQ(Files(), after_);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "FORUM3.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  ASSERT_EQ(::stat((dir_ / "FORUM3.IDX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Linked files: the links stay, their targets get the new forum.
  Restore();
  fs::create_directories(dir_ / "real");
  fs::rename(dir_ / "FORUM3.DAT", dir_ / "real/store");
  fs::rename(dir_ / "FORUM3.IDX", dir_ / "real/index");
  ASSERT_EQ(::chmod((dir_ / "real/store").c_str(), 0600), 0);
  fs::create_symlink("real/store", dir_ / "FORUM3.DAT");
  fs::create_symlink(dir_ / "real/index", dir_ / "FORUM3.IDX");
  ASSERT_TRUE(Import("new.mbox", s)) << s.error;
  ASSERT_TRUE(fs::is_symlink(dir_ / "FORUM3.DAT"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "FORUM3.IDX"));
  EXPECT_EQ(fs::read_symlink(dir_ / "FORUM3.DAT"), "real/store");
  EXPECT_EQ(Files(), after_);
  EXPECT_EQ(ReadAll(dir_ / "real/store"), after_.store);
  ASSERT_EQ(::stat((dir_ / "real/store").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Names(dir_ / "real"), (std::set<std::string>{"index", "store"}));
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX", "real", "src"}));
}

// A forum that another import holds is refused at once, with the forum named,
// and left as it was.
TEST_F(ImportCommit, AForumAnotherImportHoldsIsRefusedAtOnce) {
  ForumReservation other;
  ASSERT_EQ(other.Reserve(Folder(), 3), ForumReservation::Result::kReserved);
  ImportSummary s;
  EXPECT_FALSE(Import("new.mbox", s));
  EXPECT_TRUE(s.busy);
  EXPECT_FALSE(s.written);
  EXPECT_EQ(s.error, "forum 3 is busy: another import is writing it");
  EXPECT_EQ(Files(), before_);
  // A caller's reservation of another forum is not this one's.
  ForumReservation mine;
  ASSERT_EQ(mine.Reserve(Folder(), 5), ForumReservation::Result::kReserved);
  ImportOptions o;
  o.folder = Folder();
  o.forum = 3;
  o.sources = {(dir_ / "src/new.mbox").string()};
  o.reservation = &mine;
  EXPECT_FALSE(RunImport(o, nullptr, s));
  EXPECT_EQ(Files(), before_);
  other.Release();
  EXPECT_TRUE(Import("new.mbox", s)) << s.error;
  EXPECT_EQ(Files(), after_);
}

// An import into a new forum killed at any step (its first rename too):
// once a program has opened the folder, the forum is there whole or not at
// all, and then its number is free again.
TEST_F(ImportCommit, ANewForumKilledAtAnyStepIsWholeOrGoneWithItsNumber) {
  const fs::path folder = dir_ / "new";
  fs::create_directories(folder);
  for (int n : {1, 2, 3}) WriteAll(folder / IndexFileName(n), "");
  const std::set<std::string> none = Names(folder);
  std::set<std::string> whole = none;
  whole.insert({"FORUM5.DAT", "FORUM5.DB", "FORUM5.IDX"});
  auto importNext = [&] {
    ForumReservation reservation;
    if (reservation.ReserveNext(folder.string() + "/") != ForumReservation::Result::kReserved) return 2;
    ImportOptions o;
    o.folder = folder.string() + "/";
    o.forum = reservation.forum();
    o.reservation = &reservation;
    o.sources = {(dir_ / "src/new.mbox").string()};
    ImportSummary s;
    return RunImport(o, nullptr, s) && o.forum == 5 ? 0 : 1;
  };
  int k = 0, sawNone = 0, sawWhole = 0;
  for (;; ++k) {
    const int status = RunKilledAtStep(k, importNext);
    ASSERT_GE(status, 0);
    const std::string where = "killed at step " + std::to_string(k);
    ASSERT_TRUE(PrepareArchive(folder.string() + "/")) << where;  // what every program does first
    const std::set<std::string> names = Names(folder);
    if (names == none) {
      EXPECT_EQ(NextFreeForum(folder.string() + "/"), 5) << where;
      ++sawNone;
    } else {
      EXPECT_EQ(names, whole) << where;
      EXPECT_EQ(ReadAll(folder / "FORUM5.IDX"), after_.index) << where;
      EXPECT_EQ(ReadAll(folder / "FORUM5.DAT"), after_.store) << where;
      ++sawWhole;
      for (const char* name : {"FORUM5.DAT", "FORUM5.DB", "FORUM5.IDX"}) fs::remove(folder / name);
    }
    if (!WIFSIGNALED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << where;
      break;
    }
    ASSERT_LT(k, 200);
  }
  EXPECT_GE(sawNone, 10);
  EXPECT_GE(sawWhole, 3);
}

}  // namespace
}  // namespace mirt::import
