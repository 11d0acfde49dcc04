// The index stream on odd indexes: every block's lines are the file's lines
// in order, blocks hold whole groups with the line after them, and nothing
// is lost or doubled at a block's edge, whatever the lines look like.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "archive/search_index_stream.h"
#include "archive/topic_record.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// The file's complete lines, as LoadTopicIndex sees them.
std::vector<std::string> PlainLines(const std::string& index) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only bytes ending in LF make a line: a tail without LF is dropped, and a CR stays in its line.
  for (size_t lf; (lf = index.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(index.substr(start, lf - start));
  return lines;
}

// Reads the whole index with the given shape and checks each block's
// promises on the way; returns the lines in the order they came.
std::vector<std::string> StreamLines(const std::string& path, size_t group, bool withNext, size_t blockBytes,
                                     const std::string& what) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  // The 3 is also appended as the last field at the record check below, so the reader's positions
  // and lengths can be compared with RecordPosition and RecordLength on a whole record.
  IndexBlockReader reader(fd, 3, group, withNext, blockBytes);
  std::vector<std::string> lines;
  IndexBlock block;
  bool ended = false;
  // A block with a count of 0 ends the read.
  for (reader.Next(block); block.count > 0; reader.Next(block)) {
    EXPECT_FALSE(ended) << what << ": a block after the last";
    // Each block must start where the last one ended, so no line is skipped or repeated at a block
    // edge.
    EXPECT_EQ(block.base, lines.size()) << what;
    ended = block.atEnd;
    // Only the last block may hold a part of a group. With withNext, every other block carries one
    // entry past its count: the line that follows it.
    if (!block.atEnd) {
      EXPECT_EQ(block.count % group, 0u) << what << " at topic " << block.base;
      if (withNext) {
        EXPECT_GT(block.entries.size(), block.count) << what << ": no line after the block";
      }
    }
    // The look-ahead entry is checked too, since its position and length are read as well.
    for (size_t i = 0; i < block.entries.size(); ++i) {
      const std::string record = std::string(block.Line(i)) + "\t3";
      EXPECT_EQ(block.entries[i].pos, RecordPosition(record)) << what;
      EXPECT_EQ(block.entries[i].len, RecordLength(record)) << what;
    }
    // Only the first count lines are taken, so the look-ahead line is not collected twice.
    for (size_t i = 0; i < block.count; ++i) lines.emplace_back(block.Line(i));
  }
  // When lines exist, the last block that has lines must carry atEnd.
  if (withNext) {
    EXPECT_TRUE(ended || lines.empty()) << what << ": the last block is not marked";
  }
  ::close(fd);
  return lines;
}

TEST(SearchIndexStream, OddLinesComeOutAsTheFileHasThem) {
  // At 5000 bytes, longer than the 1, 7 and 64 byte blocks, so one line must span many blocks.
  const std::string huge(5000, 'h');
  struct Case {
    const char* what;
    std::string index;
  } cases[] = {
      {"empty file", ""},
      {"end without LF is no line", "a\tb\tc\t0\t1\t2\nlast\tno\tLF"},
      {"only a line without LF", "x\ty"},
      {"blank lines", "\n\n\na\tb\tc\t0\t1\t2\n\n"},
      {"CR before LF stays in the line", "a\tb\tc\t0\t1\t2\r\nd\te\tf\t1\t3\t4\r\n\r\n"},
      {"lone CRs", "\r\r\ta\r\n\r"},
      {"missing fields", "solo\nx\ty\nx\ty\tz\tw\nx\ty\tz\tw\t7\n\t\t\t\t\t\n"},
      {"junk numbers", "s\ta\td\tn\t -12x\t 99999999999999999999\n"},
      {"huge lines", huge + "\n" + "short\n" + huge + huge + "\tlong\t\t\t5\t6\n" + huge},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    WriteBytes(dir / "FORUM3.IDX", c.index);
    const std::vector<std::string> expected = PlainLines(c.index);
    for (size_t blockBytes : {size_t(1), size_t(7), size_t(64), kIndexBlockBytes})
      for (auto [group, withNext] : std::vector<std::pair<size_t, bool>>{{1, false}, {15, true}, {2, true}})
        EXPECT_EQ(StreamLines(dir / "FORUM3.IDX", group, withNext, blockBytes, c.what), expected)
            << c.what << " block " << blockBytes << " group " << group << " next " << withNext;
  }
}

TEST(SearchIndexStream, RandomIndexesAcrossManyBlocks) {
  std::mt19937 rng(5);
  // Tabs, LF and CR among a few other bytes give blank lines, empty fields and stray CRs at
  // random.
  const char bytes[] = {'a', '\t', '\n', '\r', '7', ' '};
  for (int round = 0; round < 60; ++round) {
    std::string index;
    for (size_t k = rng() % 3000; k > 0; --k) index += bytes[rng() % sizeof bytes];
    TempFolder dir;
    WriteBytes(dir / "FORUM3.IDX", index);
    const std::vector<std::string> expected = PlainLines(index);
    // Small blocks, so a file of up to 3000 bytes crosses many block edges.
    for (size_t blockBytes : {size_t(16), size_t(100)})
      ASSERT_EQ(StreamLines(dir / "FORUM3.IDX", 15, true, blockBytes, "random"), expected) << round;
  }
}

TEST(SearchIndexStream, LineFieldTakesTheForumAsTheFieldAfterTheLast) {
  struct Case {
    const char* line;
    int k;
    const char* expected;
  } cases[] = {
      {"a\tb\tc\td\t5\t6", 5, "5"},
      {"a\tb\tc\td\t5\t6", 6, "6"},
      {"a\tb\tc\td\t5\t6", 7, "4"},
      {"a\tb\tc\td\t5\t6", 8, ""},
      {"a\tb\tc\td", 5, "4"},
      {"a\tb\tc\td", 6, ""},
      {"solo", 1, "solo"},
      {"solo", 2, "4"},
      {"", 1, ""},
      {"", 2, "4"},
      {"\t\t", 3, ""},
      {"\t\t", 4, "4"},
      {"a\r", 1, "a\r"},
      {"x\ty\r", 2, "y\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndexLineField(c.line, "4", c.k), c.expected) << c.line << " field " << c.k;
    // Field k counts from 1, and the forum acts as one more field. For "a\tb\tc\td\t5\t6", k=7
    // gives "4" and k=8 gives "".
    EXPECT_EQ(IndexLineField(c.line, "4", c.k), FieldOf(std::string(c.line) + "\t4", c.k)) << c.line << " " << c.k;
  }
}

}  // namespace
}  // namespace mirt
