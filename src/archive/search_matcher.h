// The searched words prepared once for the scans: whether a text holds them
// the way the search mode asks, read straight from the stored bytes. Each word
// is a FoldedNeedle (the fold happens inside the vector search); the word with
// the fewest expected candidates is the primary one a window scan looks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/folded_find.h"

namespace mirt {

class Matcher {
 public:
  // words as SearchWordsFor gives them (folded or not: the needles fold);
  // mode a SearchMode. Exact match and a single word look for words[0] only;
  // no words match nothing.
  Matcher(const std::vector<std::string>& words, int mode);

  // Whether p[0, n) holds the words: the same answer as MatchText gives for
  // the folded text. The scans call it per topic, so it stays inline.
  bool Match(const uint8_t* p, size_t n) const {
    if (needles_.empty()) return false;
    for (const FoldedNeedle& needle : needles_) {
      bool found = needle.OccursIn(p, n);
      if (any_ == found) return found;
    }
    return !any_;
  }
  bool Match(std::string_view text) const { return Match(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

  // Whether every word but the primary one occurs in p[0, n): the rest of an
  // all-words match once the primary word was found there.
  bool OthersMatch(const uint8_t* p, size_t n) const {
    for (size_t k = 0; k < needles_.size(); ++k)
      if (k != primary_ && !needles_[k].OccursIn(p, n)) return false;
    return true;
  }

  const std::vector<FoldedNeedle>& needles() const { return needles_; }
  bool any() const { return any_; }            // one word suffices (find any word, more than one word)
  size_t primary() const { return primary_; }  // index into needles()
  bool hasEmpty() const { return hasEmpty_; }  // an empty word, which occurs everywhere
  size_t longest() const { return longest_; }  // the longest word's length

 private:
  std::vector<FoldedNeedle> needles_;
  bool any_ = false;
  size_t primary_ = 0;
  bool hasEmpty_ = false;
  size_t longest_ = 0;
};

}  // namespace mirt
