/*
 * Tests loading a forum's index file into a TopicList, finding archive files regardless of letter
 * case, reading, sizing and atomically replacing whole files, and copying, moving and reordering a
 * TopicList. Each test works in its own TempFolder and writes the bytes it needs with WriteBytes.
 * Records copies every record out so a whole list compares in one assertion. Loads go into lists
 * that already hold records, so the tests also pin that a load replaces rather than appends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "archive/file_io.h"
#include "archive/file_replace.h"
#include "archive/forum_numbers.h"
#include "archive/topic_list.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// Copies each record by index into a vector, so a whole list compares against an expected vector
// and a failure prints every record.
std::vector<std::string> Records(const TopicList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
  return out;
}

TEST(LoadTopicIndex, LinesBecomeRecordsWithTheForumNumber) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> records;
  } cases[] = {
      {"single line", "s\ta\td\t0\t1\t5\n", {"s\ta\td\t0\t1\t5\t2"}},
      {"last line without LF is ignored", "x\t1\ny\t2", {"x\t1\t2"}},
      {"CR LF keeps the CR in the last field", "s\ta\td\t0\t1\t5\r\n", {"s\ta\td\t0\t1\t5\r\t2"}},
      {"empty lines count", "\n\n", {"\t2", "\t2"}},
      {"NUL and high bytes pass through", std::string("a\0\xff\xe9\n", 5), {std::string("a\0\xff\xe9\t2", 6)}},
      {"no LF at all", "no line end", {}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    WriteBytes(dir / "FORUM2.IDX", c.content);
    TopicList list;
    // Each LF-ended line becomes one record with a tab and the forum number appended, and bytes
    // after the last LF are dropped. The result is the last index, so "\n\n" gives two records
    // "\t2" and returns 1, and a file with no LF returns -1.
    int64_t last = LoadTopicIndex(dir.path(), 2, list);
    EXPECT_EQ(last, static_cast<int64_t>(c.records.size()) - 1) << c.name;
    EXPECT_EQ(list.lastIndex(), last) << c.name;
    EXPECT_EQ(Records(list), c.records) << c.name;
  }
}

TEST(LoadTopicIndex, MissingFileGivesAnEmptyListAndReplacesOldRecords) {
  TempFolder dir;
  TopicList list;
  list.Append("old\t1");
  // A missing file still clears the list: the old record is gone and the result is -1.
  EXPECT_EQ(LoadTopicIndex(dir.path(), 1, list), -1);
  EXPECT_TRUE(list.empty());
  // A folder under the index's name is not an index either.
  ASSERT_EQ(::mkdir((dir / "FORUM3.IDX").c_str(), 0755), 0);
  EXPECT_EQ(LoadTopicIndex(dir.path(), 3, list), -1);
  // Nor is a FIFO, which must not block the load.
  ASSERT_EQ(::mkfifo((dir / "FORUM4.IDX").c_str(), 0644), 0);
  // The FIFO has no writer; both this load and the read below return at once instead of waiting on
  // it.
  EXPECT_EQ(LoadTopicIndex(dir.path(), 4, list), -1);
  EXPECT_EQ(ReadWholeFile(dir / "FORUM4.IDX"), "");
}

TEST(LoadTopicIndex, HugeLineAndManyLinesAcrossReadBlocks) {
  TempFolder dir;
  std::string big(50u << 20, 'q');
  big += "\nshort\n";
  WriteBytes(dir / "FORUM1.IDX", big);
  TopicList list;
  ASSERT_EQ(LoadTopicIndex(dir.path(), 1, list), 1);
  // The line is 50 << 20 bytes; dropping the LF and adding a tab and "1" makes the record two
  // bytes longer.
  EXPECT_EQ(list[0].size(), (50u << 20) + 2);
  EXPECT_EQ(list[0].substr(list[0].size() - 3), "q\t1");
  EXPECT_EQ(list[1], "short\t1");

  std::string many;
  for (int i = 0; i < 100000; ++i) many += "line " + std::to_string(i) + "\t" + std::string(i % 37, 'x') + "\n";
  WriteBytes(dir / "FORUM4.IDX", many);
  // Loading forum 4 into the same list replaces the forum 1 records; 100000 lines give last index
  // 99999, and the sampled lines check order and content across read blocks.
  ASSERT_EQ(LoadTopicIndex(dir.path(), 4, list), 99999);
  for (int i : {0, 1, 12345, 99999})
    EXPECT_EQ(list[i], "line " + std::to_string(i) + "\t" + std::string(i % 37, 'x') + "\t4");
}

TEST(ArchiveFiles, LookupIgnoresLetterCaseOnlyWhenTheExactNameIsMissing) {
  TempFolder dir;
  WriteBytes(dir / "FORUM4.IDX", "upper");
  EXPECT_EQ(ArchiveFilePath(dir.path(), "Forum4.idx"), dir / "FORUM4.IDX");
  EXPECT_EQ(ArchiveFilePath(dir.path(), "FORUM4.IDX"), dir / "FORUM4.IDX");
  WriteBytes(dir / "Forum4.idx", "mixed");
  EXPECT_EQ(ArchiveFilePath(dir.path(), "Forum4.idx"), dir / "Forum4.idx");
  // With FORUM4.IDX and Forum4.idx present but no exact match, the bytewise smallest name wins,
  // since 'O' sorts before 'o'.
  EXPECT_EQ(ArchiveFilePath(dir.path(), "forum4.idx"), dir / "FORUM4.IDX");  // smallest variant
  // With no variant at all, the name is joined to the folder as given.
  EXPECT_EQ(ArchiveFilePath(dir.path(), "FORUM9.IDX"), dir / "FORUM9.IDX");
  EXPECT_EQ(ArchiveFilePath(dir.path() + "nowhere/", "x"), dir.path() + "nowhere/x");

  WriteBytes(dir / "forum1.idx", "a\t\t\t\t\t\n");
  TopicList list;
  // The index is found under its lower-case name, and a line of empty fields still counts: one
  // record, last index 0.
  EXPECT_EQ(LoadTopicIndex(dir.path(), 1, list), 0);
}

TEST(ArchiveFiles, ExistenceSizeAndWholeReads) {
  TempFolder dir;
  WriteBytes(dir / "f", std::string("ab\0c", 4));
  EXPECT_TRUE(FileExists(dir / "f"));
  EXPECT_TRUE(FileExists(dir.path()));  // a trailing slash is ignored
  EXPECT_FALSE(FileExists(dir / "g"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(FileSizeOf(dir / "f"), 4);
  EXPECT_EQ(FileSizeOf(dir / "g"), 0);
  EXPECT_EQ(ReadWholeFile(dir / "f"), std::string("ab\0c", 4));
  EXPECT_EQ(ReadWholeFile(dir / "g"), "");

  EXPECT_TRUE(ReplaceFileAtomically(dir / "f", "new"));
  EXPECT_EQ(ReadWholeFile(dir / "f"), "new");
  EXPECT_FALSE(ReplaceFileAtomically(dir.path() + "missing/f", "x"));
  // A target that cannot be replaced keeps its content and leaves no temporary.
  ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
  WriteBytes(dir / "d/inner", "keep");
  EXPECT_FALSE(ReplaceFileAtomically(dir / "d", "x"));
  EXPECT_EQ(ReadWholeFile(dir / "d/inner"), "keep");
  // The shell check passes only when no name in the folder contains "tmp".
  EXPECT_EQ(std::system(("test -z \"$(ls " + dir.path() + " | grep tmp)\"").c_str()), 0);
}

TEST(TopicListType, CopyMoveAndPermute) {
  TopicList list;
  list.Append("a\t1");
  list.Append("");
  list.Append("ccc\t3");
  TopicList copy = list;
  // Permute puts old record perm[i] at position i: {2, 0, 1} moves "ccc\t3" first, while the
  // earlier copy keeps the old order.
  list.Permute({2, 0, 1});
  EXPECT_EQ(Records(list), (std::vector<std::string>{"ccc\t3", "a\t1", ""}));
  EXPECT_EQ(Records(copy), (std::vector<std::string>{"a\t1", "", "ccc\t3"}));
  TopicList moved = std::move(copy);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from list is empty
  moved = list;
  EXPECT_EQ(moved[0], "ccc\t3");
  moved.Clear();
  EXPECT_EQ(moved.lastIndex(), -1);
}

}  // namespace
}  // namespace mirt
