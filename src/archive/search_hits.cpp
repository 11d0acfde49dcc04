/*
 * Turns a search text into its distinct folded words once, then finds where they stand in a shown
 * text as byte spans sorted by offset. FindIn collects each word's spans in turn, joining that
 * word's own overlaps as it goes, then sorts the spans and joins overlaps across words. MarkHits
 * wraps those spans in the open and close strings. AnyIn only answers whether some word occurs.
 */
#include "archive/search_hits.h"

#include <algorithm>

#include "archive/search.h"

namespace mirt {

HitWords::HitWords(std::string_view searchText, int searchMode) {
  // Without this, SearchWordsFor would hand back the blanks themselves as the one word.
  if (searchText.find_first_not_of(' ') == std::string_view::npos) return;
  for (const std::string& word : SearchWordsFor(searchText, searchMode)) {
    if (word.empty()) continue;
    bool repeated = false;
    for (const FoldedNeedle& n : needles_) repeated = repeated || n.word() == word;
    if (!repeated) needles_.emplace_back(word);
  }
}

void HitWords::FindIn(std::string_view text, std::vector<HitSpan>& marks) const {
  const size_t first = marks.size();
  const auto* hay = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (const FoldedNeedle& needle : needles_) {
    const size_t len = needle.size();
    const size_t from = marks.size();
    for (size_t at = 0; at + len <= n;) {
      const size_t p = needle.FindIn(hay + at, n - at);
      if (p == FoldedNeedle::npos) break;
      const size_t start = at + p;
      // One word's occurrences come in order; an overlap extends the
      // mark before it.
      if (marks.size() > from && start < marks.back().offset + marks.back().length)
        marks.back().length = start + len - marks.back().offset;
      else
        marks.push_back(HitSpan{start, len});
      // Stepping one byte rather than len finds overlapping occurrences. For example, "AA" in
      // "AAA" is found at 0 and at 1, and the two merge into one mark of length 3.
      at = start + 1;
    }
  }
  // A single word's marks are already in order and joined.
  if (needles_.size() < 2 || marks.size() - first < 2) return;
  // Several words: bring their marks into one order and join the overlaps.
  std::sort(marks.begin() + static_cast<std::ptrdiff_t>(first), marks.end(),
            [](const HitSpan& a, const HitSpan& b) { return a.offset < b.offset; });
  size_t out = first;
  for (size_t i = first + 1; i < marks.size(); ++i) {
    HitSpan& last = marks[out];
    const size_t end = last.offset + last.length;
    // Marks that only touch, with offset equal to end, stay two marks.
    if (marks[i].offset < end) {
      last.length = std::max(end, marks[i].offset + marks[i].length) - last.offset;
    } else {
      marks[++out] = marks[i];
    }
  }
  marks.resize(out + 1);
}

std::vector<HitSpan> HitWords::FindIn(std::string_view text) const {
  std::vector<HitSpan> marks;
  FindIn(text, marks);
  return marks;
}

bool HitWords::AnyIn(std::string_view text) const {
  const auto* hay = reinterpret_cast<const uint8_t*>(text.data());
  for (const FoldedNeedle& needle : needles_)
    if (needle.OccursIn(hay, text.size())) return true;
  return false;
}

std::string MarkHits(std::string_view text, const std::vector<HitSpan>& marks, std::string_view open,
                     std::string_view close) {
  std::string out;
  out.reserve(text.size() + marks.size() * (open.size() + close.size()));
  size_t copied = 0;
  for (const HitSpan& m : marks) {
    // A mark that starts before the copied end, or runs past the text, is skipped, so nothing is
    // copied twice or read out of range.
    if (m.offset < copied || m.offset + m.length > text.size()) continue;
    out.append(text.substr(copied, m.offset - copied));
    out.append(open);
    out.append(text.substr(m.offset, m.length));
    out.append(close);
    copied = m.offset + m.length;
  }
  out.append(text.substr(copied));
  return out;
}

std::string HitStatusText(size_t count) { return "   Hits:  " + std::to_string(count); }

}  // namespace mirt
