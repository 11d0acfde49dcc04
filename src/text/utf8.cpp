#include "text/utf8.h"

namespace mirt {

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// The well-formed sequences, by lead byte: how many bytes follow, and the
// range the first of them must fall in (narrower than 80..BF where overlongs,
// surrogates or values past U+10FFFF would start). The later ones are 80..BF.
struct Lead {
  uint8_t more, lo, hi;
  uint32_t bits;
};

Lead LeadOf(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF, c & 0x1Fu};
  if (c == 0xE0) return {2, 0xA0, 0xBF, 0};
  if (c == 0xED) return {2, 0x80, 0x9F, 0xD};
  if (c >= 0xE1 && c <= 0xEF) return {2, 0x80, 0xBF, c & 0x0Fu};
  if (c == 0xF0) return {3, 0x90, 0xBF, 0};
  if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF, c & 0x07u};
  if (c == 0xF4) return {3, 0x80, 0x8F, 4};
  return {0, 0, 0, 0};
}

// The character at text[i], or the length of its maximal ill-formed subpart
// with ok false.
size_t Decode(std::string_view text, size_t i, uint32_t& cp, bool& ok) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    cp = c;
    ok = true;
    return 1;
  }
  const Lead lead = LeadOf(c);
  ok = false;
  cp = kReplacementChar;
  if (lead.more == 0) return 1;
  uint32_t v = lead.bits;
  for (size_t k = 1; k <= lead.more; ++k) {
    if (i + k >= text.size()) return k;
    const unsigned char d = static_cast<unsigned char>(text[i + k]);
    const unsigned char lo = k == 1 ? lead.lo : 0x80, hi = k == 1 ? lead.hi : 0xBF;
    if (d < lo || d > hi) return k;
    v = (v << 6) | (d & 0x3F);
  }
  ok = true;
  cp = v;
  return lead.more + 1u;
}

}  // namespace

size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& cp) {
  bool ok;
  const size_t n = Decode(text, i, cp, ok);
  return ok ? n : 0;
}

size_t DecodeUtf8Lenient(std::string_view text, size_t i, uint32_t& cp) {
  bool ok;
  return Decode(text, i, cp, ok);
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    const size_t n = DecodeUtf8(text, i, cp);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    bool ok;
    const size_t n = Decode(text, i, cp, ok);
    if (ok)
      out.append(text.data() + i, n);
    else
      AppendUtf8(kReplacementChar, out);
    i += n;
  }
  return out;
}

}  // namespace mirt
