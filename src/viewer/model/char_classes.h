// Byte classes of the Windows-1252 program text: the Latin-1 case rules used
// by the case commands, case-insensitive find and keyword colouring, and the
// alphanumeric test used by whole-word find and word selection.
#pragma once

#include <string>
#include <string_view>

namespace mirt {

constexpr bool IsLowerLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254);
}

constexpr bool IsUpperLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222);
}

constexpr unsigned char UpperByte(unsigned char c) { return IsLowerLetter(c) ? static_cast<unsigned char>(c - 32) : c; }
constexpr unsigned char LowerByte(unsigned char c) { return IsUpperLetter(c) ? static_cast<unsigned char>(c + 32) : c; }

// Letters and digits of Windows-1252 as the system's character tables class
// them (including the letters at 0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E,
// 0x9F, the ordinal indicators, micro sign and the superscript digits).
bool IsAlphaNumeric1252(unsigned char c);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
std::string ToggleCase(std::string_view text);
std::string CapitalizeWords(std::string_view text);

}  // namespace mirt
