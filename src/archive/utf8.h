// UTF-8 in both directions, for the text the tools write and the mail the
// importer reads: one encoder and one strict decoder for the whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

// Appends code point cp (at most 0x10FFFF) to out as UTF-8.
void AppendUtf8(uint32_t cp, std::string& out);

// Length of the well-formed UTF-8 character at text[i] (no overlongs,
// surrogates or values past U+10FFFF) with its value in cp; 0 when there is
// none. i must be inside text.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& cp);

// Whether text is well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

}  // namespace mirt
