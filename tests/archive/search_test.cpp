/*
 * Runs the search engine end to end on small archives written into a temporary folder, checking
 * which records each search returns and in what order. The fixture's four forums exercise the
 * three modes, the subject, author and whole-message fields, the forum and result-list scopes, and
 * forums whose index or store is missing or is a FIFO. Further tests pin down word splitting and
 * folding, FoldedNeedle at each vector width, the chunk-of-15 rule that bounds each topic's text,
 * and the observer's callbacks and abort. Two randomized tests compare RunSearch, at several
 * thread counts and with the store mapped or read, against ReferenceSearch, a plain reading of the
 * same rules.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/file_io.h"
#include "archive/folded_find.h"
#include "archive/forum_numbers.h"
#include "archive/search.h"
#include "archive/text_fold.h"
#include "archive/topic_record.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::FixtureTopic;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteForum;

// The fixture archive; results are named "forum:index".
class SearchFixture : public ::testing::Test {
 protected:
  // Forum 3 holds a division sign and a y diaeresis that must not fold, and forum 4 is written
  // under mixed-case file names.
  void SetUp() override {
    WriteForum(dir_.path(), 1,
               {{"Crash on start", "alice", "March 05, 2002 03:45 PM", "the program CRASHES at start\n"},
                {"Dark mode", "bob", "May 01, 2003 10:00 AM", "please add dark mode\n'FOLLOW-UP\nyes please\n"},
                {"Caf\xE9 bug", "\xC9mile, Paris", "June 11, 2004 09:15 PM", "le CAF\xC9 menu crashes\n"}});
    WriteForum(dir_.path(), 2,
               {{"Hero story", "carol", "July 04, 2001 12:30 PM", "a hero crashes into town\n"},
                {"Villain bio", "dave", "July 04, 2001 01:00 PM", "the villain likes caf\xE9 au lait\n"}});
    WriteForum(dir_.path(), 3,
               {{"Hello all", "erin", "August 08, 2008 08:08 AM", "hello, dark world\n"},
                {"Mode question", "bob", "August 09, 2008 08:08 AM", "which mode is best? dark or light\n"},
                {"Weird bytes", "frank", "August 10, 2008 08:08 AM",
                 "price 10\xF7"
                 "2 and \xFF end\n"}});
    WriteForum(dir_.path(), 4, {{"Saved crash", "alice", "May 05, 2005 05:05 PM", "crashes here\n"}}, "Forum4.idx",
               "Forum4.dat");
  }

  // Runs one search on a fresh context, expects RunSearch to report success, and names the
  // results.
  std::vector<std::string> Find(std::string text, int mode, int field, int scope,
                                std::array<bool, 4> marked = {true, true, true, true},
                                const TopicList& listed = TopicList()) {
    SearchContext ctx;
    ctx.options.folder = dir_.path();
    SearchRequest request{std::move(text), mode, field, scope, marked};
    EXPECT_TRUE(RunSearch(ctx, request, listed));
    return NamesOf(ctx.results);
  }

  // "f:i" for each record, i its position in forum f's index (field 4).
  static std::vector<std::string> NamesOf(const TopicList& list) {
    std::vector<std::string> names;
    for (size_t i = 0; i < list.size(); ++i)
      names.push_back(std::to_string(RecordForum(list[i])) + ":" +
                      std::to_string(BasicVal(FieldOf(list[i], kFieldNumber))));
    return names;
  }

  // Builds a list from (forum, index) pairs by loading each forum's index and copying the record
  // at that index, which must exist.
  TopicList Listed(const std::vector<std::pair<int, int>>& picks) {
    TopicList listed;
    for (auto [forum, index] : picks) {
      TopicList all;
      LoadTopicIndex(dir_.path(), forum, all);
      listed.Append(all[static_cast<size_t>(index)]);
    }
    return listed;
  }

  TempFolder dir_;
};

using Names = std::vector<std::string>;

TEST_F(SearchFixture, ModesFieldsAndScopesGiveTheirResultsInOrder) {
  const std::array<bool, 4> all = {true, true, true, true};
  struct Case {
    const char* what;
    std::string text;
    int mode, field, scope;
    std::array<bool, 4> marked;
    Names expected;
  } cases[] = {
      {"one word, all marked", "crashes", kFindAllWords, kEntireMessage, 0, all, {"1:0", "1:2", "2:0", "4:0"}},
      {"all words in any order", "dark mode", kFindAllWords, kEntireMessage, 0, all, {"1:1", "3:1"}},
      {"two blanks make no empty word", "dark  mode", kFindAllWords, kEntireMessage, 0, all, {"1:1", "3:1"}},
      {"any word", "dark mode", kFindAnyWord, kEntireMessage, 0, all, {"1:1", "3:0", "3:1"}},
      {"exact text", "dark mode", kFindExactMatch, kEntireMessage, 0, all, {"1:1"}},
      {"exact keeps a leading blank", " crashes", kFindExactMatch, kEntireMessage, 0, all, {"1:0", "1:2", "2:0"}},
      {"reply marker text is searched as stored", "follow-up", kFindAllWords, kEntireMessage, 0, all, {"1:1"}},
      {"substring, no word bounds", "ash", kFindAllWords, kEntireMessage, 0, all, {"1:0", "1:2", "2:0", "4:0"}},
      {"accented letters fold", "caf\xE9", kFindAllWords, kEntireMessage, 0, all, {"1:2", "2:1"}},
      {"accented capitals fold", "CAF\xC9", kFindAllWords, kEntireMessage, 0, all, {"1:2", "2:1"}},
      {"division sign does not fold", "\xD7", kFindAllWords, kEntireMessage, 0, all, {}},
      {"division sign itself", "10\xF7", kFindAllWords, kEntireMessage, 0, all, {"3:2"}},
      {"y diaeresis does not fold", "\xDF", kFindAllWords, kEntireMessage, 0, all, {}},
      {"y diaeresis itself", "\xFF END", kFindExactMatch, kEntireMessage, 0, all, {"3:2"}},
      {"marked forums only", "crashes", kFindAllWords, kEntireMessage, 0, {true, false, true, false}, {"1:0", "1:2"}},
      {"nothing marked", "crashes", kFindAllWords, kEntireMessage, 0, {false, false, false, false}, {}},
      {"one forum", "dark", kFindAllWords, kEntireMessage, 3, all, {"3:0", "3:1"}},
      {"favorites like any forum", "crashes", kFindAllWords, kEntireMessage, 4, all, {"4:0"}},
      {"subject only", "mode", kFindAllWords, kSubjectOnly, 0, all, {"1:1", "3:1"}},
      {"subject, accented", "CAF\xC9 BUG", kFindExactMatch, kSubjectOnly, 0, all, {"1:2"}},
      {"subject, any word, one forum", "hero bio", kFindAnyWord, kSubjectOnly, 2, all, {"2:0", "2:1"}},
      {"author only", "bob", kFindAllWords, kAuthorOnly, 0, all, {"1:1", "3:1"}},
      {"author, accented, marked", "\xE9mile", kFindAllWords, kAuthorOnly, 0, {true, true, false, false}, {"1:2"}},
      {"author not message", "crashes", kFindAllWords, kAuthorOnly, 0, all, {}},
  };
  // Scope 0 searches the marked forums, element i of marked standing for forum i + 1; scopes 1 to
  // 4 search that forum alone.
  for (const Case& c : cases) EXPECT_EQ(Find(c.text, c.mode, c.field, c.scope, c.marked), c.expected) << c.what;
}

TEST_F(SearchFixture, SearchResultsScopeGroupsForumsByNameDescending) {
  // Listed in mixed order; the search goes General Discussion, Favorites,
  // Character Stories and Bios, Bug Reports and Suggestions, each in the order
  // it was listed.
  TopicList listed = Listed({{1, 2}, {2, 0}, {3, 1}, {4, 0}, {1, 0}, {3, 0}, {2, 1}});
  // The empty marked array shows a result-list search ignores the marked forums.
  EXPECT_EQ(Find("e", kFindAllWords, kEntireMessage, kSearchResults, {}, listed),
            (Names{"3:1", "3:0", "4:0", "2:0", "2:1", "1:2", "1:0"}));
  EXPECT_EQ(Find("crashes", kFindAllWords, kEntireMessage, kSearchResults, {}, listed),
            (Names{"4:0", "2:0", "1:2", "1:0"}));
  EXPECT_EQ(Find("o", kFindAllWords, kSubjectOnly, kSearchResults, {}, listed),
            (Names{"3:1", "3:0", "2:0", "2:1", "1:0"}));
  EXPECT_EQ(Find("crashes", kFindAllWords, kEntireMessage, kSearchResults, {}, TopicList()), Names{});

  // A record of a forum without a store, or with no forum at all, is skipped.
  ::unlink((dir_ / "FORUM2.DAT").c_str());
  // A record whose last field names forum 9, which has no files.
  listed.Append("loose\tx\ty\t0\t1\t100\t9");
  // With forum 2's store gone, its listed records drop out of the whole-message search.
  EXPECT_EQ(Find("e", kFindAllWords, kEntireMessage, kSearchResults, {}, listed),
            (Names{"3:1", "3:0", "4:0", "1:2", "1:0"}));
  // A subject search still returns the loose record, named 9:0 from its last and fourth fields.
  EXPECT_EQ(Find("loose", kFindAllWords, kSubjectOnly, kSearchResults, {}, listed), (Names{"9:0"}));
}

TEST_F(SearchFixture, ResultsCanBeSearchedAgainFromTheSameList) {
  SearchContext ctx;
  ctx.options.folder = dir_.path();
  // The first search leaves 1:0, 1:2, 2:0 and 4:0 in ctx.results.
  ASSERT_TRUE(RunSearch(ctx, {"crashes", kFindAllWords, kEntireMessage, 0, {true, true, true, true}}, TopicList()));
  // ctx.results is both the list searched and the list written, yet all four records must be read:
  // only 1:0 holds "the".
  ASSERT_TRUE(RunSearch(ctx, {"the", kFindAllWords, kEntireMessage, kSearchResults, {}}, ctx.results));
  EXPECT_EQ(NamesOf(ctx.results), (Names{"1:0"}));
}

TEST_F(SearchFixture, MissingStoreSkipsTheForumForEveryField) {
  ::unlink((dir_ / "FORUM3.DAT").c_str());
  // bob wrote 1:1 and 3:1; with forum 3's store gone even the author search skips 3:1.
  EXPECT_EQ(Find("bob", kFindAllWords, kAuthorOnly, 0), (Names{"1:1"}));
  EXPECT_EQ(Find("dark", kFindAllWords, kEntireMessage, 0), (Names{"1:1"}));
  EXPECT_EQ(Find("dark", kFindAllWords, kEntireMessage, 3), (Names{}));
  ::unlink((dir_ / "FORUM1.IDX").c_str());
  // Without its index, forum 1 drops out as well.
  EXPECT_EQ(Find("crashes", kFindAllWords, kEntireMessage, 0), (Names{"2:0", "4:0"}));
  // A store that is a FIFO is skipped, not waited on.
  ::unlink((dir_ / "FORUM2.DAT").c_str());
  // Opening a FIFO with no writer would block, so finding only 4:0 shows forum 2 was passed over.
  ASSERT_EQ(::mkfifo((dir_ / "FORUM2.DAT").c_str(), 0644), 0);
  EXPECT_EQ(Find("crashes", kFindAllWords, kEntireMessage, 0), (Names{"4:0"}));
  EXPECT_EQ(Find("crashes", kFindAllWords, kEntireMessage, kSearchResults, {}, Listed({{2, 0}, {4, 0}})),
            (Names{"4:0"}));
}

TEST_F(SearchFixture, BlankTextSearchesNothing) {
  SearchContext ctx;
  ctx.options.folder = dir_.path();
  ctx.results.Append("stale");
  // Both all-blank and empty text return false, and the stale record shows the results are emptied
  // anyway.
  EXPECT_FALSE(RunSearch(ctx, {"   ", kFindAllWords, kEntireMessage, 0, {true, true, true, true}}, TopicList()));
  EXPECT_FALSE(RunSearch(ctx, {"", kFindExactMatch, kEntireMessage, 0, {true, true, true, true}}, TopicList()));
  EXPECT_TRUE(ctx.results.empty());
}

TEST(SearchWords, SplitAtSingleBlanksAndFold) {
  // Runs of blanks and blanks at either end give no empty word; words are upper-cased.
  EXPECT_EQ(SearchWordsFor("ab  cd", kFindAllWords), (std::vector<std::string>{"AB", "CD"}));
  EXPECT_EQ(SearchWordsFor(" x y ", kFindAnyWord), (std::vector<std::string>{"X", "Y"}));
  // Exact mode keeps the whole text, blanks included, as its one word.
  EXPECT_EQ(SearchWordsFor(" ab  cd", kFindExactMatch), (std::vector<std::string>{" AB  CD"}));
  // \xE9 folds to \xC9 while \xFF is kept as it is.
  EXPECT_EQ(SearchWordsFor("caf\xE9\xFF", kFindAllWords), (std::vector<std::string>{"CAF\xC9\xFF"}));

  const std::vector<std::string> words = {"AB", "CD"};
  // All-words takes the words in any order and any-word needs one; overlapping occurrences count,
  // and an empty word list matches nothing.
  EXPECT_TRUE(MatchText(words, kFindAllWords, "CDAB"));
  EXPECT_FALSE(MatchText(words, kFindAllWords, "ABC"));
  EXPECT_TRUE(MatchText(words, kFindAnyWord, "ABC"));
  EXPECT_FALSE(MatchText(words, kFindAnyWord, "ACBD"));
  EXPECT_TRUE(MatchText(words, kFindExactMatch, "XAB"));  // exact match reads element 0 only
  EXPECT_TRUE(MatchText({"AA"}, kFindAllWords, "AAA"));
  EXPECT_FALSE(MatchText({}, kFindAllWords, "AAA"));
}

TEST(FoldedNeedle, FindsAcrossVectorWidthsAndTails) {
  // Every length and position around the 16/32/64-byte blocks, with every
  // vector unit the processor has, in clean hay and in hay full of near
  // misses (the filter bytes without the rest of the word).
  for (const char* unit : {"sse2", "avx2", "best"}) {
    // Each pass is limited to one unit, so the same cases run at 16 bytes, 32 bytes and the best
    // width available.
    FoldedNeedle::LimitVectorUnit(unit);
    std::mt19937 rng(7);
    for (size_t hayLen : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 127u, 128u, 129u, 200u}) {
      for (size_t wordLen = 1; wordLen <= 9 && wordLen <= hayLen; ++wordLen) {
        for (size_t at = 0; at + wordLen <= hayLen; ++at) {
          std::string hay(hayLen, '.');
          // Odd positions fill the hay with random letters from the word's own set, the near
          // misses named above.
          if (at % 2)
            for (char& ch : hay) ch = ".aBc\xE9\xC9"[rng() % 6];
          std::string word;
          for (size_t k = 0; k < wordLen; ++k) word += static_cast<char>("aBc\xE9\xC9"[rng() % 5]);
          for (size_t k = 0; k < wordLen; ++k) hay[at + k] = word[k];
          std::string lookFor = FoldedUpper(word);
          // ASCII letters of the needle are lower-cased at random, so FoldedNeedle must fold its
          // own input.
          for (char& ch : lookFor)
            if (rng() % 2 && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
          FoldedNeedle needle(lookFor);
          ASSERT_EQ(needle.FindIn(hay), FoldedUpper(hay).find(FoldedUpper(word)))
              << unit << " " << needle.Kind() << " " << hayLen << " " << wordLen << " " << at;
        }
      }
    }
  }
  // Later tests run with the best unit again.
  FoldedNeedle::LimitVectorUnit("best");
  // An empty needle is found at 0, even in empty hay, and a needle longer than the hay is not
  // found.
  EXPECT_EQ(FoldedNeedle("").FindIn("abc"), 0u);
  EXPECT_EQ(FoldedNeedle("").FindIn(""), 0u);
  EXPECT_EQ(FoldedNeedle("abcd").FindIn("abc"), FoldedNeedle::npos);
  EXPECT_EQ(FoldedNeedle("\xFF").FindIn("\xDF"), FoldedNeedle::npos);
  EXPECT_EQ(FoldedNeedle("\xF7").FindIn("\xD7"), FoldedNeedle::npos);
}

// Chunks of 15 topics: the archive below has 31 topics of 10 bytes each, so
// chunks are 0-14, 15-29 and 30, the last running to the end of the store.
class ChunkEdges : public ::testing::Test {
 protected:
  // Writes index lines t<i>, a, d, i, position, length, and the store as given.
  void Write(const std::string& dat, const std::vector<std::pair<int64_t, int64_t>>& ranges) {
    std::string idx;
    for (size_t i = 0; i < ranges.size(); ++i)
      idx += "t" + std::to_string(i) + "\ta\td\t" + std::to_string(i) + "\t" + std::to_string(ranges[i].first) + "\t" +
             std::to_string(ranges[i].second) + "\n";
    WriteBytes(dir_ / "FORUM1.IDX", idx);
    WriteBytes(dir_ / "FORUM1.DAT", dat);
  }
  // Searches forum 1 alone and returns field 4 of each result, the topic's number i.
  std::vector<int64_t> Hits(const std::string& text, int mode = kFindAllWords) {
    SearchContext ctx;
    ctx.options.folder = dir_.path();
    RunSearch(ctx, {text, mode, kEntireMessage, 1, {true, true, true, true}}, TopicList());
    std::vector<int64_t> hits;
    for (size_t i = 0; i < ctx.results.size(); ++i) hits.push_back(BasicVal(FieldOf(ctx.results[i], 4)));
    return hits;
  }
  static std::vector<std::pair<int64_t, int64_t>> BackToBack(int count, int64_t len) {
    std::vector<std::pair<int64_t, int64_t>> r;
    // Topic i starts at 1 + i * len: with len 10, topic 2 covers positions 21 to 30.
    for (int i = 0; i < count; ++i) r.push_back({1 + i * len, len});
    return r;
  }
  TempFolder dir_;
};

TEST_F(ChunkEdges, TextsEndAtTheirLengthAndTheLastChunkReachesTheFinalByte) {
  std::string dat(310, '-');
  dat.replace(0, 3, "aaa");     // topic 0
  dat.replace(147, 3, "bbb");   // last bytes of topic 14, chunk 1's end
  dat.replace(150, 3, "ccc");   // first bytes of topic 15
  dat.replace(307, 3, "zzz");   // the store's final bytes, topic 30
  dat.replace(198, 4, "xxxx");  // across topics 19 and 20: nobody's
  // dat offsets are zero-based and positions one-based, so offset 147 is position 148, inside
  // topic 14's 141 to 150.
  Write(dat, BackToBack(31, 10));
  EXPECT_EQ(Hits("aaa"), (std::vector<int64_t>{0}));
  EXPECT_EQ(Hits("bbb"), (std::vector<int64_t>{14}));
  EXPECT_EQ(Hits("ccc"), (std::vector<int64_t>{15}));
  EXPECT_EQ(Hits("zzz"), (std::vector<int64_t>{30}));
  // xxxx spans positions 199 to 202, across topic 19's end at 200, so neither text holds all of it
  // while each holds xx.
  EXPECT_EQ(Hits("xxxx"), (std::vector<int64_t>{}));
  EXPECT_EQ(Hits("xx"), (std::vector<int64_t>{19, 20}));
  EXPECT_EQ(Hits("bbb ccc", kFindAnyWord), (std::vector<int64_t>{14, 15}));
  EXPECT_EQ(Hits("-b-"), (std::vector<int64_t>{}));
}

TEST_F(ChunkEdges, BytesAfterTheLastTextAreReadButBelongToNoTopic) {
  std::string dat(40, '-');
  dat += "tail";
  Write(dat, BackToBack(4, 10));
  // The four texts end at position 40; the tail at 41 to 44 lies in the last chunk but in no text.
  EXPECT_EQ(Hits("tail"), (std::vector<int64_t>{}));
  // A last length that runs past the end takes the bytes there are.
  Write(dat, {{1, 10}, {11, 10}, {21, 10}, {31, 1000}});
  EXPECT_EQ(Hits("tail"), (std::vector<int64_t>{3}));
}

TEST_F(ChunkEdges, BadPositionsAndLengthsStayInsideTheChunkAndTheFile) {
  std::string dat = "0123456789abcdefghij";
  // Overlapping ranges, zero and huge lengths, positions past the end, and a
  // topic whose range starts before its chunk.
  Write(dat, {{1, 5}, {3, 5}, {11, 0}, {15, 99999999999}, {500, 5}, {0, 3}});
  // Topic 0 reads 01234 and topic 1 reads 23456: overlapping texts match independently.
  EXPECT_EQ(Hits("34"), (std::vector<int64_t>{0, 1}));
  // Topic 3's huge length is cut at the file's end, so it reads efghij.
  EXPECT_EQ(Hits("ghij"), (std::vector<int64_t>{3}));
  EXPECT_EQ(Hits("01"), (std::vector<int64_t>{0, 5}));  // topic 5: position 0 reads from 1
  Write(dat, {{10, 4}, {2, 3}});                        // chunk runs from 10 to the end: topic 1 lies before it
  // Topic 1 at positions 2 to 4 lies wholly before its chunk's start at 10 and reads nothing.
  EXPECT_EQ(Hits("234"), (std::vector<int64_t>{}));
  // Topic 0 reads positions 10 to 13, 9abc.
  EXPECT_EQ(Hits("9ab"), (std::vector<int64_t>{0}));
}

// Observer: counts the moments and aborts on request.
struct CountingObserver : SearchObserver {
  SearchContext* ctx = nullptr;
  int results = 0, fullText = 0, steps = 0, pumps = 0, chunks = 0;
  std::vector<int> forums;
  int abortAfterChunks = -1;
  void ResultAdded(const TopicList& list, ResultKind kind) override {
    ++results;
    // Each callback must follow exactly one append, so the list's size equals the count so far.
    EXPECT_EQ(list.size(), static_cast<size_t>(results));
    if (kind == ResultKind::kFullText) ++fullText;
  }
  void ProgressStepUp(int64_t) override { ++steps; }
  void ForumStarted(int n) override { forums.push_back(n); }
  void PumpPoint() override { ++pumps; }
  void ChunkDone() override {
    // abortAfterChunks of -1 never matches; ctx must be set before an abort is asked for.
    if (++chunks == abortAfterChunks) ctx->progress.abortSearch = true;
  }
};

TEST_F(ChunkEdges, ShortLinesTakeTheForumNumberAsTheirNextField) {
  // Records are line + TAB + 1: with four fields in the line the position is
  // 1, with five the length is 1, and a one-field line has the author "1".
  WriteBytes(dir_ / "FORUM1.IDX", "a\tb\tc\td\nx\ty\tz\tw\t3\nsolo\n");
  WriteBytes(dir_ / "FORUM1.DAT", "QRSTU");
  auto find = [&](const char* text, int field) {
    SearchContext ctx;
    ctx.options.folder = dir_.path();
    RunSearch(ctx, {text, kFindAllWords, field, 1, {}}, TopicList());
    std::vector<std::string> records;
    for (size_t i = 0; i < ctx.results.size(); ++i) records.emplace_back(ctx.results[i]);
    return records;
  };
  using Records = std::vector<std::string>;
  // Only the five-field line gets a length, 1, from the appended field; it reads position 3, which
  // is S.
  EXPECT_EQ(find("S", kEntireMessage), (Records{"x\ty\tz\tw\t3\t1"}));
  // The four-field line gets position 1 but no length, and Q at position 1 is not found.
  EXPECT_EQ(find("Q", kEntireMessage), Records{});
  EXPECT_EQ(find("1", kAuthorOnly), (Records{"solo\t1"}));
  EXPECT_EQ(find("solo", kSubjectOnly), (Records{"solo\t1"}));
}

TEST_F(ChunkEdges, ObserverSeesEachMomentAndAbortStopsAfterTheChunk) {
  std::string dat;
  // Each 10-byte text is word plus six copies of one letter, so every topic matches.
  for (int i = 0; i < 40; ++i) dat += "word" + std::string(6, static_cast<char>('a' + i % 26));
  Write(dat, BackToBack(40, 10));
  WriteBytes(dir_ / "FORUM2.IDX", "s\ta\td\t0\t1\t4\n");
  WriteBytes(dir_ / "FORUM2.DAT", "word");

  SearchContext ctx;
  CountingObserver seen;
  seen.ctx = &ctx;
  ctx.options.folder = dir_.path();
  ctx.options.observer = &seen;
  RunSearch(ctx, {"word", kFindAllWords, kEntireMessage, 0, {true, true, false, false}}, TopicList());
  EXPECT_EQ(ctx.results.size(), 41u);
  EXPECT_EQ(seen.fullText, 41);
  EXPECT_EQ(seen.forums, (std::vector<int>{1, 2}));
  // Forum 1's 40 topics make chunks of 15, 15 and 10; forum 2 adds one.
  EXPECT_EQ(seen.chunks, 3 + 1);
  EXPECT_EQ(seen.pumps, 8 + 1);  // topics 0, 5, ..., 35 and topic 0 of forum 2
  EXPECT_EQ(seen.steps, 41);     // steps of 4 bytes, but at most one per topic

  CountingObserver aborting;
  aborting.ctx = &ctx;
  aborting.abortAfterChunks = 2;
  ctx.options.observer = &aborting;
  // The same context is reused; the 30 results show each run starts from an empty result list.
  RunSearch(ctx, {"word", kFindAllWords, kEntireMessage, 0, {true, true, false, false}}, TopicList());
  EXPECT_TRUE(ctx.progress.abortSearch);
  EXPECT_EQ(ctx.results.size(), 30u);  // two whole chunks, no forum 2
  // The abort also keeps forum 2 from starting.
  EXPECT_EQ(aborting.forums, (std::vector<int>{1}));

  // Index searches pump every 10 records and know no abort.
  CountingObserver index;
  index.ctx = &ctx;
  index.abortAfterChunks = 1;
  ctx.options.observer = &index;
  // The subject search for t matches every subject t0 to t39 of forum 1.
  RunSearch(ctx, {"t", kFindAllWords, kSubjectOnly, 1, {}}, TopicList());
  EXPECT_EQ(ctx.results.size(), 40u);
  // 40 records give a pump at every tenth, four in all, and none of the full-text callbacks fire.
  EXPECT_EQ(index.pumps, 4);
  EXPECT_EQ(index.chunks, 0);
  EXPECT_EQ(index.steps, 0);
  EXPECT_EQ(index.fullText, 0);
}

// Every way the engine can read and scan a store; all must give the same.
struct EngineSetup {
  int threads;
  bool mapStore;
};
// Setups mixing one to three threads with the store mapped or read.
constexpr EngineSetup kEngineSetups[] = {{1, false}, {1, true}, {3, true}, {2, false}};

// The engine against a plain reading of the rules on random archives, well
// formed and not: chunks of 15 from the first topic's position to the 16th's,
// each text its range cut to its chunk and the file, folded, then matched.
std::vector<std::string> ReferenceSearch(const std::string& folder, int n, const std::vector<std::string>& words,
                                         int mode) {
  std::vector<std::string> out;
  // A missing store gives no results, as the engine skips such forums.
  if (!FileExists(folder + StoreFileName(n))) return out;
  std::string idx = ReadWholeFile(folder + IndexFileName(n));
  std::string dat = ReadWholeFile(folder + StoreFileName(n));
  std::vector<std::string> recs;
  size_t start = 0;
  // Each record is the text up to a line feed with the forum number appended as its last field.
  for (size_t lf; (lf = idx.find('\n', start)) != std::string::npos; start = lf + 1)
    recs.push_back(idx.substr(start, lf - start) + "\t" + std::to_string(n));
  const int64_t size = static_cast<int64_t>(dat.size());
  // Unlike PlainScan, chunk bounds are not clamped here; the byte loop's bounds of 1 and size + 1
  // keep every read inside dat.
  for (size_t c = 0; c < recs.size(); c += 15) {
    int64_t chunkStart = RecordPosition(recs[c]);
    int64_t chunkEnd = c + 15 < recs.size() ? RecordPosition(recs[c + 15]) : size + 1;
    for (size_t i = c; i < std::min(recs.size(), c + 15); ++i) {
      int64_t p = RecordPosition(recs[i]), l = RecordLength(recs[i]);
      std::string text;
      // With p 5, l 10, chunkStart 1, chunkEnd 12 and size 20, q runs from 5 to 11.
      for (int64_t q = std::max({p, chunkStart, int64_t(1)}); q < std::min({p + l, chunkEnd, size + 1}); ++q)
        text += dat[static_cast<size_t>(q - 1)];
      // The text is folded here; the words come folded from SearchWordsFor.
      if (MatchText(words, mode, FoldedUpper(text))) out.push_back(recs[i]);
    }
  }
  return out;
}

TEST(SearchEngine, AgreesWithThePlainReadingOnRandomArchives) {
  std::mt19937 rng(20240611);
  const char alphabet[] = {'a', 'b', 'A', 'B', ' ', '\n', '\xE9', '\xC9', '\xFF', '\xDF', 'c'};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int round = 0; round < 400; ++round) {
    TempFolder dir;
    const int topics = static_cast<int>(pick(70));
    std::string idx, dat;
    const bool messy = round % 3 == 0;
    for (int i = 0; i < topics; ++i) {
      std::string text;
      for (size_t k = pick(round % 5 == 0 ? 200 : 30); k > 0; --k) text += alphabet[pick(sizeof alphabet)];
      int64_t pos = static_cast<int64_t>(dat.size()) + 1, len = static_cast<int64_t>(text.size());
      // Messy rounds move a quarter of positions, even past the store, change a sixth of lengths,
      // and now and then give a length of 2^50, whose end still fits in int64_t.
      if (messy && pick(4) == 0) pos = static_cast<int64_t>(pick(dat.size() + 40));
      if (messy && pick(6) == 0) len = static_cast<int64_t>(pick(80));
      if (messy && pick(20) == 0) len = int64_t(1) << 50;
      dat += text;
      // A quarter of lines end in CR LF.
      idx += "s\ta\td\t" + std::to_string(i) + "\t" + std::to_string(pos) + "\t" + std::to_string(len) +
             (pick(4) == 0 ? "\r\n" : "\n");
    }
    if (pick(3) == 0) dat += "trailing ab";
    WriteBytes(dir / "FORUM1.IDX", idx);
    WriteBytes(dir / "FORUM1.DAT", dat);

    std::string text;
    for (size_t w = 1 + pick(3); w > 0; --w) {
      for (size_t k = 1 + pick(3); k > 0; --k) {
        char ch = alphabet[pick(sizeof alphabet)];
        // Newlines in the search text become a, while blanks from the alphabet split words.
        text += ch == '\n' ? 'a' : ch;
      }
      text += ' ';
    }
    // All-blank text would make RunSearch return false, which the assertion below does not allow.
    if (text.find_first_not_of(' ') == std::string::npos) text = "a";
    const int mode = static_cast<int>(pick(3));
    const std::vector<std::string> expected = ReferenceSearch(dir.path(), 1, SearchWordsFor(text, mode), mode);
    for (const EngineSetup& setup : kEngineSetups) {
      SearchContext ctx;
      ctx.options.folder = dir.path();
      ctx.options.threads = setup.threads;
      ctx.options.mapStore = setup.mapStore;
      // Every setup must return the same records, in the same order, as the reference.
      ASSERT_TRUE(RunSearch(ctx, {text, mode, kEntireMessage, 1, {true, true, true, true}}, TopicList()));
      std::vector<std::string> got;
      for (size_t i = 0; i < ctx.results.size(); ++i) got.emplace_back(ctx.results[i]);
      ASSERT_EQ(got, expected) << "round " << round << " mode " << mode << " text [" << text << "] threads "
                               << setup.threads << " map " << setup.mapStore;
    }
  }
}

TEST(SearchEngine, AgreesWithThePlainReadingAcrossManyReadWindows) {
  // A few megabytes, so that chunks fall on both sides of every read window;
  // one huge topic is larger than a window by itself.
  std::mt19937 rng(99);
  TempFolder dir;
  std::string idx, dat;
  const char* words[] = {"alpha ", "beta ", "Gamma ", "d\xE9lta ", "\n", "'FOLLOW-UP\n", "x"};
  for (int i = 0; i < 9000; ++i) {
    std::string text;
    // Topic 4321 gets 400000 pieces, a few megabytes by itself.
    size_t pieces = i == 4321 ? 400000 : rng() % 120;
    for (size_t k = 0; k < pieces; ++k) text += words[rng() % 7];
    // rareword goes into topics 0, 997, up to 8973, ten in all, as the check at the end expects.
    if (i % 997 == 0) text += "rareword";
    // Index lines of every length, one longer than a read block.
    std::string subject = "s" + std::string(i == 100 ? 3000000 : i % 400, 'p');
    // Positions are 1-based and texts lie back to back.
    idx += subject + "\ta\td\t" + std::to_string(i) + "\t" + std::to_string(dat.size() + 1) + "\t" +
           std::to_string(text.size()) + "\n";
    dat += text;
  }
  WriteBytes(dir / "FORUM2.IDX", idx);
  WriteBytes(dir / "FORUM2.DAT", dat);
  for (auto [text, mode] : std::vector<std::pair<std::string, int>>{{"rareword", kFindAllWords},
                                                                    {"alpha gamma", kFindAllWords},
                                                                    {"D\xC9LTA x", kFindAnyWord},
                                                                    {"rareword zzz", kFindAnyWord},
                                                                    {"beta gamma", kFindExactMatch},
                                                                    {"xrare", kFindAllWords}}) {
    SearchContext ctx;
    ctx.options.folder = dir.path();
    std::vector<std::string> got;
    const std::vector<std::string> expected = ReferenceSearch(dir.path(), 2, SearchWordsFor(text, mode), mode);
    // ctx is reused across setups, and got is rebuilt from each run's results.
    for (const EngineSetup& setup : kEngineSetups) {
      ctx.options.threads = setup.threads;
      ctx.options.mapStore = setup.mapStore;
      ASSERT_TRUE(RunSearch(ctx, {text, mode, kEntireMessage, 2, {}}, TopicList()));
      got.clear();
      for (size_t i = 0; i < ctx.results.size(); ++i) got.emplace_back(ctx.results[i]);
      EXPECT_EQ(got, expected) << text << " threads " << setup.threads << " map " << setup.mapStore;
    }
    ctx.results.Clear();
    // Subjects need two p's; i % 400 is 0 or 1 for 23 values each among 0 to 8999, so 46 miss.
    ASSERT_TRUE(RunSearch(ctx, {"pp", mode, kSubjectOnly, 2, {}}, TopicList()));
    EXPECT_EQ(ctx.results.size(), 9000u - 2u * 23u);  // all but the subjects with i % 400 < 2
    if (text == "rareword") {
      EXPECT_EQ(got.size(), 10u);
    }
  }
}

}  // namespace
}  // namespace mirt
