// The folded finder against the plain reading of what it must do: fold and
// normalise the text and the query, find the query's key in the text's key,
// and give back the smallest stretch of whole characters that holds it.
#include "text/folded_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "text/folded_reference.h"
#include "text/utf8.h"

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
      // a match may begin in the character where the one before ended: ſß|ß, then ß|ß
      {"ss", "\xC3\x9F\xC5\x89\xC5\xBF\xC3\x9F\xC3\x9F", {{0, 2}, {4, 8}, {6, 10}}},
      {"\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", {{0, 9}}},  // 한 in jamo
      {"ab", "a\xFF" "b ab", {{4, 6}}},             // never across ill-formed bytes
      {"\xEF\xBF\xBD", "\xFF\xEF\xBF\xBD", {{1, 4}}},  // U+FFFD finds itself, not a bad byte
      {"", "abc", {}},
      {"a\xFF", "a\xFF", {}},                       // an ill-formed query finds nothing
      {"1.5%", "x 1.5% y", {{2, 6}}},
      // ASCII words: either case, and the characters other than ASCII whose key holds ASCII letters
      {"THE", "The tHe thE", {{0, 3}, {4, 7}, {8, 11}}},
      {"the", "\xEF\xAC\x85he", {{0, 5}}},          // the ligature st: "sthe"
      {"k", "\xE2\x84\xAA" "K", {{0, 3}, {3, 4}}},  // KELVIN SIGN
      {"ks", "\xE2\x84\xAA\xC5\xBF", {{0, 5}}},     // ... and LONG S
      {"fin", "\xEF\xAC\x81n", {{0, 4}}},           // the ligature fi
      {"i", "\xC4\xB0", {{0, 2}}},                   // İ is i and a dot above
      {"nie", "nie\xCC\x81 nie\xCC\xB1 nie", {{6, 9}, {12, 15}}},  // e and an acute compose, a line below does not
      {"nie", "\xC5\x84ie ni\xC4\x99", {}},          // accented letters are other letters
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

// Long texts of mostly ASCII letters, so that the vector scan of an ASCII
// key (or of a key's ASCII stretch) meets its matches in every place of a
// block and at the text's end, with the characters other than ASCII that can
// stand for its letters and accented letters composed and decomposed.
TEST(FoldedFinder, AsciiKeysEqualTheReferenceInLongText) {
  const char* pieces[] = {"t", "h", "e", "T", "H", "E", "s", "S", "k", "i", "f", "n", " ", " ", ".",
                          "the", "THE", "nie", "ss", "\xE2\x84\xAA", "\xC5\xBF", "\xEF\xAC\x85", "\xEF\xAC\x81",
                          "\xC4\xB0", "\xC3\x9F", "\xE1\xBA\x9E", "\xC5\x89", "\xCC\x81", "\xCC\xB1", "\xCC\x87",
                          "\xC3\xA9", "\xC5\x84", "\xD0\xBD", "\xFF", "\xC4\x99", "\xC4\x98", "e\xCC\xA8",
                          "E\xCC\xA8", "\xCC\xA8", "\xC5\xBC", "\xC5\xBB", "z\xCC\x87", "z", "\xC3\xBC",
                          "u\xCC\x88", "u", "r", "\xC5\x9B", "\xCA\xBC", "si\xC4\x99", "Si" "e\xCC\xA8", "\xC5\xBB" "e",
                          "f\xC3\xBCr", "FU\xCC\x88R"};
  // ASCII only, then words of which an ASCII stretch is looked for
  const char* words[] = {"the", "nie", "s", "ss", "k", "th", "he", "fine", "stheks", "i", "e.", " t",
                         "si\xC4\x99", "\xC5\xBC" "e", "f\xC3\xBCr", "ni\xC4\x99si", "\xCA\xBCnie",
                         "\xC5\x9B" "e\xCC\xA8"};
  std::mt19937 rng(1529);
  size_t hits = 0, mixedHits = 0;
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const int n = 20 + static_cast<int>(rng() % 400);
    for (int k = 0; k < n; ++k) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    const char* query = words[rng() % (sizeof words / sizeof *words)];
    const FoldedFinder f(query);
    const std::vector<TextRange> expected = ReferenceFind(query, text);
    ASSERT_EQ(Show(f.FindAll(text)), Show(expected)) << "round " << round << ": " << query << " in " << text;
    ASSERT_EQ(f.Count(text), expected.size());
    hits += expected.size();
    if (std::any_of(query, query + std::strlen(query), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      mixedHits += expected.size();
  }
  EXPECT_GT(hits, 3000u);
  EXPECT_GT(mixedHits, 300u);  // the words with an ASCII stretch
}

// The ASCII scan leaves out the accented letters whose key, alone, lacks the
// query's letter: a mark after one must not bring the letter back.
TEST(FoldedFinder, AMarkAfterAnAccentedLetterNeverYieldsItsBaseLetter) {
  std::vector<std::unique_ptr<FoldedFinder>> letters;
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(std::make_unique<FoldedFinder>(std::string(1, c)));
  const std::pair<uint32_t, uint32_t> ranges[] = {{0xC0, 0x24F}, {0x1E00, 0x1EFF}, {0x2100, 0x214F}, {0xFB00, 0xFB06}};
  size_t checked = 0;
  for (const auto& [from, to] : ranges) {
    for (uint32_t c = from; c <= to; ++c) {
      for (uint32_t m = 0x300; m <= 0x36F; ++m) {
        std::string text;
        AppendUtf8(c, text);
        AppendUtf8(m, text);
        text += '.';
        const std::string key = MapKey(text);
        for (char x = 'a'; x <= 'z'; ++x) {
          const size_t expected = static_cast<size_t>(std::count(key.begin(), key.end(), x));
          ASSERT_EQ(letters[static_cast<size_t>(x - 'a')]->Count(text), expected)
              << std::hex << "U+" << c << " U+" << m << " for " << x;
          checked += expected;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000u);  // the ligatures, KELVIN SIGN, LONG S and İ are among them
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
