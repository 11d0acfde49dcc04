/*
 * Tests the text key behind the Date header, sorting a TopicList by each column header in both
 * directions, finding the selected record's new row after a sort, and the direction toggle kept in
 * SortState. SortFixture fills a list with six records built by Rec, where subject, author, date
 * and forum sit in fields 1, 2, 3 and 7. Column reads one field of every record back through
 * FieldOf, so each sort is checked by a single column.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/topic_record.h"
#include "archive/topic_sort.h"

namespace mirt {
namespace {

TEST(DateKey, BuildsYearMonthDayHalfTime) {
  struct Case {
    const char* date;
    const char* key;
  } cases[] = {
      {"March 05, 2002 03:45 PM", "20020305PM03:45"},
      {"December 31, 1999 11:59 AM", "19991231AM11:59"},
      {"September 09, 2010 12:30 PM", "20100909PM00:30"},  // 12 first in its half-day
      {"September 09, 2010 12:05 AM", "20100909AM00:05"},
      {"September 09, 2010 12:05", "201009090512:05"},  // no half: the hour as written
      {"Marhc 05, 2002 03:45 PM", "2002Marhc05PM03:45"},  // misspelt month stays
      {"march 05, 2002 03:45 PM", "2002march05PM03:45"},  // letter case counts
      {"May 5", "055 5"},                                 // short: the pieces that exist, half = the last two bytes
      {"", ""},
      {"X", "XX"},
      {"NoBlankAtAllHere", "ankANoreAllHe"},  // no blank: pieces counted from the start
  };
  // Each case pins the whole key: year, month number, day, half-day and time, with 12 written as
  // 00 when a half-day is given, so keys compare as plain text in time order.
  for (const Case& c : cases) EXPECT_EQ(DateKey(c.date), c.key) << c.date;
}

// Builds a tab-separated record with fixed values in fields 4 to 6; the forum lands in field 7.
std::string Rec(const std::string& subject, const std::string& author, const std::string& date, int forum) {
  return subject + "\t" + author + "\t" + date + "\t0\t1\t1\t" + std::to_string(forum);
}

std::vector<std::string> Column(const TopicList& list, int field) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); ++i) out.emplace_back(FieldOf(list[i], field));
  return out;
}

class SortFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& r : {
             Rec("banana", "Zed", "March 05, 2002 03:45 PM", 3),
             Rec("Apple", "amy", "March 05, 2002 01:00 PM", 1),
             Rec("cherry", "Bob", "March 05, 2002 12:30 PM", 4),
             Rec("\xE9"
                 "clair",
                 "carl", "March 05, 2002 11:00 AM", 2),
             Rec("apricot", "dan", "January 10, 2003 09:00 AM", 9),
             Rec("Zebra", "eve", "Janaury 01, 2002 09:00 AM", 2),
         })
      list_.Append(r);
  }
  TopicList list_;
};

TEST_F(SortFixture, EachHeaderSortsByItsKeyBothWays) {
  // Topic and Name compare without letter case, so "Apple" precedes "apricot" and "Zebra" follows
  // "cherry"; the subject starting with a high byte sorts last ascending and first descending.
  SortTopics(list_, SortHeader::kTopic, true, -1);
  EXPECT_EQ(Column(list_, 1), (std::vector<std::string>{"Apple", "apricot", "banana", "cherry", "Zebra",
                                                        "\xE9"
                                                        "clair"}));
  SortTopics(list_, SortHeader::kTopic, false, -1);
  EXPECT_EQ(Column(list_, 1), (std::vector<std::string>{"\xE9"
                                                        "clair",
                                                        "Zebra", "cherry", "banana", "apricot", "Apple"}));
  SortTopics(list_, SortHeader::kName, true, -1);
  EXPECT_EQ(Column(list_, 2), (std::vector<std::string>{"amy", "Bob", "carl", "dan", "eve", "Zed"}));
  // Within a day AM before PM, then the time, 12 first in its half-day
  // (12:30 PM before 01:00 PM); a misspelt month sorts by year and then by
  // its text.
  SortTopics(list_, SortHeader::kDate, true, -1);
  // The misspelt key "2002Janaury01AM09:00" follows every "200203..." key because '0' sorts before
  // 'J', and precedes "20030110..." because its fourth byte 2 is below 3.
  EXPECT_EQ(Column(list_, 3), (std::vector<std::string>{"March 05, 2002 11:00 AM", "March 05, 2002 12:30 PM",
                                                        "March 05, 2002 01:00 PM", "March 05, 2002 03:45 PM",
                                                        "Janaury 01, 2002 09:00 AM", "January 10, 2003 09:00 AM"}));
  SortTopics(list_, SortHeader::kForum, false, -1);
  // This expected order is not the text order of field 7, so the Forum header sorts by a key other
  // than the field's text.
  EXPECT_EQ(Column(list_, 7), (std::vector<std::string>{"3", "4", "2", "2", "1", "9"}));
}

TEST_F(SortFixture, TheSelectedRecordIsFoundAgain) {
  // Selected "cherry" (row 2); after the Topic sort it stands in row 3.
  EXPECT_EQ(SortTopics(list_, SortHeader::kTopic, true, 2), 3);
  EXPECT_EQ(FieldOf(list_[3], 1), "cherry");
  // With no selection, or an index past the end such as 99 in a six-record list, the result is -1.
  EXPECT_EQ(SortTopics(list_, SortHeader::kTopic, true, -1), -1);
  EXPECT_EQ(SortTopics(list_, SortHeader::kTopic, true, 99), -1);
  // The test pins top row 1 for selected row 3.
  EXPECT_EQ(TopIndexFor(3), 1);

  TopicList one;
  one.Append(Rec("only", "me", "May 01, 2001 01:00 AM", 1));
  EXPECT_EQ(SortTopics(one, SortHeader::kDate, false, 0), 0);
  TopicList none;
  // A single record keeps row 0, while an empty list returns -1 even when row 0 is selected.
  EXPECT_EQ(SortTopics(none, SortHeader::kDate, false, 0), -1);
}

TEST_F(SortFixture, EqualKeysStayTogetherAndDuplicatesAreFound) {
  TopicList list;
  for (int i = 0; i < 200; ++i) list.Append(Rec("s" + std::to_string(i % 7), "a", "May 01, 2001 01:00 AM", i % 3 + 1));
  // Selection 5 is i = 5: subject "s5" and forum 5 % 3 + 1 = 3. Every i with i % 21 == 5, such as
  // 26, gives a byte-identical record, so the sort cannot tell the copies apart.
  int64_t q = SortTopics(list, SortHeader::kForum, true, 5);
  std::vector<std::string> forums = Column(list, 7);
  EXPECT_TRUE(std::is_sorted(forums.begin(), forums.end()));
  // The first record equal to the selected one (an identical copy may exist).
  ASSERT_GE(q, 0);
  EXPECT_EQ(list[static_cast<size_t>(q)], Rec("s5", "a", "May 01, 2001 01:00 AM", 3));
  // No record before q equals the selected one, so q is the first of the identical copies.
  for (int64_t i = 0; i < q; ++i) EXPECT_NE(list[static_cast<size_t>(i)], list[static_cast<size_t>(q)]);
}

TEST(SortState, OneDirectionSharedByAllHeaders) {
  SortState state;
  EXPECT_FALSE(state.TakeDirection());  // before any forum load: descending first
  state.ForumLoaded();
  // ForumLoaded makes the next direction ascending; each TakeDirection returns the current
  // direction and flips it for the next call.
  EXPECT_TRUE(state.TakeDirection());
  EXPECT_FALSE(state.TakeDirection());
  EXPECT_TRUE(state.TakeDirection());
  state.ForumLoaded();
  // A new forum load resets the direction to ascending, even though the last call returned true
  // and the next would have been false.
  EXPECT_TRUE(state.sortAscendingNext);
}

}  // namespace
}  // namespace mirt
