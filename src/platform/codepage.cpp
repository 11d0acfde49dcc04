/*
 * Maps Windows-1252 bytes to Unicode and back through one table for 0x80..0x9F, where every other
 * byte equals its code point; the UTF-8 helpers build on these two mappings.
 */
#include "platform/codepage.h"

namespace platform {
namespace {

// 0x80..0x9F; 0 marks the undefined bytes, which keep their own value.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t AnsiToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] != 0) return kHigh[byte - 0x80];
  return byte;
}

unsigned char CodePointToAnsi(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (int i = 0; i < 32; ++i) {
    // A zero entry matches only the code point equal to its own byte, so undefined bytes map back
    // to themselves.
    if (kHigh[i] == 0 ? cp == static_cast<char32_t>(0x80 + i) : cp == kHigh[i])
      return static_cast<unsigned char>(0x80 + i);
  }
  return '?';
}

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) {
    char32_t cp = AnsiToCodePoint(c);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two-byte form, e.g. 0xE9 gives 0xC3 0xA9; no table value exceeds U+FFFF, so three bytes
      // suffice.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToAnsi(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    char32_t cp = c;
    size_t n = 1;
    // Continuation bytes are not checked; only their low six bits are taken.
    if (c >= 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      n = 2;
    }
    // A sequence cut short at the end gives one '?' and stops.
    if (i + n > utf8.size()) {
      out += '?';
      break;
    }
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    // A stray continuation byte (0x80..0xBF alone) becomes '?'.
    out += static_cast<char>(n == 1 && c >= 0x80 ? '?' : CodePointToAnsi(cp));
    i += n;
  }
  return out;
}

}  // namespace platform
