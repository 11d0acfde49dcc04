// The UTF-8 decoders: ill-formed input becomes one U+FFFD per maximal subpart
// (the practice browsers and Unicode recommend), well-formed input survives.
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace mirt {
namespace {

// The lenient decoding as a readable string: characters as U+XXXX, one per
// decoded unit, with the byte length of each ill-formed unit.
std::string Units(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    const size_t n = DecodeUtf8Lenient(s, i, cp);
    char buf[32];
    if (DecodeUtf8(s, i, cp) == n)
      std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(cp));
    else
      std::snprintf(buf, sizeof buf, "?%zu", n);
    out += out.empty() ? "" : " ";
    out += buf;
    i += n;
  }
  return out;
}

TEST(Utf8, IllFormedPartsByMaximalSubpart) {
  struct Case {
    const char* bytes;
    const char* units;  // "?n": an ill-formed part of n bytes
  } cases[] = {
      {"a\xC3\xA9", "61 E9"},
      {"\xF0\x9F\x98\x80", "1F600"},
      {"\xF4\x8F\xBF\xBF", "10FFFF"},
      {"\xC0\xAF", "?1 ?1"},                  // overlong "/": C0 never starts anything
      {"\xE0\x80\xAF", "?1 ?1 ?1"},           // overlong: E0 needs A0..BF next
      {"\xE0\xA0", "?2"},                     // truncated at the end
      {"\xE2\x82" "A", "?2 41"},              // truncated before a letter
      {"\xED\xA0\x80", "?1 ?1 ?1"},           // lone high surrogate
      {"\xED\xBF\xBF", "?1 ?1 ?1"},           // lone low surrogate
      {"\xF4\x90\x80\x80", "?1 ?1 ?1 ?1"},    // past U+10FFFF
      {"\xF0\x9F\x98", "?3"},
      {"\xF8\x88\x80\x80\x80", "?1 ?1 ?1 ?1 ?1"},
      {"\x80\xBF", "?1 ?1"},
      // Unicode's example of the practice (a, F1 80 80, E1 80, C2, b, 80, c, 80 BF, d).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "61 ?3 ?2 ?1 62 ?1 63 ?1 ?1 64"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Units(c.bytes), c.units) << c.bytes;
    EXPECT_EQ(IsValidUtf8(c.bytes), std::string(c.units).find('?') == std::string::npos) << c.bytes;
  }
}

TEST(Utf8, ToValidUtf8ReplacesEachPartOnce) {
  EXPECT_EQ(ToValidUtf8("a\xE2\x82" "b\xED\xA0\x80"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(ToValidUtf8("\xD0\x9E\xD1\x88"), "\xD0\x9E\xD1\x88");
}

TEST(Utf8, EveryScalarValueRoundTrips) {
  for (uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x20000 ? 1 : 97)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string s;
    AppendUtf8(cp, s);
    uint32_t back = 0;
    ASSERT_EQ(DecodeUtf8(s, 0, back), s.size()) << cp;
    ASSERT_EQ(back, cp);
  }
}

}  // namespace
}  // namespace mirt
