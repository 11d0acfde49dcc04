/*
 * Splits a search text into folded words and tests texts against them. The test runs either
 * directly on folded strings (MatchText) or through Matcher's FoldedNeedles, which also picks a
 * primary word for window scans.
 */
#include "archive/search_matcher.h"

#include <algorithm>

#include "archive/search.h"
#include "archive/text_fold.h"

namespace mirt {

std::vector<std::string> SearchWordsFor(std::string_view text, int searchMode) {
  std::string folded = FoldedUpper(text);
  if (searchMode == kFindExactMatch) return {folded};
  std::vector<std::string> words;
  size_t start = 0;
  // Runs of blanks give empty pieces, which are skipped, so "A  B" yields A and B.
  while (start <= folded.size()) {
    size_t blank = folded.find(' ', start);
    if (blank == std::string::npos) blank = folded.size();
    if (blank > start) words.push_back(folded.substr(start, blank - start));
    start = blank + 1;
  }
  // A text without any word keeps the whole text as its only element.
  if (words.empty()) words.push_back(folded);
  return words;
}

bool MatchText(const std::vector<std::string>& searchWords, int searchMode, std::string_view foldedText) {
  if (searchWords.empty()) return false;
  if (searchMode == kFindExactMatch || searchWords.size() == 1)
    return foldedText.find(searchWords[0]) != std::string_view::npos;
  bool found = false;
  for (const std::string& word : searchWords) {
    found = foldedText.find(word) != std::string_view::npos;
    // Any-word stops at the first word found and all-words at the first word missing, so found is
    // then the answer.
    if (searchMode == kFindAnyWord ? found : !found) break;
  }
  return found;
}

Matcher::Matcher(const std::vector<std::string>& words, int mode) {
  if (mode == kFindExactMatch || words.size() <= 1) {
    if (!words.empty()) needles_.emplace_back(words[0]);
  } else {
    for (const std::string& w : words) needles_.emplace_back(w);
    any_ = mode == kFindAnyWord;
  }
  for (size_t k = 0; k < needles_.size(); ++k) {
    const FoldedNeedle &x = needles_[k], &p = needles_[primary_];
    // The lowest candidate score wins. On a tie the longer word wins, so with equal scores at
    // lengths 3 and 5 the length-5 word is picked.
    if (x.CandidateScore() < p.CandidateScore() || (x.CandidateScore() == p.CandidateScore() && x.size() > p.size()))
      primary_ = k;
    if (needles_[k].size() == 0) hasEmpty_ = true;
    longest_ = std::max(longest_, needles_[k].size());
  }
}

}  // namespace mirt
