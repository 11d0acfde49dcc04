#include "archive/search.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

bool ReadAt(int fd, uint8_t* to, size_t n, int64_t offset, size_t& got) {
  got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, to + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got == n;
}

constexpr size_t kChunkTopics = 15;
// The bytes one scan takes at once: they stay in the level-2 cache for the
// second look at a match, and hand-offs between threads stay rare.
constexpr int64_t kJobBytes = 1 << 18;
// The largest single read; texts that span more are read in pieces this size.
constexpr int64_t kPieceBytes = 1 << 22;
// Jobs planned ahead of delivery, per scanning thread: the bound on what a
// threaded search holds beyond a single-threaded one.
constexpr size_t kJobsAheadPerThread = 8;
// A mapped store's pages are given back in steps of this many bytes behind
// the delivered results, so the resident size stays bounded.
constexpr int64_t kReleaseBytes = int64_t(32) << 20;
constexpr size_t kIndexBlock = 1 << 20;
// Blocks of the index kept for reuse; and how many bytes of blocks the jobs
// planned ahead may hold before reading on waits for their delivery.
constexpr size_t kFreeIndexBlocks = 4;
constexpr size_t kIndexAheadBytes = 8 * kIndexBlock;

// Reads a forum's index block by block and parses the complete lines of each
// block: the search needs every line once, in order, and never the whole list
// at once. A block stays as it was parsed while scans and deliveries still
// use its lines, so reading on never waits for them; blocks nobody uses any
// more are kept for reuse.
struct IndexBlock {
  std::unique_ptr<char[]> buf;
  size_t capacity = 0;
  size_t used = 0;
  size_t base = 0;     // topic number of entries[0]
  bool atEnd = false;  // the index has no lines after this block's
  size_t pending = 0;  // jobs not yet delivered that use this block
  std::vector<IndexEntry> entries;

  std::string_view Line(size_t i) const { return std::string_view(buf.get() + entries[i].offset, entries[i].length); }
};

class IndexStream {
 public:
  using Entry = IndexEntry;

  // forum is the number the records get after their line (TAB + forum).
  IndexStream(int fd, int forum) : fd_(fd), forum_(forum) {}

