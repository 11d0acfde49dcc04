// The settings file: numbers, first start, defaults, history, writing back,
// and files that are odd or cannot be written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/settings.h"

#include "support/test_files.h"

namespace fs = std::filesystem;
using testsupport::MakeTestFolder;
using testsupport::ReadAll;
using testsupport::WriteAll;
using namespace mirt;

namespace {

// Each test gets a fresh folder, with mirt.ini named inside it but not yet created.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTestFolder("mirt-settings");
    path = (dir / "mirt.ini").string();
  }
  void TearDown() override {
    // Owner rights come back first because one test makes the folder read-only, and remove_all
    // could not empty it otherwise.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string path;
};

TEST(SettingNumberTest, ReadsLikeTheFileFormatSays) {
  struct Case {
    const char* text;
    int want;
  };
  // Leading and trailing blanks (tab and CR too) are skipped, a leading number is read and any
  // rest ignored, text without digits gives 0, and halves go to the even neighbour: 2.5 gives 2,
  // 3.5 gives 4, -2.5 gives -2. Values past the int range stop at INT_MAX or INT_MIN.
  const Case cases[] = {
      {"422", 422},
      {"  -7 ", -7},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"0.6", 1},
      {"1e3", 1000},
      {"+15", 15},
      {"99999999999999", INT_MAX},
      {"-99999999999999", INT_MIN},
      {"1e999", INT_MAX},
      {"\t9\r", 9},
      {".", 0},
      {"-", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSettingNumber(c.text), c.want) << '"' << c.text << '"';
}

// Numbers no one writes by hand but a damaged or hostile file holds: a zero
// with a huge exponent was once NaN cast to int, and long digit runs lost
// their place value.
TEST(SettingNumberTest, OddNumbersGiveTheirRoundedValueOrTheIntRangeEnds) {
  struct Case {
    std::string text;
    int want;
  };
  const std::string zeros400(400, '0');
  // Zero stays 0 whatever its exponent, and tiny values give 0. Digit runs keep their place value:
  // "1", 400 zeros, "e-398" is 10^400 × 10^-398 = 100, and thirty nines times 10^-25 is 99999.99…
  // and rounds to 100000. "d" also works as an exponent mark, a bare "e" or "e+" is ignored, and
  // nan, inf and hex give 0.
  const Case cases[] = {
      {"0e5000", 0},
      {"-0e5000", 0},
      {"0.0e99999999999999999999", 0},
      {"000000e-99999", 0},
      {"1e-5000", 0},
      {"1e5000", INT_MAX},
      {"-1e5000", INT_MIN},
      {"7e99999999999999999999999999", INT_MAX},
      {"1e-99999999999999999999999999", 0},
      {"1" + zeros400 + "e-398", 100},
      {"0." + zeros400 + "9e402", 90},
      {"-1" + zeros400, INT_MIN},
      {std::string(30, '9') + "e-25", 100000},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"2147483646.5", 2147483646},
      {"2147483645.5", 2147483646},
      {"0.5", 0},
      {"1.5", 2},
      {"00012.50000000000000000000000000", 12},
      {"0.000000000000000000000000000000000000000000001e46", 10},
      {"9d1", 90},
      {"1e", 1},
      {"1e+", 1},
      {"nan", 0},
      {"inf", 0},
      {"-infinity", 0},
      {"0x10", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSettingNumber(c.text), c.want) << '"' << c.text << '"';

  // Read from a file, the zero with a huge exponent gives the window's default
  // size (0 stands for 9 points there) and is written back as a plain 0.
  const fs::path dir = MakeTestFolder("mirt-settings-odd");
  const std::string path = (dir / "mirt.ini").string();
  // W=1e999999 is past the int range and is read as INT_MAX.
  WriteAll(path, "[Program]\r\nFontSize=0e5000\r\nW=1e999999\r\n");
  Settings s;
  ReadSettings(path, s);
  EXPECT_EQ(s.fontSize, 0);
  EXPECT_EQ(s.w, INT_MAX);
  ASSERT_TRUE(WriteSettings(path, s));
  // Only the number is written back, not the text it came from.
  EXPECT_NE(ReadAll(path).find("FontSize=0\r\n"), std::string::npos) << ReadAll(path);
  fs::remove_all(dir);
}

// With no file at all, the file is created empty and first-run values replace whatever the struct
// held: a width of 0 and an empty font name (the stale name is cleared), but keywordCase 1.
TEST_F(SettingsTest, FirstStartCreatesAnEmptyFileAndTakesFirstRunValues) {
  Settings s;
  s.fontName = "stale";
  ReadSettings(path, s);
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.w, 0);
  EXPECT_EQ(s.fontName, "");
  EXPECT_EQ(s.fontSize, 0);
  EXPECT_EQ(s.forumMarks, (std::array<int, 4>{-1, -1, -1, -1}));
  EXPECT_EQ(s.toolTips, 1);
  EXPECT_EQ(s.ping, 1);
  EXPECT_EQ(s.keywordCase, 1);
  EXPECT_TRUE(s.searchHistory.empty());
}

