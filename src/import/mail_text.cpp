/*
 * Converts text between UTF-8 and Windows-1252 and shapes it for the forum. AppendWindows1252 maps
 * each code point through ByteFor, falling back to a base letter, a look-alike or "?", and drops
 * invisible characters; ToWindows1252Exactly instead stops at the first code point without an
 * exact byte. Windows1252ToUtf8 and RepairUtf8 go the other way, and RepairUtf8 keeps valid UTF-8
 * while reading each stray byte as Windows-1252. ShapeBodyText and OneLineText normalize line
 * breaks, blanks and control bytes, then pass their result through DefuseReaderMarks.
 */
#include "import/mail_text.h"

#include "archive/locale_text.h"
#include "archive/message_text.h"

namespace mirt::import {

namespace {

// Base letters of U+0100 to U+017F (Latin Extended-A); "?" where there is none.
const char kLatinExtendedA[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuU"
    "uUuUuUuWwYyYZzZzZzs";

// The Windows-1252 byte for a code point, 0 when there is none (NUL maps to
// itself through the caller's ASCII path).
char ByteFor(uint32_t cp) {
  // ASCII and U+00A0 to U+00FF have the same byte value in Windows-1252.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // Searches the bytes 0x80 to 0x9F linearly for one whose code point is cp.
  for (int k = 0; k < 32; ++k)
    if (Windows1252CodePoint(static_cast<unsigned char>(0x80 + k)) == cp) return static_cast<char>(0x80 + k);
  // Falls back to the table's base letter, indexed by cp - 0x100.
  if (cp >= 0x100 && cp <= 0x17F) return kLatinExtendedA[cp - 0x100];
  // Typographic spaces become a plain space, and the dashes U+2010 to U+2015 a hyphen.
  if (cp >= 0x2000 && cp <= 0x200A) return ' ';
  if (cp >= 0x2010 && cp <= 0x2015) return '-';
  switch (cp) {
    case 0x2032: return '\'';
    case 0x2033: return '"';
    case 0x2043:
    case 0x2212: return '-';
    case 0x2044:
    case 0x2215: return '/';
    case 0x202F:
    case 0x205F:
    case 0x3000: return ' ';
    case 0x2024: return '.';
    case 0x2027:
    case 0x2219:
    case 0x22C5: return '\xB7';
    case 0x2122: return '\x99';
    default: return '?';
  }
}

// Covers the zero-width characters, the byte order mark, the word joiner and the soft hyphen.
bool Invisible(uint32_t cp) { return (cp >= 0x200B && cp <= 0x200F) || cp == 0xFEFF || cp == 0x2060 || cp == 0xAD; }

// Replaces every occurrence of what by with, in place (same length).
void Defuse(std::string& text, std::string_view what, size_t at, char with) {
  // Overwrites the byte at offset at inside each match. The length does not change, so later
  // matches keep their positions; the search goes on one byte past each match.
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) text[p + at] = with;
}

void DefuseReaderMarks(std::string& text) {
  // The reader turns "'FOLLOW-UP" anywhere into a reply banner and counts
  // "## REPLY ##" as a reply; a right single quote and a no-break space look
  // the same on screen and mean nothing to it.
  Defuse(text, kReplyMarker, 0, '\x92');
  Defuse(text, kReplySeparator, 8, '\xA0');
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void AppendWindows1252(std::string_view utf8, std::string& out) {
  out.reserve(out.size() + utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = static_cast<uint8_t>(utf8[i]);
    // An ASCII run is copied in one append.
    if (c < 0x80) {
      // Long ASCII runs are the common case.
      size_t j = i + 1;
      while (j < utf8.size() && static_cast<uint8_t>(utf8[j]) < 0x80) ++j;
      out.append(utf8.data() + i, j - i);
      i = j;
      continue;
    }
    uint32_t cp;
    const size_t n = DecodeUtf8(utf8, i, cp);
    // A byte that is no valid UTF-8 is copied as it is, read as already Windows-1252.
    if (!n) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    i += n;
    if (!Invisible(cp)) out += ByteFor(cp);
  }
}

std::string ToWindows1252(std::string_view utf8) {
  std::string out;
  AppendWindows1252(utf8, out);
  return out;
}

bool ToWindows1252Exactly(std::string_view utf8, std::string& out, uint32_t& missing) {
  // On failure, out holds the text converted so far and missing holds the code point that stopped
  // it. Invalid UTF-8 bytes are copied and do not fail.
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    const size_t n = DecodeUtf8(utf8, i, cp);
    if (!n) {
      out += utf8[i++];
      continue;
    }
    i += n;
    const char b = ByteFor(cp);
    // Exact means ASCII, U+00A0 to U+00FF, or a byte in 0x80 to 0x9F that maps back to cp. Base
    // letters, look-alikes and "?" count as missing.
    const bool exact = cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) ||
                       (static_cast<uint8_t>(b) >= 0x80 && static_cast<uint8_t>(b) < 0xA0 &&
                        Windows1252CodePoint(static_cast<uint8_t>(b)) == cp);
    if (!exact) {
      missing = cp;
      return false;
    }
    out += b;
  }
  return true;
}

std::string EscapeControls(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](uint8_t c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    // C0 controls and DEL become "\xNN". A UTF-8 C1 control becomes two escapes: U+0085 turns into
    // "\xC2\x85".
    if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
               static_cast<uint8_t>(text[i + 1]) < 0xA0) {
      escape(c);
      escape(static_cast<uint8_t>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    // Bytes 0x80 to 0x9F go through the table, with U+FFFD where it has no code point; bytes 0xA0
    // to 0xFF are their own code points.
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      AppendUtf8(Windows1252CodePoint(c) ? Windows1252CodePoint(c) : 0xFFFD, out);
    else
      AppendUtf8(c, out);
  }
  return out;
}

std::string RepairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    const size_t n = DecodeUtf8(text, i, cp);
    if (n) {
      out.append(text.data() + i, n);
      i += n;
    } else {
      const uint8_t c = static_cast<uint8_t>(text[i++]);
      // A stray 0xE9 becomes U+00E9 ("é"), written as two UTF-8 bytes.
      AppendUtf8(c < 0xA0 ? (Windows1252CodePoint(c) ? Windows1252CodePoint(c) : 0xFFFD) : c, out);
    }
  }
  return out;
}

