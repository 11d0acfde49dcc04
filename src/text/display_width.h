// How many cells of a fixed-pitch grid text takes: East Asian wide and
// fullwidth characters and emoji shown as pictures take two, combining marks,
// zero-width characters and controls none, everything else one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mirt {

// Cells of one code point on its own (0, 1 or 2).
int CodePointWidth(uint32_t cp);

// Cells of the grapheme cluster text[begin, end): its first character's,
// except that a pair of regional indicators (a flag) and a pictograph asked
// to show as emoji (followed by U+FE0F) take two. An ill-formed byte is shown
// as U+FFFD: one cell.
int ClusterWidth(std::string_view text, size_t begin, size_t end);

// Cells of a whole text, cluster by cluster (line ends and tabs count 0:
// callers that lay out lines handle those themselves).
size_t TextWidth(std::string_view text);

}  // namespace mirt
