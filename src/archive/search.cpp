#include "archive/search.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "archive/folded_find.h"
#include "archive/forum_files.h"
#include "archive/index_lines.h"
#include "archive/message_text.h"
#include "archive/store_map.h"
#include "archive/text_fold.h"
#include "archive/topic_record.h"

namespace mirt {

std::vector<std::string> SearchWordsFor(std::string_view text, int searchMode) {
  std::string folded = FoldedUpper(text);
  if (searchMode == kFindExactMatch) return {folded};
  std::vector<std::string> words;
  size_t start = 0;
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
    if (searchMode == kFindAnyWord ? found : !found) break;
  }
  return found;
}

int MachineThreads() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int64_t MarkedForumsSize(const std::string& folder, const std::array<bool, 4>& marked,
                         const std::string& favoritesFolder) {
  int64_t total = 0;
  for (int i = 1; i <= kForumCount; ++i) {
    if (!marked[i - 1]) continue;
    std::string path = ArchiveFilePath(ForumFolder(folder, favoritesFolder, i), StoreFileName(i));
    if (FileExists(path)) total += FileSizeOf(path);
  }
  return total;
}

namespace {

// MatchText over raw (unfolded) bytes, with the words prepared once.
struct Matcher {
  std::vector<FoldedNeedle> needles;
  bool any = false;
  size_t primary = 0;  // the word a scan meets fewest candidates of
  bool hasEmpty = false;

  Matcher(const std::vector<std::string>& words, int mode) {
    if (mode == kFindExactMatch || words.size() <= 1) {
      if (!words.empty()) needles.emplace_back(words[0]);
    } else {
      for (const std::string& w : words) needles.emplace_back(w);
      any = mode == kFindAnyWord;
    }
    for (size_t k = 0; k < needles.size(); ++k) {
      const FoldedNeedle &x = needles[k], &p = needles[primary];
      if (x.CandidateScore() < p.CandidateScore() || (x.CandidateScore() == p.CandidateScore() && x.size() > p.size()))
        primary = k;
      if (needles[k].size() == 0) hasEmpty = true;
    }
  }

