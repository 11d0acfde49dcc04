// UTF-8 in both directions: one encoder, one strict decoder, and the lenient
// decoder that reads damaged text the way browsers do (each maximal ill-formed
// subpart becomes one U+FFFD), for the whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

inline constexpr uint32_t kReplacementChar = 0xFFFD;

// Appends code point cp (at most 0x10FFFF) to out as UTF-8.
void AppendUtf8(uint32_t cp, std::string& out);

// Length of the well-formed UTF-8 character at text[i] (no overlongs,
// surrogates or values past U+10FFFF) with its value in cp; 0 when there is
// none. i must be inside text.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& cp);

// Like DecodeUtf8, but never 0: at ill-formed input cp is U+FFFD and the
// length is that of the maximal subpart (the longest prefix of a well-formed
// sequence, at least one byte), so "\xE2\x82" followed by "A" is one U+FFFD
// and an "A". i must be inside text.
size_t DecodeUtf8Lenient(std::string_view text, size_t i, uint32_t& cp);

// Whether text is well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// text with every maximal ill-formed subpart replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);

// Whether byte b starts a character (is not a continuation byte).
inline bool IsUtf8Lead(unsigned char b) { return (b & 0xC0) != 0x80; }

}  // namespace mirt
