// Extended grapheme clusters (what a reader sees as one character: a flag, a
// family emoji, a Devanagari syllable, a Hangul syllable of jamo, CR LF): the
// steps of the caret, Backspace and Delete over UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>

namespace mirt {

// The end of the cluster that starts at offset i (a cluster boundary); the
// text's size when i is at or past it. Ill-formed bytes are one cluster each
// maximal subpart.
size_t NextClusterBoundary(std::string_view text, size_t i);

// The start of the cluster that ends at offset i (a cluster boundary); 0 when
// i is 0. The rules need context from before the cluster, so this goes back
// to a place where a boundary is certain whatever came before (between two
// ordinary characters, or next to a line end or control); it looks back at
// most kMaxClusterLookBack characters, and in text without such a place that
// far (a letter under thousands of marks, a line of zero-width joiners) it
// steps back that many characters, so a step never costs more than that.
size_t PreviousClusterBoundary(std::string_view text, size_t i);

inline constexpr size_t kMaxClusterLookBack = 1024;

}  // namespace mirt
