#include "archive/search_chunk_table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <cstdlib>

#include "archive/crc32c.h"
#include "archive/file_io.h"
#include "archive/index_file_bytes.h"
#include "archive/index_file_trailer.h"
#include "archive/index_lines.h"
#include "archive/search.h"
#include "archive/search_pipeline.h"
#include "archive/text_index.h"

namespace mirt {

using index_bytes::AppendVarint;
using index_bytes::Get;
using index_bytes::Put;
using index_bytes::ReadVarint;
using index_bytes::WaitPast;
namespace {

constexpr index_trailer::Kind kTrailerKind = {{'M', 'I', 'R', 'T', 'N', 'G', 'T', '\x1A'}, 1};
constexpr size_t kTrailerBytes = index_trailer::kBytes;
// The topic index is read in pieces of this size to build the table.
constexpr size_t kReadBytes = size_t(1) << 20;
// Chunks read one by one to follow the progress steps; past this many the
// steps fall nearly everywhere and the whole index is walked.
constexpr size_t kMostStepChunks = 4096;
// Gaps of at most this many chunks (and one more) between chunks the words
// may be in are read with them, so that a search whose words are in many
// places gets blocks of the usual size rather than many small ones.
constexpr size_t kJoinedGap = 64;

int64_t SaturatingAdd(int64_t x, int64_t y) { return x > INT64_MAX - y ? INT64_MAX : x + y; }

// What ties a table to its topic index.
struct Stamps {
  uint64_t size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  uint64_t inode = 0, device = 0;
  bool operator==(const Stamps& o) const {
    return size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs && inode == o.inode && device == o.device;
  }
};

bool StampsOf(int fd, Stamps& s) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.device = static_cast<uint64_t>(st.st_dev);
  return true;
}

struct Trailer {
  uint32_t chunkTopics = 0;
  uint32_t forum = 0;
  Stamps stamps;
  uint32_t indexCrc = 0, bodyCrc = 0;
  uint64_t topics = 0, chunks = 0, bodyLength = 0, linesEnd = 0;

  // The fields in file order (index_file_trailer.h).
  template <class T, class Io>
  static void Fields(T& t, Io&& io) {
    io(t.chunkTopics);
    io(t.forum);
    io(t.stamps.size);
    io(t.stamps.mtimeNs);
    io(t.stamps.ctimeNs);
    io(t.stamps.inode);
    io(t.stamps.device);
    io(t.indexCrc);
    io(t.bodyCrc);
    io(t.topics);
    io(t.chunks);
    io(t.bodyLength);
    io(t.linesEnd);
  }
};

// The trailer at the end of bytes; false when it is not a sound one of this
// version and byte order.
bool DecodeTrailer(const uint8_t* t, Trailer& out, std::string& why) {
  switch (index_trailer::Decode(kTrailerKind, t, out)) {
    case index_trailer::Check::kSound: return true;
    case index_trailer::Check::kNotOne: why = "the chunk table is not one or is cut short"; return false;
    case index_trailer::Check::kOtherByteOrder:
    case index_trailer::Check::kOtherVersion: why = "the chunk table is of another version or byte order"; return false;
    case index_trailer::Check::kDamaged: break;
  }
  why = "the chunk table is damaged (its trailer's checksum does not match)";
  return false;
}

}  // namespace

std::string ChunkTablePathFor(const std::string& textIndexPath) {
  std::string path = textIndexPath;
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".NGX") == 0) path.resize(path.size() - 4);
  return path + ".NGT";
}

