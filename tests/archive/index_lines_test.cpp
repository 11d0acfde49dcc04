// The index block parser against the record helpers every other reader uses:
// the same lines, positions and lengths for any bytes, with each vector unit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/index_lines.h"
#include "archive/topic_record.h"

namespace mirt {
namespace {

struct Expected {
  size_t offset, length;
  int64_t pos, len;
};

std::vector<Expected> Reference(const std::string& text, int forum) {
  std::vector<Expected> out;
  size_t start = 0;
  for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    const std::string record = text.substr(start, lf - start) + "\t" + std::to_string(forum);
    out.push_back({start, lf - start, RecordPosition(record), RecordLength(record)});
    start = lf + 1;
  }
  return out;
}

void ExpectSameAsReference(const std::string& text, int forum, const std::string& what) {
  const std::vector<Expected> want = Reference(text, forum);
  std::vector<IndexEntry> got;
  ParseIndexLines(text.data(), text.size(), forum, got);
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string line = text.substr(want[i].offset, want[i].length);
    EXPECT_EQ(got[i].offset, want[i].offset) << what << " line " << i << ": " << line;
    EXPECT_EQ(got[i].length, want[i].length) << what << " line " << i << ": " << line;
    EXPECT_EQ(got[i].pos, want[i].pos) << what << " line " << i << ": " << line;
    EXPECT_EQ(got[i].len, want[i].len) << what << " line " << i << ": " << line;
    if (::testing::Test::HasFailure()) return;
  }
}

class IndexLines : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { LimitIndexVectorUnit(GetParam()); }
  void TearDown() override { LimitIndexVectorUnit("avx512"); }
};

TEST_P(IndexLines, OddLinesReadAsTheRecordHelpersReadThem) {
  const std::string big(70, '9');
  const std::vector<std::string> lines = {
      "\t\t\t\t1\t2",  // numbers right at the start of the bytes
      "Subject\tAuthor\tDate\t7\t1234\t56",
      "s\ta\td\t0\t1\t0",
      "s\ta\td\t1\t\t",                                  // empty fields
      "s\ta\td\t1\t  42\t 7",                            // leading blanks
      "s\ta\td\t1\t42x\t7\r",                            // a byte after the digits, a CR at the end
      "s\ta\td\t1\t12345678\t123456789",                 // eight and nine digits
      "s\ta\td\t1\t1234567890123456\t9999999999999999",  // sixteen digits, over the largest number
      "s\ta\td\t1\t4503599627370496\t4503599627370495",  // the largest number and one less
      "s\ta\td\t1\t" + big + "\t" + big,                 // far too many digits
      "s\ta\td\t1\t-5\t+5",
      "s\ta\td\t1\t00000000000000000012\t0000000",
      "s\ta\td",                          // two TABs: no field 5
      "s\ta\td\t9",                       // three TABs: the forum is field 5
      "s\ta\td\t9\t77",                   // four TABs: the forum is field 6
      "s\ta\td\t9\t77\t88\textra\tmore",  // more than six fields
      "",
      "\t\t\t\t\t",
      "\t\t\t\t1\t2",
      std::string(300, 'x') + "\ta\td\t1\t5\t6",  // a line over several 64-byte blocks
      "s\t" + std::string(200, '\t') + "1\t2",    // many TABs
  };
  for (int forum : {1, 4}) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    ExpectSameAsReference(text, forum, "table");
    ExpectSameAsReference(text + "s\ta\td\t1\t2\t3", forum, "a last line without LF");
    // Every starting point in a 64-byte block.
    for (size_t shift = 1; shift < 64; ++shift) ExpectSameAsReference(text.substr(shift), forum, "shifted");
  }
}

TEST_P(IndexLines, RandomBytesReadAsTheRecordHelpersReadThem) {
  std::mt19937 rng(11);
  const char pieces[] = "\t\t\t\t\n\n0123456789  ab\r-";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t lines = rng() % 40;
    for (size_t l = 0; l < lines; ++l) {
      if (rng() % 3 == 0) {  // an ordinary line with numbers of any width
        text += "subject " + std::to_string(l) + "\tauthor\tdate\t" + std::to_string(l);
        for (int f = 0; f < 2; ++f) {
          text += '\t';
          for (size_t d = rng() % 20; d > 0; --d) text += static_cast<char>('0' + rng() % 10);
        }
      } else {
        for (size_t k = rng() % 120; k > 0; --k) text += pieces[rng() % (sizeof pieces - 1)];
      }
      text += '\n';
    }
    ExpectSameAsReference(text, 1 + static_cast<int>(rng() % 4), "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EachVectorUnit, IndexLines, ::testing::Values("sse2", "avx2", "avx512"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mirt
