#include "archive/search_scanner.h"

#include <cstring>

#include "archive/file_io.h"

namespace mirt {
namespace {

// A mapped store's pages are given back in steps of this many bytes behind
// the delivered results.
constexpr int64_t kReleaseBytes = int64_t(32) << 20;

}  // namespace

bool StreamMatch(const Matcher& matcher, int fd, int64_t lo, int64_t hi, std::unique_ptr<uint8_t[]>& buf,
                 size_t& capacity, int64_t pieceBytes) {
  const std::vector<FoldedNeedle>& needles = matcher.needles();
  const size_t count = needles.size();
  if (count == 0) return false;
  if (lo >= hi) return matcher.Match(nullptr, 0);
  const size_t longest = matcher.longest();
  const size_t overlap = longest > 0 ? longest - 1 : 0;
  const size_t need = static_cast<size_t>(std::min<int64_t>(pieceBytes, std::max<int64_t>(hi - lo, 0))) + overlap;
  if (capacity < need) {
    buf.reset(new uint8_t[need]);
    capacity = need;
  }
  std::vector<bool> found(count, false);
  size_t foundCount = 0, kept = 0;
  for (int64_t at = lo; at < hi;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(pieceBytes, hi - at));
    const size_t got = ReadFullyAt(fd, buf.get() + kept, want, at - 1);
    const size_t n = kept + got;
    for (size_t k = 0; k < count; ++k) {
      if (found[k] || !needles[k].OccursIn(buf.get(), n)) continue;
      found[k] = true;
      ++foundCount;
      if (matcher.any()) return true;
    }
    if (!matcher.any() && foundCount == count) return true;
    if (got < want) break;  // the file ends here
    at += static_cast<int64_t>(got);
    kept = std::min(overlap, n);
    std::memmove(buf.get(), buf.get() + n - kept, kept);
  }
  return false;
}

// One job of a block: chunks [first, last) / 15, texts in the store from lo.
struct StoreScanner::Job {
  size_t first = 0, last = 0;
  int64_t lo = 0;
  int64_t used = 0;  // one past the last byte its texts use
  std::vector<int64_t> chunkLo, chunkHi;
};

// One scanning thread's buffers.
struct StoreScanner::JobScratch : BlockScanner::Scratch {
  std::unique_ptr<uint8_t[]> buf;
  size_t capacity = 0;
  std::vector<int64_t> tLo, tHi;
  std::vector<size_t> a, b;
  Job job;
};

StoreScanner::StoreScanner(const Matcher& matcher, int fd, int64_t fileSize, bool mapStore, const TextRegions* regions,
                           int64_t pieceBytes, int64_t jobBytes)
    : matcher_(matcher),
      fd_(fd),
      fileEnd_(fileSize + 1),
      pieceBytes_(pieceBytes),
      jobBytes_(jobBytes),
      regions_(regions),
      map_(mapStore ? fd : -1, fileSize) {}

std::unique_ptr<BlockScanner::Scratch> StoreScanner::NewScratch() const { return std::make_unique<JobScratch>(); }

void StoreScanner::Delivered(const BlockScan& scan) {
  if (scan.storeUsed - 1 >= releasedTo_ + kReleaseBytes) {
    releasedTo_ = scan.storeUsed - 1;
    map_.Release(releasedTo_);
  }
}

void StoreScanner::ChunkRange(const IndexBlock& b, size_t s, int64_t& lo, int64_t& hi) const {
  lo = std::clamp<int64_t>(b.entries[s].pos, 1, fileEnd_);
  hi = s + kChunkTopics < b.entries.size() ? b.entries[s + kChunkTopics].pos : fileEnd_;
  hi = std::clamp<int64_t>(hi, lo, fileEnd_);
}

// The block's chunks in jobs: the chunk at first and those after it that
// lie within jobBytes_ of its start.
void StoreScanner::Scan(const IndexBlock& b, Scratch& scratch, BlockScan& out) const {
  JobScratch& s = static_cast<JobScratch&>(scratch);
  out.storeUsed = 1;
  Job& job = s.job;
  for (size_t chunk = 0; chunk < b.count;) {
    int64_t lo, hi;
    ChunkRange(b, chunk, lo, hi);
    if (regions_ && !regions_->MayHold(lo, hi)) {
      chunk += kChunkTopics;
      continue;
    }
    job.first = chunk;
    job.lo = lo;
    job.chunkLo.assign(1, lo);
    job.chunkHi.assign(1, hi);
    const int64_t limit = std::max(hi, std::min(lo + jobBytes_, fileEnd_));
    size_t next = chunk + kChunkTopics;
    while (next < b.count) {
      ChunkRange(b, next, lo, hi);
      if (lo < job.lo || hi > limit || (regions_ && !regions_->MayHold(lo, hi))) break;
      job.chunkLo.push_back(lo);
      job.chunkHi.push_back(hi);
      next += kChunkTopics;
    }
    job.last = std::min(next, b.count);
    ScanJob(b, job, s, out);
    out.storeUsed = std::max(out.storeUsed, job.used);
    chunk = job.last;
  }
}

void StoreScanner::ScanJob(const IndexBlock& block, Job& job, JobScratch& s, BlockScan& out) const {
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
  const size_t found = out.matches.size();
  if (map_.data() && used - job.lo <= pieceBytes_) {
    const int64_t haveHi = std::min(used, map_.size() + 1);
    if (ScanBuffer(out, job, s, map_.data() + (job.lo - 1), haveHi, true)) return;
    out.matches.resize(found);  // the file shrank under the map: read what is left
  }
  if (used - job.lo <= pieceBytes_) {
    const size_t want = static_cast<size_t>(used - job.lo);
    if (want > s.capacity) {
      s.buf.reset(new uint8_t[want]);
      s.capacity = want;
    }
    const size_t got = ReadFullyAt(fd_, s.buf.get(), want, job.lo - 1);
    ScanBuffer(out, job, s, s.buf.get(), job.lo + static_cast<int64_t>(got), false);
    return;
  }
  // Texts too large for one read: topic by topic, in pieces.
  for (size_t k = 0; k < n; ++k)
    if (StreamMatch(matcher_, fd_, s.tLo[k], s.tHi[k], s.buf, s.capacity, pieceBytes_))
      out.matches.push_back(static_cast<uint32_t>(job.first + k));
}

// Scans the job's texts in buf, which holds the store's bytes from job.lo
// up to haveHi (a file cut short holds fewer than the texts ask for).
bool StoreScanner::ScanBuffer(BlockScan& out, const Job& job, JobScratch& s, const uint8_t* buf, int64_t haveHi,
                              bool mapped) const {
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
      out.matches.push_back(static_cast<uint32_t>(job.first + k));
  };
  if (!mapped) {
    scan();
    return true;
  }
  return GuardedRun(scan);
}

}  // namespace mirt
