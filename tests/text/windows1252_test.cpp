// Windows-1252 to UTF-8 and back: every byte survives, the undefined bytes
// as the C1 controls the platform boundary uses, and what the code page lacks
// is reported rather than silently turned into '?'.
#include "text/windows1252.h"

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace mirt {
namespace {

TEST(Windows1252, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Windows1252ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  std::string back;
  EXPECT_TRUE(Utf8ToWindows1252(utf8, back));
  EXPECT_EQ(back, all);
}

TEST(Windows1252, CodePointsOfTheHighBytes) {
  struct Case {
    unsigned char byte;
    uint32_t cp;
  } cases[] = {{0x80, 0x20AC}, {0x81, 0x81}, {0x8A, 0x160}, {0x8D, 0x8D}, {0x8F, 0x8F}, {0x90, 0x90},
               {0x93, 0x201C}, {0x9D, 0x9D}, {0x9F, 0x178}, {0xA0, 0xA0}, {0xE9, 0xE9}, {0xFF, 0xFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(Windows1252ToCodePoint(c.byte), c.cp) << int(c.byte);
    unsigned char b = 0;
    EXPECT_TRUE(CodePointToWindows1252(c.cp, b));
    EXPECT_EQ(b, c.byte);
  }
}

TEST(Windows1252, MissingCharactersAreReported) {
  struct Case {
    const char* utf8;
    const char* ansi;
    bool all;
    uint32_t firstMissing;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80", true, 0},
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "?\xF3" "d?", false, 0x141},  // Łódź: Ł and ź are missing
      {"\xD0\xBE\xD1\x88", "??", false, 0x43E},
      {"a\xED\xA0\x80" "b", "a???b", false, 0xFFFD},  // a lone surrogate is three ill-formed bytes
      {"x\xE2\x82", "x?", false, 0xFFFD},
  };
  for (const Case& c : cases) {
    std::string out;
    uint32_t missing = 0;
    EXPECT_EQ(Utf8ToWindows1252(c.utf8, out, &missing), c.all) << c.utf8;
    EXPECT_EQ(out, c.ansi) << c.utf8;
    EXPECT_EQ(missing, c.firstMissing) << c.utf8;
  }
}

}  // namespace
}  // namespace mirt
