// Windows-1252, the code page of the forum files and the settings file, to
// and from UTF-8. Every byte has a character: the five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of
// the same value, as at the platform boundary, so every byte survives a round
// trip through UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

// The code point of a Windows-1252 byte.
uint32_t Windows1252ToCodePoint(unsigned char byte);

// The Windows-1252 byte of a code point; false when the code page lacks it.
bool CodePointToWindows1252(uint32_t cp, unsigned char& byte);

// Windows-1252 text as UTF-8 (never fails).
std::string Windows1252ToUtf8(std::string_view text);

// UTF-8 text as Windows-1252. Returns whether every character had a byte; a
// character without one, and each ill-formed part of the input, is written
// as '?', and the first such code point (U+FFFD for ill-formed input) is put
// in firstMissing when it is given.
bool Utf8ToWindows1252(std::string_view utf8, std::string& out, uint32_t* firstMissing = nullptr);

}  // namespace mirt
