// The folded finder against the plain reading of what it must do: fold and
// normalise the text and the query, find the query's key in the text's key,
// and give back the smallest stretch of whole characters that holds it.
#include "text/folded_finder.h"

#include <gtest/gtest.h>

#include <random>

#include "text/folded_reference.h"

namespace mirt {
namespace {

std::string Show(const std::vector<TextRange>& hits) {
  std::string s;
  for (const TextRange& r : hits) s += "[" + std::to_string(r.begin) + "," + std::to_string(r.end) + ")";
  return s;
}

TEST(FoldedFinder, EveryScriptWithCase) {
  struct Case {
    const char* query;
    const char* text;
    std::vector<TextRange> hits;
  } cases[] = {
      // ОШИБОК finds ошибок
      {"\xD0\x9E\xD0\xA8\xD0\x98\xD0\x91\xD0\x9E\xD0\x9A", "5 \xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBE\xD0\xBA.", {{2, 14}}},
      // ΣΟΦΊΑ finds σοφία, and σοφίας (final sigma)
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1\xCF\x82", {{0, 10}}},
      {"\xCF\x82", "\xCE\xA3\xCE\xA3", {{0, 2}, {2, 4}}},
      // ŁÓDŹ finds łódź, composed or decomposed; Lodz finds neither
      {"\xC5\x81\xC3\x93\x44\xC5\xB9", "w \xC5\x82\xC3\xB3\x64\xC5\xBA!", {{2, 9}}},
      {"\xC5\x81\xC3\x93\x44\xC5\xB9", "\xC5\x82o\xCC\x81\x64z\xCC\x81", {{0, 9}}},
      {"Lodz", "\xC5\x81\xC3\xB3\x64\xC5\xBA", {}},
      {"o", "o\xCC\x81", {}},                       // a decomposed ó is not an o
      {"o", "o\xCC\xB1", {{0, 1}}},                 // o + macron below has no composed form
      {"strasse", "Stra\xC3\x9F" "e", {{0, 7}}},    // ß is ss
      {"s", "\xC3\x9F", {{0, 2}, {0, 2}}},          // both s of one ß
      {"\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", {{0, 9}}},  // 한 in jamo
      {"ab", "a\xFF" "b ab", {{4, 6}}},             // never across ill-formed bytes
      {"\xEF\xBF\xBD", "\xFF\xEF\xBF\xBD", {{1, 4}}},  // U+FFFD finds itself, not a bad byte
      {"", "abc", {}},
      {"a\xFF", "a\xFF", {}},                       // an ill-formed query finds nothing
      {"1.5%", "x 1.5% y", {{2, 6}}},
  };
  for (const Case& c : cases) {
    const FoldedFinder f(c.query);
    EXPECT_EQ(Show(f.FindAll(c.text)), Show(c.hits)) << c.query << " in " << c.text;
    EXPECT_EQ(Show(ReferenceFind(c.query, c.text)), Show(c.hits)) << "reference: " << c.query << " in " << c.text;
    EXPECT_EQ(f.Contains(c.text), !c.hits.empty());
    EXPECT_EQ(f.Count(c.text), c.hits.size());
  }
}

// Random texts of many scripts, composed and decomposed forms, case variants,
// final sigma, ß, Hangul jamo, marks in every order and ill-formed bytes;
// queries cut from them and from a list of awkward ones.
TEST(FoldedFinder, EqualsTheReferenceOnRandomMultilingualText) {
  const char* pieces[] = {
      "a", "A", "e", "E", "s", "S", "k", "o", "O", " ", ".", "1", "\xC3\xA9", "\xC3\x89", "e\xCC\x81", "E\xCC\x81",
      "\xC3\x9F", "\xE1\xBA\x9E", "ss", "\xE2\x84\xAA", "\xE2\x84\xAB", "\xC3\x85", "a\xCC\x8A",
      "\xD0\xBE", "\xD0\x9E", "\xD1\x88", "\xD0\xA8", "\xD0\xB5", "\xD0\x95", "\xD1\x91", "\xD0\xB5\xCC\x88",
      "\xCF\x83", "\xCF\x82", "\xCE\xA3", "\xCE\xAF", "\xCE\x8A", "\xCE\xB9\xCC\x81", "\xCE\xB1", "\xCE\x91",
      "\xC5\x81", "\xC5\x82", "\xC3\xB3", "z\xCC\x81", "\xC5\xBA", "\xC5\xB9",
      "\xC4\xB0", "\xC4\xB1", "i\xCC\x87", "\xE1\x8E\xA0", "\xEA\xAD\xB0", "\xE1\xB2\x90", "\xE1\x83\x90",
      "\xED\x95\x9C", "\xE1\x84\x92", "\xE1\x85\xA1", "\xE1\x86\xAB", "\xED\x95\x98", "\xE4\xB8\xAD",
      "\xE0\xA4\x95", "\xE0\xA5\x8D", "\xE0\xA4\xBF", "\xE0\xAD\x87", "\xE0\xAC\xBE", "\xD8\xB9", "\xD7\x90",
      "\xCC\x81", "\xCC\xA3", "\xCC\xA7", "\xCC\x88", "\xCD\x85", "\xE2\x80\x8D", "\xF0\x9F\x98\x80",
      "\xEF\xAC\x81", "\xC7\xB0", "J\xCC\x8C", "\xFF", "\xC3", "\xED\xA0\x80", "\xE2\x80\xAE"};
  const size_t np = sizeof pieces / sizeof *pieces;
  const char* awkward[] = {"ss", "s", "\xCF\x83", "\xC3\xA9", "e", "o", "\xC3\x85", "k", "\xED\x95\x9C",
                           "\xE1\x84\x92", "\xCC\x81", "\xC4\xB1", "i\xCC\x87", "\xC7\xB0", "\xE0\xAD\x8B",
                           "\xD0\xBE\xD0\xBE", "aa", "fi", "\xE2\x80\x8D", "\xEF\xBF\xBD"};
  std::mt19937 rng(2929);
  size_t hits = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<const char*> parts;
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) parts.push_back(pieces[rng() % np]);
    std::string text;
    for (const char* p : parts) text += p;
    std::string query;
    if (rng() % 3 == 0) {
      query = awkward[rng() % (sizeof awkward / sizeof *awkward)];
    } else if (rng() % 2 == 0) {
      const size_t from = rng() % parts.size(), len = 1 + rng() % 6;
      for (size_t k = from; k < parts.size() && k < from + len; ++k) query += parts[k];
    } else {
      const int m = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < m; ++k) query += pieces[rng() % np];
    }
    const FoldedFinder f(query);
    const std::vector<TextRange> expected = ReferenceFind(query, text);
    ASSERT_EQ(Show(f.FindAll(text)), Show(expected)) << "round " << round << ": " << query << " in " << text;
    hits += expected.size();
  }
  EXPECT_GT(hits, 800u);  // the texts and queries do meet
}

// A letter under 10,000 marks, 100,000 joiners: one pass each, whatever the
// query (the test would run for minutes if a window were folded per mark).
TEST(FoldedFinder, HostileTextStaysLinear) {
  std::string marks = "xa";
  for (int k = 0; k < 10000; ++k) marks += "\xCC\xB4";  // tilde overlay: composes with nothing
  marks += "a";
  EXPECT_EQ(FoldedFinder("a").Count(marks), 2u);
  EXPECT_EQ(FoldedFinder("\xCC\xB4").Count(marks), 10000u);
  std::string acutes = "a";
  for (int k = 0; k < 10000; ++k) acutes += "\xCC\x81";
  EXPECT_EQ(FoldedFinder("\xC3\xA1").Count(acutes), 1u);  // the first acute composes with the a
  std::string joiners;
  for (int k = 0; k < 100000; ++k) joiners += "\xE2\x80\x8D";
  EXPECT_EQ(FoldedFinder("\xE2\x80\x8D\xE2\x80\x8D").Count(joiners), 50000u);
}

}  // namespace
}  // namespace mirt
