// Windows-1252 <-> Unicode: the special 0x80-0x9F range, undefined bytes,
// and round trips of every byte.
#include <gtest/gtest.h>

#include "platform/codepage.h"

using namespace platform;

TEST(CodePageTest, EveryByteSurvivesARoundTrip) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(CodePointToAnsi(AnsiToCodePoint(static_cast<unsigned char>(b))), b) << b;
}

TEST(CodePageTest, SpecialRangeAndUnmappable) {
  EXPECT_EQ(AnsiToCodePoint(0x80), U'\u20AC');
  EXPECT_EQ(AnsiToCodePoint(0x9F), U'\u0178');
  EXPECT_EQ(AnsiToCodePoint(0xE9), U'\u00E9');
  EXPECT_EQ(AnsiToCodePoint(0x81), 0x81u);
  EXPECT_EQ(CodePointToAnsi(U'\u4E2D'), '?');
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"), "caf\xE9 \x80 ?");
}