std::string ShapeBodyText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  size_t lineStart = 0;  // in out
  // Trims trailing blanks from the current line and ends it with "\n"; lineStart marks where the
  // current line begins in out.
  auto endLine = [&] {
    size_t e = out.size();
    while (e > lineStart && IsBlank(out[e - 1])) --e;
    out.resize(e);
    out += '\n';
    lineStart = out.size();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // Runs of ordinary bytes go in one piece.
    size_t j = i;
    while (j < text.size() && (static_cast<uint8_t>(text[j]) >= 0x20 || text[j] == '\t') && text[j] != '\x7F') ++j;
    if (j > i) {
      out.append(text.data() + i, j - i);
      i = j;
      if (i == text.size()) break;
    }
    const char c = text[i];
    if (c == '\n') {
      endLine();
    } else if (c == '\r') {
      endLine();
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (static_cast<uint8_t>(c) < 0x20 && c != '\t') {
      // Any other control byte becomes "?".
      out += '?';
    } else if (c == '\x7F') {
      out += '?';
    } else {
      out += c;
    }
  }
  endLine();
  // Leading and trailing empty lines are dropped, and exactly one newline ends the text. "\r\n a
  // \t\r\n\r\n" becomes " a\n"; text of blank lines only gives "".
  size_t first = out.find_first_not_of('\n');
  if (first == std::string::npos) return std::string();
  out.erase(out.find_last_not_of('\n') + 1);
  out.erase(0, first);
  out += '\n';
  DefuseReaderMarks(out);
  return out;
}

std::string GroupedCount(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each group of three digits counted from the right: 1234567 gives
    // "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string OneLineText(std::string_view text, size_t maxBytes) {
  std::string out;
  out.reserve(text.size() < maxBytes ? text.size() : maxBytes);
  bool blank = false;
  for (char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    // A run of controls and spaces becomes one space between words, and none at the start or end:
    // " a\n\n b " gives "a b".
    if (b < 0x20 || b == 0x7F || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) {
      // The space is added only when a byte can still follow it, so the output never exceeds
      // maxBytes.
      if (out.size() + 1 >= maxBytes) break;
      out += ' ';
      blank = false;
    }
    if (out.size() >= maxBytes) break;
    out += c;
  }
  DefuseReaderMarks(out);
  return out;
}

std::string PercentEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    // Letters, digits, "-._~" and the listed punctuation are kept. Every other byte becomes
    // uppercase %XX: a space gives "%20", and "ü" in UTF-8 gives "%C3%BC".
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-._~@!$'()*+,;=:/").find(ch) != std::string_view::npos;
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace mirt::import
