// Windows-1252 <-> Unicode for the platform boundary. All program text is
// single bytes in Windows-1252; only the platform layer sees Unicode.
#pragma once

#include <string>

namespace platform {

// The Unicode code point of a Windows-1252 byte. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the
// same value, so every byte survives a round trip.
char32_t AnsiToCodePoint(unsigned char byte);

// The Windows-1252 byte for a code point, or '?' when the code page has none.
unsigned char CodePointToAnsi(char32_t cp);

// Convenience for tools and tests that print: Windows-1252 bytes as UTF-8.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

}  // namespace platform
