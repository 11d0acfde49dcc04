// The Name search over every author of a topic: the reply headers it reads,
// the topics it finds in each scope, and its agreement with a plain reading
// of the authors, through the trigram index or not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/forum_numbers.h"
#include "archive/search.h"
#include "archive/search_authors.h"
#include "archive/text_fold.h"
#include "archive/text_index.h"
#include "archive/text_index_builder.h"
#include "archive/topic_record.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::FixtureTopic;
using testing::TempFolder;
using testing::WriteForum;
using Names = std::vector<std::string>;

TEST(ReplyAuthors, TakeTheAuthorLineBelowEachMarkerLine) {
  const struct {
    const char* text;
    Names authors;
  } cases[] = {
      // As the importer writes a reply: subject, author with address, date.
      {"Link: x\n\nSubject: s\nAuthor:  ann, x\n\nhi\n'FOLLOW-UP\nSubject: Re: s\nAuthor:  Bob Stone, <b@x>\n"
       "Date:    d\n\nok\n",
       {"Bob Stone"}},
      // The author first and no comma; CR LF line ends.
      {"a\n'FOLLOW-UP\nAuthor:  carl\nbody\n'FOLLOW-UP\r\nAuthor:  dora\r\nbody\r\n", {"carl", "dora"}},
      // The marker inside a line or with more on its line starts no reply.
      {"see 'FOLLOW-UP\nAuthor:  eve\n'FOLLOW-UP here\nAuthor:  fay\n", {}},
      // A blank line ends the header lines; only four are looked at.
      {"'FOLLOW-UP\n\nAuthor:  gus\n", {}},
      {"x\n'FOLLOW-UP\nA: 1\nB: 2\nC: 3\nD: 4\nAuthor:  hal\n", {}},
      {"x\n'FOLLOW-UP\nA: 1\nB: 2\nC: 3\nAuthor:  ida\n", {"ida"}},
      // A short label line and a reply without an author.
      {"x\n'FOLLOW-UP\nAuthor:\n'FOLLOW-UP\nbody only\n'FOLLOW-UP\nAuthor: jo\n", {"", "o"}},
      {"x\n'FOLLOW-UP", {}},
  };
  for (const auto& c : cases) {
    const auto got = ReplyAuthors(c.text);
    EXPECT_EQ(Names(got.begin(), got.end()), c.authors) << c.text;
  }
}

// Forum 1 holds topics whose replies have other authors; forum 2 one more.
class EveryAuthor : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteForum(dir_.path(), 1,
               {{"Crash", "alice", "d", "Link: x\n\nSubject: Crash\nAuthor:  alice, a\n\nit crashes\n"
                                        "'FOLLOW-UP\nSubject: Re: Crash\nAuthor:  Zoe Miller, <z@x>\n\nme too\n"},
                {"Mode", "bob", "d", "Link: y\n\nSubject: Mode\nAuthor:  bob, b\n\nzoe miller said so\n"},
                {"Theme", "zoe miller", "d", "Link: z\n\nSubject: Theme\nAuthor:  zoe miller, z\n\ndark\n"},
                {"Late", "carl", "d", "Link: w\n\nSubject: Late\nAuthor:  carl, c\n\nx\n'FOLLOW-UP\nAuthor:  dora\n"
                                      "\ny\n'FOLLOW-UP\nAuthor:  Miller Zoe\n\nz\n"}});
    WriteForum(dir_.path(), 2,
               {{"Hero", "erin", "d", "Link: v\n\nSubject: Hero\nAuthor:  erin, e\n\nstory\n'FOLLOW-UP\n"
                                      "Subject: Re: Hero\nAuthor:  ZOE, z\n\nnice\n"}});
  }

  Names Find(const std::string& text, int mode, int scope, bool anyAuthor, const TopicList& listed = TopicList()) {
    SearchContext ctx;
    ctx.options.folder = dir_.path();
    SearchRequest request{text, mode, kAuthorOnly, scope, ForumMarks{true, true, false, false}, anyAuthor};
    EXPECT_TRUE(RunSearch(ctx, request, listed));
    Names names;
    for (size_t i = 0; i < ctx.results.size(); ++i)
      names.push_back(std::to_string(RecordForum(ctx.results[i])) + ":" +
                      std::string(FieldOf(ctx.results[i], kFieldNumber)));
    return names;
  }

  TempFolder dir_;
};