// Compare with the first start: an empty file that already exists gives 422 × 278 and Courier New
// 9, and keywordCase 0.
TEST_F(SettingsTest, AnEmptyFileGivesTheTableDefaultsButNotTheKeywordCase) {
  WriteAll(path, "");
  Settings s;
  ReadSettings(path, s);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.w, 422);
  EXPECT_EQ(s.h, 278);
  EXPECT_EQ(s.showState, 0);
  EXPECT_EQ(s.toolTips, 1);
  EXPECT_EQ(s.ping, 1);
  EXPECT_EQ(s.fontName, "Courier New");
  EXPECT_EQ(s.fontSize, 9);
  EXPECT_EQ(s.forumMarks, (std::array<int, 4>{-1, -1, -1, -1}));
  EXPECT_EQ(s.keywordCase, 0);
}

TEST_F(SettingsTest, ReadsEveryKeyTheWholeHistoryAndCutsTheFontName) {
  // Section names match in any case, and blanks around values are dropped (" 30 " reads 30). The
  // 40-character font name is cut to 31.
  std::string file =
      "[program]\r\nX= 30 \r\nY=40\r\nW=500\r\nH=300\r\nShowState=3\r\nWordWrap=1\r\nGridLines=1\r\n"
      "ToolTips=0\r\nPing=0\r\nFontName=" +
      std::string(40, 'F') +
      "\r\nFontSize=12\r\n"
      "[SEARCH]\r\nForum1=0\r\nForum2=-1\r\nForum3=0\r\nForum4=5\r\n";
  for (int i = 1; i <= 25; ++i) file += "Search" + std::to_string(i) + "=text " + std::to_string(i) + "\r\n";
  // Search26 is missing, so reading the history stops at Search25 and this key is never read.
  file += "Search27=after a gap\r\n";
  WriteAll(path, file);
  Settings s;
  ReadSettings(path, s);
  EXPECT_EQ(s.x, 30);
  EXPECT_EQ(s.y, 40);
  EXPECT_EQ(s.w, 500);
  EXPECT_EQ(s.h, 300);
  EXPECT_EQ(s.showState, 3);
  EXPECT_EQ(s.wordWrap, 1);
  EXPECT_EQ(s.gridLines, 1);
  EXPECT_EQ(s.toolTips, 0);
  EXPECT_EQ(s.ping, 0);
  EXPECT_EQ(s.fontName, std::string(31, 'F'));
  EXPECT_EQ(s.fontSize, 12);
  EXPECT_EQ(s.forumMarks, (std::array<int, 4>{0, -1, 0, 5}));
  ASSERT_EQ(s.searchHistory.size(), 25u);
  EXPECT_EQ(s.searchHistory.front(), "text 1");
  EXPECT_EQ(s.searchHistory.back(), "text 25");
}

