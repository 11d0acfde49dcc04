// Finding the matching topics of index blocks in a forum's message store. A
// block's 15-topic chunks (with the n-gram index, only the topics it allows)
// are read in jobs of about 256 KB (one pread into the thread's buffer, or the
// store's memory map) and one window scan finds the topics that hold the
// words; texts too large for one read go piece by piece.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/search_matcher.h"
#include "archive/search_pipeline.h"
#include "archive/store_map.h"
#include "archive/text_index.h"

namespace mirt {

// Finds the matching texts of one buffer window in order. Text t is
// buf[a[t], b[t]). When the texts follow each
// other without overlap, one word is searched across the whole window and only
// the texts it lands in are examined further; otherwise each is matched alone.
// Inline: it is the inner loop of the full-text search.
class WindowScanner {
 public:
  // matcher, buf, a and b must outlive the scanner and stay unchanged.
  WindowScanner(const Matcher& matcher, const uint8_t* buf, const std::vector<size_t>& a, const std::vector<size_t>& b)
      : m_(matcher), buf_(buf), a_(a), b_(b), count_(a.size()) {
    scan_ = !m_.needles().empty() && !m_.hasEmpty() && count_ > 0;
    for (size_t t = 1; scan_ && t < count_; ++t)
      if (b_[t - 1] > a_[t]) scan_ = false;
    end_ = count_ ? b_[count_ - 1] : 0;
    next_.assign(m_.needles().size(), kNone);
    known_.assign(m_.needles().size(), false);
  }

  // The first matching text at or after i, a.size() when there is none. Calls
  // must ask for ascending i, each past the last answer.
  size_t NextMatch(size_t i) {
    if (!scan_) {
      for (; i < count_; ++i)
        if (m_.Match(buf_ + a_[i], b_[i] - a_[i])) return i;
      return count_;
    }
    return m_.any() ? NextAny(i) : NextAll(i);
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t Find(size_t k, size_t from) const {
    if (from >= end_) return kNone;
    size_t q = m_.needles()[k].FindIn(buf_ + from, end_ - from);
    return q == FoldedNeedle::npos ? kNone : from + q;
  }

  size_t NextAll(size_t i) {
    const size_t len = m_.needles()[m_.primary()].size();
    while (i < count_) {
      size_t c = std::max(cursor_, a_[i]);
      size_t q = Find(m_.primary(), c);
      if (q == kNone) {
        cursor_ = end_;
        return count_;
      }
      // Texts that end before q cannot hold the word: q is its first
      // occurrence from a point no later than their start.
      while (i < count_ && b_[i] <= q) ++i;
      if (i == count_) return count_;
      if (q >= a_[i] && q + len <= b_[i]) {
        cursor_ = b_[i];
        if (m_.OthersMatch(buf_ + a_[i], b_[i] - a_[i])) return i;
        ++i;
        continue;
      }
      cursor_ = q + 1;  // between texts or across a boundary: no one's
    }
    return count_;
  }

  size_t NextAny(size_t i) {
    while (i < count_) {
      size_t c = std::max(cursor_, a_[i]);
      size_t best = kNone, bestK = 0;
      for (size_t k = 0; k < next_.size(); ++k) {
        if (!known_[k] || (next_[k] != kNone && next_[k] < c)) {
          next_[k] = Find(k, c);
          known_[k] = true;
        }
        if (next_[k] != kNone && (best == kNone || next_[k] < best)) {
          best = next_[k];
          bestK = k;
        }
      }
      if (best == kNone) {
        cursor_ = end_;
        return count_;
      }
      while (i < count_ && b_[i] <= best) ++i;
      if (i == count_) return count_;
      if (best >= a_[i] && best + m_.needles()[bestK].size() <= b_[i]) {
        cursor_ = b_[i];
        return i;
      }
      next_[bestK] = Find(bestK, best + 1);
    }
    return count_;
  }

  const Matcher& m_;
  const uint8_t* buf_;
  const std::vector<size_t>& a_;
  const std::vector<size_t>& b_;
  size_t count_;
  bool scan_ = false;         // one word across the window (the texts do not overlap)
  size_t end_ = 0;            // the window's end: the last text's
  size_t cursor_ = 0;         // nothing at or after an answer and before this can match
  std::vector<size_t> next_;  // find any word: word k's next occurrence from the cursor, or kNone
  std::vector<bool> known_;   // ... once it was looked for
};

// The largest single read; texts that span more are read in pieces this size.
constexpr int64_t kPieceBytes = 1 << 22;
// The bytes one read and scan take at once: they stay in the level-2 cache
// for the second look at a match.
constexpr int64_t kJobBytes = 1 << 18;

// Whether the texts [lo, hi) of a store (1-based positions) hold the words,
// read in pieces of at most pieceBytes that overlap by the longest word less
// one byte, so that no occurrence is lost at a piece's edge. A range past the
// file's end holds what the file has. buf is the caller's and grows to one
// piece (capacity its size).
bool StreamMatch(const Matcher& matcher, int fd, int64_t lo, int64_t hi, std::unique_ptr<uint8_t[]>& buf,
                 size_t& capacity, int64_t pieceBytes = kPieceBytes);

// The store side of the full-text search. A chunk runs from its first
// topic's position to the next chunk's (the last one to the end of the file);
// a topic's text is its position/length range cut to its chunk and the file.
// With regions from the store's trigram index, only the texts of topics
// whose own range they allow are read: none of the others can match.
class StoreScanner : public BlockScanner {
 public:
  // fd is an open regular file of fileSize bytes, the caller's; mapStore
  // reads it through a memory map (pread where that fails or the file
  // shrinks). regions (may be null) outlives the scanner. pieceBytes and
  // jobBytes are there for the tests.
  StoreScanner(const Matcher& matcher, int fd, int64_t fileSize, bool mapStore, const TextRegions* regions = nullptr,
               int64_t pieceBytes = kPieceBytes, int64_t jobBytes = kJobBytes);

  std::unique_ptr<Scratch> NewScratch() const override;
  void Scan(const IndexBlock& block, Scratch& scratch, BlockScan& out) const override;
  // Gives the map's pages back in steps behind the delivered results, so
  // the resident size stays bounded.
  void Delivered(const BlockScan& scan) override;

  // What the scans read so far: the topics whose text was matched, and the
  // store bytes read for them (gaps between close texts included).
  int64_t topicsVerified() const { return topicsVerified_.load(std::memory_order_relaxed); }
  int64_t bytesVerified() const { return bytesVerified_.load(std::memory_order_relaxed); }

 private:
  struct Job;
  struct JobScratch;
  void ChunkRange(const IndexBlock& b, size_t s, int64_t& lo, int64_t& hi) const;
  void ScanJob(Job& job, JobScratch& s, BlockScan& out) const;
  bool ScanBuffer(BlockScan& out, const Job& job, JobScratch& s, const uint8_t* buf, int64_t haveHi, bool mapped) const;

  const Matcher& matcher_;
  const int fd_;
  const int64_t fileEnd_;  // one past the last 1-based position
  const int64_t pieceBytes_;
  const int64_t jobBytes_;
  const TextRegions* regions_;
  StoreMap map_;
  int64_t releasedTo_ = 0;  // the map's pages before this offset are given back
  mutable std::atomic<int64_t> topicsVerified_{0}, bytesVerified_{0};  // Scan runs on several threads
};

}  // namespace mirt
