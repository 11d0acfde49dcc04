/*
 * Checks the three built-in keyword lists and the lookup table built from them. ListCases gives
 * each list's expected size, distinct count and end words. The first test checks the lists
 * themselves. The second builds a table per list and checks that every word is found and lies
 * inside the index range of its first-byte slot. Later tests feed BuildKeywordTable shuffled,
 * hand-made and empty input, and probe IsKeyword with exact-byte hits and near misses.
 */
#include "viewer/model/keywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace mirt {
namespace {

// Expected shape of one list; entries and distinct differ only where a list repeats a word, as the
// resource list does once (108 against 107).
struct ListCase {
  const char* name;
  KeywordList list;
  std::size_t entries;
  std::size_t distinct;
  std::string_view firstWord;
  std::string_view lastWord;
};

std::vector<ListCase> ListCases() {
  return {
      {"basic", BasicKeywordList(), 806, 806, "!", "ZER"},
      {"html", HtmlKeywordList(), 232, 232, "A", "XMP"},
      {"resource", ResourceKeywordList(), 108, 107, "#DEFINE", "WAVE"},
  };
}

TEST(KeywordLists, HaveTheExactEntriesInByteOrder) {
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string_view> words(c.list.begin(), c.list.end());
    EXPECT_EQ(words.size(), c.entries);
    // Counting through a set drops repeats, so this check is where a doubled word shows up.
    EXPECT_EQ(std::set<std::string_view>(words.begin(), words.end()).size(), c.distinct);
    // string_view compares through char_traits, which orders bytes as unsigned, so the list must
    // be sorted by raw byte value.
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), c.firstWord);
    EXPECT_EQ(words.back(), c.lastWord);
    for (std::string_view w : words) {
      EXPECT_FALSE(w.empty());
      // Lookup is by exact bytes, so a lowercase ASCII letter in a list word could never be
      // matched by upper-cased input.
      EXPECT_TRUE(std::none_of(w.begin(), w.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; })) << w;
      EXPECT_TRUE(std::none_of(w.begin(), w.end(), [](char ch) { return ch == ' ' || ch == '\\'; })) << w;
    }
  }
}

// Every word is found, and the index bounds really hold the words of their
// slot: a word outside its slot's range would be missed by IsKeyword.
TEST(KeywordTable, IndexCoversEveryWordOfEveryList) {
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.name);
    const KeywordTable table = BuildKeywordTable(c.list);
    ASSERT_EQ(table.WordCount(), c.entries);
    // The last offset must end exactly at the end of the packed text, with no spare bytes after
    // the last word.
    ASSERT_EQ(table.wordOffsets.back(), table.wordText.size());
    for (std::string_view w : c.list) EXPECT_TRUE(IsKeyword(w, table)) << w;
    for (std::size_t i = 0; i < table.WordCount(); ++i) {
      // Casting through unsigned char makes bytes above 127 give 128 to 255 rather than negative
      // values.
      const int b = static_cast<unsigned char>(table.Word(i)[0]);
      // 'P' (80) goes to slot 16, while '$' (36), like any byte below 'A', goes to slot 0.
      const int slot = b >= 65 ? b - 64 : 0;
      ASSERT_LT(slot, kSearchedSlots);
      EXPECT_GE(static_cast<int>(i), table.firstIndex[slot]) << table.Word(i);
      EXPECT_LE(static_cast<int>(i), table.lastIndex[slot]) << table.Word(i);
    }
  }
}

// The fixed seed keeps the run reproducible; equal fields in both tables show that the builder
// sorts its input rather than relying on the order it is given.
TEST(KeywordTable, BuildSortsItsInput) {
  std::vector<std::string_view> shuffled(BasicKeywordList().begin(), BasicKeywordList().end());
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  const KeywordTable fromShuffled = BuildKeywordTable(shuffled);
  const KeywordTable fromList = BuildKeywordTable(BasicKeywordList());
  EXPECT_EQ(fromShuffled.wordText, fromList.wordText);
  EXPECT_EQ(fromShuffled.wordOffsets, fromList.wordOffsets);
  EXPECT_EQ(fromShuffled.firstIndex, fromList.firstIndex);
  EXPECT_EQ(fromShuffled.lastIndex, fromList.lastIndex);
}

struct LookupCase {
  const char* word;
  int language;  // 0 BASIC, 1 HTML, 2 resource
  bool expected;
};

TEST(IsKeyword, AnswersByExactBytes) {
  const KeywordTables tables = BuildKeywordTables();
  const KeywordTable* byLanguage[] = {&tables.basic, &tables.html, &tables.resource};
  // Near misses such as a prefix or an extra trailing letter must fail, and a word that sits only
  // in another language's table is not found.
  const LookupCase cases[] = {
      {"PRINT", 0, true},      {"print", 0, false},  // exact: callers upper-case first
      {"PRIN", 0, false},      {"PRINTX", 0, false},
      {"PRINT#", 0, true},     {"ZER", 0, true},
      {"XOR", 0, true},        {"$CRLF", 0, true},  // slot 0: first byte below 'A'
      {"%VT_I4", 0, true},     {"#PBFORMS", 0, true},
      {"BITS???", 0, true},    {"?", 0, true},
      {"3", 0, false},         {"_", 0, false},
      {"_PRINT", 0, false},    {"", 0, false},
      {"TABLE", 1, true},      {"HTTP-EQUIV", 1, true},
      {"H1", 1, true},         {"PRINT", 1, false},
      {"#INCLUDE", 2, true},   {"VS_VERSION_INFO", 2, true},
      {"GROUP_ICON", 2, true}, {"DIALOG", 2, true},
      {"DIALOGX", 2, false},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(IsKeyword(c.word, *byLanguage[c.language]), c.expected) << c.word << " in table " << c.language;
  }
}

// Bytes from '^' (94) on have no searched slot; ']' (93) is the last one
// that does. A word starting at 95 or above must not break the build.
TEST(IsKeyword, SlotLimitsAndUnindexableWords) {
  // ']' (93) falls in slot 29 and '1A' in slot 0; the words starting at 94 or above are stored and
  // counted but never reachable.
  const std::vector<std::string_view> words = {"]X", "^X", "_X", "aX", "\xC9X", "B", "1A"};
  const KeywordTable table = BuildKeywordTable(words);
  EXPECT_EQ(table.WordCount(), words.size());
  EXPECT_TRUE(IsKeyword("]X", table));
  EXPECT_TRUE(IsKeyword("B", table));
  EXPECT_TRUE(IsKeyword("1A", table));
  EXPECT_FALSE(IsKeyword("^X", table));
  EXPECT_FALSE(IsKeyword("_X", table));
  EXPECT_FALSE(IsKeyword("aX", table));
  EXPECT_FALSE(IsKeyword("\xC9X", table));
  // Slots no word starts point at word 0; the first-byte check keeps them empty.
  EXPECT_FALSE(IsKeyword("1", table));
  // 'C' and 'A' map to slots 3 and 1, where no word starts.
  EXPECT_FALSE(IsKeyword("C", table));
  EXPECT_FALSE(IsKeyword("A", table));
}

TEST(IsKeyword, EmptyTableFindsNothing) {
  // With no words every slot is empty, so even the empty string is not found.
  const KeywordTable table = BuildKeywordTable(std::vector<std::string_view>{});
  EXPECT_EQ(table.WordCount(), 0u);
  EXPECT_FALSE(IsKeyword("A", table));
  EXPECT_FALSE(IsKeyword("", table));
}

}  // namespace
}  // namespace mirt
