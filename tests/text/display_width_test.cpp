// Cells of characters and clusters on a fixed-pitch grid.
#include "text/display_width.h"

#include <gtest/gtest.h>

#include "text/grapheme.h"
#include "text/word_chars.h"

namespace mirt {
namespace {

TEST(DisplayWidth, CellsOfOneCluster) {
  struct Case {
    const char* cluster;
    int cells;
  } cases[] = {
      {"a", 1},
      {"\xE4\xB8\xAD", 2},                          // 中
      {"\xEF\xBC\xA1", 2},                          // fullwidth A
      {"\xEF\xBD\xB1", 1},                          // halfwidth katakana
      {"e\xCC\x81", 1},                             // e + acute
      {"\xCC\x81", 0},                              // a mark alone
      {"\xE2\x80\x8B", 0},                          // zero-width space
      {"\t", 0},
      {"\x7F", 0},
      {"\xF0\x9F\x98\x80", 2},                      // emoji presentation
      {"\xE2\x9D\xA4", 1},                          // heart, text presentation
      {"\xE2\x9D\xA4\xEF\xB8\x8F", 2},              // heart as emoji
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2},      // flag
      {"\xED\x95\x9C", 2},                          // 한
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 2},  // 한 in jamo
      {"\xD8\xB9", 1},                              // Arabic ain
      {"\xFF", 1},                                  // shown as U+FFFD
  };
  for (const Case& c : cases) {
    const std::string s = c.cluster;
    ASSERT_EQ(NextClusterBoundary(s, 0), s.size()) << s;
    EXPECT_EQ(ClusterWidth(s, 0, s.size()), c.cells) << s;
  }
  EXPECT_EQ(TextWidth("\xE4\xB8\xAD\xE6\x96\x87 ok e\xCC\x81"), 9u);
}

TEST(WordChars, LettersMarksAndDigitsOfAnyScript) {
  struct Case {
    uint32_t cp;
    bool word;
  } cases[] = {{'a', true},    {'7', true},    {0x436, true},   {0x3C3, true},  {0x5D0, true},  {0x639, true},
               {0x4E2D, true}, {0x915, true},  {0x94D, true},   {0x301, true},  {0x966, true},  {0xFF10, true},
               {' ', false},   {'_', false},   {'-', false},    {0xB2, false},  {0x2160, false}, {0x1F600, false},
               {0x200D, false}, {0xA0, false}, {0x110000, false}};
  for (const Case& c : cases) EXPECT_EQ(IsWordCodePoint(c.cp), c.word) << std::hex << c.cp;
}

}  // namespace
}  // namespace mirt
