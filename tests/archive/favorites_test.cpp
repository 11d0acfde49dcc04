/*
 * Tests the favorites forum, number 4, kept as Forum4.idx (one tab-separated record per line:
 * subject, author, date, number, one-based store position, length) and Forum4.dat (the texts back
 * to back). AddFavorite appends a record and its text, DeleteFavorite removes the record whose
 * fourth field matches, renumbers the rest and packs the store, and PrepareFavorites finishes or
 * discards a change left pending. The Favorites fixture reads both files back raw and through
 * LoadTopicIndex and LoadTopicText. FavoritesFaults fills three favorites and checks that an
 * injected failure, a kill, a full disk or a read-only mount leaves either the old files or the
 * new ones.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "archive/favorites.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "archive/file_step_hook.h"
#include "archive/forum_numbers.h"
#include "archive/message_text.h"
#include "archive/topic_list.h"
#include "archive/topic_record.h"
#include "archive_fixture.h"
#include "support/kill_at_step.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testsupport::RunKilledAtStep;
using testing::WriteBytes;

// A viewer text as the viewer holds it: CR LF lines, header lines 3 to 5.
std::string ViewerText(const std::string& subject, const std::string& author, const std::string& body) {
  return "Link:    http://forum/t?1\r\n\r\nSubject: " + subject + "\r\nAuthor:  " + author +
         "\r\nDate:    March 05, 2002 03:45 PM\r\n\r\n" + body + "\r\n";
}

// The seventh field is the forum the shown record came from; with 4 there, as in the refused add
// below, the record is itself a favorite.
const std::string kShown = "s\ta\td\t0\t1\t10\t2";  // a selected record of forum 2

class Favorites : public ::testing::Test {
 protected:
  std::string Index() const { return ReadWholeFile(ArchiveFilePath(dir_.path(), "Forum4.idx")); }
  std::string Store() const { return ReadWholeFile(ArchiveFilePath(dir_.path(), "Forum4.dat")); }
  // Each call reloads the index from disk, so a test sees the files as the last change left them.
  TopicList List() const {
    TopicList list;
    LoadTopicIndex(dir_.path(), 4, list);
    return list;
  }
  // Fails the test unless the record loads as kShown; the returned text has CR LF line ends again,
  // as the last check of HeaderFieldsFromShortOrOddLines shows.
  std::string Shown(size_t i) const {
    std::string text;
    EXPECT_EQ(LoadTopicText(dir_.path(), List()[i], text), TopicTextResult::kShown);
    return text;
  }
  TempFolder dir_;
};

TEST_F(Favorites, AddAppendsARecordAndTheTextWithoutCr) {
  std::string first = ViewerText("First topic", "amy, member", "hello\r\n" + replyBanner + "\r\nreply");
  ASSERT_TRUE(AddFavorite(dir_.path(), first, kShown));
  EXPECT_TRUE(FileExists(dir_ / "Forum4.idx"));
  EXPECT_TRUE(FileExists(dir_ / "Forum4.dat"));
  std::string stored = first;
  // The store keeps the text with every CR removed, so the length field is that of the stripped
  // text.
  stored.erase(std::remove(stored.begin(), stored.end(), '\r'), stored.end());
  EXPECT_EQ(Store(), stored);
  // "amy, member" is stored as "amy": the author field keeps what comes before the comma.
  EXPECT_EQ(Index(), "First topic\tamy\tMarch 05, 2002 03:45 PM\t0\t1\t" + std::to_string(stored.size()) + "\r\n");

  // The same topic again is a second favorite; no row selected works as well.
  ASSERT_TRUE(AddFavorite(dir_.path(), first, kShown));
  ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText("Third", "bo", "x"), ""));
  TopicList list = List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(FieldOf(list[1], 4), "1");
  // Positions are one-based and texts follow each other directly, so the second record starts at
  // the first text's length plus 1.
  EXPECT_EQ(RecordPosition(list[1]), static_cast<int64_t>(stored.size()) + 1);
  // "bo" becomes "b": without a comma the author loses its last character.
  EXPECT_EQ(FieldOf(list[2], 2), "b");  // no comma: the last character goes
  // Shown again, a favorite has its banners and counts them as replies.
  EXPECT_EQ(Shown(0), first);
  EXPECT_EQ(CountReplies(Shown(1)), 1);
}

TEST_F(Favorites, AddDoesNothingForAnEmptyViewerOrAShownFavorite) {
  EXPECT_FALSE(AddFavorite(dir_.path(), "", kShown));
  // The shown record names forum 4, so the viewer holds a favorite and nothing is added.
  EXPECT_FALSE(AddFavorite(dir_.path(), "text", "s\ta\td\t0\t1\t4\t4"));
  EXPECT_FALSE(FileExists(dir_ / "Forum4.idx"));
  EXPECT_FALSE(FileExists(dir_ / "Forum4.dat"));
}

TEST_F(Favorites, HeaderFieldsFromShortOrOddLines) {
  ASSERT_TRUE(AddFavorite(dir_.path(), "one line only", kShown));
  ASSERT_TRUE(AddFavorite(dir_.path(), "1\n2\nSubject: a\tb\nshort\n123456789", kShown));
  TopicList list = List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].substr(0, 6), "\t\t\t0\t1");
  // A TAB in the subject would shift the fields; it is kept as a blank.
  EXPECT_EQ(FieldOf(list[1], 1), "a b");
  EXPECT_EQ(FieldOf(list[1], 2), "");
  EXPECT_EQ(FieldOf(list[1], 3), "");
  // "one line only" is 13 bytes, so the second text starts at 13 + 1 = 14.
  EXPECT_EQ(RecordPosition(list[1]), 14);
  EXPECT_EQ(Shown(1), "1\r\n2\r\nSubject: a\tb\r\nshort\r\n123456789\r\n");
}

TEST_F(Favorites, ExistingFilesAreFoundWhateverTheirCase) {
  WriteBytes(dir_ / "FORUM4.IDX", "Old\tx\td\t0\t1\t3\r\n");
  WriteBytes(dir_ / "FORUM4.DAT", "old");
  // Files that already exist in upper case are extended under their own names rather than beside
  // new Forum4 files.
  ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText("New", "y,", "z"), kShown));
  EXPECT_FALSE(FileExists(dir_ / "Forum4.idx"));
  TopicList list = List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].substr(0, 10), "New\ty\tMarc");
  // The existing store holds the 3 bytes "old", so the new text starts at 3 + 1 = 4.
  EXPECT_EQ(RecordPosition(list[1]), 4);
  ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
  EXPECT_EQ(ReadWholeFile(dir_ / "FORUM4.IDX").substr(0, 6), "New\ty\t");
  // Deleting needs a non-empty viewer text and a shown record of forum 4.
  EXPECT_TRUE(CanDeleteFavorite(dir_.path(), "text", "New\ty\td\t0\t1\t1\t4"));
  EXPECT_FALSE(CanDeleteFavorite(dir_.path(), "", "New\ty\td\t0\t1\t1\t4"));
  EXPECT_FALSE(CanDeleteFavorite(dir_.path(), "text", kShown));
}

TEST_F(Favorites, DeleteRenumbersAndPacks) {
  for (const char* s : {"zero", "one", "two"}) ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText(s, "a,", s), kShown));
  std::string one = Shown(1), two = Shown(2);
  // Deleting number 0 must leave numbers 0 and 1, positions starting again at 1, and a store no
  // larger than the two texts.
  ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
  TopicList list = List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(FieldOf(list[0], 1), "one");
  EXPECT_EQ(FieldOf(list[0], 4), "0");
  EXPECT_EQ(FieldOf(list[1], 4), "1");
  EXPECT_EQ(RecordPosition(list[0]), 1);
  EXPECT_EQ(RecordPosition(list[1]), RecordLength(list[0]) + 1);
  EXPECT_EQ(static_cast<int64_t>(Store().size()), RecordLength(list[0]) + RecordLength(list[1]));
  EXPECT_EQ(Shown(0), one);
  EXPECT_EQ(Shown(1), two);
  EXPECT_EQ(Index().substr(Index().size() - 2), "\r\n");

  // The only favorite left: both files go.
  ASSERT_TRUE(DeleteFavorite(dir_.path(), 1));
  // Deleting the last favorite removes both files, and a delete with no files left fails.
  ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
  EXPECT_FALSE(FileExists(dir_ / "Forum4.idx"));
  EXPECT_FALSE(FileExists(dir_ / "Forum4.dat"));
  EXPECT_FALSE(DeleteFavorite(dir_.path(), 0));
}

TEST_F(Favorites, DeleteGoesByFieldFourAndKeepsOnlyBytesThatExist) {
  // Numbers that went wrong (5, 5, 9) and a length past the end of the store.
  WriteBytes(dir_ / "Forum4.idx", "A\ta\td\t5\t1\t2\r\nB\tb\td\t5\t3\t2\nC\tc\td\t9\t5\t100\r\n\r\n");
  WriteBytes(dir_ / "Forum4.dat", "aabbcc");
  EXPECT_FALSE(DeleteFavorite(dir_.path(), 1));  // nobody has number 1: nothing changes
  EXPECT_EQ(Store(), "aabbcc");
  ASSERT_TRUE(DeleteFavorite(dir_.path(), 9));
  // Removing 9 renumbers A and B to 0 and 1, ends every line with CR LF and drops the empty line.
  EXPECT_EQ(Index(), "A\ta\td\t0\t1\t2\r\nB\tb\td\t1\t3\t2\r\n");
  EXPECT_EQ(Store(), "aabb");
  WriteBytes(dir_ / "Forum4.idx", "A\ta\td\t0\t1\t2\r\nC\tc\td\t1\t5\t100\r\n");
  WriteBytes(dir_ / "Forum4.dat", "aabbcc");
  ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
  // C's length is cut to the 2 bytes "cc" that exist, and its position becomes 1.
  EXPECT_EQ(Index(), "C\tc\td\t0\t1\t2\r\n");
  EXPECT_EQ(Store(), "cc");
}

TEST_F(Favorites, AFullDiskChangesNothing) {
  ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText("kept", "a,", std::string(200, 'k')), kShown));
  const std::string index = Index(), store = Store();
  // Files may not grow past 300 bytes: the next store write fails midway.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored so that writing past the limit fails with an error instead of ending the
  // process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 300;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool added = AddFavorite(dir_.path(), ViewerText("lost", "b,", std::string(200, 'l')), kShown);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(added);
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(Store(), store);
  // The shell check passes only if no name in the folder contains "tmp", so the failed add must
  // remove its temporary files.
  EXPECT_EQ(std::system(("test -z \"$(ls " + dir_.path() + " | grep tmp)\"").c_str()), 0);
}

// The names in a folder, for checking that nothing was left behind. The lock
// file stays by design once the favorites have changed.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != kFavoritesLockName) out.insert(entry.path().filename());
  return out;
}

// A process id that is certainly not running: a child that has ended.
pid_t DeadPid() {
  // The child exits at once and is reaped by waitpid, so its pid names a process that has ended.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

struct FavoritesChange {
  const char* name;
  // The error pointer is null when the outcome alone is checked, as in After and in the kill test.
  std::function<bool(const std::string& folder, FileError* error)> run;
};

// Two deletes and an add, each applied to the three favorites of FavoritesFaults.
const FavoritesChange kChanges[] = {
    {"delete the middle one", [](const std::string& f, FileError* e) { return DeleteFavorite(f, 1, e); }},
    {"delete the first one", [](const std::string& f, FileError* e) { return DeleteFavorite(f, 0, e); }},
    {"add one",
     [](const std::string& f, FileError* e) { return AddFavorite(f, ViewerText("new", "n,", "body"), kShown, e); }},
};

// Three favorites of different lengths, and the files as each change leaves them.
class FavoritesFaults : public Favorites {
 protected:
  void SetUp() override {
    Fill(dir_.path());
    before_ = {Index(), Store()};
  }
  static void Fill(const std::string& folder) {
    for (const char* s : {"zero", "one", "two"})
      ASSERT_TRUE(AddFavorite(folder, ViewerText(s, "a,", std::string(std::strlen(s) * 40, s[0])), kShown));
  }
  // Runs the change on a fresh copy in another folder, giving the files a run without faults
  // leaves.
  static std::pair<std::string, std::string> After(const FavoritesChange& change) {
    TempFolder clean;
    Fill(clean.path());
    EXPECT_TRUE(change.run(clean.path(), nullptr));
    return {ReadWholeFile(clean / "Forum4.idx"), ReadWholeFile(clean / "Forum4.dat")};
  }
  // Rewrites both files before each attempt, so every failing step starts from the same state.
  void Restore() {
    WriteBytes(dir_ / "Forum4.idx", before_.first);
    WriteBytes(dir_ / "Forum4.dat", before_.second);
  }
  // The favorites are whole: exactly as before or exactly as after, and no
  // temporary file or marker is left once the next access has run.
  void ExpectWhole(const std::pair<std::string, std::string>& after, const std::string& where) {
    // PrepareFavorites runs first, as the next access would, to complete or undo a pending change;
    // only then must the files match one of the two states, with only the two forum files left
    // beside the lock.
    ASSERT_TRUE(PrepareFavorites(dir_.path())) << where;
    std::pair<std::string, std::string> now{Index(), Store()};
    EXPECT_TRUE(now == before_ || now == after) << where << "\nindex:\n" << now.first;
    EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"Forum4.dat", "Forum4.idx"})) << where;
  }
  std::pair<std::string, std::string> before_;
};

TEST_F(FavoritesFaults, AFailureAtAnyStepLeavesTheFavoritesWhole) {
  for (const FavoritesChange& change : kChanges) {
    const auto after = After(change);
    int failedBefore = 0;
    for (int k = 0;; ++k) {
      Restore();
      int calls = 0;
      // The hook counts every file step and fails step k with ENOSPC.
      SetFileStepHookForTest([&](FileStep, const std::string&) { return calls++ == k ? ENOSPC : 0; });
      FileError error;
      bool done = change.run(dir_.path(), &error);
      SetFileStepHookForTest(nullptr);
      const std::string where = std::string(change.name) + ", failing step " + std::to_string(k);
      // Fewer than k + 1 steps ran, so no fault was injected: the change must be complete, and the
      // loop ends.
      if (calls <= k) {  // every step ran: the change is complete
        EXPECT_TRUE(done) << where;
        EXPECT_EQ(Index(), after.first) << where;
        break;
      }
      // A failure after the change is committed can still end in success; the files must then be
      // the new ones.
      if (done) {
        ExpectWhole(after, where);
        EXPECT_EQ(Index(), after.first) << where;
        continue;
      }
      EXPECT_EQ(error.code, ENOSPC) << where;
      EXPECT_NE(error.path.find("Forum4."), std::string::npos) << where;
      // Counts the steps whose failure left both files untouched; each change must have more than
      // two.
      if (Index() == before_.first && Store() == before_.second) ++failedBefore;
      ExpectWhole(after, where);
    }
    EXPECT_GT(failedBefore, 2) << change.name;
  }
}

TEST_F(FavoritesFaults, AKillAtAnyStepLeavesTheFavoritesWhole) {
  for (const FavoritesChange& change : kChanges) {
    const auto after = After(change);
    for (int k = 0;; ++k) {
      Restore();
      // Runs the change in a child that is killed at step k and returns its wait status; the child
      // exits 0 when the change succeeds.
      const int status = RunKilledAtStep(k, [&] { return change.run(dir_.path(), nullptr) ? 0 : 1; });
      ASSERT_GE(status, 0);
      const std::string where = std::string(change.name) + ", killed at step " + std::to_string(k);
      ExpectWhole(after, where);
      // A child that was not killed ran every step, so the loop ends.
      if (!WIFSIGNALED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << where;
        EXPECT_EQ(Index(), after.first) << where;
        EXPECT_EQ(Store(), after.second) << where;
        break;
      }
    }
  }
}

// A real full disk and a read-only folder: a small tmpfs of our own (needs
// the right to mount; skipped without it).
TEST_F(FavoritesFaults, AFullOrReadOnlyDiskChangesNothingAndSaysWhy) {
  const std::string mnt = dir_ / "small";
  ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
  // Mounting needs privilege; without it the test is skipped.
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  // Detaches the mount however the test leaves this scope, including on a failed assertion.
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  const std::string folder = mnt + "/";
  Fill(folder);
  const std::string index = ReadWholeFile(folder + "Forum4.idx"), store = ReadWholeFile(folder + "Forum4.dat");

  // Fill the disk, then give room back a page at a time until a delete fits.
  const std::string filler = folder + "filler";
  {
    FILE* f = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string page(4096, 'f');
    // Writes 4096-byte pages until a write or flush fails, leaving the tmpfs full.
    while (std::fwrite(page.data(), 1, page.size(), f) == page.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  FileError error;
  EXPECT_FALSE(AddFavorite(folder, ViewerText("more", "m,", std::string(500, 'm')), kShown, &error));
  EXPECT_EQ(error.code, ENOSPC);
  // The error names the store, the file that could not grow.
  EXPECT_EQ(error.path, folder + "Forum4.dat");
  EXPECT_EQ(DescribeFileError(error), folder + "Forum4.dat: " + std::strerror(ENOSPC));
  bool deleted = false;
  // Gives back 1024 bytes at a time until a delete fits; every delete that fails must report
  // ENOSPC and leave both files unchanged.
  for (off_t size = FileSizeOf(filler); size >= 0 && !deleted; size -= 1024) {
    ASSERT_EQ(::truncate(filler.c_str(), size), 0);
    error = FileError{};
    deleted = DeleteFavorite(folder, 0, &error);
    ASSERT_TRUE(PrepareFavorites(folder));
    if (!deleted) {
      EXPECT_EQ(error.code, ENOSPC);
      EXPECT_EQ(ReadWholeFile(folder + "Forum4.idx"), index);
      EXPECT_EQ(ReadWholeFile(folder + "Forum4.dat"), store);
    }
    std::set<std::string> names = Names(folder);
    names.erase("filler");
    EXPECT_EQ(names, (std::set<std::string>{"Forum4.dat", "Forum4.idx"}));
  }
  EXPECT_TRUE(deleted);
  const std::string afterDelete = ReadWholeFile(folder + "Forum4.idx");
  // After one delete, two records remain in the index.
  EXPECT_EQ(std::count(afterDelete.begin(), afterDelete.end(), '\n'), 2);

  // The same tmpfs remounted read-only: an add and a delete both fail with EROFS, and the index
  // stays as it was.
  ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
  error = FileError{};
  EXPECT_FALSE(AddFavorite(folder, ViewerText("more", "m,", "m"), kShown, &error));
  EXPECT_EQ(error.code, EROFS);
  error = FileError{};
  EXPECT_FALSE(DeleteFavorite(folder, 0, &error));
  EXPECT_EQ(error.code, EROFS);
  EXPECT_EQ(ReadWholeFile(folder + "Forum4.idx"), afterDelete);
}

TEST_F(Favorites, LinkedFilesKeepTheirLinksAndGetTheChange) {
  ASSERT_EQ(::mkdir((dir_ / "real").c_str(), 0700), 0);
  // The favorites files are links into real/; changes must go to the targets and leave the links
  // in place.
  ASSERT_EQ(::symlink("real/fav.idx", (dir_ / "Forum4.idx").c_str()), 0);
  ASSERT_EQ(::symlink("real/fav.dat", (dir_ / "Forum4.dat").c_str()), 0);
  for (const char* s : {"zero", "one"}) ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText(s, "a,", s), kShown));
  ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
  struct stat st;
  ASSERT_EQ(::lstat((dir_ / "Forum4.idx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat((dir_ / "Forum4.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(FieldOf(ReadWholeFile(dir_ / "real/fav.idx"), 1), "one");
  EXPECT_EQ(List().size(), 1u);
  // No temporary file may be left beside the targets.
  EXPECT_EQ(Names(dir_ / "real"), (std::set<std::string>{"fav.dat", "fav.idx"}));
  // The last one goes: the linked files go, the links stay for the next add.
  ASSERT_TRUE(DeleteFavorite(dir_.path(), 0));
  // Deleting the last favorite removes the targets but keeps the links, so the next add writes
  // through them again.
  EXPECT_TRUE(Names(dir_ / "real").empty());
  ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText("again", "a,", "x"), kShown));
  EXPECT_EQ(FieldOf(ReadWholeFile(dir_ / "real/fav.idx"), 1), "again");
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"Forum4.dat", "Forum4.idx", "real"}));
}

TEST_F(Favorites, TemporaryFilesOfKilledWritesAreRemovedOnTheNextWrite) {
  // The parent of the test process is running, so a temporary file carrying its pid belongs to a
  // live writer.
  const std::string dead = std::to_string(DeadPid()), alive = std::to_string(::getppid());
  // A live writer's file, a non-numeric suffix, another file's name and an empty suffix must all
  // survive the add.
  const std::set<std::string> kept = {"Forum4.dat.tmp-" + alive, "Forum4.dat.tmp-12ab", "Other.dat.tmp-" + dead,
                                      "Forum4.dat.tmp-"};
  for (const std::string& name : kept) WriteBytes(dir_ / name, "x");
  for (const char* name : {"Forum4.idx.tmp-", "Forum4.dat.tmp-", "Forum4.commit.tmp-"})
    WriteBytes(dir_ / (std::string(name) + dead), std::string(1000, 'x'));
  ASSERT_TRUE(AddFavorite(dir_.path(), ViewerText("one", "a,", "x"), kShown));
  std::set<std::string> want = kept;
  want.insert({"Forum4.dat", "Forum4.idx"});
  EXPECT_EQ(Names(dir_.path()), want);
}

// Two programs adding at once: each change reads and writes both files
// under the lock, so no add overwrites another's (without it, about half were
// lost). Every favorite keeps its own text.
TEST_F(Favorites, TwoProgramsAddingAtOnceKeepEveryFavorite) {
  // Two children add 200 favorites each; every add must survive.
  constexpr int kEach = 200;
  // Each add flushes its files to disk: on a memory file system, when there
  // is one, the 400 adds take a second instead of half a minute.
  std::unique_ptr<TempFolder> shm;
  std::string folder = dir_.path();
  // TMPDIR is set only while the temporary folder is made, then put back or unset as it was.
  if (::access("/dev/shm", W_OK) == 0) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", "/dev/shm", 1);
    shm = std::make_unique<TempFolder>();
    if (saved.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", saved.c_str(), 1);
    folder = shm->path();
  }
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      for (int i = 0; i < kEach; ++i) {
        const std::string name = std::to_string(c) + "-" + std::to_string(i);
        // A child ends with _exit, and with status 1 on a failed add, so that the parent's wait
        // sees the outcome.
        if (!AddFavorite(folder, ViewerText(name, "a,", "text of " + name), kShown)) ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TopicList list;
  LoadTopicIndex(folder, 4, list);
  ASSERT_EQ(list.size(), 2u * kEach);
  std::set<std::string> names;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string name(FieldOf(list[i], 1));
    // The numbers must run 0 to 399 in file order, and each text must carry its own subject's
    // name.
    EXPECT_EQ(FieldOf(list[i], 4), std::to_string(i));
    std::string text;
    ASSERT_EQ(LoadTopicText(folder, list[i], text), TopicTextResult::kShown);
    EXPECT_NE(text.find("text of " + name + "\r\n"), std::string::npos) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 2u * kEach);
  EXPECT_EQ(Names(folder), (std::set<std::string>{"Forum4.dat", "Forum4.idx"}));
}

// Opening the program (or reading forum 4) makes no lock file where nothing
// was ever changed.
TEST_F(Favorites, PreparingWithNothingPendingLeavesNoLockFile) {
  // With nothing pending and no change made, preparing must not create the lock file.
  ASSERT_TRUE(PrepareFavorites(dir_.path()));
  EXPECT_FALSE(FileExists(dir_ / std::string(kFavoritesLockName)));
}

}  // namespace
}  // namespace mirt
