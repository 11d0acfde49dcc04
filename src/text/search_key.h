// Search keys: text folded the way a case-insensitive search compares it, with
// full Unicode case folding and then NFC, so that "ОШИБОК" and "ошибок",
// "ΣΟΦΊΑ" and "σοφία", a composed and a decomposed "é" have the same key.
// Accents stay ("Lodz" and "Łódź" differ). The fold runs split text where no
// character can compose or reorder across, which lets the finder fold a
// window of a long text and get exactly the slice of the whole text's key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

// The search key of UTF-8 text; each ill-formed part counts as U+FFFD.
std::string SearchKey(std::string_view utf8);

// Whether a fold run starts before cp: its folded, decomposed form begins with
// a character of combining class 0 that never composes with one before it.
// Nothing before such a character changes its key or is changed by it.
bool StartsFoldRun(uint32_t cp);

// Appends cp case folded and fully decomposed (not yet reordered), at most
// kMaxFoldExpansion code points.
inline constexpr size_t kMaxFoldExpansion = 18;
size_t FoldDecompose(uint32_t cp, int32_t* out);

// Puts decomposed code points in canonical order and composes them (the NFC
// steps after decomposition) in place; returns the new length.
size_t ComposeFolded(int32_t* cps, size_t n);

// Appends code points as UTF-8.
void AppendCodePoints(const int32_t* cps, size_t n, std::string& out);

}  // namespace mirt
