#include "import/html_entities.h"

#include <algorithm>
#include <cstring>

#include "archive/locale_text.h"

namespace mirt::import {

namespace {

const NamedReference kNamedReferences[] = {
#include "import/html_entities_table.inc"
};

// The longest name in the table, ';' included.
constexpr size_t kLongestName = 32;

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHexReference(uint32_t cp, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[cp & 15];
    cp >>= 4;
  } while (cp);
  out += "&#x";
  while (n) out += digits[--n];
  out += ';';
}

// The character a browser shows for the number of a numeric reference.
uint32_t BrowserCodePoint(uint32_t value) {
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F) {
    const uint32_t cp = Windows1252CodePoint(static_cast<unsigned char>(value));
    return cp ? cp : value;
  }
  return value;
}

// The rewrite of the reference at html[i] ('&'): how many bytes it replaces
// (0: leave it as written) and what goes in their place, appended to out.
size_t RewriteReference(std::string_view html, size_t i, std::string& out) {
  size_t j = i + 1;
  if (j < html.size() && html[j] == '#') {
    ++j;
    const bool hex = j < html.size() && (html[j] == 'x' || html[j] == 'X');
    if (hex) ++j;
    const size_t digitsStart = j;
    uint32_t value = 0;
    for (; j < html.size(); ++j) {
      const int d = hex ? HexDigit(html[j]) : (html[j] >= '0' && html[j] <= '9' ? html[j] - '0' : -1);
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      if (value > 0x10FFFF) value = 0x110000;  // stays out of range, never wraps
    }
    if (j == digitsStart) return 0;
    const uint32_t cp = BrowserCodePoint(value);
    if (cp == value) return 0;  // the parser reads it right
    if (j < html.size() && html[j] == ';') ++j;
    AppendHexReference(cp, out);
    return j - i;
  }
  size_t end = j;
  while (end < html.size() && end - j < kLongestName && IsAlnum(html[end])) ++end;
  if (end == j) return 0;
  if (end < html.size() && html[end] == ';') {
    if (const NamedReference* r = FindNamedReference(html.substr(j, end + 1 - j))) {
      AppendHexReference(r->first, out);
      if (r->second) AppendHexReference(r->second, out);
      return end + 1 - i;
    }
  }
  // A legacy name without ';': the longest one the run starts with, unless a
  // letter, digit or '=' follows it (a query string's "&copy=2" stays).
  for (size_t k = end; k > j; --k) {
    const NamedReference* r = FindNamedReference(html.substr(j, k - j));
    if (!r) continue;
    if (k < html.size() && (IsAlnum(html[k]) || html[k] == '=')) return 0;
    AppendHexReference(r->first, out);
    return k - i;
  }
  return 0;
}

}  // namespace

const NamedReference* FindNamedReference(std::string_view name) {
  const NamedReference* begin = std::begin(kNamedReferences);
  const NamedReference* end = std::end(kNamedReferences);
  const NamedReference* it =
      std::lower_bound(begin, end, name, [](const NamedReference& r, std::string_view n) { return r.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

bool RewriteCharacterReferences(std::string_view html, std::string& out) {
  bool rewritten = false;
  size_t copied = 0;  // html before this is in out (once rewritten)
  const bool hasNul = std::memchr(html.data(), 0, html.size()) != nullptr;
  for (size_t i = 0; i < html.size(); ++i) {
    if (!hasNul) {
      const void* amp = std::memchr(html.data() + i, '&', html.size() - i);
      if (!amp) break;
      i = static_cast<size_t>(static_cast<const char*>(amp) - html.data());
    }
    const char c = html[i];
    if (c != '&' && c != '\0') continue;
    std::string piece;
    size_t used;
    if (c == '\0') {
      piece = "&#xFFFD;";
      used = 1;
    } else {
      used = RewriteReference(html, i, piece);
      if (!used) continue;
    }
    if (!rewritten) {
      out.clear();
      out.reserve(html.size() + html.size() / 16 + 16);
      rewritten = true;
    }
    out.append(html.data() + copied, i - copied);
    out += piece;
    i += used - 1;
    copied = i + 1;
  }
  if (rewritten) out.append(html.data() + copied, html.size() - copied);
  return rewritten;
}

}  // namespace mirt::import