bool EncodeChunkTable(const std::string& idxPath, int forum, std::string& out, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  const int fd = OpenForReading(idxPath);
  if (fd < 0) return fail("there is no topic index");
  FileCloser close(fd);
  Stamps before;
  if (!StampsOf(fd, before)) return fail("the topic index cannot be read");
  WaitPast(std::max(before.mtimeNs, before.ctimeNs));

  Trailer t;
  t.chunkTopics = static_cast<uint32_t>(kChunkTopics);
  t.forum = static_cast<uint32_t>(forum);
  t.stamps = before;
  std::string body;
  std::string buf;
  std::vector<IndexEntry> entries;
  uint64_t bufStart = 0, read = 0, lastOffset = 0;
  int64_t prevPos = 0, sum = 0;
  uint32_t crc = 0;
  for (;;) {
    const size_t kept = buf.size();
    buf.resize(kept + kReadBytes);
    const size_t got = ReadFully(fd, &buf[kept], kReadBytes);
    buf.resize(kept + got);
    crc = Crc32c(crc, buf.data() + kept, got);
    read += got;
    entries.clear();
    ParseIndexLines(buf.data(), buf.size(), forum, entries);
    for (const IndexEntry& e : entries) {
      if (t.topics % kChunkTopics == 0) {
        const uint64_t at = bufStart + e.offset;
        // Each chunk: its first position as a zigzag difference to the
        // last chunk's, then (once the next starts, or at the end) its
        // lines' bytes and its lengths' sum.
        if (t.topics > 0) {
          AppendVarint(body, at - lastOffset);
          AppendVarint(body, static_cast<uint64_t>(sum));
        }
        const int64_t diff = e.pos - prevPos;
        AppendVarint(body, diff >= 0 ? static_cast<uint64_t>(diff) << 1 : (static_cast<uint64_t>(-diff) << 1) - 1);
        prevPos = e.pos;
        lastOffset = at;
        sum = 0;
        ++t.chunks;
      }
      sum = SaturatingAdd(sum, e.len);
      ++t.topics;
    }
    if (!entries.empty()) {
      const IndexEntry& last = entries.back();
      const size_t consumed = last.offset + last.length + 1;
      t.linesEnd = bufStart + consumed;
      buf.erase(0, consumed);
      bufStart += consumed;
    }
    if (got < kReadBytes) break;
  }
  if (t.topics > 0) {
    AppendVarint(body, t.linesEnd - lastOffset);
    AppendVarint(body, static_cast<uint64_t>(sum));
  }
  Stamps after;
  if (!StampsOf(fd, after) || !(after == before) || read != before.size)
    return fail("the topic index changed while it was read");
  t.indexCrc = crc;
  t.bodyCrc = Crc32c(0, body.data(), body.size());
  t.bodyLength = body.size();
  out = std::move(body);
  out += index_trailer::Encode(kTrailerKind, t);
  return true;
}

bool ChunkTableFits(const std::string& tablePath, const std::string& idxPath, int forum) {
  const int idx = OpenForReading(idxPath);
  if (idx < 0) return false;
  FileCloser close(idx);
  ChunkTable table;
  return table.Open(tablePath, idx, forum, nullptr);
}

