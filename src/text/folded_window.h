// A stretch of UTF-8 text folded into its search key, with the points where
// a position in the key and a position in the text correspond: what the
// finder uses to turn a match in the key back into a byte range of the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

// A place where the key of text[0, text) ends exactly at key[0, key): the key
// of the text before it is a prefix of the key of the whole text.
struct FoldPoint {
  size_t key;
  size_t text;
};

struct FoldedWindow {
  std::string key;                // ill-formed bytes appear as 0xFF, which no key holds
  std::vector<FoldPoint> points;  // increasing in both; the window's ends included

  // Folds text[begin, end) (both at the start of a fold run, or at the text's
  // ends, or next to ill-formed bytes). Inside a run of more than
  // kMaxMappedRun characters (a letter under hundreds of marks) only the
  // run's ends are points, which bounds the work at linear.
  void Fold(std::string_view text, size_t begin, size_t end);

  // The byte range of the text that covers key[keyBegin, keyEnd): from the
  // last point at or before keyBegin to the first at or after keyEnd.
  void TextRangeOf(size_t keyBegin, size_t keyEnd, size_t& textBegin, size_t& textEnd) const;

  static constexpr size_t kMaxMappedRun = 32;

 private:
  std::vector<int32_t> cps_;      // the current run, folded and decomposed
  std::vector<size_t> charAt_;    // the run's characters: where each starts in cps_
  std::vector<size_t> charText_;  // ... and in the text
  std::vector<int32_t> scratch_;
  std::string prefixKey_;
  void FlushRun(size_t runEnd);
};

}  // namespace mirt
