/*
 * Folds a window of text into a search key one fold run at a time and records the positions where
 * key and text correspond, so TextRangeOf can map a key match back to bytes. Fold decodes and
 * folds characters into cps_. It calls FlushRun when a new run starts, at ill-formed bytes, and at
 * the end. FlushRun composes the run into key, pushes its points and empties the run vectors.
 */
#include "text/folded_window.h"

#include <algorithm>

#include "text/search_key.h"
#include "text/utf8.h"

namespace mirt {

void FoldedWindow::Fold(std::string_view text, size_t begin, size_t end) {
  key.clear();
  points.clear();
  cps_.clear();
  charAt_.clear();
  charText_.clear();
  points.push_back({0, begin});
  for (size_t i = begin; i < end;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    uint32_t cp = b;
    size_t n = 1;
    if (b >= 0x80) {
      n = DecodeUtf8(text, i, cp);
      if (n == 0) {
        FlushRun(i);
        i += DecodeUtf8Lenient(text, i, cp);
        key += '\xFF';
        points.push_back({key.size(), i});
        continue;
      }
    }
    if (!charAt_.empty() && StartsFoldRun(cp)) FlushRun(i);
    charAt_.push_back(cps_.size());
    charText_.push_back(i);
    int32_t buf[kMaxFoldExpansion];
    // ASCII folds by adding 32 to A..Z without a library call.
    const size_t m = b < 0x80 ? (buf[0] = (b >= 'A' && b <= 'Z') ? b + 32 : b, 1) : FoldDecompose(cp, buf);
    cps_.insert(cps_.end(), buf, buf + m);
    i += n;
  }
  FlushRun(end);
}

void FoldedWindow::FlushRun(size_t runEnd) {
  if (charAt_.empty()) return;
  const size_t runKey = key.size();
  const size_t chars = charAt_.size();
  if (chars > 1 && chars <= kMaxMappedRun) {
    // The run's key, then each inner character boundary whose prefix key is
    // a prefix of it.
    scratch_.assign(cps_.begin(), cps_.end());
    AppendCodePoints(scratch_.data(), ComposeFolded(scratch_.data(), scratch_.size()), key);
    const std::string_view whole(key.data() + runKey, key.size() - runKey);
    for (size_t j = 1; j < chars; ++j) {
      scratch_.assign(cps_.begin(), cps_.begin() + static_cast<std::ptrdiff_t>(charAt_[j]));
      prefixKey_.clear();
      AppendCodePoints(scratch_.data(), ComposeFolded(scratch_.data(), scratch_.size()), prefixKey_);
      if (whole.substr(0, prefixKey_.size()) == prefixKey_)
        points.push_back({runKey + prefixKey_.size(), charText_[j]});
    }
  } else {
    AppendCodePoints(cps_.data(), cps_.size() == 1 ? 1 : ComposeFolded(cps_.data(), cps_.size()), key);
  }
  points.push_back({key.size(), runEnd});
  cps_.clear();
  charAt_.clear();
  charText_.clear();
}

void FoldedWindow::TextRangeOf(size_t keyBegin, size_t keyEnd, size_t& textBegin, size_t& textEnd) const {
  // points[0].key is 0, so upper_bound never returns begin and prev is valid. With points (0,10),
  // (2,12), (4,15), the key range [1,3) gives text 10..15.
  auto after = std::upper_bound(points.begin(), points.end(), keyBegin,
                                [](size_t k, const FoldPoint& p) { return k < p.key; });
  textBegin = std::prev(after)->text;
  auto atOrAfter = std::lower_bound(points.begin(), points.end(), keyEnd,
                                    [](const FoldPoint& p, size_t k) { return p.key < k; });
  textEnd = atOrAfter == points.end() ? points.back().text : atOrAfter->text;
}

}  // namespace mirt