TEST_F(EveryAuthor, ARepliesAuthorIsFoundOnlyWithTheOption) {
  TopicList listed;
  LoadTopicIndex(dir_.path(), 2, listed);
  TopicList first;
  LoadTopicIndex(dir_.path(), 1, first);
  for (size_t i = 0; i < first.size(); ++i) listed.Append(first[i]);
  const struct {
    const char* text;
    int mode, scope;
    Names firstOnly, every;
  } cases[] = {
      {"zoe miller", kFindExactMatch, 1, {"1:2"}, {"1:0", "1:2"}},
      {"zoe miller", kFindAllWords, 1, {"1:2"}, {"1:0", "1:2", "1:3"}},
      {"zoe", kFindAllWords, kAllMarkedForums, {"1:2"}, {"1:0", "1:2", "1:3", "2:0"}},
      {"dora nobody", kFindAnyWord, kAllMarkedForums, {}, {"1:3"}},
      // Words spread over two authors match no single one.
      {"carl dora", kFindAllWords, 1, {}, {}},
      // The listed results, forums by name descending as the scope lists them.
      {"zoe", kFindAllWords, kSearchResults, {"1:2"}, {"2:0", "1:0", "1:2", "1:3"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(c.text, c.mode, c.scope, false, listed), c.firstOnly) << c.text << " scope " << c.scope;
    EXPECT_EQ(Find(c.text, c.mode, c.scope, true, listed), c.every) << c.text << " scope " << c.scope;
  }
}

// Random forums with several authors per topic: every author search, with
// and without the trigram index, equals a plain reading of who wrote what.
TEST(EveryAuthorSearch, AgreesWithThePlainReadingThroughTheIndexOrNot) {
  const char* const names[] = {"Ann Lee", "Bob Stone", "Carl Ames", "Dora Lee", "Eve Stone", "Fay Ames", "Gus Ode"};
  std::mt19937 rng(3131);
  TempFolder dir;
  std::vector<std::vector<std::string>> authors;
  std::vector<FixtureTopic> topics;
  for (int t = 0; t < 400; ++t) {
    std::vector<std::string> who;
    std::string text = "Link: http://x/" + std::to_string(t) + "\n\n";
    const int messages = 1 + static_cast<int>(rng() % 4);
    for (int m = 0; m < messages; ++m) {
      who.push_back(names[rng() % 7]);
      if (m > 0) text += "'FOLLOW-UP\n";
      text += "Subject: topic " + std::to_string(t) + "\nAuthor:  " + who.back() + ", <a@x>\n\n";
      // Bodies name people too, which no author search may find.
      text += "thanks " + std::string(names[rng() % 7]) + " and stone ames\n";
    }
    topics.push_back({"topic " + std::to_string(t), who[0], "d", text});
    authors.push_back(who);
  }
  WriteForum(dir.path(), 1, topics);
  TextIndexOptions small;
  small.blockShift = 12;
  small.smallestStore = 0;
  std::string message;
  ASSERT_EQ(BuildTextIndex(dir / StoreFileName(1), dir / TextIndexFileName(1), small, &message),
            TextIndexBuild::kBuilt)
      << message;
  const char* const queries[] = {"lee", "Dora Lee", "stone ames", "gus", "ann bob", "e s", "nobody here"};
  int narrowed = 0;
  for (const char* q : queries) {
    for (int mode = 0; mode < 3; ++mode) {
      const std::vector<std::string> words = SearchWordsFor(q, mode);
      Names expected;
      for (size_t t = 0; t < authors.size(); ++t)
        for (const std::string& a : authors[t])
          if (MatchText(words, mode, FoldedUpper(a))) {
            expected.push_back(std::to_string(t));
            break;
          }
      for (bool useIndex : {false, true}) {
        SearchContext ctx;
        ctx.options.folder = dir.path();
        ctx.options.useTextIndex = useIndex;
        ctx.options.indexNote = [&](int, const std::string& note) {
          narrowed += note.rfind("the index narrows", 0) == 0;
        };
        SearchRequest request{q, mode, kAuthorOnly, 1, ForumMarks(), true};
        ASSERT_TRUE(RunSearch(ctx, request, TopicList()));
        Names got;
        for (size_t i = 0; i < ctx.results.size(); ++i) got.emplace_back(FieldOf(ctx.results[i], kFieldNumber));
        EXPECT_EQ(got, expected) << q << " mode " << mode << " index " << useIndex;
      }
    }
  }
  EXPECT_GT(narrowed, 0);
}

}  // namespace
}  // namespace mirt