  bool Match(const uint8_t* p, size_t n) const {
    if (needles.empty()) return false;
    for (const FoldedNeedle& needle : needles) {
      bool found = needle.OccursIn(p, n);
      if (any == found) return found;
    }
    return !any;
  }
  bool Match(std::string_view text) const { return Match(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

  bool OthersMatch(const uint8_t* p, size_t n) const {
    for (size_t k = 0; k < needles.size(); ++k)
      if (k != primary && !needles[k].OccursIn(p, n)) return false;
    return true;
  }
};

constexpr size_t kNone = static_cast<size_t>(-1);

// Finds the matching topics of one buffer window in order. Topic t's text is
// buf[a[t], b[t]). When the texts follow each other without overlap, one word
// is searched across the whole window and only the topics it lands in are
// examined further; otherwise every topic is matched on its own.
class WindowScanner {
 public:
  WindowScanner(const Matcher& matcher, const uint8_t* buf, const std::vector<size_t>& a, const std::vector<size_t>& b)
      : m_(matcher), buf_(buf), a_(a), b_(b), count_(a.size()) {
    scan_ = !m_.needles.empty() && !m_.hasEmpty && count_ > 0;
    for (size_t t = 1; scan_ && t < count_; ++t)
      if (b_[t - 1] > a_[t]) scan_ = false;
    end_ = count_ ? b_[count_ - 1] : 0;
    next_.assign(m_.needles.size(), kNone);
    known_.assign(m_.needles.size(), false);
  }

  // The first matching topic at or after i, count when there is none.
  size_t NextMatch(size_t i) {
    if (!scan_) {
      for (; i < count_; ++i)
        if (m_.Match(buf_ + a_[i], b_[i] - a_[i])) return i;
      return count_;
    }
    return m_.any ? NextAny(i) : NextAll(i);
  }

 private:
  size_t Find(size_t k, size_t from) const {
    if (from >= end_) return kNone;
    size_t q = m_.needles[k].FindIn(buf_ + from, end_ - from);
    return q == FoldedNeedle::npos ? kNone : from + q;
  }

  size_t NextAll(size_t i) {
    const size_t len = m_.needles[m_.primary].size();
    while (i < count_) {
      size_t c = std::max(cursor_, a_[i]);
      size_t q = Find(m_.primary, c);
      if (q == kNone) {
        cursor_ = end_;
        return count_;
      }
      // Topics that end before q cannot hold the word: q is its first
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
      if (best >= a_[i] && best + m_.needles[bestK].size() <= b_[i]) {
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
  bool scan_ = false;
  size_t end_ = 0;
  size_t cursor_ = 0;
  std::vector<size_t> next_;
  std::vector<bool> known_;
};

int64_t SaturatingAdd(int64_t x, int64_t y) { return x > INT64_MAX - y ? INT64_MAX : x + y; }

void AddRecord(SearchContext& ctx, std::string_view record, ResultKind kind) {
  ctx.results.Append(record);
  if (ctx.observer) ctx.observer->ResultAdded(ctx.results, kind);
}

constexpr size_t kChunkTopics = 15;
// The bytes one read and scan take at once: they stay in the level-2 cache
// for the second look at a match.
constexpr int64_t kJobBytes = 1 << 18;
// The largest single read; texts that span more are read in pieces this size.
constexpr int64_t kPieceBytes = 1 << 22;
// Index blocks read ahead of delivery, per scanning thread: the bound on
// what a threaded search holds beyond a single-threaded one.
constexpr size_t kBlocksAheadPerThread = 2;
// A mapped store's pages are given back in steps of this many bytes behind
// the delivered results, so the resident size stays bounded.
constexpr int64_t kReleaseBytes = int64_t(32) << 20;
// The index is read in blocks of this size (larger only for very long
// lines): small enough to stay in the level-2 cache from its read to its
// parse. The blocks waiting for delivery hold at most kIndexAheadBytes.
constexpr size_t kIndexBlock = 1 << 18;
constexpr size_t kIndexAheadBytes = 8 * kIndexBlock;

// Reads a forum's index in blocks into one reused buffer and parses the
// complete lines of each block: the subject and author search needs every
// line once, in order, and never the whole list at once.
class IndexStream {
 public:
  // forum is the number the records get after their line (TAB + forum).
  IndexStream(int fd, int forum) : fd_(fd), forum_(forum), buf_(new char[kIndexBlock]), capacity_(kIndexBlock) {}

  // Drops the entries before keep and reads on. Without more input the
  // stream is at its end: a last line without LF is never an entry.
  void Advance(size_t keep) {
    size_t from = keep < entries_.size() ? entries_[keep].offset
                  : entries_.empty()     ? 0
                                         : entries_.back().offset + entries_.back().length + 1;
    std::memmove(buf_.get(), buf_.get() + from, used_ - from);
    used_ -= from;
    base_ += keep;
    if (used_ == capacity_) {  // one line fills the buffer
      std::unique_ptr<char[]> grown(new char[capacity_ * 2]);
      std::memcpy(grown.get(), buf_.get(), used_);
      buf_ = std::move(grown);
      capacity_ *= 2;
    }
    if (!eof_) {
      const size_t want = capacity_ - used_;
      const size_t got = ReadFully(fd_, buf_.get() + used_, want);
      used_ += got;
      eof_ = got < want;
    }
    entries_.clear();
    ParseIndexLines(buf_.get(), used_, forum_, entries_);
  }

  size_t size() const { return entries_.size(); }
  std::string_view Line(size_t i) const {
    return std::string_view(buf_.get() + entries_[i].offset, entries_[i].length);
  }
  bool AtEnd() const { return eof_; }
  size_t base() const { return base_; }  // topic index of entry 0

 private:
  int fd_;
  int forum_;
  std::unique_ptr<char[]> buf_;
  size_t capacity_;
  size_t used_ = 0;
  size_t base_ = 0;
  bool eof_ = false;
  std::vector<IndexEntry> entries_;
};

// Field k of the record line + TAB + forumText, without building the record.
std::string_view LineField(std::string_view line, std::string_view forumText, int k) {
  size_t start = 0;
  for (int f = 1; f < k; ++f) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) return k == f + 1 ? forumText : std::string_view();
    start = tab + 1;
  }
  size_t end = line.find('\t', start);
  return line.substr(start, (end == std::string_view::npos ? line.size() : end) - start);
}

void AddLine(SearchContext& ctx, std::string_view line, std::string_view suffix, ResultKind kind) {
  ctx.results.AppendWithSuffix(line, suffix);
  if (ctx.observer) ctx.observer->ResultAdded(ctx.results, kind);
}

// Whether the texts [lo, hi) of a store (1-based) hold the words, read in
// pieces of at most kPieceBytes that overlap by the longest word less one
// byte, so that no occurrence is lost at a piece's edge. buf is the caller's
// and grows to one piece.
bool StreamMatch(const Matcher& matcher, int fd, int64_t lo, int64_t hi, std::unique_ptr<uint8_t[]>& buf,
                 size_t& capacity) {
  const size_t count = matcher.needles.size();
  if (count == 0) return false;
  if (lo >= hi) return matcher.Match(nullptr, 0);
  size_t longest = 0;
  for (const FoldedNeedle& needle : matcher.needles) longest = std::max(longest, needle.size());
  const size_t overlap = longest > 0 ? longest - 1 : 0;
  const size_t need = static_cast<size_t>(std::min<int64_t>(kPieceBytes, std::max<int64_t>(hi - lo, 0))) + overlap;
  if (capacity < need) {
    buf.reset(new uint8_t[need]);
    capacity = need;
  }
  std::vector<bool> found(count, false);
  size_t foundCount = 0, kept = 0;
  for (int64_t at = lo; at < hi;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kPieceBytes, hi - at));
    const size_t got = ReadFullyAt(fd, buf.get() + kept, want, at - 1);
    const size_t n = kept + got;
    for (size_t k = 0; k < count; ++k) {
      if (found[k] || !matcher.needles[k].OccursIn(buf.get(), n)) continue;
      found[k] = true;
      ++foundCount;
      if (matcher.any) return true;
    }
    if (!matcher.any && foundCount == count) return true;
    if (got < want) break;  // the file ends here
    at += static_cast<int64_t>(got);
    kept = std::min(overlap, n);
    std::memmove(buf.get(), buf.get() + n - kept, kept);
  }
  return false;
}

// The full-text pass over one forum. Chunks of 15 topics start at the first
// topic's position and end where the 16th begins (the last one at the end of
// the file); a topic's text is its position/length range cut to its chunk and
// to the file. The index is read in blocks of whole chunks. The thread that
// reads a block also parses it and scans its texts, in jobs of consecutive
// chunks of about kJobBytes, so that the block's bytes stay in that thread's
// caches; blocks are read one at a time and in file order. The calling
// thread reads and scans blocks too, and hands each block's results to the
// observer in topic order, exactly as one thread would, at most a fixed
// number of blocks behind the reading.
class StoreSearch {
 public:
  StoreSearch(SearchContext& ctx, const Matcher& matcher, int indexFd, int forum, std::string_view suffix, int fd,
              int64_t fileSize, int64_t progressStep, int threads, bool mapStore)
      : ctx_(ctx),
        matcher_(matcher),
        indexFd_(indexFd),
        forum_(forum),
        suffix_(suffix),
        fd_(fd),
        fileEnd_(fileSize + 1),
        progressStep_(progressStep),
        map_(mapStore ? fd : -1, fileSize),
        ahead_(threads > 1 ? kBlocksAheadPerThread * static_cast<size_t>(threads) : 1) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }

  ~StoreSearch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    workCv_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // Until the front block is scanned, read and scan the next one.
      while (blocks_.empty() || !blocks_.front()->scanned) {
        if (blocks_.empty() && indexDone_ && reading_ == 0) {
          if (readError_) std::rethrow_exception(readError_);
          return;
        }
        if (MayRead()) {
          ++reading_;
          lock.unlock();
          ReadAndScan(scratch_);
          lock.lock();
        } else {
          doneCv_.wait(lock);
        }
      }
      Block& block = *blocks_.front();
      lock.unlock();
      if (block.error) std::rethrow_exception(block.error);
      const bool goOn = Deliver(block);
      if (block.storeUsed - 1 >= releasedTo_ + kReleaseBytes) {
        releasedTo_ = block.storeUsed - 1;
        map_.Release(releasedTo_);
      }
      lock.lock();
      held_ -= block.capacity;
      if (block.capacity == kIndexBlock && free_.size() < ahead_ + 1) free_.push_back(std::move(blocks_.front()));
      blocks_.pop_front();
      workCv_.notify_one();
      if (!goOn) return;
    }
  }

 private:
  // A block of the index: whole chunks of topics, their results once scanned.
  struct Block {
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
    size_t used = 0;
    std::vector<IndexEntry> entries;  // every complete line of text
    size_t base = 0;                  // topic number of entries[0]
    size_t count = 0;                 // the block's topics: entries[count], when there, starts the next block
    bool atEnd = false;               // entries[count - 1] is the forum's last topic
    // Set by the scan:
    std::vector<uint32_t> matches;  // topics (counted from base) whose text matches, ascending
    int64_t lengths = 0;            // the topics' lengths added up, at most INT64_MAX
    int64_t storeUsed = 0;          // one past the last store byte the texts use (1-based)
    std::exception_ptr error;
    bool scanned = false;

    std::string_view Line(size_t i) const {
      return std::string_view(text.get() + entries[i].offset, entries[i].length);
    }
  };

  // One job of a block: chunks [first, last) / 15, texts in the store from lo.
  struct Job {
    size_t first = 0, last = 0;
    int64_t lo = 0;
    int64_t used = 0;  // one past the last byte its texts use
    std::vector<int64_t> chunkLo, chunkHi;
  };

  // One scanning thread's buffers.
  struct Scratch {
    std::unique_ptr<uint8_t[]> buf;
    size_t capacity = 0;
    std::vector<int64_t> tLo, tHi;
    std::vector<size_t> a, b;
    Job job;
  };

  // Under mutex_: whether another block may be read now. The blocks waiting
  // for delivery hold a bounded number of index bytes.
  bool MayRead() const {
    return !indexDone_ && blocks_.size() + reading_ < ahead_ && (blocks_.empty() || held_ < kIndexAheadBytes);
  }

  void Work() {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workCv_.wait(lock, [&] { return stop_ || MayRead(); });
      if (stop_) return;
      ++reading_;
      lock.unlock();
      ReadAndScan(scratch);
      lock.lock();
    }
  }

  // Reads the next block (a reading_ slot is taken for it) and scans it.
  void ReadAndScan(Scratch& s) {
    Block* block = nullptr;
    try {
      std::lock_guard<std::mutex> reading(readMutex_);
      std::unique_ptr<Block> next;
      {
        // The reads before this one may have filled what blocks can hold.
        std::lock_guard<std::mutex> lock(mutex_);
        if (indexDone_ || (!blocks_.empty() && held_ >= kIndexAheadBytes)) {
          --reading_;
          doneCv_.notify_all();
          workCv_.notify_all();
          return;
        }
        if (!free_.empty()) {
          next = std::move(free_.back());
          free_.pop_back();
        }
      }
      if (!next) next = std::make_unique<Block>();
      ReadBlock(*next);
      std::lock_guard<std::mutex> lock(mutex_);
      if (next->count == 0) {
        indexDone_ = true;
        if (next->capacity == kIndexBlock) free_.push_back(std::move(next));
      } else {
        blocks_.push_back(std::move(next));
        block = blocks_.back().get();
        held_ += block->capacity;
      }
      --reading_;
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!block) {
        --reading_;
        indexDone_ = true;
        readError_ = std::current_exception();
      }
    }
    if (block) {
      try {
        Scan(*block, s);
      } catch (...) {
        block->matches.clear();
        block->error = std::current_exception();
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (block) block->scanned = true;
    doneCv_.notify_all();
    workCv_.notify_all();
  }

  // Under readMutex_: the lines left over from the last block and what the
  // index has after them, up to whole chunks with the line after them (all
  // lines at the end of the file); what follows is left over for the next.
  // A last line without LF is never a topic; count 0 says the index is done.
  void ReadBlock(Block& b) {
    size_t capacity = kIndexBlock;
    while (capacity <= carry_.size()) capacity *= 2;
    if (b.capacity < capacity) {
      b.text.reset(new char[capacity]);
      b.capacity = capacity;
    }
    if (!carry_.empty()) std::memcpy(b.text.get(), carry_.data(), carry_.size());
    b.used = carry_.size();
    for (;;) {
      if (!eof_) {
        const size_t want = b.capacity - b.used;
        const size_t got = ReadFully(indexFd_, b.text.get() + b.used, want);
        b.used += got;
        eof_ = got < want;
      }
      b.entries.clear();
      ParseIndexLines(b.text.get(), b.used, forum_, b.entries);
      const size_t n = b.entries.size();
      b.count = eof_ ? n : n > kChunkTopics ? (n - 1) / kChunkTopics * kChunkTopics : 0;
      if (b.count > 0 || eof_) break;
      // Not one chunk and the line after it: lines this long need a larger block.
      std::unique_ptr<char[]> grown(new char[b.capacity * 2]);
      std::memcpy(grown.get(), b.text.get(), b.used);
      b.text = std::move(grown);
      b.capacity *= 2;
    }
    b.base = nextTopic_;
    nextTopic_ += b.count;
    b.atEnd = eof_;
    if (eof_)
      carry_.clear();
    else
      carry_.assign(b.text.get() + b.entries[b.count].offset, b.text.get() + b.used);
    b.matches.clear();
    b.lengths = 0;
    b.storeUsed = 0;
    b.error = nullptr;
    b.scanned = false;
  }

  void ChunkRange(const Block& b, size_t s, int64_t& lo, int64_t& hi) const {
    lo = std::clamp<int64_t>(b.entries[s].pos, 1, fileEnd_);
    hi = s + kChunkTopics < b.entries.size() ? b.entries[s + kChunkTopics].pos : fileEnd_;
    hi = std::clamp<int64_t>(hi, lo, fileEnd_);
  }

  // The block's chunks in jobs: the chunk at first and those after it that
  // lie within kJobBytes of its start.
  void Scan(Block& b, Scratch& s) {
    b.storeUsed = 1;
    for (size_t t = 0; t < b.count; ++t) b.lengths = SaturatingAdd(b.lengths, b.entries[t].len);
    Job& job = s.job;
    for (size_t chunk = 0; chunk < b.count;) {
      int64_t lo, hi;
      ChunkRange(b, chunk, lo, hi);
      job.first = chunk;
      job.lo = lo;
      job.chunkLo.assign(1, lo);
      job.chunkHi.assign(1, hi);
      const int64_t limit = std::max(hi, std::min(lo + kJobBytes, fileEnd_));
      size_t next = chunk + kChunkTopics;
      while (next < b.count) {
        ChunkRange(b, next, lo, hi);
        if (lo < job.lo || hi > limit) break;
        job.chunkLo.push_back(lo);
        job.chunkHi.push_back(hi);
        next += kChunkTopics;
      }
      job.last = std::min(next, b.count);
      ScanJob(b, job, s);
      b.storeUsed = std::max(b.storeUsed, job.used);
      chunk = job.last;
    }
  }

  void ScanJob(Block& block, Job& job, Scratch& s) {
    const size_t n = job.last - job.first;
    s.tLo.resize(n);
    s.tHi.resize(n);
    // Bytes after the last text's end can never match: they are not read.
    int64_t used = job.lo;
    for (size_t k = 0; k < n; ++k) {
      const IndexEntry& e = block.entries[job.first + k];
      const size_t c = k / kChunkTopics;
      s.tLo[k] = std::max(e.pos, job.chunkLo[c]);
      s.tHi[k] = std::max(s.tLo[k], std::min(e.pos + e.len, job.chunkHi[c]));
      if (s.tHi[k] > s.tLo[k]) used = std::max(used, s.tHi[k]);
    }
    job.used = used;
    const size_t found = block.matches.size();
    if (map_.data() && used - job.lo <= kPieceBytes) {
      const int64_t haveHi = std::min(used, map_.size() + 1);
      if (ScanBuffer(block, job, s, map_.data() + (job.lo - 1), haveHi, true)) return;
      block.matches.resize(found);  // the file shrank under the map: read what is left
    }
    if (used - job.lo <= kPieceBytes) {
      const size_t want = static_cast<size_t>(used - job.lo);
      if (want > s.capacity) {
        s.buf.reset(new uint8_t[want]);
        s.capacity = want;
      }
      const size_t got = ReadFullyAt(fd_, s.buf.get(), want, job.lo - 1);
      ScanBuffer(block, job, s, s.buf.get(), job.lo + static_cast<int64_t>(got), false);
      return;
    }
    // Texts too large for one read: topic by topic, in pieces.
    for (size_t k = 0; k < n; ++k)
      if (StreamMatch(matcher_, fd_, s.tLo[k], s.tHi[k], s.buf, s.capacity))
        block.matches.push_back(static_cast<uint32_t>(job.first + k));
  }

  // Scans the job's texts in buf, which holds the store's bytes from job.lo
  // up to haveHi (a file cut short holds fewer than the texts ask for).
  bool ScanBuffer(Block& block, const Job& job, Scratch& s, const uint8_t* buf, int64_t haveHi, bool mapped) {
    const size_t n = job.last - job.first;
    s.a.resize(n);
    s.b.resize(n);
    size_t prevEnd = 0;
    for (size_t k = 0; k < n; ++k) {
      const int64_t hi = std::min(s.tHi[k], haveHi);
      if (hi > s.tLo[k]) {
        s.a[k] = static_cast<size_t>(s.tLo[k] - job.lo);
        s.b[k] = static_cast<size_t>(hi - job.lo);
        prevEnd = s.b[k];
      } else {
        s.a[k] = s.b[k] = prevEnd;  // an empty text holds nothing, wherever it lies
      }
    }
    WindowScanner scanner(matcher_, buf, s.a, s.b);
    auto scan = [&] {
      for (size_t k = scanner.NextMatch(0); k < n; k = scanner.NextMatch(k + 1))
        block.matches.push_back(static_cast<uint32_t>(job.first + k));
    };
    if (!mapped) {
      scan();
      return true;
    }
    return GuardedRun(scan);
  }

  // The observer calls of the block's topics, in order; false after an abort.
  // The lengths are added topic by topic only where a progress step falls.
  bool Deliver(const Block& block) {
    bool stepTopics = false;
    if (ctx_.progressDialog) {
      const int64_t after = SaturatingAdd(ctx_.bytesSearched, block.lengths);
      if (progressStep_ * ctx_.progressSteps < after)
        stepTopics = true;
      else
        ctx_.bytesSearched = after;
    }
    if (!ctx_.observer && !ctx_.abortSearch) {
      // Nobody to call and nothing that could abort: the results and the
      // progress count are all there is.
      for (size_t t = 0; stepTopics && t < block.count; ++t) {
        ctx_.bytesSearched = SaturatingAdd(ctx_.bytesSearched, block.entries[t].len);
        if (progressStep_ * ctx_.progressSteps < ctx_.bytesSearched) ctx_.progressSteps += 1;
      }
      for (uint32_t t : block.matches) AddLine(ctx_, block.Line(t), suffix_, ResultKind::kFullText);
      return true;
    }
    size_t m = 0;
    for (size_t t = 0; t < block.count; ++t) {
      const size_t topic = block.base + t;
      if (stepTopics) {
        ctx_.bytesSearched = SaturatingAdd(ctx_.bytesSearched, block.entries[t].len);
        if (progressStep_ * ctx_.progressSteps < ctx_.bytesSearched) {
          ctx_.progressSteps += 1;
          if (ctx_.observer) ctx_.observer->ProgressStepUp(ctx_.bytesSearched);
        }
      }
      if (m < block.matches.size() && block.matches[m] == t) {
        ++m;
        AddLine(ctx_, block.Line(t), suffix_, ResultKind::kFullText);
      }
      if (topic % 5 == 0 && ctx_.observer) ctx_.observer->PumpPoint();
      if (topic % kChunkTopics == kChunkTopics - 1 || (t + 1 == block.count && block.atEnd)) {
        if (ctx_.observer) ctx_.observer->ChunkDone();
        if (ctx_.abortSearch) return false;
      }
    }
    return true;
  }

  SearchContext& ctx_;
  const Matcher& matcher_;
  const int indexFd_;
  const int forum_;
  std::string_view suffix_;
  const int fd_;
  const int64_t fileEnd_;  // one past the last 1-based position
  const int64_t progressStep_;
  StoreMap map_;
  const size_t ahead_;      // blocks read ahead of delivery
  Scratch scratch_;         // the calling thread's
  int64_t releasedTo_ = 0;  // the map's pages before this offset are given back

  // The index reading, one block at a time, under readMutex_.
  std::mutex readMutex_;
  std::string carry_;  // the lines after the last block's
  bool eof_ = false;
  size_t nextTopic_ = 0;

  // Shared under mutex_: the blocks in file order (front = next to
  // deliver), how many reads are under way, their index bytes, blocks for
  // reuse, and the stop request. A block belongs to the thread that read it
  // until it is scanned.
  std::mutex mutex_;
  std::condition_variable workCv_, doneCv_;
  std::deque<std::unique_ptr<Block>> blocks_;
  std::vector<std::unique_ptr<Block>> free_;
  size_t reading_ = 0;
  size_t held_ = 0;
  bool indexDone_ = false;
  std::exception_ptr readError_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

int64_t SearchForum(SearchContext& ctx, int n, int64_t totalBytes) {
  const std::string& folder = ForumFolder(ctx.folder, ctx.favoritesFolder, n);
  std::string storePath = ArchiveFilePath(folder, StoreFileName(n));
  if (!FileExists(storePath)) return 0;
  // The index is read as LoadTopicIndex reads it, block by block rather than
  // into a list: each result becomes its line + TAB + n.
  int indexFd = OpenForReading(ArchiveFilePath(folder, IndexFileName(n)));
  if (indexFd < 0) return 0;
  FileCloser closeIndex(indexFd);
  struct stat st;
  if (::fstat(indexFd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const std::string suffix = "\t" + std::to_string(n);
  const std::string_view forumText = std::string_view(suffix).substr(1);
  const size_t before = ctx.results.size();
  const int64_t progressStep = std::llround(static_cast<double>(totalBytes) / 100.0);
  Matcher matcher(ctx.searchWords, ctx.searchMode);
  if (ctx.searchField == kSubjectOnly || ctx.searchField == kAuthorOnly) {
    int field = ctx.searchField == kSubjectOnly ? kFieldSubject : kFieldAuthor;
    IndexStream index(indexFd, n);
    index.Advance(0);
    for (;;) {
      for (size_t i = 0; i < index.size(); ++i) {
        std::string_view line = index.Line(i);
        if (matcher.Match(LineField(line, forumText, field))) AddLine(ctx, line, suffix, ResultKind::kIndex);
        if ((index.base() + i) % 10 == 0 && ctx.observer) ctx.observer->PumpPoint();
      }
      if (index.AtEnd()) break;
      index.Advance(index.size());
    }
  } else {
    int fd = OpenForReading(storePath);
    if (fd < 0) return 0;
    FileCloser closeStore(fd);
    if (::fstat(fd, &st) != 0) return 0;
    const int threads = ctx.threads > 0 ? ctx.threads : MachineThreads();
    StoreSearch(ctx, matcher, indexFd, n, suffix, fd, static_cast<int64_t>(st.st_size), progressStep, threads,
                ctx.mapStore)
        .Run();
  }
  return static_cast<int64_t>(ctx.results.size() - before);
}

void SearchListedTopics(SearchContext& ctx, const TopicList& listed) {
  if (listed.empty()) return;
  std::vector<uint32_t> order(listed.size());
  std::vector<std::string> names(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    order[i] = static_cast<uint32_t>(i);
    names[i] = ForumName(RecordForum(listed[i]));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return CompareFoldAZ(names[x], names[y]) > 0; });

  Matcher matcher(ctx.searchWords, ctx.searchMode);
  int openForum = -1;
  int fd = -1;
  int64_t fileEnd = 1;
  std::unique_ptr<uint8_t[]> buf;
  size_t capacity = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    std::string_view record = listed[order[k]];
    bool matched = false;
    if (ctx.searchField == kSubjectOnly || ctx.searchField == kAuthorOnly) {
      matched = matcher.Match(FieldOf(record, ctx.searchField == kSubjectOnly ? kFieldSubject : kFieldAuthor));
    } else {
      int forum = RecordForum(record);
      if (forum != openForum) {
        if (fd >= 0) ::close(fd);
        fd = OpenForReading(ArchiveFilePath(ForumFolder(ctx.folder, ctx.favoritesFolder, forum), StoreFileName(forum)));
        openForum = forum;
        struct stat st;
        fileEnd = fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) + 1 : 1;
      }
      if (fd >= 0) {
        // The record's range cut to the file, read in bounded pieces.
        int64_t pos = 0, len = 0;
        PositionAndLength(record, pos, len);
        const int64_t lo = std::clamp<int64_t>(pos, 1, fileEnd);
        const int64_t hi = len > 0 ? std::clamp<int64_t>(pos + len, lo, fileEnd) : lo;
        matched = StreamMatch(matcher, fd, lo, hi, buf, capacity);
      }
    }
    if (matched) AddRecord(ctx, record, ResultKind::kIndex);
    if (k % 10 == 0 && ctx.observer) ctx.observer->PumpPoint();
  }
  if (fd >= 0) ::close(fd);
}

