// The forum-names file: read line by line, built-in names wherever it does not
// read cleanly, written without losing the other forums' names.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/forum_files.h"
#include "archive/forum_names.h"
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

}  // namespace
}  // namespace mirt
