/*
 * Exercises reading byte ranges from a forum store file and turning stored topic text into shown
 * text. ReadStoreRange takes a 1-based position and clips the range to the file; ShapeTopicText
 * replaces each 'FOLLOW-UP marker with the 64-byte reply banner and ends lines with CR LF.
 * CountReplies and the status helpers then count banners in that shaped text, and LoadTopicText
 * ties these together, taking position, length and forum from a tab-separated record.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/message_text.h"
#include "archive/search_hits.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

TEST(MessageText, ReadsOnlyTheBytesThatExist) {
  TempFolder dir;
  WriteBytes(dir / "s", "0123456789");
  int fd = ::open((dir / "s").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Positions are 1-based: {3,2} reads the third and fourth bytes. {0,3} yields "01" as if the
  // range began before the first byte; a start past the end or a length of zero or less gives "",
  // and a length of 2^52 reads to the end.
  struct Case {
    int64_t pos, len;
    const char* bytes;
  } cases[] = {
      {1, 10, "0123456789"},
      {3, 2, "23"},
      {10, 1, "9"},
      {9, 50, "89"},
      {11, 5, ""},
      {0, 3, "01"},
      {1, 0, ""},
      {5, -3, ""},
      {int64_t(1) << 52, 3, ""},
      {1, int64_t(1) << 52, "0123456789"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadStoreRange(fd, c.pos, c.len), c.bytes) << c.pos << "," << c.len;
  ::close(fd);
  // A file that cannot be opened yields an empty string.
  EXPECT_EQ(ReadFileRange(dir / "missing", 1, 5), "");
}

TEST(MessageText, MarkersBecomeBannersAndLinesEndWithCrLf) {
  const std::string banner = replyBanner;
  ASSERT_EQ(banner.size(), 64u);
  EXPECT_EQ(banner.substr(0, 3), "'##");
  EXPECT_EQ(banner.substr(29, 7), " REPLY ");
  EXPECT_EQ(banner.find("## REPLY ##"), 27u);
  // Every result ends with CR LF, even the empty one, and a CR alone or before LF is kept as an
  // ordinary byte; markers are replaced wherever they stand, back to back too, while a cut-off
  // marker stays.
  struct Case {
    std::string stored, shown;
  } cases[] = {
      {"", "\r\n"},
      {"no break", "no break\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\n", "a\r\r\n"},  // a stored CR LF keeps its CR
      {"first\n'FOLLOW-UP\nreply\n", "first\r\n" + banner + "\r\nreply\r\n"},
      {"in line 'FOLLOW-UP here", "in line " + banner + " here\r\n"},
      {"'FOLLOW-UP'FOLLOW-UP", banner + banner + "\r\n"},
      {"'FOLLOW-U", "'FOLLOW-U\r\n"},
      {"\r", "\r\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShapeTopicText(c.stored), c.shown) << c.stored;
}

// One marker inline and one with no LF after it still give three banners; CountReplies counts the
// "## REPLY ##" text, so a bare copy counts too, and Len is the shaped text's size.
TEST(MessageText, StatusCountsSeparatorsWherever) {
  std::string shown = ShapeTopicText("x\n'FOLLOW-UP\ny 'FOLLOW-UP\n'FOLLOW-UP");
  EXPECT_EQ(CountReplies(shown), 3);
  EXPECT_EQ(TopicStatusText(shown), "Len:  " + std::to_string(shown.size()) + "   Replies:  3");
  EXPECT_EQ(TopicStatusText("plain\r\n"), "Len:  7   Replies:  0");
  EXPECT_EQ(CountReplies("## REPLY ##"), 1);
}

// The field's own form comes first; the shorter ones keep every number.
TEST(MessageText, StatusFormsStartWithTheFieldsOwnAndKeepEveryNumber) {
  const std::string shown = ShapeTopicText("x\n'FOLLOW-UP\ny");
  // hits of -1 leaves the hit count out of every form; 268435456 and 60000 check that long numbers
  // survive the shorter forms.
  const struct {
    int64_t length, replies, hits;
  } cases[] = {{static_cast<int64_t>(shown.size()), 1, -1},
               {static_cast<int64_t>(shown.size()), 1, 0},
               {268435456, 60000, 99999},
               {7, 0, -1}};
  for (const auto& c : cases) {
    const std::vector<std::string> forms = StatusTextForms(c.length, c.replies, c.hits);
    ASSERT_GE(forms.size(), 2u);
    if (c.length == static_cast<int64_t>(shown.size())) {
      EXPECT_EQ(forms[0], TopicStatusText(shown) + (c.hits >= 0 ? HitStatusText(static_cast<size_t>(c.hits)) : ""));
    }
    for (size_t i = 0; i < forms.size(); ++i) {
      if (i > 0) {
        EXPECT_LE(forms[i].size(), forms[i - 1].size()) << forms[i];
      }
      // The numbers in order, each once, and no others.
      std::vector<int64_t> numbers;
      // Each pass parses one digit run with stoll and resumes after it; when a run ends the
      // string, find_first_not_of gives npos and find_first_of from npos also gives npos, ending
      // the loop.
      for (size_t at = forms[i].find_first_of("0123456789"); at != std::string::npos;
           at = forms[i].find_first_of("0123456789", forms[i].find_first_not_of("0123456789", at)))
        numbers.push_back(std::stoll(forms[i].substr(at)));
      std::vector<int64_t> want = {c.length, c.replies};
      if (c.hits >= 0) want.push_back(c.hits);
      EXPECT_EQ(numbers, want) << forms[i];
    }
  }
}

TEST(MessageText, LoadTopicTextFollowsTheRecordsForumAndRange) {
  TempFolder dir;
  WriteBytes(dir / "FORUM3.DAT", "headOne\n'FOLLOW-UP\nTwo");
  std::string text = "untouched";
  // Fields 5 to 7 give position 5, length 100 and forum 3: the fifth byte of "headOne..." starts
  // "One", and the length past the end reads the rest.
  EXPECT_EQ(LoadTopicText(dir.path(), "s\ta\td\t0\t5\t100\t3", text), TopicTextResult::kShown);
  EXPECT_EQ(text, "One\r\n" + replyBanner + "\r\nTwo\r\n");
  text = "untouched";
  // No store exists for forum 2, so text stays as it was.
  EXPECT_EQ(LoadTopicText(dir.path(), "s\ta\td\t0\t5\t3\t2", text), TopicTextResult::kStoreMissing);
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(LoadTopicText(dir.path(), "s\ta\td\t0\t5\t3\t9", text), TopicTextResult::kStoreMissing);
  WriteBytes(dir / "forum1.dat", "abc");  // found whatever the case
  EXPECT_EQ(LoadTopicText(dir.path(), "s\ta\td\t0\t2\t1\t1", text), TopicTextResult::kShown);
  EXPECT_EQ(text, "b\r\n");
  // Fewer than seven fields: no forum number, so no store to read.
  EXPECT_EQ(LoadTopicText(dir.path(), "too\tfew\t1", text), TopicTextResult::kStoreMissing);
  // Empty numbers read as position 0 and length 0; forum 1's store exists, so the topic shows as a
  // bare CR LF.
  EXPECT_EQ(LoadTopicText(dir.path(), "no\tnumbers\t\t\t\t\t1", text), TopicTextResult::kShown);
  EXPECT_EQ(text, "\r\n");
}

}  // namespace
}  // namespace mirt
