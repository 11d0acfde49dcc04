// Search keys: full case folding and NFC, never accent folding.
#include "text/search_key.h"

#include <gtest/gtest.h>

namespace mirt {
namespace {

TEST(SearchKey, FullCaseFoldingAsUtf8procHasIt) {
  struct Case {
    const char* text;
    const char* key;
  } cases[] = {
      {"\xD0\x9E\xD0\xA8\xD0\x98\xD0\x91\xD0\x9E\xD0\x9A", "\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBE\xD0\xBA"},  // ОШИБОК
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"},  // ΣΟΦΊΑ → σοφία
      {"\xCF\x82", "\xCF\x83"},                          // final sigma folds to sigma
      {"\xC3\x9F", "ss"},                                // ß
      {"\xE1\xBA\x9E", "ss"},                            // capital ß
      {"\xEF\xAC\x81", "fi"},                            // the fi ligature
      {"\xC4\xB0", "i\xCC\x87"},                         // Turkish dotted capital I: i + combining dot
      {"\xC4\xB1", "\xC4\xB1"},                          // dotless ı stays
      {"I", "i"},                                        // no Turkish special case
      {"\xEA\xAD\xB0", "\xE1\x8E\xA0"},                  // Cherokee small letter folds to the capital
      {"\xE1\x8E\xA0", "\xE1\x8E\xA0"},
      {"\xE1\xB2\x90", "\xE1\x83\x90"},                  // Georgian Mtavruli to Mkhedruli
      {"\xC5\x81\xC3\x93\x44\xC5\xB9", "\xC5\x82\xC3\xB3\x64\xC5\xBA"},  // ŁÓDŹ → łódź
      {"O\xCC\x81", "\xC3\xB3"},                         // decomposed Ó composes
      {"\xE2\x84\xAA", "k"},                             // Kelvin sign
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xED\x95\x9C"},  // jamo compose to 한
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchKey(c.text), c.key) << c.text;
}

TEST(SearchKey, AccentsAreKept) {
  EXPECT_NE(SearchKey("Lodz"), SearchKey("\xC5\x81\xC3\xB3\x64\xC5\xBA"));
  EXPECT_NE(SearchKey("e"), SearchKey("\xC3\xA9"));
  EXPECT_NE(SearchKey("\xD0\xB5"), SearchKey("\xD1\x91"));  // е and ё
}

// The fold runs are what lets the finder fold a window: the key of the text
// is the keys of its pieces cut before a run start, joined.
TEST(SearchKey, KeysJoinAtFoldRunStarts) {
  struct Case {
    uint32_t cp;
    bool starts;
  } cases[] = {{'a', true},    {0x301, false},  {0x327, false}, {0xE9, true},  {0x1161, false},
               {0x11AB, false}, {0x1100, true},  {0xAC00, true}, {0x0B3E, false}, {0x200D, true},
               {0x3099, false}, {0x1E9E, true}, {0x212B, true}};
  for (const Case& c : cases) EXPECT_EQ(StartsFoldRun(c.cp), c.starts) << std::hex << c.cp;
  const std::string pieces[] = {"A\xCC\xA3\xCC\x81", "\xE1\x84\x92\xE1\x85\xA1", "\xC3\x9F", "\xE2\x84\xAB", "x"};
  std::string whole, joined;
  for (const std::string& p : pieces) {
    whole += p;
    joined += SearchKey(p);
  }
  EXPECT_EQ(SearchKey(whole), joined);
}

}  // namespace
}  // namespace mirt
