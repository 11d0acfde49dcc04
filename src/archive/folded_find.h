// Substring search that ignores letter case the way the search fold does,
// without folding the searched bytes first: a vector filter on the word's two
// rarest bytes (both cases; rarity by a table of byte frequencies in forum
// text) picks candidates, the fold table confirms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

class FoldedNeedle {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // word is folded here; an empty word occurs at offset 0 of any text.
  explicit FoldedNeedle(std::string_view word);

  // Offset of the first occurrence in hay[0, n), npos when there is none.
  size_t FindIn(const uint8_t* hay, size_t n) const { return find_(*this, hay, n); }
  size_t FindIn(std::string_view hay) const { return FindIn(reinterpret_cast<const uint8_t*>(hay.data()), hay.size()); }
  bool OccursIn(const uint8_t* hay, size_t n) const { return FindIn(hay, n) != npos; }

  size_t size() const { return word_.size(); }
  const std::string& word() const { return word_; }

  // Which vector unit the search uses: "avx512", "avx2", "sse2" or "scalar".
  const char* Kind() const { return kind_; }

  // Needles made from now on use at most this vector unit ("sse2", "avx2";
  // anything else: the best there is). For comparing the units.
  static void LimitVectorUnit(std::string_view kind);

  // How often the two filter bytes are expected together per text byte,
  // relative: the smaller, the fewer candidates a scan meets.
  uint32_t CandidateScore() const { return score_; }

 private:
  friend struct NeedleSearch;  // the search loops, one per vector unit

  std::string word_;            // folded
  size_t off1_ = 0, off2_ = 0;  // the filter bytes' offsets in the word
  uint8_t first_[2] = {0, 0};   // the bytes that fold to the byte at off1_
  uint8_t last_[2] = {0, 0};    // ... and at off2_
  uint32_t score_ = 0;
  size_t (*find_)(const FoldedNeedle&, const uint8_t*, size_t);
  const char* kind_;
};

}  // namespace mirt
