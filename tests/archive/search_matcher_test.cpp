// The matcher against a plain reading of the rules: fold both texts byte by
// byte, then look for each word with a naive substring search.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/folded_find.h"
#include "archive/search.h"
#include "archive/search_matcher.h"
#include "archive/text_fold.h"

namespace mirt {
namespace {

// Subtracts 32 in three ranges: 97 'a' gives 65, and 233 gives 201. Bytes 247 and 255 stay as they
// are.
unsigned char PlainFold(unsigned char c) {
  if ((c >= 97 && c <= 122) || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
    return static_cast<unsigned char>(c - 32);
  return c;
}

// With an empty word the first position already matches, so it is found even in an empty text.
bool PlainOccurs(const std::string& word, const std::string& text) {
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < word.size() && PlainFold(word[k]) == PlainFold(text[at + k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// Exact match and a single word read only element 0; otherwise all or any, with any mode value
// other than any-word counting as all.
bool PlainMatch(const std::vector<std::string>& words, int mode, const std::string& text) {
  if (words.empty()) return false;
  if (mode == kFindExactMatch || words.size() == 1) return PlainOccurs(words[0], text);
  bool all = true, any = false;
  for (const std::string& w : words) {
    const bool found = PlainOccurs(w, text);
    all = all && found;
    any = any || found;
  }
  return mode == kFindAnyWord ? any : all;
}

TEST(SearchFold, FoldsExactlyTheLettersOfTheThreeRanges) {
  // All 256 byte values, each through the engine's fold.
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    EXPECT_EQ(static_cast<unsigned char>(FoldedUpper(byte)[0]), PlainFold(static_cast<unsigned char>(c))) << c;
  }
}

TEST(SearchMatcher, AgreesWithThePlainReadingOnRandomTexts) {
  // Bytes that fold, bytes next to the folding ranges (247 and 255 do not
  // fold, 215 and 223 are their capitals' places) and filler, in texts that
  // span several vector blocks; with every vector unit there is.
  const char alphabet[] = {'a',    'A',    'b',    'B',    'z',    'Z',    '\xE9', '\xC9', '\xF7', '\xD7',
                           '\xFF', '\xDF', '\xE0', '\xC0', '\xFE', '\xDE', ' ',    '.',    '\n',   '\0'};
  std::mt19937 rng(31);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // The generator is not reset, so each vector unit sees other texts.
  for (const char* unit : {"sse2", "avx2", "best"}) {
    FoldedNeedle::LimitVectorUnit(unit);
    for (int round = 0; round < 3000; ++round) {
      // A small alphabet at times, so that words occur often.
      const size_t letters = round % 2 ? 4 : sizeof alphabet;
      std::string text;
      // Every seventh round makes texts of up to 299 bytes, the others up to 69.
      for (size_t k = pick(round % 7 == 0 ? 300 : 70); k > 0; --k) text += alphabet[pick(letters)];
      std::vector<std::string> words;
      for (size_t w = 1 + pick(3); w > 0; --w) {
        std::string word;
        for (size_t k = 1 + pick(4); k > 0; --k) word += alphabet[pick(letters)];
        // Half the time a word cut from the text, in the other letter case.
        if (pick(2) && !text.empty()) {
          const size_t at = pick(text.size());
          // Near the end of the text the cut word can be shorter than asked.
          word = text.substr(at, 1 + pick(4));
          for (char& ch : word)
            if (pick(2)) ch = static_cast<char>(PlainFold(static_cast<unsigned char>(ch)));
        }
        words.push_back(word);
      }
      const int mode = static_cast<int>(pick(3));
      const bool expected = PlainMatch(words, mode, text);
      const Matcher matcher(words, mode);
      ASSERT_EQ(matcher.Match(text), expected) << unit << " round " << round << " mode " << mode;
      std::vector<std::string> folded;
      for (const std::string& w : words) folded.push_back(FoldedUpper(w));
      // MatchText takes words and text already folded and must agree with the same expectation.
      ASSERT_EQ(MatchText(folded, mode, FoldedUpper(text)), expected) << unit << " round " << round;
      // The rest of an all-words match: every word but the primary one.
      if (matcher.needles().size() > 1) {
        bool others = true;
        for (size_t k = 0; k < words.size(); ++k)
          if (k != matcher.primary()) others = others && PlainOccurs(words[k], text);
        ASSERT_EQ(matcher.OthersMatch(reinterpret_cast<const uint8_t*>(text.data()), text.size()), others)
            << unit << " round " << round;
      }
    }
  }
  // The limit stays in force after the loop ends, so the widest unit is set back for any later
  // test.
  FoldedNeedle::LimitVectorUnit("best");
}

TEST(SearchMatcher, WordsAndModesAtTheirEdges) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    int mode;
    std::string text;
    bool expected;
  } cases[] = {
      {"no words match nothing", {}, kFindAllWords, "abc", false},
      {"exact match reads element 0 only", {"AB", "ZZ"}, kFindExactMatch, "xab", true},
      {"all words, one missing", {"AB", "ZZ"}, kFindAllWords, "abab", false},
      {"any word, the last one", {"ZZ", "AB"}, kFindAnyWord, "..ab", true},
      {"words may overlap", {"ABA", "BAB"}, kFindAllWords, "abab", true},
      {"an empty word occurs everywhere", {""}, kFindAllWords, "", true},
      {"an empty word beside another", {"", "Q"}, kFindAllWords, "abc", false},
      {"empty text", {"A"}, kFindAnyWord, "", false},
      {"y diaeresis does not fold", {"\xDF"}, kFindAllWords, "\xFF", false},
      {"division sign does not fold", {"\xD7"}, kFindAllWords, "\xF7", false},
  };
  for (const Case& c : cases) {
    const Matcher matcher(c.words, c.mode);
    EXPECT_EQ(matcher.Match(c.text), c.expected) << c.what;
    EXPECT_EQ(PlainMatch(c.words, c.mode, c.text), c.expected) << c.what << " (the reference)";
  }
  // The longest word's length: "ABCDE" gives 5.
  EXPECT_EQ(Matcher({"AB", "ABCDE", "A"}, kFindAllWords).longest(), 5u);
  EXPECT_TRUE(Matcher({"A", ""}, kFindAnyWord).hasEmpty());
  EXPECT_TRUE(Matcher({"A", "B"}, kFindAnyWord).any());
  // Exact match builds one needle from element 0, so it does not count as an any-word search.
  EXPECT_FALSE(Matcher({"A", "B"}, kFindExactMatch).any());
  EXPECT_EQ(Matcher({"A", "B"}, kFindExactMatch).needles().size(), 1u);
}

}  // namespace
}  // namespace mirt
