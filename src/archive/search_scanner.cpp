#include "archive/search_scanner.h"

#include <cstring>

#include "archive/file_io.h"

namespace mirt {
namespace {

// A mapped store's pages are given back in steps of this many bytes behind
// the delivered results.
constexpr int64_t kReleaseBytes = int64_t(32) << 20;
// Candidate texts closer than this are read in one piece: the bytes between
// cost less than another read.
constexpr int64_t kGapBytes = 8 << 10;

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

// One job of a block: some of its topics, texts in the store from lo.
struct StoreScanner::Job {
  std::vector<uint32_t> topics;  // counted from the block's base, ascending
  std::vector<int64_t> tLo, tHi;  // each one's text, 1-based [lo, hi)
  int64_t lo = 0;
  int64_t used = 0;  // one past the last byte its texts use
};

// One scanning thread's buffers.
struct StoreScanner::JobScratch : BlockScanner::Scratch {
  std::unique_ptr<uint8_t[]> buf;
  size_t capacity = 0;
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

// The block's topics in jobs of texts that lie within jobBytes_ of the
// first one's start. With regions, only the topics whose own text the
// regions may hold are read (a chunk the regions deny as a whole is not
// even looked at), and a job ends where the next such text lies more than
// kGapBytes past the last: the bytes between are never read. Reading a
// whole chunk for one candidate topic in it made a rare word cost up to
// fifteen topics' text per hit.
void StoreScanner::Scan(const IndexBlock& b, Scratch& scratch, BlockScan& out) const {
  JobScratch& s = static_cast<JobScratch&>(scratch);
  out.storeUsed = 1;
  Job& job = s.job;
  auto flush = [&] {
    if (job.topics.empty()) return;
    ScanJob(job, s, out);
    out.storeUsed = std::max(out.storeUsed, job.used);
    job.topics.clear();
    job.tLo.clear();
    job.tHi.clear();
  };
  int64_t limit = 0, last = 0;
  for (size_t chunk = 0; chunk < b.count; chunk += kChunkTopics) {
    int64_t lo, hi;
    ChunkRange(b, chunk, lo, hi);
    const size_t end = std::min(chunk + kChunkTopics, b.count);
    if (!regions_) {
      // Whole chunks, each text cut to its chunk's range.
      if (!job.topics.empty() && (lo < job.lo || hi > limit)) flush();
      if (job.topics.empty()) {
        job.lo = lo;
        limit = std::max(hi, std::min(lo + jobBytes_, fileEnd_));
      }
      for (size_t k = chunk; k < end; ++k) {
        const IndexEntry& e = b.entries[k];
        job.topics.push_back(static_cast<uint32_t>(k));
        job.tLo.push_back(std::max(e.pos, lo));
        job.tHi.push_back(std::max(job.tLo.back(), std::min(e.pos + e.len, hi)));
      }
      continue;
    }
    if (!regions_->MayHold(lo, hi)) {
      flush();
      continue;
    }
    for (size_t k = chunk; k < end; ++k) {
      const IndexEntry& e = b.entries[k];
      const int64_t tLo = std::max(e.pos, lo);
      const int64_t tHi = std::max(tLo, std::min(e.pos + e.len, hi));
      if (!regions_->MayHold(tLo, tHi)) continue;
      if (!job.topics.empty() && (tLo < job.lo || tHi > limit || tLo > last + kGapBytes)) flush();
      if (job.topics.empty()) {
        job.lo = tLo;
        limit = std::max(tHi, std::min(tLo + jobBytes_, fileEnd_));
        last = tLo;
      }
      job.topics.push_back(static_cast<uint32_t>(k));
      job.tLo.push_back(tLo);
      job.tHi.push_back(tHi);
      last = std::max(last, tHi);
    }
  }
  flush();
}

void StoreScanner::ScanJob(Job& job, JobScratch& s, BlockScan& out) const {
  const size_t n = job.topics.size();
  // Bytes after the last text's end can never match: they are not read.
  int64_t used = job.lo;
  for (size_t k = 0; k < n; ++k)
    if (job.tHi[k] > job.tLo[k]) used = std::max(used, job.tHi[k]);
  job.used = used;
  topicsVerified_.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  bytesVerified_.fetch_add(used - job.lo, std::memory_order_relaxed);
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
    if (StreamMatch(matcher_, fd_, job.tLo[k], job.tHi[k], s.buf, s.capacity, pieceBytes_))
      out.matches.push_back(job.topics[k]);
}

// Scans the job's texts in buf, which holds the store's bytes from job.lo
// up to haveHi (a file cut short holds fewer than the texts ask for).
bool StoreScanner::ScanBuffer(BlockScan& out, const Job& job, JobScratch& s, const uint8_t* buf, int64_t haveHi,
                              bool mapped) const {
  const size_t n = job.topics.size();
  s.a.resize(n);
  s.b.resize(n);
  size_t prevEnd = 0;
  for (size_t k = 0; k < n; ++k) {
    const int64_t hi = std::min(job.tHi[k], haveHi);
    if (hi > job.tLo[k]) {
      s.a[k] = static_cast<size_t>(job.tLo[k] - job.lo);
      s.b[k] = static_cast<size_t>(hi - job.lo);
      prevEnd = s.b[k];
    } else {
      s.a[k] = s.b[k] = prevEnd;  // an empty text holds nothing, wherever it lies
    }
  }
  WindowScanner scanner(matcher_, buf, s.a, s.b);
  auto scan = [&] {
    for (size_t k = scanner.NextMatch(0); k < n; k = scanner.NextMatch(k + 1))
      out.matches.push_back(job.topics[k]);
  };
  if (!mapped) {
    scan();
    return true;
  }
  return GuardedRun(scan);
}

}  // namespace mirt
