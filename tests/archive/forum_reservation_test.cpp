// Forum numbers reserved by imports, and what a program finds when it opens
// a folder where a writer was killed: a reservation is one import's alone and
// goes with its process; an index build killed or failing at any step leaves,
// once the folder is opened, the old index or the new one and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/file_io.h"
#include "archive/file_step_hook.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/forum_reservation.h"
#include "archive/search.h"
#include "archive/topic_list.h"
#include "archive/text_index.h"
#include "archive/text_index_builder.h"
#include "archive_fixture.h"
#include "support/kill_at_step.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testsupport::RunKilledAtStep;
using testing::WriteBytes;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

TEST(ForumReservation, OneHolderAtATimeAndItsDeathFreesTheNumber) {
  TempFolder dir;
  ForumReservation first, second;
  ASSERT_EQ(first.Reserve(dir.path(), 5), ForumReservation::Result::kReserved);
  EXPECT_TRUE(first.Holds(dir.path(), 5));
  // Even in the same process a second holder is refused, and told what the
  // first one does.
  EXPECT_EQ(second.Reserve(dir.path(), 5), ForumReservation::Result::kBusy);
  EXPECT_FALSE(second.otherAdds());
  first.SetAdding(true);
  EXPECT_EQ(second.Reserve(dir.path(), 5), ForumReservation::Result::kBusy);
  EXPECT_TRUE(second.otherAdds());
  EXPECT_EQ(ForumBusyMessage(5, true), "forum 5 is busy: another import is adding to it");
  EXPECT_TRUE(ForumReserved(dir.path(), 5));
  // Reserved but without files: no forum to list, and no number to give.
  EXPECT_EQ(MessageForums(dir.path()), (std::vector<int>{1, 2, 3}));
  for (int n : {1, 2, 3}) WriteBytes(dir / IndexFileName(n), "");
  EXPECT_EQ(NextFreeForum(dir.path()), 6);
  first.Release();
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"FORUM1.IDX", "FORUM2.IDX", "FORUM3.IDX"}));
  EXPECT_EQ(NextFreeForum(dir.path()), 5);

  // A holder killed: its file stays, but holds nothing.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ForumReservation r;
    if (r.Reserve(dir.path(), 5) != ForumReservation::Result::kReserved) ::_exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(FileExists(dir / "FORUM5.LOCK"));
  EXPECT_FALSE(ForumReserved(dir.path(), 5));
  EXPECT_EQ(NextFreeForum(dir.path()), 5);
  ASSERT_TRUE(PrepareArchive(dir.path()));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"FORUM1.IDX", "FORUM2.IDX", "FORUM3.IDX"}));
  ASSERT_EQ(second.Reserve(dir.path(), 5), ForumReservation::Result::kReserved);
  EXPECT_EQ(first.Reserve(dir.path(), 4), ForumReservation::Result::kFailed);  // the favorites
}

