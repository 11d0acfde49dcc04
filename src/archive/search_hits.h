// Where the searched words stand in a shown text: the marks of the viewer's
// hit highlighting, its hit count and scroll-bar ticks, and the marked output
// of mirt-search. The words, modes and letter-case fold are the search's own,
// so whatever made a topic a result is what gets marked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "archive/folded_find.h"

namespace mirt {

// One mark: bytes [offset, offset + length) of the searched text.
struct HitSpan {
  size_t offset = 0;
  size_t length = 0;
  bool operator==(const HitSpan& o) const { return offset == o.offset && length == o.length; }
};

class HitWords {
 public:
  // No words: finds nothing.
  HitWords() = default;
  // The words of a search text in a search mode (0 all words, 1 any word,
  // 2 exact match), split and folded as the search does. A text of blanks
  // only has no words.
  HitWords(std::string_view searchText, int searchMode);

  bool empty() const { return needles_.empty(); }

  // Appends the marks in text, in order of offset: every occurrence of every
  // word; occurrences that overlap (of one word or of several) make one
  // mark, occurrences that only touch stay two. Neither the mode's "all" nor
  // "any" rule applies here: each word is marked wherever it stands.
  void FindIn(std::string_view text, std::vector<HitSpan>& marks) const;
  std::vector<HitSpan> FindIn(std::string_view text) const;
  // Whether any word occurs in text.
  bool AnyIn(std::string_view text) const;

 private:
  std::vector<FoldedNeedle> needles_;
};

// text with open before and close after each mark; the marks must be in
// order and inside text (as FindIn gives them).
std::string MarkHits(std::string_view text, const std::vector<HitSpan>& marks, std::string_view open,
                     std::string_view close);

// The status field's addition for a topic shown with hits: "   Hits:  n".
std::string HitStatusText(size_t count);

}  // namespace mirt
