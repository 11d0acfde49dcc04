// The lines of a block of a forum's index, taken apart as fast as the bytes
// come: the full-text search needs every topic's line and its position and
// length, millions of times per search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mirt {

struct IndexEntry {
  size_t offset, length;  // the line in the block, without its LF
  int64_t pos, len;       // fields 5 and 6 of the record (the line + TAB + forum)
};

// Appends an entry for every complete line of text[0, size), in order; the
// bytes after the last LF are no line. pos and len are what RecordPosition
// and RecordLength give for the record line + TAB + forum.
void ParseIndexLines(const char* text, size_t size, int forum, std::vector<IndexEntry>& entries);

// The vector unit ParseIndexLines uses ("avx512", "avx2", "sse2" or
// "scalar"); LimitIndexVectorUnit("sse2" or "avx2") keeps it at or below that
// unit, so that tests cover each path ("avx512" lifts the limit).
const char* IndexVectorUnit();
void LimitIndexVectorUnit(std::string_view kind);

}  // namespace mirt