TEST_F(SettingsTest, WritingKeepsGeometryUnlessShownNormally) {
  WriteAll(path, "[Program]\r\nX=11\r\nY=12\r\nW=13\r\nH=14\r\n[Search]\r\nSearch1=a\r\nSearch2=b\r\nSearch3=c\r\n");
  Settings s;
  ReadSettings(path, s);
  // With a show state of 3, the geometry is not written: X keeps the 11 from the file, not 99.
  s.showState = 3;
  s.x = 99;
  s.searchHistory = {"new"};
  ASSERT_TRUE(WriteSettings(path, s));
  Settings back;
  ReadSettings(path, back);
  EXPECT_EQ(back.x, 11);  // maximized: the last normal geometry stays
  EXPECT_EQ(back.showState, 3);
  // Only Search1 is rewritten for the one-entry history; Search2 and Search3 from the file
  // survive.
  EXPECT_EQ(back.searchHistory, (std::vector<std::string>{"new", "b", "c"}));  // higher keys are left alone

  // With show state 1, the geometry is written, and values that were missing from the file (font
  // name, Forum4) are written with their defaults.
  s.showState = 1;
  ASSERT_TRUE(WriteSettings(path, s));
  ReadSettings(path, back);
  EXPECT_EQ(back.x, 99);
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("ShowState=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("FontName=Courier New\r\n"), std::string::npos);
  EXPECT_NE(text.find("Forum4=-1\r\n"), std::string::npos);
}

TEST_F(SettingsTest, RoundTripOfAllValues) {
  Settings s;
  s.showState = 1;
  s.x = -5;
  s.y = 7;
  s.w = 400;
  s.h = 250;
  s.wordWrap = 1;
  s.gridLines = 1;
  s.toolTips = 0;
  s.ping = 1;
  s.fontName = "Lucida Console";
  s.fontSize = 11;
  s.forumMarks = {-1, 0, -1, 0};
  // Latin-1 bytes above 127 must come back byte for byte.
  s.searchHistory = {"caf\xE9 cr\xE8me", "two words", "x"};
  ASSERT_TRUE(WriteSettings(path, s));
  Settings back;
  ReadSettings(path, back);
  back.keywordCase = s.keywordCase;
  EXPECT_EQ(back.x, s.x);
  EXPECT_EQ(back.y, s.y);
  EXPECT_EQ(back.w, s.w);
  EXPECT_EQ(back.h, s.h);
  EXPECT_EQ(back.fontName, s.fontName);
  EXPECT_EQ(back.fontSize, s.fontSize);
  EXPECT_EQ(back.forumMarks, s.forumMarks);
  EXPECT_EQ(back.searchHistory, s.searchHistory);
}

// Forums an import added keep their marks as Forum5 ... Forum99 beside the
// four keys; a file without them reads as before and gets none back.
TEST_F(SettingsTest, AddedForumMarksBesideTheFourKeys) {
  const std::string old = "[Search]\r\nForum1=0\r\nForum2=-1\r\nForum3=0\r\nForum4=-1\r\nSearch1=x\r\n";
  WriteAll(path, old);
  Settings s;
  ReadSettings(path, s);
  EXPECT_EQ(s.forumMarks, (std::array<int, 4>{0, -1, 0, -1}));
  EXPECT_TRUE(s.addedForumMarks.empty());
  // A forum with no key counts as marked (-1).
  EXPECT_EQ(s.ForumMark(7), -1);  // a forum without a key starts marked
  ASSERT_TRUE(WriteSettings(path, s));
  // With no added marks, no Forum5 or higher key is written.
  EXPECT_EQ(ReadAll(path).find("Forum5"), std::string::npos) << ReadAll(path);

  // The key name matches in any case (forum7) and the value's blanks are trimmed. Forum0, Forum100
  // and Forum05 are not read. Forum2 and Forum3 are missing, so reading again resets them to -1
  // although s held 0 there before.
  WriteAll(path,
           "[Search]\r\nForum1=0\r\nforum7= 0 \r\nForum99=-1\r\nForum0=0\r\nForum100=0\r\nForum05=0\r\n"
           "Forum4=0\r\n");
  ReadSettings(path, s);
  EXPECT_EQ(s.forumMarks, (std::array<int, 4>{0, -1, -1, 0}));
  EXPECT_EQ(s.addedForumMarks, (std::map<int, int>{{7, 0}, {99, -1}}));
  struct Case {
    int forum, mark;
  } marks[] = {{1, -1}, {4, -1}, {7, 0}, {12, 0}, {99, -1}, {5, -1}};
  for (const Case& c : marks) s.SetForumMark(c.forum, c.mark);
  s.SetForumMark(100, 0);  // not a forum: nothing kept
  s.SetForumMark(0, 0);
  ASSERT_TRUE(WriteSettings(path, s));
  const std::string text = ReadAll(path);
  for (const char* key : {"Forum1=-1\r\n", "Forum4=-1\r\n", "Forum5=-1\r\n", "Forum12=0\r\n", "Forum99=-1\r\n"})
    EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
  Settings back;
  ReadSettings(path, back);
  for (const Case& c : marks) EXPECT_EQ(back.ForumMark(c.forum), c.mark) << c.forum;
  EXPECT_EQ(back.ForumMark(100), -1);
  EXPECT_EQ(back.addedForumMarks.count(100), 0u);
}

TEST_F(SettingsTest, OddFilesStartWithDefaultsAndStayWhole) {
  // Binary bytes, no sections, duplicate keys, blanks around values.
  WriteAll(path, std::string("\0\x01\xff garbage\n", 12) + "X=5\n[Program]\nX = 17 \nX=18\n");
  Settings s;
  ReadSettings(path, s);
  EXPECT_EQ(s.x, 17);
  EXPECT_EQ(s.w, 422);

  // A 10 MB file with a huge history section reads in a few seconds at most.
  std::string big = "[Search]\n";
  // Each line is about 19 bytes once the numbers reach six digits, so 10 MB holds over half a
  // million consecutive keys, all of which must be read.
  for (int i = 1; big.size() < 10'000'000; ++i) big += "Search" + std::to_string(i) + "=entry\n";
  WriteAll(path, big);
  // Processor time, not wall time: the bound is about the work, and a busy
  // machine must not fail it.
  const std::clock_t start = std::clock();
  ReadSettings(path, s);
  const double ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_GT(s.searchHistory.size(), 500000u);
  EXPECT_LT(ms, 5000);
}

TEST_F(SettingsTest, AHistoryEntryCannotBreakTheFileApart) {
  Settings s;
  s.showState = 1;
  // The CR LF inside the entry must not start a real [Program] section: X stays 0, there is still
  // one entry, and only its start is checked.
  s.searchHistory = {"first\r\n[Program]\r\nX=666"};
  ASSERT_TRUE(WriteSettings(path, s));
  Settings back;
  ReadSettings(path, back);
  EXPECT_EQ(back.x, 0);
  ASSERT_EQ(back.searchHistory.size(), 1u);
  EXPECT_EQ(back.searchHistory[0].substr(0, 5), "first");
}

TEST_F(SettingsTest, SearchTextsKeepTheirBlanksAndQuotesAcrossARestart) {
  // An exact-text search for " to " or "\"a b\"" must come back as typed.
  Settings s;
  s.searchHistory = {" to ", "\"a b\"", "'x'", "plain"};
  ASSERT_TRUE(WriteSettings(path, s));
  Settings back;
  ReadSettings(path, back);
  EXPECT_EQ(back.searchHistory, s.searchHistory);
  // A second write and read checks that the read-back text is written the same way again.
  ASSERT_TRUE(WriteSettings(path, back));
  Settings again;
  ReadSettings(path, again);
  EXPECT_EQ(again.searchHistory, s.searchHistory);
}

TEST_F(SettingsTest, AFolderThatCannotBeWrittenStartsWithDefaultsAndLosesNothing) {
  const fs::path missing = dir / "gone" / "mirt.ini";
  Settings s;
  // The parent folder does not exist, so the file cannot be created; the first-run values still
  // apply, and the write reports failure.
  ReadSettings(missing.string(), s);  // cannot create it: first-run values anyway
  EXPECT_EQ(s.forumMarks[0], -1);
  EXPECT_FALSE(WriteSettings(missing.string(), s));

  // Skipped as root, since root can write into a read-only folder.
  if (::geteuid() != 0) {
    WriteAll(path, "[Program]\r\nX=3\r\n");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    s.showState = 1;
    s.x = 9;
    EXPECT_FALSE(WriteSettings(path, s));
    fs::permissions(dir, fs::perms::owner_all);
    // A write that fails leaves the old file exactly as it was.
    EXPECT_EQ(ReadAll(path), "[Program]\r\nX=3\r\n");
  }
}

TEST_F(SettingsTest, ALinkedFileGetsTheChangeAndStaysALink) {
  fs::create_directories(dir / "real");
  WriteAll(dir / "real" / "settings.ini", "[Program]\r\nX=3\r\n");
  fs::create_symlink("real/settings.ini", path);
  Settings s;
  ReadSettings(path, s);
  s.showState = 1;
  s.x = 9;
  ASSERT_TRUE(WriteSettings(path, s));
  EXPECT_TRUE(fs::is_symlink(path));
  Settings back;
  ReadSettings((dir / "real" / "settings.ini").string(), back);
  EXPECT_EQ(back.x, 9);
  // One entry in the real folder: the write leaves no temporary file beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

TEST_F(SettingsTest, TemporaryFilesOfKilledWritesAreRemovedOnTheNextWrite) {
  // The child exits at once, so its pid is surely not running any more.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = path + ".tmp-" + std::to_string(dead);
  // The parent of the test process is alive, so its temporary file must be left alone.
  const std::string live = path + ".tmp-" + std::to_string(::getppid());
  WriteAll(stale, "half a file");
  WriteAll(live, "someone else's");
  Settings s;
  ASSERT_TRUE(WriteSettings(path, s));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
}

TEST_F(SettingsTest, ALongHistoryIsWrittenWhole) {
  // Writing once cost time in the square of the number of keys.
  Settings s;
  for (int i = 0; i < 30000; ++i) s.searchHistory.push_back("entry " + std::to_string(i));
  WriteAll(path, "[Search]\r\nSearch2=old\r\nOther=kept\r\n");
  ASSERT_TRUE(WriteSettings(path, s));
  Settings back;
  ReadSettings(path, back);
  EXPECT_EQ(back.searchHistory, s.searchHistory);
  const std::string text = ReadAll(path);
  // The first "Search2=" in the file is the old line, now reading "entry 1", still directly
  // followed by Other=kept and then Forum1=.
  EXPECT_EQ(text.find("Search2=entry 1\r\nOther=kept\r\nForum1="), text.find("Search2="));
}

}  // namespace
