// Cell texts of the topic grid: fields, the date rule and forum names.
#include <gtest/gtest.h>

#include <string>

#include "controls/cell_text.h"

using namespace mirt;

namespace {

TEST(GridCells, DateCellsFollowTheSubstringRule) {
  struct Case {
    const char* field;
    const char* cell;
  } cases[] = {
      {"March 05, 2002 03:45 PM", "Mar 05, -02 15:45"},
      {"May 17, 2003 12:10 AM", "May 17, -03 00:10"},
      {"December 31, 2002 11:59 PM", "Dec 31, -02 23:59"},
      {"June 01, 2004 12:30 PM", "Jun 01, -04 12:30"},
      {"June 01, 2004 09:30 AM", "Jun 01, -04 09:30"},
      {"", "-"},
      {"garbage", "gar-e"},  // no blank: s[0, 5] is empty, s[7, 3] is "e"
      {"x y", "x y y-"},
  };
  for (const Case& c : cases) EXPECT_EQ(DateCellText(c.field), c.cell) << c.field;
  // A huge field is cut by the rule, not copied.
  EXPECT_LE(DateCellText(std::string(10000, 'A')).size(), 20u);
}

TEST(GridCells, ForumNamesAndFields) {
  EXPECT_EQ(ForumCellText("1"), "Bug Reports and Suggestions");
  EXPECT_EQ(ForumCellText(" 4"), "Favorites");
  EXPECT_EQ(ForumCellText("3x"), "General Discussion");
  for (const char* bad : {"", "0", "5", "x", "-1", "99999999999999999999"}) EXPECT_EQ(ForumCellText(bad), "") << bad;
  EXPECT_EQ(RecordField("a\tb\t\td", 2), "b");
  EXPECT_EQ(RecordField("a\tb\t\td", 3), "");
  EXPECT_EQ(RecordField("a\tb\t\td", 4), "d");
  EXPECT_EQ(RecordField("a\tb", 7), "");
  EXPECT_EQ(RecordField("a", 0), "");
}

TEST(GridCells, NumbersFollowTheStoredNumberRule) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"42", 42}, {"  7x", 7}, {"", 0}, {"x1", 0}, {"-3", 0}, {"99999999999999", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
