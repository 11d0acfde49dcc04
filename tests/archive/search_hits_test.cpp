/*
 * Tests for marking search hits in shown topic text. HitWords is built from a search string and a
 * mode and returns the spans it finds in a text. MarkHits wraps each span in the given open and
 * close markers, and HitStatusText formats a hit count. Table cases check that marks use the same
 * letter fold as the search, that overlapping occurrences join into one span and that touching
 * ones stay apart. A random comparison runs against a plain scan of SearchWordsFor's words, and a
 * ten-megabyte text must give every planted occurrence at its own offset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/message_text.h"
#include "archive/search.h"
#include "archive/search_hits.h"
#include "archive/text_fold.h"

using namespace std::string_literals;

namespace mirt {
namespace {

// Marks with "[[" and "]]" so that each expected string shows its marks inline, next to the text
// they wrap.
std::string Marked(std::string_view text, std::string_view search, int mode) {
  HitWords words(search, mode);
  return MarkHits(text, words.FindIn(text), "[[", "]]");
}

// Each case's marked string is the whole expectation, so a new case needs its marked form written
// out by hand.
TEST(SearchHits, MarksFollowTheSearchModesAndFold) {
  struct Case {
    const char* text;
    const char* search;
    int mode;
    const char* marked;
  } cases[] = {
      {"the cat sat on the mat", "cat mat", kFindAllWords, "the [[cat]] sat on the [[mat]]"},
      {"the cat sat on the mat", "dog mat", kFindAnyWord, "the cat sat on the [[mat]]"},
      // All words marks each word where it stands, even when another is missing.
      {"the cat sat", "cat dog", kFindAllWords, "the [[cat]] sat"},
      {"Cat CAT cAt", "cat", kFindAllWords, "[[Cat]] [[CAT]] [[cAt]]"},
      // Accented letters fold like the search's; 255 and 247 do not.
      {"caf\xE9 CAF\xC9", "caf\xC9", kFindAllWords, "[[caf\xE9]] [[CAF\xC9]]"},
      {"\xFF\x9F \xF7\xD7", "\xFF \xF7", kFindAnyWord, "[[\xFF]]\x9F [[\xF7]]\xD7"},
      // Plain substrings: no word boundaries.
      {"concatenate", "cat", kFindAllWords, "con[[cat]]enate"},
      // Exact match keeps the phrase with its blanks, leading ones too.
      {"big red dog, big  red", "big red", kFindExactMatch, "[[big red]] dog, big  red"},
      {"bar, a bar", " bar", kFindExactMatch, "bar, a[[ bar]]"},
      {"one big\r\nred", "big red", kFindExactMatch, "one big\r\nred"},
      // Blanks around and between the words are not words.
      {"ab cd", "  ab  cd ", kFindAllWords, "[[ab]] [[cd]]"},
      // Overlapping occurrences make one mark; touching ones stay apart.
      {"aaaa", "aa", kFindAllWords, "[[aaaa]]"},
      {"abab", "ab", kFindAllWords, "[[ab]][[ab]]"},
      {"xabcdx", "bcd abc", kFindAnyWord, "x[[abcd]]x"},
      {"abc abc", "abc ABC", kFindAllWords, "[[abc]] [[abc]]"},
      {"xcdxab", "ab cd", kFindAllWords, "x[[cd]]x[[ab]]"},
      // Nothing to mark.
      {"the cat", "   ", kFindAllWords, "the cat"},
      {"the cat", "   ", kFindExactMatch, "the cat"},
      {"", "cat", kFindAllWords, ""},
      {"ca", "cat", kFindAllWords, "ca"},
      {"cat", "", kFindAllWords, "cat"},
  };
  for (const Case& c : cases) EXPECT_EQ(Marked(c.text, c.search, c.mode), c.marked) << c.text << " / " << c.search;
}

TEST(SearchHits, ReplyBannersAreTextLikeAnyOther) {
  // The reply line becomes a banner with "# REPLY #" in it, and the shaped text ends lines with
  // "\r\n"; both show in the expected pieces below.
  const std::string shown = ShapeTopicText("first help\n'FOLLOW-UP\nreply here");
  const std::string marked = Marked(shown, "help reply", kFindAnyWord);
  // The word before the banner, the banner's own word and the one after it.
  EXPECT_NE(marked.find("first [[help]]\r\n"), std::string::npos) << marked;
  EXPECT_NE(marked.find("# [[REPLY]] #"), std::string::npos) << marked;
  EXPECT_NE(marked.find("\r\n[[reply]] here"), std::string::npos) << marked;
  // Three spans: "help", the banner's "REPLY", which matches "reply" under the fold, and "reply"
  // itself.
  EXPECT_EQ(HitWords("help reply", kFindAnyWord).FindIn(shown).size(), 3u);
}

// Every occurrence of every word by the plainest means, overlaps joined.
std::vector<HitSpan> Reference(std::string_view text, const std::vector<std::string>& words) {
  // Reference looks for each word as given in the folded text, so its words must already be in
  // folded form.
  const std::string folded = FoldedUpper(text);
  std::vector<bool> covered(text.size() + 1, false);
  std::vector<bool> starts(text.size() + 1, false);
  std::vector<std::pair<size_t, size_t>> all;
  for (const std::string& w : words) {
    if (w.empty()) continue;
    // Stepping one byte past each find keeps overlapping occurrences: "aa" in "aaaa" is found at
    // 0, 1 and 2.
    for (size_t p = folded.find(w); p != std::string::npos; p = folded.find(w, p + 1)) all.push_back({p, w.size()});
  }
  // Sorting by offset and then by length lets the loop below merge in a single pass.
  std::sort(all.begin(), all.end());
  std::vector<HitSpan> out;
  for (auto [p, n] : all) {
    // Only a start before the current end merges; a start equal to the end opens a new span. For
    // "aaaa" and "aa": (0,2), then 1<2 gives (0,3), then 2<3 gives (0,4).
    if (!out.empty() && p < out.back().offset + out.back().length)
      out.back().length = std::max(out.back().offset + out.back().length, p + n) - out.back().offset;
    else
      out.push_back({p, n});
  }
  return out;
}

TEST(SearchHits, AgreeWithAPlainScanOnRandomTexts) {
  std::mt19937 rng(7);
  // Letters in both cases, a blank, bytes that fold and 255, which does not.
  const std::string alphabet = "aAbB \xE9\xC9\xFF";
  auto randomText = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    const std::string text = randomText(rng() % 120);
    const std::string search = randomText(1 + rng() % 6);
    // Picks a mode value from 0 to 2.
    const int mode = static_cast<int>(rng() % 3);
    const HitWords words(search, mode);
    std::vector<std::string> expectWords;
    // An all-blank search expects no words, and so no spans, as in the "   " table cases.
    if (search.find_first_not_of(' ') != std::string::npos) expectWords = SearchWordsFor(search, mode);
    EXPECT_EQ(words.FindIn(text), Reference(text, expectWords)) << "'" << text << "' / '" << search << "' " << mode;
    // Marked at all exactly when the "any word" search would find the text.
    if (mode != kFindExactMatch && !expectWords.empty()) {
      // Exact match is left out, because its one word is a phrase rather than a set of words.
      EXPECT_EQ(words.AnyIn(text), MatchText(expectWords, kFindAnyWord, FoldedUpper(text)));
    }
  }
}

TEST(SearchHits, TenMegabyteText) {
  std::string text(10 * 1024 * 1024, 'x');
  for (size_t i = 0; i + 80 < text.size(); i += 80) text[i + 79] = '\n';
  std::mt19937 rng(3);
  std::vector<size_t> planted;
  // Each step is 1000 bytes or more, so no two planted words overlap and each one is its own span;
  // their case alternates.
  for (size_t at = 5; at + 6 < text.size(); at += 1000 + rng() % 5000) {
    text.replace(at, 6, (planted.size() & 1) ? "NEEDLE" : "needle");
    planted.push_back(at);
  }
  // A hit ending on the text's last byte, in mixed case.
  text.replace(text.size() - 6, 6, "NeEdLe");
  planted.push_back(text.size() - 6);
  const std::vector<HitSpan> marks = HitWords("needle", kFindAllWords).FindIn(text);
  // Checking the count first keeps the loop below inside both vectors.
  ASSERT_EQ(marks.size(), planted.size());
  for (size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i], (HitSpan{planted[i], 6})) << i;
}

TEST(SearchHits, MarkingKeepsEveryByteAndTheStatusText) {
  // The s suffix keeps the NUL byte inside the string; "B" marks the lower-case b through the
  // fold.
  const std::string text = "a\0b cat\r\n\xE9"s;
  EXPECT_EQ(MarkHits(text, HitWords("cat B", kFindAnyWord).FindIn(text), "<", ">"), "a\0<b> <cat>\r\n\xE9"s);
  EXPECT_EQ(HitStatusText(0), "   Hits:  0");
  EXPECT_EQ(HitStatusText(12), "   Hits:  12");
}

}  // namespace
}  // namespace mirt
