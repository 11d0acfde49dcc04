/*
 * Converts between Windows-1252 bytes and code points through the table for 0x80..0x9F; every
 * other byte equals its code point. The UTF-8 converters apply these per-character functions with
 * the encoder and decoders of utf8.h.
 */
#include "text/windows1252.h"

#include "text/utf8.h"

namespace mirt {
namespace {

// 0x80..0x9F; 0 marks the undefined bytes, which keep their own value.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

uint32_t Windows1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] != 0) return kHigh[byte - 0x80];
  return byte;
}

bool CodePointToWindows1252(uint32_t cp, unsigned char& byte) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    byte = static_cast<unsigned char>(cp);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    // A zero entry means the byte maps to itself, so the match is the code point equal to the
    // byte; the scan over 32 entries is the reverse lookup.
    if (kHigh[i] == 0 ? cp == static_cast<uint32_t>(0x80 + i) : cp == kHigh[i]) {
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  // Only high bytes grow, to two or three UTF-8 bytes, so the one-eighth margin is a starting
  // guess, not a bound.
  out.reserve(text.size() + text.size() / 8);
  for (unsigned char c : text) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      AppendUtf8(Windows1252ToCodePoint(c), out);
  }
  return out;
}

bool Utf8ToWindows1252(std::string_view utf8, std::string& out, uint32_t* firstMissing) {
  out.clear();
  out.reserve(utf8.size());
  bool all = true;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    const size_t n = DecodeUtf8(utf8, i, cp);
    unsigned char b = '?';
    if (n == 0) {
      // Each maximal ill-formed part is one '?', as it is one U+FFFD on screen.
      i += DecodeUtf8Lenient(utf8, i, cp);
      cp = kReplacementChar;
    } else {
      i += n;
      if (CodePointToWindows1252(cp, b)) {
        out += static_cast<char>(b);
        continue;
      }
    }
    out += '?';
    // all gates the write, so only the first missing code point is kept.
    if (all && firstMissing) *firstMissing = cp;
    all = false;
  }
  return all;
}

}  // namespace mirt