// Imports started at the same moment, each asking for the next free number:
// every one gets its own.
TEST(ForumReservation, ImportsStartedTogetherGetDifferentNumbers) {
  TempFolder dir;
  constexpr int kImports = 6;
  int go[2], numbers[2], hold[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(numbers), 0);
  ASSERT_EQ(::pipe(hold), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kImports; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(hold[1]);
      char c;
      if (::read(go[0], &c, 1) != 1) ::_exit(2);
      ForumReservation r;
      if (r.ReserveNext(dir.path()) != ForumReservation::Result::kReserved) ::_exit(1);
      const char n = static_cast<char>(r.forum());
      if (::write(numbers[1], &n, 1) != 1) ::_exit(3);
      // Held until every one has chosen (the parent closes hold).
      while (::read(hold[0], &c, 1) > 0) {
      }
      r.Release();
      ::_exit(0);
    }
    children.push_back(child);
  }
  ASSERT_EQ(::write(go[1], std::string(kImports, 'g').data(), kImports), kImports);
  std::set<int> got;
  for (int i = 0; i < kImports; ++i) {
    char n = 0;
    ASSERT_EQ(::read(numbers[0], &n, 1), 1);
    got.insert(n);
  }
  ::close(hold[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int fd : {go[0], go[1], numbers[0], numbers[1], hold[0]}) ::close(fd);
  EXPECT_EQ(got, (std::set<int>{1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{});  // each gave its number back
}

// A forum of some hundred kilobytes, indexed in small blocks so that the
// build has many steps.
struct IndexedForum {
  TempFolder dir;
  std::string store, index;
  IndexedForum() {
    std::string idx, dat;
    for (int i = 0; dat.size() < 60000; ++i) {
      const std::string text = "topic " + std::to_string(i) + " alpha beta gamma word" + std::to_string(i * 7) + "\r\n";
      idx += "s" + std::to_string(i) + "\ta\td\t" + std::to_string(i) + "\t" + std::to_string(dat.size() + 1) + "\t" +
             std::to_string(text.size()) + "\n";
      dat += text;
    }
    WriteBytes(dir / "FORUM1.IDX", idx);
    WriteBytes(dir / "FORUM1.DAT", dat);
    store = dir / "FORUM1.DAT";
    index = dir / "FORUM1.NGX";
  }
  TextIndexBuild Build(std::string* message = nullptr) const {
    TextIndexOptions options;
    options.blockShift = 12;
    options.smallestStore = 0;
    options.segmentPairs = 20000;
    options.readBytes = 3 * 4096;
    options.rebuild = true;
    return BuildTextIndex(store, index, options, message);
  }
};

TEST(ArchiveOpen, AnIndexBuildKilledAtAnyStepLeavesTheOldIndexOrTheNew) {
  IndexedForum forum;
  ASSERT_EQ(forum.Build(), TextIndexBuild::kBuilt);
  const std::string built = ReadWholeFile(forum.index), table = ReadWholeFile(forum.dir / "FORUM1.NGT");
  ASSERT_FALSE(built.empty());
  ASSERT_FALSE(table.empty());
  const std::set<std::string> without = {"FORUM1.DAT", "FORUM1.IDX"};
  const std::set<std::string> with = {"FORUM1.DAT", "FORUM1.IDX", "FORUM1.NGT", "FORUM1.NGX"};
  int sawOld = 0, sawNew = 0, k = 0;
  for (;; ++k) {
    ::unlink(forum.index.c_str());
    ::unlink((forum.dir / "FORUM1.NGT").c_str());
    const int status = RunKilledAtStep(k, [&] { return forum.Build() == TextIndexBuild::kBuilt ? 0 : 1; });
    ASSERT_GE(status, 0);
    const std::string where = "killed at step " + std::to_string(k);
    // What every program does when it opens the folder.
    ASSERT_TRUE(PrepareArchive(forum.dir.path())) << where;
    const std::set<std::string> names = Names(forum.dir.path());
    if (names == without) {
      ++sawOld;
    } else {
      EXPECT_EQ(names, with) << where;
      EXPECT_EQ(ReadWholeFile(forum.index), built) << where;
      EXPECT_EQ(ReadWholeFile(forum.dir / "FORUM1.NGT"), table) << where;
      ++sawNew;
    }
    if (!WIFSIGNALED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << where;
      break;
    }
    ASSERT_LT(k, 400);
  }
  EXPECT_GE(sawOld, 5);  // killed while writing and flushing
  EXPECT_GE(sawNew, 2);  // killed after the marker, completed at the opening
}

// Refused or failing file steps (EACCES where a file is made, EIO where one
// is read, at every such step): the build fails naming the file and the
// cause, and once the folder is opened nothing of it is left.
TEST(ArchiveOpen, FaultsInTheIndexCommitLeaveNothingBehind) {
  IndexedForum forum;
  const std::set<std::string> without = {"FORUM1.DAT", "FORUM1.IDX"};
  const std::set<std::string> with = {"FORUM1.DAT", "FORUM1.IDX", "FORUM1.NGT", "FORUM1.NGX"};
  const struct {
    FileStep step;
    int code;
  } faults[] = {{FileStep::kCreate, EACCES}, {FileStep::kRead, EIO}, {FileStep::kRename, EACCES}};
  for (const auto& fault : faults) {
    int failures = 0;
    for (int k = 0;; ++k) {
      ::unlink(forum.index.c_str());
      ::unlink((forum.dir / "FORUM1.NGT").c_str());
      int seen = 0;
      std::string failedFile;
      SetFileStepHookForTest([&](FileStep step, const std::string& path) {
        if (step != fault.step || seen++ != k) return 0;
        failedFile = path.substr(path.rfind('/') + 1);
        return fault.code;
      });
      std::string message;
      const TextIndexBuild result = forum.Build(&message);
      SetFileStepHookForTest(nullptr);
      const std::string where = "fault " + std::string(std::strerror(fault.code)) + " at step " + std::to_string(k);
      if (seen <= k) {
        EXPECT_EQ(result, TextIndexBuild::kBuilt) << where << ": " << message;
        break;
      }
      ++failures;
      if (result == TextIndexBuild::kFailed) {
        EXPECT_NE(message.find(std::strerror(fault.code)), std::string::npos) << where << ": " << message;
        EXPECT_NE(message.find("FORUM1."), std::string::npos) << where << ": " << message;
      }
      if (fault.step == FileStep::kRead && failedFile == "FORUM1.DAT") {
        EXPECT_NE(message.find("cannot read " + forum.store + ": Input/output error"), std::string::npos)
            << where << ": " << message;
      }
      ASSERT_TRUE(PrepareArchive(forum.dir.path())) << where;
      const std::set<std::string> names = Names(forum.dir.path());
      EXPECT_TRUE(names == without || names == with) << where << ": " << ::testing::PrintToString(names);
      ASSERT_LT(k, 100);
    }
    EXPECT_GE(failures, 2) << std::strerror(fault.code);
  }
}

// An index that cannot be read is named with the cause, and the search
// scans the forum instead, with the same results.
TEST(ArchiveOpen, AnUnreadableIndexIsNamedAndTheForumScanned) {
  IndexedForum forum;
  ASSERT_EQ(forum.Build(), TextIndexBuild::kBuilt);
  SearchContext ctx;
  ctx.options.folder = forum.dir.path();
  std::string note;
  ctx.options.indexNote = [&](int, const std::string& n) { note = n; };
  const SearchRequest request{"word70", kFindAllWords, kEntireMessage, 1, {}};
  ASSERT_TRUE(RunSearch(ctx, request, TopicList()));
  const size_t found = ctx.results.size();
  ASSERT_GT(found, 0u);
  EXPECT_EQ(note.rfind("the index narrows", 0), 0u) << note;
  SetFileStepHookForTest([&](FileStep step, const std::string& path) {
    return step == FileStep::kRead && path == forum.index ? EIO : 0;
  });
  SearchContext again;
  again.options.folder = forum.dir.path();
  again.options.indexNote = ctx.options.indexNote;
  const bool searched = RunSearch(again, request, TopicList());
  // A build that cannot read the index it would extend fails, naming it.
  std::string message;
  TextIndexOptions extend;
  extend.smallestStore = 0;
  const TextIndexBuild built = BuildTextIndex(forum.store, forum.index, extend, &message);
  SetFileStepHookForTest(nullptr);
  ASSERT_TRUE(searched);
  EXPECT_EQ(note, "scanned: cannot read " + forum.index + ": Input/output error");
  EXPECT_EQ(again.results.size(), found);
  EXPECT_EQ(built, TextIndexBuild::kFailed);
  EXPECT_EQ(message, "cannot read " + forum.index + ": Input/output error");
  ASSERT_TRUE(PrepareArchive(forum.dir.path()));
  EXPECT_EQ(Names(forum.dir.path()),
            (std::set<std::string>{"FORUM1.DAT", "FORUM1.IDX", "FORUM1.NGT", "FORUM1.NGX"}));
}

}  // namespace
}  // namespace mirt
