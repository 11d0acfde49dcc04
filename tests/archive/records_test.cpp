/*
 * Checks the record helpers on their own: FieldOf splits a record at TABs with 1-based field
 * numbers, BasicVal reads numbers as the other readers do, the forum tables map 1 to 4 to names
 * and file names, two folds uppercase bytes for search and for sorting, and AddSearchHistory keeps
 * a bounded, newest-first list.
 */
#include <gtest/gtest.h>

#include <string>

#include "archive/forum_numbers.h"
#include "archive/search_history.h"
#include "archive/text_fold.h"
#include "archive/topic_record.h"

namespace mirt {
namespace {

// Fields count from 1; 0 or a number past the last field gives "", and a field keeps any CR, as
// field 6 shows.
TEST(TopicRecord, FieldsCountTabs) {
  const std::string rec = "Subj\tAuth\tMarch 05, 2002 03:45 PM\t7\t101\t55\r\t3";
  EXPECT_EQ(FieldOf(rec, 1), "Subj");
  EXPECT_EQ(FieldOf(rec, 3), "March 05, 2002 03:45 PM");
  EXPECT_EQ(FieldOf(rec, 6), "55\r");
  EXPECT_EQ(FieldOf(rec, 7), "3");
  EXPECT_EQ(FieldOf(rec, 8), "");
  EXPECT_EQ(FieldOf(rec, 0), "");
  EXPECT_EQ(FieldOf("a\t\tc", 2), "");
  EXPECT_EQ(FieldOf("a\t\tc", 3), "c");
  EXPECT_EQ(RecordLength(rec), 55);  // the CR of a favorites line stops the digits
  EXPECT_EQ(RecordForum(rec), 3);

  // pos and len start at -1 to show both are written; missing fields read as 0, and with five
  // fields only the position exists.
  int64_t pos = -1, len = -1;
  PositionAndLength(rec, pos, len);
  EXPECT_EQ(pos, 101);
  EXPECT_EQ(len, 55);
  PositionAndLength("only\tthree\tfields", pos, len);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(len, 0);
  PositionAndLength("a\tb\tc\td\t12", pos, len);
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(len, 0);
}

// BasicVal skips leading spaces but not a TAB, takes no sign, stops at the first non-digit and
// reads empty or non-numeric text as 0; too many digits clamp to kMaxArchiveNumber, while values
// over 32 bits are kept.
TEST(TopicRecord, NumbersReadTheBasicWay) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"1234", 1234},
      {"  42", 42},
      {"1234\r", 1234},
      {"12ab3", 12},
      {"", 0},
      {"abc", 0},
      {"-5", 0},
      {" -5", 0},
      {"\t5", 0},
      {"007", 7},
      {"99999999999999999999999", kMaxArchiveNumber},
      {"4294967296", 4294967296LL},
  };
  for (const Case& c : cases) EXPECT_EQ(BasicVal(c.text), c.value) << c.text;
}

TEST(ForumFiles, NamesAndTable) {
  EXPECT_EQ(ForumName(1), "Bug Reports and Suggestions");
  EXPECT_EQ(ForumName(2), "Character Stories and Bios");
  EXPECT_EQ(ForumName(3), "General Discussion");
  EXPECT_EQ(ForumName(4), "Favorites");
  // Only 1 to 4 name a forum; anything else gives "".
  for (int64_t bad : {0LL, -1LL, 5LL, 4294967296LL}) EXPECT_EQ(ForumName(bad), "") << bad;
  EXPECT_EQ(IndexFileName(2), "FORUM2.IDX");
  EXPECT_EQ(StoreFileName(4), "FORUM4.DAT");
}

TEST(TextFold, SearchFoldCoversAccentedLettersButNotDivisionOrYDiaeresis) {
  EXPECT_EQ(FoldByte('a'), 'A');
  EXPECT_EQ(FoldByte('z'), 'Z');
  EXPECT_EQ(FoldByte('{'), '{');
  EXPECT_EQ(FoldByte(0xE9), 0xC9);  // é -> É
  EXPECT_EQ(FoldByte(0xE0), 0xC0);
  EXPECT_EQ(FoldByte(0xFE), 0xDE);
  EXPECT_EQ(FoldByte(0xF7), 0xF7);  // ÷ stays
  EXPECT_EQ(FoldByte(0xFF), 0xFF);  // ÿ stays
  EXPECT_EQ(FoldByte(0x9A), 0x9A);  // š is not in the fold
  // Folding twice must equal folding once for each byte, so no byte folds to one that folds
  // further.
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(FoldByte(FoldByte(static_cast<uint8_t>(b))), FoldByte(static_cast<uint8_t>(b)));
  // The sort fold is a to z only.
  EXPECT_EQ(FoldAZ(0xE9), 0xE9);
  // Only a to z fold here, so a shorter prefix sorts first and accented bytes compare unchanged,
  // leaving 0xE9 above 0xC9.
  EXPECT_EQ(CompareFoldAZ("abc", "ABC"), 0);
  EXPECT_LT(CompareFoldAZ("ab", "ABC"), 0);
  EXPECT_GT(CompareFoldAZ("b", "A"), 0);
  EXPECT_GT(CompareFoldAZ("\xE9", "\xC9"), 0);
}

// New entries go to the front after any exact equal is removed, letter case included; the cap is
// 20, so after w0 to w24 the list runs from w24 down to w5.
TEST(SearchHistory, NewestFirstNoDuplicatesBounded) {
  std::vector<std::string> h;
  AddSearchHistory(h, "one");
  AddSearchHistory(h, "two");
  AddSearchHistory(h, "one");
  EXPECT_EQ(h, (std::vector<std::string>{"one", "two"}));
  AddSearchHistory(h, "One");  // letter case counts
  EXPECT_EQ(h, (std::vector<std::string>{"One", "one", "two"}));

  h.clear();
  for (int i = 0; i < 25; ++i) AddSearchHistory(h, "w" + std::to_string(i));
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h.front(), "w24");
  EXPECT_EQ(h.back(), "w5");
  AddSearchHistory(h, "w10");  // a duplicate moves up, nothing falls off
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h.front(), "w10");
  EXPECT_EQ(h.back(), "w5");
  // A list that got longer some other way keeps its size.
  h.assign(22, "x");
  for (int i = 0; i < 22; ++i) h[i] = "e" + std::to_string(i);
  AddSearchHistory(h, "new");
  EXPECT_EQ(h.size(), 22u);
  EXPECT_EQ(h.front(), "new");
  EXPECT_EQ(h.back(), "e20");
}

}  // namespace
}  // namespace mirt