namespace {

// The records' buffer: large ones in huge pages where the system gives them
// (one fault instead of hundreds, which cost more than the read itself).
constexpr size_t kHugePage = size_t(2) << 20;
uint8_t* NewBody(size_t n) {
  if (n < kHugePage / 2) return static_cast<uint8_t*>(std::malloc(std::max<size_t>(n, 1)));
  const size_t rounded = (n + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
  return static_cast<uint8_t*>(p);
}

}  // namespace

void ChunkTable::Free::operator()(uint8_t* p) const { std::free(p); }

size_t ChunkTable::topicsIn(size_t c) const {
  return c + 1 < chunks() ? kChunkTopics : static_cast<size_t>(topics_ - (chunks_ - 1) * kChunkTopics);
}

bool ChunkTable::Reader::Next(Chunk& c) {
  if (p_ == end_ || damaged_) return false;
  uint64_t diff, lines, sum;
  if (!ReadVarint(p_, end_, diff) || !ReadVarint(p_, end_, lines) || !ReadVarint(p_, end_, sum) || lines == 0 ||
      lines > limit_ - offset_ || (p_ == end_ && offset_ + lines != limit_)) {
    damaged_ = true;
    return false;
  }
  pos_ += (diff & 1) ? -static_cast<int64_t>(diff >> 1) - 1 : static_cast<int64_t>(diff >> 1);
  c.offset = offset_;
  c.end = offset_ += lines;
  c.firstPos = pos_;
  c.lengths = static_cast<int64_t>(std::min<uint64_t>(sum, INT64_MAX));
  return true;
}

bool ChunkTable::Open(const std::string& path, int idxFd, int forum, std::string* why) {
  std::string reason;
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    body_.reset();
    bodyLength_ = chunks_ = topics_ = linesEnd_ = 0;
    return false;
  };
  const int fd = OpenForReading(path);
  if (fd < 0) return fail("there is no chunk table (" + path + ")");
  FileCloser close(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kTrailerBytes))
    return fail("the chunk table is cut short");
  const size_t size = static_cast<size_t>(st.st_size);
  uint8_t trailer[kTrailerBytes];
  if (ReadFullyAt(fd, trailer, kTrailerBytes, static_cast<int64_t>(size - kTrailerBytes)) != kTrailerBytes)
    return fail("the chunk table cannot be read");
  Trailer t;
  if (!DecodeTrailer(trailer, t, reason)) return fail(reason);
  if (t.bodyLength != size - kTrailerBytes) return fail("the chunk table is damaged (its size does not match)");
  if (t.chunkTopics != kChunkTopics) return fail("the chunk table has chunks of another size");
  if (t.forum != static_cast<uint32_t>(forum)) return fail("the chunk table is another forum's");
  Stamps now;
  if (!StampsOf(idxFd, now)) return fail("the topic index cannot be read");
  if (!(now == t.stamps)) return fail("the topic index changed since the chunk table was made");
  // Every chunk takes at least three bytes.
  if (t.chunks > t.bodyLength / 3 || t.chunks != (t.topics + kChunkTopics - 1) / kChunkTopics ||
      t.linesEnd > t.stamps.size)
    return fail("the chunk table is damaged (bad counts)");
  const size_t bodyLength = static_cast<size_t>(t.bodyLength);
  body_.reset(NewBody(bodyLength));
  if (!body_) throw std::bad_alloc();
  if (ReadFullyAt(fd, body_.get(), bodyLength, 0) != bodyLength) return fail("the chunk table cannot be read");
  if (Crc32c(0, body_.get(), bodyLength) != t.bodyCrc)
    return fail("the chunk table is damaged (its checksum does not match)");
  bodyLength_ = t.bodyLength;
  chunks_ = t.chunks;
  topics_ = t.topics;
  linesEnd_ = t.linesEnd;
  return true;
}

namespace {

// Reads chunks [first, last) of the records into b (text, entries) and
// checks them against the table: every line where it says, their first
// positions and lengths.
bool ReadChunks(const ChunkTable& table, int idxFd, int forum, const ChunkTable::Chunk* first,
                const ChunkTable::Chunk* last, size_t firstChunk, IndexBlock& b) {
  const uint64_t from = first->offset, bytes = (last - 1)->end - from;
  if (b.capacity < bytes) {
    b.text.reset(new char[static_cast<size_t>(bytes)]);
    b.capacity = static_cast<size_t>(bytes);
  }
  b.used = static_cast<size_t>(bytes);
  if (ReadFullyAt(idxFd, b.text.get(), b.used, static_cast<int64_t>(from)) != b.used) return false;
  b.entries.clear();
  ParseIndexLines(b.text.get(), b.used, forum, b.entries);
  size_t want = 0;
  for (size_t c = firstChunk; c < firstChunk + static_cast<size_t>(last - first); ++c) want += table.topicsIn(c);
  if (b.entries.size() != want) return false;
  const IndexEntry& end = b.entries.back();
  if (end.offset + end.length + 1 != b.used) return false;
  size_t t = 0;
  for (const ChunkTable::Chunk* c = first; c != last; ++c) {
    if (b.entries[t].pos != c->firstPos || b.entries[t].offset != static_cast<size_t>(c->offset - from)) return false;
    int64_t sum = 0;
    for (size_t k = table.topicsIn(firstChunk + static_cast<size_t>(c - first)); k > 0; --k, ++t)
      sum = SaturatingAdd(sum, b.entries[t].len);
    if (sum != c->lengths) return false;
  }
  return true;
}

// Surveys the table before anything is read: false when the chunks the
// regions may hold (with the gaps the plan joins to them) have more than
// limit bytes of lines. Otherwise asks the system to start reading the lines
// the plan will most likely read: those chunks and those where a progress
// step would fall were no topic longer than a step. When the topic index is
// not in the page cache, the reads then go out together instead of one by
// one.
bool Survey(const ChunkTable& table, int idxFd, const TextRegions& regions, int64_t fileEnd,
            const SearchProgress& progress, int64_t progressStep, uint64_t limit) {
  ChunkTable::Reader reader(table);
  ChunkTable::Chunk cur, next;
  const size_t chunks = table.chunks();
  bool haveNext = chunks > 0 && reader.Next(next);
  int64_t bytes = progress.bytesSearched, steps = progress.progressSteps;
  uint64_t mayBytes = 0, lastMayEnd = 0;
  size_t lastMay = SIZE_MAX;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;  // [from, to) to ask for
  for (size_t c = 0; c < chunks && haveNext; ++c) {
    cur = next;
    haveNext = c + 1 < chunks && reader.Next(next);
    const int64_t lo = std::clamp<int64_t>(cur.firstPos, 1, fileEnd);
    const int64_t hi = std::clamp<int64_t>(c + 1 < chunks ? next.firstPos : fileEnd, lo, fileEnd);
    bool read = regions.MayHold(lo, hi);
    uint64_t from = cur.offset;
    if (read) {
      if (lastMay != SIZE_MAX && c - lastMay - 1 <= kJoinedGap + 1) from = lastMayEnd;
      if ((mayBytes += cur.end - from) > limit) return false;
      lastMay = c;
      lastMayEnd = cur.end;
    }
    if (progress.progressDialog) {
      bytes = SaturatingAdd(bytes, cur.lengths);
      if (progressStep * steps < bytes) {
        read = true;
        steps += 1;
      }
    }
    if (!read) continue;
    if (ranges.empty() || ranges.back().second < from)
      ranges.emplace_back(from, cur.end);
    else
      ranges.back().second = std::max(ranges.back().second, cur.end);
  }
  for (const auto& [from, to] : ranges)
    ::posix_fadvise(idxFd, static_cast<off_t>(from), static_cast<off_t>(to - from), POSIX_FADV_WILLNEED);
  return true;
}

}  // namespace

