/*
 * Implements the Windows-1252 alphanumeric test and the case commands. Each command rewrites a
 * copy of its input byte by byte with the header's Latin-1 rules, so the output keeps the input's
 * length.
 */
#include "viewer/model/char_classes.h"

namespace mirt {

bool IsAlphaNumeric1252(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB2:
    case 0xB3:
    case 0xB5:
    case 0xB9:
    case 0xBA: return true;
    default: break;
  }
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(UpperByte(static_cast<unsigned char>(ch)));
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(LowerByte(static_cast<unsigned char>(ch)));
  return out;
}

std::string ToggleCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsUpperLetter(c)) {
      // The upper and lower ranges lie 32 apart: 'A' (65) becomes 'a' (97) and 192 becomes 224,
      // while bytes in neither range stay as they are.
      ch = static_cast<char>(c + 32);
    } else if (IsLowerLetter(c)) {
      ch = static_cast<char>(c - 32);
    }
  }
  return out;
}

std::string CapitalizeWords(std::string_view text) {
  std::string out(text);
  bool inWord = false;
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool letter = IsUpperLetter(c) || IsLowerLetter(c) || c == 255;
    bool joiner = c == '\'' || c == '-' || c == 146 || c == 180;
    // Lowering first leaves only a word's first letter capital. For example, "o'NEIL-smith" gives
    // "O'neil-smith", because the apostrophe and the hyphen keep inWord set.
    if (IsUpperLetter(c)) c = LowerByte(c);
    if (letter) {
      if (!inWord) {
        c = UpperByte(c);
        inWord = true;
      }
    } else if (!joiner) {
      inWord = false;
    }
    ch = static_cast<char>(c);
  }
  return out;
}

}  // namespace mirt
