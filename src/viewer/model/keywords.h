// Keyword tables of the viewer's three colouring languages (BASIC, HTML,
// resource script): the fixed word lists, the indexed table built from them
// and the lookup used by colouring and by EDM_ISKEYWORD.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

// A read-only view of one of the built-in word lists.
struct KeywordList {
  const std::string_view* words = nullptr;
  std::size_t count = 0;
  const std::string_view* begin() const { return words; }
  const std::string_view* end() const { return words + count; }
  std::size_t size() const { return count; }
};

// The built-in lists, upper case. BASIC has 806 words, HTML 232, the
// resource script 108 entries (107 distinct: "#INCLUDE" is listed twice).
KeywordList BasicKeywordList();
KeywordList HtmlKeywordList();
KeywordList ResourceKeywordList();

// Number of first-byte slots. Slot k holds the words whose first byte is
// 64 + k; slot 0 also holds every word whose first byte is below 64.
// Only slots 0 .. kSearchedSlots - 1 are ever searched.
constexpr int kKeywordSlots = 31;
constexpr int kSearchedSlots = 30;

// All words sorted in byte order and concatenated; word i is
// wordText[wordOffsets[i] .. wordOffsets[i + 1]). firstIndex[k] and
// lastIndex[k] bound the words of slot k; a slot that no word starts keeps
// 0 and 0, which is harmless because the first byte is compared first.
struct KeywordTable {
  std::string wordText;
  std::vector<std::uint32_t> wordOffsets;  // word count + 1 entries
  std::array<std::int32_t, kKeywordSlots> firstIndex{};
  std::array<std::int32_t, kKeywordSlots> lastIndex{};

  std::size_t WordCount() const { return wordOffsets.empty() ? 0 : wordOffsets.size() - 1; }
  std::string_view Word(std::size_t i) const {
    return std::string_view(wordText).substr(wordOffsets[i], wordOffsets[i + 1] - wordOffsets[i]);
  }
};

// The three tables a viewer keeps, built once when it is created.
struct KeywordTables {
  KeywordTable basic;
  KeywordTable html;
  KeywordTable resource;
};

// Sorts a copy of the words and builds the table with its first-byte index.
// Words are expected to begin with a byte below 95 (all built-in ones do);
// a word beginning higher is kept in the word text but indexed nowhere.
KeywordTable BuildKeywordTable(const KeywordList& words);
KeywordTable BuildKeywordTable(const std::vector<std::string_view>& words);

// Builds the BASIC, HTML and resource-script tables from the built-in lists.
KeywordTables BuildKeywordTables();

// True when word is one of the table's words. The comparison is exact:
// callers upper-case first. Words starting with a byte of 94 or above
// (the caret, underscore, lower case, ...) are never keywords. This is
// what EDM_ISKEYWORD answers with the BASIC table.
bool IsKeyword(std::string_view word, const KeywordTable& table);

}  // namespace mirt