bool ChunkTableSource::Plan(const ChunkTable& table, int idxFd, int forum, const TextRegions& regions, int64_t fileSize,
                            const SearchProgress& progress, int64_t progressStep, std::string* why, uint64_t maxBytes) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    blocks_.clear();
    storeRanges_.clear();
    return false;
  };
  blocks_.clear();
  storeRanges_.clear();
  next_ = 0;
  chunksRead_ = 0;
  const size_t chunks = table.chunks();
  const int64_t fileEnd = fileSize + 1;
  // The chunks to read: those the regions may hold (as the scanner cuts
  // their ranges), and those where a progress step falls, found by adding
  // the lengths as the delivery does. Each with the lengths of the chunks
  // passed over before it, and the next chunk's first position.
  struct Wanted {
    size_t c;
    ChunkTable::Chunk chunk;
    int64_t nextPos, skippedBefore;
    bool may;  // the regions may hold it
  };
  std::vector<Wanted> wanted, gap;
  wanted.reserve(1024);
  const uint64_t limit = std::min<uint64_t>(maxBytes, table.linesBytes() / 2);
  if (!Survey(table, idxFd, regions, fileEnd, progress, progressStep, limit))
    return fail("the words may be in too many topics");
  int64_t bytes = progress.bytesSearched, steps = progress.progressSteps, skipped = 0;
  size_t stepChunks = 0;
  IndexBlock scratch;
  uint64_t total = 0, mayTotal = 0;  // bytes of lines to read, those for the words
  ChunkTable::Reader reader(table);
  ChunkTable::Chunk cur, next;
  bool haveNext = chunks > 0 && reader.Next(next);
  for (size_t c = 0; c < chunks; ++c) {
    if (!haveNext) return fail("the chunk table is damaged (a record does not read)");
    cur = next;
    haveNext = c + 1 < chunks && reader.Next(next);
    const int64_t lo = std::clamp<int64_t>(cur.firstPos, 1, fileEnd);
    const int64_t hi = std::clamp<int64_t>(c + 1 < chunks ? next.firstPos : fileEnd, lo, fileEnd);
    const bool may = regions.MayHold(lo, hi);
    bool read = may;
    if (progress.progressDialog) {
      const int64_t after = SaturatingAdd(bytes, cur.lengths);
      if (progressStep * steps < after) {
        if (++stepChunks > kMostStepChunks) return fail("progress steps fall in too many chunks");
        if (!ReadChunks(table, idxFd, forum, &cur, &cur + 1, c, scratch))
          return fail("a chunk's lines are not what the chunk table says");
        for (size_t t = 0; t < scratch.entries.size(); ++t) {
          bytes = SaturatingAdd(bytes, scratch.entries[t].len);
          if (progressStep * steps < bytes) steps += 1;
        }
        read = true;
      } else {
        bytes = after;
      }
    }
    const Wanted here{c, cur, c + 1 < chunks ? next.firstPos : 0, skipped, may};
    if (read) {
      // A short gap between chunks the words may be in is read too (the
      // scanner passes over its chunks as the walk does): blocks stay long.
      if (may && !wanted.empty() && wanted.back().may && gap.size() == c - wanted.back().c - 1) {
        for (Wanted& g : gap) {
          g.skippedBefore = 0;
          total += g.chunk.end - g.chunk.offset;
          mayTotal += g.chunk.end - g.chunk.offset;
          wanted.push_back(g);
        }
        skipped = 0;
      }
      total += cur.end - cur.offset;
      if (may) mayTotal += cur.end - cur.offset;
      if (total > maxBytes || mayTotal > limit) return fail("the words may be in too many topics");
      wanted.push_back(here);
      wanted.back().skippedBefore = skipped;
      if (may) {
        const int64_t lo = std::clamp<int64_t>(cur.firstPos, 1, fileEnd);
        const int64_t hi = std::clamp<int64_t>(c + 1 < chunks ? next.firstPos : fileEnd, lo, fileEnd);
        if (!storeRanges_.empty() && storeRanges_.back().second == lo)
          storeRanges_.back().second = hi;
        else if (hi > lo)
          storeRanges_.emplace_back(lo, hi);
      }
      skipped = 0;
      gap.clear();
    } else {
      if (gap.size() <= kJoinedGap) gap.push_back(here);
      skipped = SaturatingAdd(skipped, cur.lengths);
    }
  }
  if (!reader.AtEnd()) return fail("the chunk table is damaged (a record does not read)");
  // Runs of consecutive chunks to read, in blocks of about kIndexBlockBytes
  // of lines.
  std::vector<ChunkTable::Chunk> run;
  size_t done = 0;  // chunks before this are in blocks
  for (size_t i = 0; i < wanted.size();) {
    const size_t c = wanted[i].c;
    size_t j = i + 1;
    while (j < wanted.size() && wanted[j].c == c + (j - i) &&
           wanted[j].chunk.end - wanted[i].chunk.offset <= kIndexBlockBytes)
      ++j;
    run.clear();
    for (size_t k = i; k < j; ++k) run.push_back(wanted[k].chunk);
    const size_t c1 = c + (j - i);
    blocks_.emplace_back();
    IndexBlock& b = blocks_.back();
    if (!ReadChunks(table, idxFd, forum, run.data(), run.data() + run.size(), c, b))
      return fail("a chunk's lines are not what the chunk table says");
    b.base = c * kChunkTopics;
    b.count = b.entries.size();
    b.skipped = (c - done) * kChunkTopics;
    b.skippedLengths = wanted[i].skippedBefore;
    b.atEnd = c1 == chunks;
    // The scanner takes the next chunk's position for the last one's end.
    if (c1 < chunks) b.entries.push_back(IndexEntry{b.used, 0, wanted[j - 1].nextPos, 0});
    chunksRead_ += c1 - c;
    done = c1;
    i = j;
  }
  if (done < chunks) {
    blocks_.emplace_back();
    IndexBlock& b = blocks_.back();
    b.base = static_cast<size_t>(table.topics());
    b.count = 0;
    b.skipped = b.base - done * kChunkTopics;
    b.skippedLengths = skipped;
    b.atEnd = true;
  }
  return true;
}

void ChunkTableSource::AskForStore(int storeFd) const {
  for (const auto& [lo, hi] : storeRanges_)
    ::posix_fadvise(storeFd, static_cast<off_t>(lo - 1), static_cast<off_t>(hi - lo), POSIX_FADV_WILLNEED);
}

void ChunkTableSource::Next(IndexBlock& b) {
  if (next_ == blocks_.size()) {
    b.entries.clear();
    b.used = 0;
    b.count = 0;
    b.skipped = 0;
    b.skippedLengths = 0;
    b.base = 0;
    b.atEnd = true;
    return;
  }
  std::swap(b, blocks_[next_++]);
}

}  // namespace mirt