bool RunSearch(SearchContext& ctx, const SearchRequest& request, const TopicList& listed) {
  TopicList listedCopy;
  if (request.searchScope == kSearchResults) listedCopy = listed;  // listed may be ctx.results
  ctx.results.Clear();
  ctx.abortSearch = false;
  ctx.progressDialog = false;
  ctx.bytesSearched = 0;
  ctx.progressSteps = 1;
  ctx.searchMode = request.searchMode;
  ctx.searchField = request.searchField;
  ctx.searchWords.clear();
  if (request.text.find_first_not_of(' ') == std::string::npos) return false;
  ctx.searchWords = SearchWordsFor(request.text, request.searchMode);

  const int scope = request.searchScope;
  // A forum whose store and index a killed import left half replaced is
  // completed before it is read (the favorites are the caller's to prepare).
  for (int i = 1; i < kFavoritesForum; ++i)
    if (scope == i || (scope == kAllMarkedForums && request.marked[i - 1])) PrepareForum(ctx.folder, i);
  if (scope == kSearchResults) {
    SearchListedTopics(ctx, listedCopy);
  } else if (request.searchField == kSubjectOnly || request.searchField == kAuthorOnly) {
    for (int i = 1; i <= kForumCount; ++i)
      if (scope == i || (scope == kAllMarkedForums && request.marked[i - 1])) SearchForum(ctx, i, 0);
  } else if (scope == kAllMarkedForums) {
    ctx.progressDialog = true;
    int64_t total = MarkedForumsSize(ctx.folder, request.marked, ctx.favoritesFolder);
    for (int i = 1; i <= kForumCount && !ctx.abortSearch; ++i) {
      if (!request.marked[i - 1]) continue;
      if (ctx.observer) ctx.observer->ForumStarted(i);
      SearchForum(ctx, i, total);
    }
  } else if (scope >= 1 && scope <= kForumCount) {
    std::string path = ArchiveFilePath(ForumFolder(ctx.folder, ctx.favoritesFolder, scope), StoreFileName(scope));
    if (FileExists(path)) {
      ctx.progressDialog = true;
      if (ctx.observer) ctx.observer->ForumStarted(scope);
      SearchForum(ctx, scope, FileSizeOf(path));
    }
  }
  ctx.searchWords.clear();
  return true;
}

}  // namespace mirt