  // Moves on to a new block that starts with entry keep of the current one
  // and holds what the file has after it. Without more input the stream is
  // at its end: a last line without LF is never an entry.
  void Advance(size_t keep) {
    const IndexBlock* old = live_.empty() ? nullptr : live_.back().get();
    const size_t from = !old                          ? 0
                        : keep < old->entries.size()  ? old->entries[keep].offset
                        : old->entries.empty()        ? 0
                                                      : old->entries.back().offset + old->entries.back().length + 1;
    const size_t carried = old ? old->used - from : 0;
    size_t capacity = kIndexBlock;
    while (capacity <= carried) capacity *= 2;  // one line fills the block
    std::unique_ptr<IndexBlock> block = TakeFree();
    if (block->capacity < capacity) {
      block->buf.reset(new char[capacity]);
      block->capacity = capacity;
    }
    if (carried) std::memcpy(block->buf.get(), old->buf.get() + from, carried);
    block->used = carried;
    block->base = old ? old->base + keep : 0;
    block->pending = 0;
    while (!eof_ && block->used < block->capacity) {
      ssize_t got = ::read(fd_, block->buf.get() + block->used, block->capacity - block->used);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        eof_ = true;
        break;
      }
      block->used += static_cast<size_t>(got);
    }
    block->atEnd = eof_;
    Parse(*block);
    held_ += block->capacity;
    live_.push_back(std::move(block));
    Recycle();
  }

  // Lets go of the blocks before the current one that no job uses; blocks of
  // the usual size are kept for reuse.
  void Recycle() {
    while (live_.size() > 1 && live_.front()->pending == 0) {
      held_ -= live_.front()->capacity;
      if (live_.front()->capacity == kIndexBlock && free_.size() < kFreeIndexBlocks)
        free_.push_back(std::move(live_.front()));
      live_.pop_front();
    }
  }

  // The bytes of the blocks in use (an index of very long lines makes
  // blocks larger than usual).
  size_t HeldBytes() const { return held_; }

  IndexBlock& block() { return *live_.back(); }
  size_t size() const { return live_.back()->entries.size(); }
  const Entry& operator[](size_t i) const { return live_.back()->entries[i]; }
  std::string_view Line(size_t i) const { return live_.back()->Line(i); }
  bool AtEnd() const { return eof_; }
  size_t base() const { return live_.back()->base; }  // topic number of entry 0

 private:
  std::unique_ptr<IndexBlock> TakeFree() {
    if (free_.empty()) return std::make_unique<IndexBlock>();
    std::unique_ptr<IndexBlock> block = std::move(free_.back());
    free_.pop_back();
    return block;
  }

  void Parse(IndexBlock& block) const {
    block.entries.clear();
    ParseIndexLines(block.buf.get(), block.used, forum_, block.entries);
  }

  int fd_;
  int forum_;
  bool eof_ = false;
  size_t held_ = 0;
  std::deque<std::unique_ptr<IndexBlock>> live_;  // in file order; the last is the current one
  std::vector<std::unique_ptr<IndexBlock>> free_;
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
    size_t got = 0;
    ReadAt(fd, buf.get() + kept, want, at - 1, got);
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
// to the file. Consecutive chunks are grouped into jobs of about kJobBytes.
// Jobs are scanned by the calling thread and, with more threads, by workers
// up to a fixed number of jobs ahead; the calling thread hands the results of
// each job to the observer in topic order, exactly as one thread would, and
// nothing of a job but its matches outlives its scan.
class StoreSearch {
 public:
  StoreSearch(SearchContext& ctx, const Matcher& matcher, IndexStream& index, std::string_view suffix, int fd,
              int64_t fileSize, int64_t progressStep, int threads, bool mapStore)
      : ctx_(ctx),
        matcher_(matcher),
        index_(index),
        suffix_(suffix),
        fd_(fd),
        fileEnd_(fileSize + 1),
        progressStep_(progressStep),
        map_(mapStore ? fd : -1, fileSize),
        ahead_(threads > 1 ? kJobsAheadPerThread * static_cast<size_t>(threads) : 1) {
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
    index_.Advance(0);
    size_t next = 0;  // the first chunk of the current block not planned yet
    for (;;) {
      while (jobs_.size() < ahead_) {
        if (Ready(next)) {
          next = Plan(next);
        } else if (!index_.AtEnd() && (jobs_.empty() || index_.HeldBytes() < kIndexAheadBytes)) {
          // The jobs planned so far keep their block; planning goes on in
          // the next one.
          index_.Advance(next);
          next = 0;
        } else {
          break;
        }
      }
      if (jobs_.empty()) return;
      Job& job = FrontScanned();
      if (job.error) std::rethrow_exception(job.error);
      const bool goOn = Deliver(job);
      if (job.used - 1 >= releasedTo_ + kReleaseBytes) {
        releasedTo_ = job.used - 1;
        map_.Release(releasedTo_);
      }
      --job.block->pending;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.pop_front();
        --claimed_;
      }
      index_.Recycle();
      if (!goOn) return;
    }
  }

 private:
  struct Job {
    IndexBlock* block = nullptr;  // the index entries it covers; read-only while it is queued
    size_t first = 0, last = 0;   // block entries [first, last); first starts a chunk
    int64_t lo = 0;              // 1-based store position the job's bytes start at
    int64_t used = 0;            // ... and one past the last byte its texts use
    std::vector<int64_t> chunkLo, chunkHi;
    std::vector<uint32_t> matches;  // entries (counted from first) whose text matches, ascending
    std::exception_ptr error;
    bool scanned = false;
  };

  // One scanning thread's buffers.
  struct Scratch {
    std::unique_ptr<uint8_t[]> buf;
    size_t capacity = 0;
    std::vector<int64_t> tLo, tHi;
    std::vector<size_t> a, b;
  };

  void ChunkRange(size_t s, int64_t& lo, int64_t& hi) const {
    lo = std::clamp<int64_t>(index_[s].pos, 1, fileEnd_);
    hi = s + kChunkTopics < index_.size() ? index_[s + kChunkTopics].pos : fileEnd_;
    hi = std::clamp<int64_t>(hi, lo, fileEnd_);
  }
  bool Ready(size_t s) const { return s < index_.size() && (s + kChunkTopics < index_.size() || index_.AtEnd()); }

  // Queues the job of chunk on and the chunks after it that lie within
  // kJobBytes of its start; returns the first chunk after the job.
  size_t Plan(size_t chunk) {
    Job job;
    job.block = &index_.block();
    ++job.block->pending;
    job.first = chunk;
    int64_t lo, hi;
    ChunkRange(chunk, lo, hi);
    job.lo = lo;
    const int64_t limit = std::max(hi, std::min(lo + kJobBytes, fileEnd_));
    job.chunkLo.push_back(lo);
    job.chunkHi.push_back(hi);
    size_t next = chunk + kChunkTopics;
    while (Ready(next)) {
      ChunkRange(next, lo, hi);
      if (lo < job.lo || hi > limit) break;
      job.chunkLo.push_back(lo);
      job.chunkHi.push_back(hi);
      next += kChunkTopics;
    }
    job.last = std::min(next, index_.size());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    workCv_.notify_one();
    return jobs_.back().last;
  }

  // The front job once it is scanned. Until then the calling thread scans
  // the first job no thread has taken, so it waits only when every queued
  // job is being scanned.
  Job& FrontScanned() {
    std::unique_lock<std::mutex> lock(mutex_);
    Job& front = jobs_.front();
    while (!front.scanned) {
      if (claimed_ < jobs_.size()) {
        Job& job = jobs_[claimed_++];
        lock.unlock();
        Scan(job, scratch_);
        lock.lock();
        job.scanned = true;
      } else {
        doneCv_.wait(lock);
      }
    }
    return front;
  }

  void Work() {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workCv_.wait(lock, [&] { return stop_ || claimed_ < jobs_.size(); });
      if (stop_) return;
      Job& job = jobs_[claimed_++];
      lock.unlock();
      Scan(job, scratch);
      lock.lock();
      job.scanned = true;
      doneCv_.notify_all();
    }
  }

  void Scan(Job& job, Scratch& s) {
    try {
      ScanJob(job, s);
    } catch (...) {
      job.matches.clear();
      job.error = std::current_exception();
    }
  }

  void ScanJob(Job& job, Scratch& s) {
    const size_t n = job.last - job.first;
    s.tLo.resize(n);
    s.tHi.resize(n);
    // Bytes after the last text's end can never match: they are not read.
    int64_t used = job.lo;
    for (size_t k = 0; k < n; ++k) {
      const IndexEntry& e = job.block->entries[job.first + k];
      const size_t c = k / kChunkTopics;
      s.tLo[k] = std::max(e.pos, job.chunkLo[c]);
      s.tHi[k] = std::max(s.tLo[k], std::min(e.pos + e.len, job.chunkHi[c]));
      if (s.tHi[k] > s.tLo[k]) used = std::max(used, s.tHi[k]);
    }
    job.matches.clear();
    job.used = used;
    if (map_.data() && used - job.lo <= kPieceBytes) {
      const int64_t haveHi = std::min(used, map_.size() + 1);
      if (ScanBuffer(job, s, map_.data() + (job.lo - 1), haveHi, true)) return;
      job.matches.clear();  // the file shrank under the map: read what is left
    }
    if (used - job.lo <= kPieceBytes) {
      const size_t want = static_cast<size_t>(used - job.lo);
      if (want > s.capacity) {
        s.buf.reset(new uint8_t[want]);
        s.capacity = want;
      }
      size_t got = 0;
      ReadAt(fd_, s.buf.get(), want, job.lo - 1, got);
      ScanBuffer(job, s, s.buf.get(), job.lo + static_cast<int64_t>(got), false);
      return;
    }
    // Texts too large for one read: topic by topic, in pieces.
    for (size_t k = 0; k < n; ++k)
      if (StreamMatch(matcher_, fd_, s.tLo[k], s.tHi[k], s.buf, s.capacity))
        job.matches.push_back(static_cast<uint32_t>(k));
  }

  // Scans the job's texts in buf, which holds the store's bytes from job.lo
  // up to haveHi (a file cut short holds fewer than the texts ask for).
  bool ScanBuffer(Job& job, Scratch& s, const uint8_t* buf, int64_t haveHi, bool mapped) {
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
    job.matches.reserve(n);
    WindowScanner scanner(matcher_, buf, s.a, s.b);
    auto scan = [&] {
      for (size_t k = scanner.NextMatch(0); k < n; k = scanner.NextMatch(k + 1))
        job.matches.push_back(static_cast<uint32_t>(k));
    };
    if (!mapped) {
      scan();
      return true;
    }
    return GuardedRun(scan);
  }

  // The observer calls of the job's topics, in order; false after an abort.
  bool Deliver(const Job& job) {
    const IndexBlock& block = *job.block;
    const size_t count = block.entries.size();
    const size_t base = block.base;
    size_t m = 0;
    for (size_t t = job.first; t < job.last; ++t) {
      const size_t topic = base + t;
      if (ctx_.progressDialog) {
        ctx_.bytesSearched = SaturatingAdd(ctx_.bytesSearched, block.entries[t].len);
        if (progressStep_ * ctx_.progressSteps < ctx_.bytesSearched) {
          ctx_.progressSteps += 1;
          if (ctx_.observer) ctx_.observer->ProgressStepUp(ctx_.bytesSearched);
        }
      }
      if (m < job.matches.size() && job.matches[m] == t - job.first) {
        ++m;
        AddLine(ctx_, block.Line(t), suffix_, ResultKind::kFullText);
      }
      if (topic % 5 == 0 && ctx_.observer) ctx_.observer->PumpPoint();
      if (topic % kChunkTopics == kChunkTopics - 1 || (t + 1 == count && block.atEnd)) {
        if (ctx_.observer) ctx_.observer->ChunkDone();
        if (ctx_.abortSearch) return false;
      }
    }
    return true;
  }

  SearchContext& ctx_;
  const Matcher& matcher_;
  IndexStream& index_;
  std::string_view suffix_;
  int fd_;
  int64_t fileEnd_;  // one past the last 1-based position
  int64_t progressStep_;
  StoreMap map_;
  const size_t ahead_;      // jobs planned ahead of delivery
  Scratch scratch_;         // the calling thread's
  int64_t releasedTo_ = 0;  // the map's pages before this offset are given back

  // Shared with the workers, under mutex_: the queue (front = next to
  // deliver), how many of its jobs are taken by a scanning thread (always
  // the first claimed_), and the stop request. A taken job belongs to its
  // scanner until scanned is set.
  std::mutex mutex_;
  std::condition_variable workCv_, doneCv_;
  std::deque<Job> jobs_;
  size_t claimed_ = 0;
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
  IndexStream index(indexFd, n);

  if (ctx.searchField == kSubjectOnly || ctx.searchField == kAuthorOnly) {
    int field = ctx.searchField == kSubjectOnly ? kFieldSubject : kFieldAuthor;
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
    StoreSearch(ctx, matcher, index, suffix, fd, static_cast<int64_t>(st.st_size), progressStep, threads, ctx.mapStore)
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
