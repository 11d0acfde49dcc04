// The forum-names file: read line by line, built-in names wherever it does not
// read cleanly, written without losing the other forums' names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "support/test_files.h"

namespace mirt {
namespace {

TEST(ForumNames, ParseKeepsGoodLinesOnly) {
  const ForumNames names = ForumNames::Parse(
      "2=Kernel list\r\n"
      "1=\r\n"             // empty: built-in
      "3=   \n"            // blanks only
      "4=My favourites\n"  // the favorites keep their name
      "3=Tab\there\n"      // control byte
      "garbage\n"
      "2=Second line for 2\n"
      "1=" +
      std::string(kMaxForumNameBytes + 1, 'x') +
      "\n"
      "3=Caf\xE9");  // no final line end is fine
  EXPECT_EQ(names.Name(1), "Bug Reports and Suggestions");
  EXPECT_EQ(names.Name(2), "Kernel list");
  EXPECT_EQ(names.Name(3), "Caf\xE9");
  EXPECT_EQ(names.Name(4), "Favorites");
  EXPECT_EQ(names.Name(0), "");
  EXPECT_EQ(names.Name(5), "Forum 5");  // an added forum without a line
  EXPECT_EQ(names.Name(100), "");
  EXPECT_EQ(ForumNames::Parse(std::string("1=a\0b\n", 6)).Name(1), "Bug Reports and Suggestions");
}

TEST(ForumNames, FileMissingDamagedAndWritten) {
  namespace fs = std::filesystem;
  const fs::path dir = testsupport::MakeTestFolder("mirt-forum-names");
  const std::string folder = dir.string() + "/";
  EXPECT_EQ(ForumNames::Load(folder).Name(2), "Character Stories and Bios");

  testsupport::WriteAll(dir / "forumnames.txt", std::string(64 * 1024, 'x') + "\n2=Too late\n");
  EXPECT_EQ(ForumNames::Load(folder).Name(2), "Character Stories and Bios");  // any letter case, but too big

  testsupport::WriteAll(dir / "forumnames.txt", "1=First\n");
  ASSERT_TRUE(WriteForumName(folder, 3, "Third"));
  EXPECT_FALSE(WriteForumName(folder, 4, "Favs"));
  EXPECT_FALSE(WriteForumName(folder, 2, ""));
  EXPECT_EQ(testsupport::ReadAll(dir / "forumnames.txt"), "1=First\r\n3=Third\r\n");
  EXPECT_FALSE(fs::exists(dir / "FORUMNAMES.TXT"));
  fs::remove_all(dir);
}

// Forums 5 to 99 have lines of their own; the favorites, numbers outside the
// range, leading zeros and odd bytes do not name anything.
TEST(ForumNames, AddedForumsNamedAndWritten) {
  static const char kText[] =
      "7=Kernel list\n"
      "99=Last one\r\n"
      "5=\xC4rger \x80 \x93quoted\x94\n"  // Windows-1252 letters and signs
      "05=Leading zero\n"
      "100=Too far\n"
      "0=Zero\n"
      "-6=Minus\n"
      "6 =Blank\n"
      "6=\n"
      "8=Nul\0here\n"
      "9=\x7F\n"
      "4=Favs\n"
      "7=Second line\n"
      "=No number\n";
  const ForumNames names = ForumNames::Parse(std::string_view(kText, sizeof kText - 1));  // the NUL too
  const std::pair<int, const char*> expected[] = {
      {5, "\xC4rger \x80 \x93quoted\x94"},
      {6, "Forum 6"},
      {7, "Kernel list"},
      {8, "Forum 8"},
      {9, "Forum 9"},
      {4, "Favorites"},
      {99, "Last one"},
      {100, ""},
      {0, ""},
  };
  for (const auto& [n, name] : expected) EXPECT_EQ(names.Name(n), name) << n;
  EXPECT_EQ(names.FileText(), "5=\xC4rger \x80 \x93quoted\x94\r\n7=Kernel list\r\n99=Last one\r\n");

  namespace fs = std::filesystem;
  const fs::path dir = testsupport::MakeTestFolder("mirt-forum-names");
  const std::string folder = dir.string() + "/";
  for (int n : {1, 7, 99}) ASSERT_TRUE(WriteForumName(folder, n, "Name " + std::to_string(n))) << n;
  for (int n : {0, 4, 100, -1}) EXPECT_FALSE(WriteForumName(folder, n, "No")) << n;
  ASSERT_TRUE(WriteForumName(folder, 7, "Renamed"));
  EXPECT_EQ(testsupport::ReadAll(dir / "FORUMNAMES.TXT"), "1=Name 1\r\n7=Renamed\r\n99=Name 99\r\n");
  // Every forum with the longest name still fits the bound.
  for (int n = 1; n <= kMaxForum; ++n) {
    if (n != kFavoritesForum) {
      ASSERT_TRUE(WriteForumName(folder, n, std::string(kMaxForumNameBytes, 'n'))) << n;
    }
  }
  EXPECT_LE(static_cast<int64_t>(fs::file_size(dir / "FORUMNAMES.TXT")), kMaxForumNamesFileBytes);
  EXPECT_EQ(ForumNames::Load(folder).Name(98), std::string(kMaxForumNameBytes, 'n'));
  // Binary content: nothing read from it, no crash.
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  testsupport::WriteAll(dir / "FORUMNAMES.TXT", binary);
  EXPECT_EQ(ForumNames::Load(folder).Name(7), "Forum 7");
  fs::remove_all(dir);
}

// Which forums a folder holds and which number a new one gets: forum files
// are "FORUM<n>." anything, in any letter case; 4 is never handed out.
TEST(ForumNumbers, MessageForumsAndNextFreeForum) {
  namespace fs = std::filesystem;
  const std::string alive = std::to_string(::getpid()), dead = std::to_string(testsupport::DeadPid());
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<int> forums;  // MessageForums
    int next;                 // NextFreeForum
  } cases[] = {
      {"empty folder", {}, {1, 2, 3}, 1},
      {"forum 1 by its store only", {"FORUM1.DAT"}, {1, 2, 3}, 2},
      {"first three taken: 4 is skipped", {"FORUM1.IDX", "forum2.idx", "Forum3.Dat"}, {1, 2, 3}, 5},
      {"a gap among the first three is filled first", {"FORUM1.IDX", "FORUM3.IDX", "FORUM5.IDX"}, {1, 2, 3, 5}, 2},
      {"favorites do not count", {"FORUM1.IDX", "FORUM2.IDX", "FORUM3.IDX", "Forum4.idx", "Forum4.dat"}, {1, 2, 3}, 5},
      {"added forums ascending", {"FORUM12.IDX", "FORUM7.DAT", "forum99.idx"}, {1, 2, 3, 7, 12, 99}, 1},
      {"a pending change's marker and a live writer's file hold their forums",
       {"FORUM1.IDX", "FORUM2.IDX", "FORUM3.IDX", "FORUM5.COMMIT", "FORUM6.IDX.tmp-" + alive},
       {1, 2, 3, 5},
       7},
      {"a dead writer's files and a stale reservation hold nothing",
       {"FORUM1.IDX", "FORUM2.IDX", "FORUM3.IDX", "FORUM5.DAT.tmp-" + dead, "FORUM5.COMMIT.tmp-" + dead, "FORUM5.LOCK"},
       {1, 2, 3},
       5},
      {"not forum files",
       {"FORUM1.IDX", "FORUM2.IDX", "FORUM3.IDX", "FORUM05.IDX", "FORUM100.IDX", "FORUM.IDX", "FORUM5", "FORUM5IDX",
        "XFORUM5.IDX", "FORUM-5.IDX", "FORUM5.TXT"},
       {1, 2, 3},
       6},  // FORUM5.TXT still holds number 5 back
  };
  for (const Case& c : cases) {
    const fs::path dir = testsupport::MakeTestFolder("mirt-forum-numbers");
    for (const std::string& f : c.files) testsupport::WriteAll(dir / f, "x\n");
    const std::string folder = dir.string() + "/";
    EXPECT_EQ(MessageForums(folder), c.forums) << c.what;
    EXPECT_EQ(NextFreeForum(folder), c.next) << c.what;
    fs::remove_all(dir);
  }
  // Every number taken: -1.
  const fs::path dir = testsupport::MakeTestFolder("mirt-forum-numbers");
  for (int n = 1; n <= kMaxForum; ++n) testsupport::WriteAll(dir / IndexFileName(n), "");
  EXPECT_EQ(NextFreeForum(dir.string() + "/"), -1);
  EXPECT_EQ(MessageForums(dir.string() + "/").size(), static_cast<size_t>(kMaxForum - 1));
  fs::remove(dir / "FORUM42.IDX");
  EXPECT_EQ(NextFreeForum(dir.string() + "/"), 42);
  fs::remove_all(dir);
  EXPECT_EQ(NextFreeForum("/nonexistent-mirt-folder/"), 1);
}

}  // namespace
}  // namespace mirt
