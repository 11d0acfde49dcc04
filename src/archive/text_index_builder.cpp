/*
 * BuildTextIndex reads a store in pieces of whole blocks, folds each byte, and records which
 * 24-bit trigrams start in each block. SegmentBuilder collects these (block, trigram) pairs and,
 * at each flush, encodes one segment: a table of directory starts, a directory, and postings kept
 * either as bitmaps or as delta varints. PageWriter writes the segments, the segment table, a
 * CRC32C per page and a trailer that identifies the store. When an old index with the same block
 * size exists and the store has only grown, its leading segments are copied and indexing resumes
 * near the old end. The topic index's chunk table is staged beside the index, and both are
 * committed under one marker.
 */
#include "archive/text_index_builder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "archive/crc32c.h"
#include "archive/file_commit.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "archive/file_replace.h"
#include "archive/file_step_hook.h"
#include "archive/forum_numbers.h"
#include "archive/index_file_bytes.h"
#include "archive/index_file_trailer.h"
#include "archive/search_chunk_table.h"
#include "archive/text_fold.h"
#include "archive/text_index_format.h"

namespace mirt {

using index_bytes::AppendVarint;
using index_bytes::Put;
using index_bytes::WaitPast;
using namespace text_index_format;

namespace {

// Counts bytes as AppendVarint's seven bits per byte would need: 127 takes 1 and 300 takes 2.
size_t VarintSize(uint64_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Keeps the trailing slash, so "a/b/x.ngx" gives "a/b/"; a bare name gives "./".
std::string PathFolder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Makes each prefix that ends before a '/' or at the end of the string, with mode 0700. Existing
// folders count as success, so an existing path costs only EEXIST replies.
bool MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Writes the file through a StagedFile, a page's CRC for every kPage bytes.
class PageWriter {
 public:
  explicit PageWriter(StagedFile& file) : file_(file) {}
  bool Write(std::string_view data) {
    buf_.append(data);
    offset_ += data.size();
    // Buffers up to 1 MiB before flushing. offset_ counts buffered bytes too, so it is the file
    // position the next byte will reach.
    return buf_.size() < (size_t(1) << 20) || Flush(false);
  }
  bool PadToPage() {
    // Pads with zero bytes to the next multiple of kPage; when offset_ is already on a page
    // boundary the outer % makes this 0.
    const uint64_t pad = (kPage - offset_ % kPage) % kPage;
    return Write(std::string(static_cast<size_t>(pad), '\0'));
  }
  // Flushes every whole page (all when final: the caller padded).
  bool Flush(bool final) {
    // Only whole pages leave the buffer unless final, so every CRC covers exactly kPage bytes; the
    // tail waits for the next Write.
    const size_t whole = final ? buf_.size() : buf_.size() / kPage * kPage;
    for (size_t at = 0; at + kPage <= whole; at += kPage) crcs_.push_back(Crc32c(0, buf_.data() + at, kPage));
    if (!file_.Write(std::string_view(buf_).substr(0, whole), &error_)) return false;
    buf_.erase(0, whole);
    return true;
  }
  // Raw bytes after the pages (the CRC table and the trailer).
  bool WriteRaw(std::string_view data) {
    // Bypasses the buffer and the page CRCs, so it must follow Flush(true) or these bytes would
    // land before buffered ones.
    offset_ += data.size();
    return file_.Write(data, &error_);
  }
  uint64_t offset() const { return offset_; }
  const std::vector<uint32_t>& crcs() const { return crcs_; }
  const FileError& error() const { return error_; }

 private:
  StagedFile& file_;
  std::string buf_;
  uint64_t offset_ = 0;
  std::vector<uint32_t> crcs_;
  FileError error_;
};

// Collects the (block, trigram) pairs of consecutive store blocks and
// writes them as one segment.
class SegmentBuilder {
 public:
  // The counts are zero pages from the system, so that only the trigrams
  // that occur cost memory.
  explicit SegmentBuilder(size_t pairs)
      : seen_(kKeyCount / 64), counts_(static_cast<uint32_t*>(std::calloc(kKeyCount, sizeof(uint32_t)))) {
    // calloc failure is turned into bad_alloc, the same as the vectors' own failures.
    if (!counts_) throw std::bad_alloc();
    // One block can add up to 16384 keys at the largest block shift (24-bit keys, 2^24 in total),
    // so the headroom over the flush threshold keeps the last AddBlock from reallocating.
    keys_.reserve(pairs + (size_t(1) << 16));
  }

  // Block numbers in the encoded postings are relative to first.
  uint64_t first = 0;  // the segment's first block
  uint64_t blocks = 0;
  size_t pairs() const { return keys_.size(); }

  // One block's bytes, with the two after it when there are any.
  void AddBlock(const uint8_t* p, size_t n, size_t after) {
    const size_t before = keys_.size();
    const size_t total = n + after;
    if (total >= 3) {
      // Primes the rolling key with two folded bytes; each step below shifts in the third and
      // masks to 24 bits.
      uint32_t k = uint32_t(FoldByte(p[0])) << 8 | FoldByte(p[1]);
      // Counts the trigrams that start inside this block, reading into the after bytes when
      // needed. With n 16384 and after 2 that is 16384 starts; a last block with n 5 and after 0
      // has 3.
      const size_t starts = std::min(n, total - 2);
      for (size_t s = 0; s < starts; ++s) {
        k = ((k << 8) | FoldByte(p[s + 2])) & 0xFFFFFF;
        uint64_t& word = seen_[k >> 6];
        const uint64_t bit = uint64_t(1) << (k & 63);
        // seen_ removes a trigram repeated within the same block, so keys_ gets each of the
        // block's trigrams once.
        if (!(word & bit)) {
          word |= bit;
          keys_.push_back(k);
        }
      }
    }
    // Clears this block's bits again, so seen_ is all zero between calls. Then counts how many
    // blocks hold each trigram; the first block to hold one adds it to present_.
    for (size_t i = before; i < keys_.size(); ++i) {
      const uint32_t k = keys_[i];
      seen_[k >> 6] &= ~(uint64_t(1) << (k & 63));
      if (counts_.get()[k]++ == 0) present_.push_back(k);
    }
    // ends_[b] is the end index in keys_ of block b's trigrams.
    ends_.push_back(keys_.size());
    ++blocks;
  }

  // The segment's parts: trigram table, directory, postings.
  void Encode(uint64_t& dirCount, std::string& top, std::string& dir, std::string& data) {
    std::vector<std::pair<uint32_t, uint32_t>> distinct;  // key, count
    std::sort(present_.begin(), present_.end());
    distinct.reserve(present_.size());
    for (uint32_t k : present_) distinct.emplace_back(k, counts_.get()[k]);
    present_.clear();
    // Counting sort: each count becomes the start offset of that trigram's list. Counts 3, 5 and 2
    // in key order give starts 0, 3 and 8.
    uint32_t at = 0;
    for (const auto& [k, c] : distinct) {
      counts_.get()[k] = at;
      at += c;
    }
    // The lists need one slot per pair, so they are sized to keys_' capacity and kept across
    // segments.
    if (listCapacity_ < keys_.size()) {
      lists_.reset(new uint32_t[keys_.capacity()]);
      listCapacity_ = keys_.capacity();
    }
    uint32_t* lists = lists_.get();
    // Blocks are visited in increasing order, so each list comes out sorted. Afterwards each
    // counts_ entry holds its list's end rather than its start.
    for (size_t b = 0, i = 0; b < ends_.size(); ++b)
      for (; i < ends_[b]; ++i) lists[counts_.get()[keys_[i]]++] = static_cast<uint32_t>(b);
    top.clear();
    dir.clear();
    data.clear();
    size_t bucket = 0;
    at = 0;
    const size_t bitmapBytes = static_cast<size_t>((blocks + 7) / 8);
    for (size_t d = 0; d < distinct.size(); ++d) {
      const auto [k, c] = distinct[d];
      // top[j] is the index of the first directory entry whose key >> 12 is at least j. A search
      // for key k reads entries top[k>>12] to top[(k>>12)+1].
      while (bucket <= (k >> 12)) {
        Put<uint32_t>(top, static_cast<uint32_t>(d));
        ++bucket;
      }
      const uint32_t* list = lists + at;
      at += c;
      size_t varintBytes = 0;
      // Sizes the delta form: the first block, then each gap minus one. Blocks 4, 5 and 9 give 4,
      // 0 and 3.
      for (uint32_t i = 0; i < c; ++i) varintBytes += VarintSize(i == 0 ? list[0] : list[i] - list[i - 1] - 1);
      // Picks whichever form is smaller. With 1000 blocks a bitmap takes 125 bytes, so a trigram
      // in 200 blocks with small gaps uses the bitmap.
      const uint32_t kind = bitmapBytes < varintBytes ? kKindBitmap : kKindDeltas;
      // Each directory entry is three uint32s: the key with the kind in the top byte, the block
      // count, and the offset in data.
      Put<uint32_t>(dir, k | kind << 24);
      Put<uint32_t>(dir, c);
      Put<uint32_t>(dir, static_cast<uint32_t>(data.size()));
      if (kind == kKindBitmap) {
        const size_t base = data.size();
        data.resize(base + bitmapBytes, '\0');
        for (uint32_t i = 0; i < c; ++i) data[base + (list[i] >> 3)] |= static_cast<char>(1u << (list[i] & 7));
      } else {
        for (uint32_t i = 0; i < c; ++i) AppendVarint(data, i == 0 ? list[0] : list[i] - list[i - 1] - 1);
      }
      // Resets the slot so counts_ is all zero again for the next segment.
      counts_.get()[k] = 0;
    }
    // Fills the remaining buckets with the entry count, so a lookup past the last key finds an
    // empty range.
    while (bucket < kTopEntries) {
      Put<uint32_t>(top, static_cast<uint32_t>(distinct.size()));
      ++bucket;
    }
    dirCount = distinct.size();
    keys_.clear();
    ends_.clear();
  }

 private:
  // One bit per 24-bit key.
  std::vector<uint64_t> seen_;
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  // Per key: the block count while adding, then list offsets during Encode. It is zero outside
  // Encode.
  std::unique_ptr<uint32_t, Free> counts_;
  // The distinct trigrams of each block, block after block.
  std::vector<uint32_t> keys_;
  std::vector<uint32_t> present_;      // the trigrams counted so far
  std::unique_ptr<uint32_t[]> lists_;  // the posting lists, one after another
  size_t listCapacity_ = 0;
  std::vector<size_t> ends_;
};

// The topic index beside a store named FORUM<n>.DAT, and n; false for a
// store of another name (it has no topics to make a chunk table of).
bool TopicIndexOf(const std::string& storePath, std::string& idxPath, int& forum) {
  const size_t slash = storePath.rfind('/');
  const std::string name = storePath.substr(slash == std::string::npos ? 0 : slash + 1);
  // The shortest name that passes is "FORUM1.DAT" (10 characters).
  if (name.size() < 10 || name.compare(0, 5, "FORUM") != 0 || name.compare(name.size() - 4, 4, ".DAT") != 0)
    return false;
  // The characters between "FORUM" and ".DAT", one to three digits.
  const std::string digits = name.substr(5, name.size() - 9);
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  forum = std::stoi(digits);
  // Also requires the name to equal StoreFileName(forum), so only the canonical spelling of that
  // number is accepted.
  if (!IsForumNumber(forum) || StoreFileName(forum) != name) return false;
  idxPath = storePath.substr(0, storePath.size() - 4) + ".IDX";
  return true;
}

// The chunk table of the topic index beside storePath staged in file, when
// there is such an index; false only when the file cannot be written
// (error filled). note tells what became of the table.
bool StageChunkTable(const std::string& storePath, const std::string& indexPath, StagedFile& file, bool& staged,
                     std::string& note, FileError& error) {
  // A store that is not a forum store, or whose table cannot be encoded, leaves staged false and
  // still returns true, so the index build goes on without a table.
  staged = false;
  std::string idxPath, bytes, why;
  int forum = 0;
  if (!TopicIndexOf(storePath, idxPath, forum)) return true;
  if (!EncodeChunkTable(idxPath, forum, bytes, &why)) {
    note = "; no chunk table: " + why;
    return true;
  }
  if (!file.Open(ChunkTablePathFor(indexPath), &error) || !file.Write(bytes, &error) || !file.Finish(&error))
    return false;
  staged = true;
  return true;
}

}  // namespace

TextIndexBuild BuildTextIndex(const std::string& storePath, const std::string& indexPath,
                              const TextIndexOptions& options, std::string* message) {
  auto say = [&](TextIndexBuild result, const std::string& text) {
    if (message) *message = text;
    return result;
  };
  const int fd = OpenForReading(storePath);
  if (fd < 0) return say(TextIndexBuild::kSkipped, "there is no store");
  FileCloser closeStore(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return say(TextIndexBuild::kFailed, "the store cannot be read");
  const int64_t size = st.st_size;
  // Stores below options.smallestStore are left to scanning and get no index.
  if (size < options.smallestStore) return say(TextIndexBuild::kSkipped, "the store is small: it is scanned");
  if (options.blockShift < 12 || options.blockShift > 24) return say(TextIndexBuild::kFailed, "bad block size");
  WaitPast(MtimeNs(st));
  const int shift = options.blockShift;
  const int64_t blockBytes = int64_t(1) << shift;
  // The marker names an interrupted commit. It is finished before the old index is read, and
  // leftover temporary files of both outputs are removed.
  const std::string marker = ResolveWriteTarget(indexPath) + "-commit";
  FinishPendingReplace(marker);
  RemoveStaleTempFiles(ResolveWriteTarget(indexPath));
  RemoveStaleTempFiles(ResolveWriteTarget(ChunkTablePathFor(indexPath)));

  // What an old index of the same store keeps.
  IndexFile old;
  std::vector<Segment> kept;
  uint64_t start = 0;
  bool extending = false;
  std::string oldWhy;
  // With rebuild set, the old index is never opened, so kept stays empty and start stays 0.
  const bool oldOpen = !options.rebuild && old.Open(indexPath, fd, &oldWhy);
  // An index that is there but cannot be read is not silently built anew:
  // the disk under it may be failing.
  if (!options.rebuild && !oldOpen && oldWhy.rfind("cannot read ", 0) == 0) return say(TextIndexBuild::kFailed, oldWhy);
  // A block size other than the requested one means nothing can be kept, and the whole store is
  // indexed again.
  if (oldOpen && old.trailer.blockShift == uint32_t(shift)) {
    const Trailer& t = old.trailer;
    if (!old.grown) {
      std::string idxPath;
      int forum = 0;
      // With no topic index, or a chunk table that still fits it, there is nothing to write.
      if (!TopicIndexOf(storePath, idxPath, forum) || ChunkTableFits(ChunkTablePathFor(indexPath), idxPath, forum))
        return say(TextIndexBuild::kUpToDate, "the index is up to date");
      // The topic index changed (an import rewrote it): its table only.
      StagedFile table;
      FileError error;
      bool staged = false;
      std::string note;
      if (!StageChunkTable(storePath, indexPath, table, staged, note, error) ||
          (staged && !CommitStagedFiles(marker, {&table}, &error)))
        return say(TextIndexBuild::kFailed, "cannot write the chunk table: " + DescribeFileError(error));
      return say(TextIndexBuild::kUpToDate,
                 staged ? "the index is up to date; its chunk table was made again" : "the index is up to date" + note);
    }
    extending = true;
    kept = old.segments;
    // Backs up two bytes because trigrams starting in the last two indexed bytes could not be
    // completed before. With shift 14 and indexedSize 32768, start is block 1, whose final trigram
    // starts at byte 32766.
    start = (std::max<uint64_t>(t.indexedSize, 2) - 2) >> shift;
    // Segments no larger than the text after them are indexed again with it.
    while (!kept.empty() && static_cast<int64_t>(kept.back().blockCount << shift) <= size - int64_t(start << shift)) {
      // Trailing segments no larger than the new text are dropped and their blocks indexed again,
      // so small tail segments are folded into the new one.
      start = std::min(start, kept.back().firstBlock);
      kept.pop_back();
    }
  }

  StagedFile file;
  FileError error;
  if (!MakeFolders(PathFolder(indexPath)) || !file.Open(indexPath, &error))
    return say(TextIndexBuild::kFailed, "cannot write the index: " + DescribeFileError(error));
  PageWriter out(file);
  std::vector<Segment> segments;
  std::string piece;
  for (const Segment& s : kept) {
    Segment copy = s;
    // Copied segments keep their bytes but get new file offsets.
    copy.offset = out.offset();
    for (uint64_t at = 0; at < s.length; at += uint64_t(1) << 20) {
      const uint64_t n = std::min<uint64_t>(uint64_t(1) << 20, s.length - at);
      // Each MiB is read through old.ReadChecked; a failure discards the staged file and starts
      // over.
      if (!old.ReadChecked(s.offset + at, n, piece)) {
        // A damaged old index: a fresh one instead.
        file.Discard();
        TextIndexOptions fresh = options;
        fresh.rebuild = true;
        // Recurses once at most: with rebuild set, no old index is opened, so this branch cannot
        // be reached again.
        return BuildTextIndex(storePath, indexPath, fresh, message);
      }
      if (!out.Write(piece)) return say(TextIndexBuild::kFailed, DescribeFileError(out.error()));
    }
    segments.push_back(copy);
  }

  SegmentBuilder builder(options.segmentPairs);
  std::string top, dir, data;
  const uint64_t blocks = static_cast<uint64_t>((size + blockBytes - 1) / blockBytes);
  // For example, readBytes 1 MiB with shift 14 gives pieces of 64 blocks; readBytes below one
  // block still reads one.
  const int64_t pieceBlocks = std::max<int64_t>(1, options.readBytes / blockBytes);
  // Two extra bytes hold the start of the next piece, for the last block's final trigrams.
  std::unique_ptr<uint8_t[]> buf(new uint8_t[static_cast<size_t>(pieceBlocks * blockBytes + 2)]);
  // Emits the pending blocks as one segment and moves first past them. An empty builder adds no
  // segment.
  auto flush = [&]() -> bool {
    if (builder.blocks == 0) return true;
    Segment s;
    s.firstBlock = builder.first;
    s.blockCount = builder.blocks;
    s.offset = out.offset();
    builder.Encode(s.dirCount, top, dir, data);
    s.length = top.size() + dir.size() + data.size();
    segments.push_back(s);
    builder.first += builder.blocks;
    builder.blocks = 0;
    return out.Write(top) && out.Write(dir) && out.Write(data);
  };
  builder.first = start;
  for (uint64_t b = start; b < blocks;) {
    const int64_t from = static_cast<int64_t>(b) * blockBytes;
    // At the end of the store want is shorter, and the last block gets no after bytes.
    const int64_t want = std::min<int64_t>(pieceBlocks * blockBytes + 2, size - from);
    errno = 0;
    const size_t got =
        FileStepAllowed(FileStep::kRead, storePath) ? ReadFullyAt(fd, buf.get(), static_cast<size_t>(want), from) : 0;
    // A read error is named as such; a store that ended early was cut short.
    if (static_cast<int64_t>(got) != want && errno != 0)
      return say(TextIndexBuild::kFailed, "cannot read " + storePath + ": " + std::strerror(errno));
    if (static_cast<int64_t>(got) != want)
      return say(TextIndexBuild::kFailed, "the store changed while it was indexed");
    // The two bytes after the piece are read for its last trigrams only.
    for (int64_t at = 0; at < std::min(want, pieceBlocks * blockBytes) && b < blocks; at += blockBytes, ++b) {
      // The last block of the store may be shorter than blockBytes.
      const size_t n = static_cast<size_t>(std::min<int64_t>(blockBytes, want - at));
      // For example, a full piece of 64 blocks at shift 14 has want 1048578, so its last block at
      // 1032192 gets after 2. The next piece rereads those bytes as its own start.
      const size_t after = static_cast<size_t>(std::min<int64_t>(2, want - at - static_cast<int64_t>(n)));
      builder.AddBlock(buf.get() + at, n, after);
      // Segments close once the pair count reaches segmentPairs, which bounds the builder's
      // memory.
      if (builder.pairs() >= options.segmentPairs && !flush())
        return say(TextIndexBuild::kFailed, DescribeFileError(out.error()));
    }
    // Reports bytes done, capped at size because the last block may be partial.
    if (options.progress) options.progress(std::min<int64_t>(size, static_cast<int64_t>(b) * blockBytes), size);
  }
  if (!flush()) return say(TextIndexBuild::kFailed, DescribeFileError(out.error()));

  // The store must be what was read.
  struct stat after;
  // A change in size or mtime since the first fstat means the blocks read may not match one state
  // of the store.
  if (::fstat(fd, &after) != 0 || after.st_size != st.st_size || MtimeNs(after) != MtimeNs(st))
    return say(TextIndexBuild::kFailed, "the store changed while it was indexed");

  Trailer t;
  t.blockShift = static_cast<uint32_t>(shift);
  t.segmentCount = static_cast<uint32_t>(segments.size());
  t.indexedSize = static_cast<uint64_t>(size);
  t.mtimeNs = MtimeNs(st);
  t.inode = static_cast<uint64_t>(st.st_ino);
  // The trailer records size, mtime, inode and a sample CRC; Open checks these to tell the same
  // store, a grown one, or another.
  t.sampleCrc = SampleCrc(fd, size);
  t.segTableOffset = out.offset();
  std::string table;
  for (const Segment& s : segments) table += EncodeSegmentEntry(s);
  // The segment table is the last paged data. Padding lets Flush(true) CRC only whole pages.
  if (!out.Write(table) || !out.PadToPage() || !out.Flush(true))
    return say(TextIndexBuild::kFailed, DescribeFileError(out.error()));
  t.crcTableOffset = out.offset();
  // The file holds the pages, a 4-byte CRC for each page, then the trailer.
  t.fileSize = t.crcTableOffset + out.crcs().size() * 4 + kTrailerBytes;
  // The CRCs are written in the machine's byte order.
  std::string crcs(reinterpret_cast<const char*>(out.crcs().data()), out.crcs().size() * 4);
  if (!out.WriteRaw(crcs) || !out.WriteRaw(index_trailer::Encode(kTrailerKind, t)) || !file.Finish(&error))
    return say(TextIndexBuild::kFailed,
               "cannot write the index: " + DescribeFileError(error.code ? error : out.error()));
  // The chunk table goes with it in the same change.
  StagedFile chunkTable;
  bool staged = false;
  std::string tableNote;
  if (!StageChunkTable(storePath, indexPath, chunkTable, staged, tableNote, error))
    return say(TextIndexBuild::kFailed, "cannot write the chunk table: " + DescribeFileError(error));
  std::vector<StagedFile*> files = {&file};
  if (staged) files.push_back(&chunkTable);
  // The index and chunk table are replaced together under the marker, so an interrupted commit can
  // be completed by FinishPendingReplace.
  if (!CommitStagedFiles(marker, files, &error))
    return say(TextIndexBuild::kFailed, "cannot write the index: " + DescribeFileError(error));
  // For example: "built: 200.0 MB of text, index 30.0 MB (15.0%)".
  char figures[160];
  std::snprintf(figures, sizeof figures, "%s: %.1f MB of text, index %.1f MB (%.1f%%)",
                extending ? "extended" : "built", static_cast<double>(size) / 1e6,
                static_cast<double>(t.fileSize) / 1e6,
                size > 0 ? 100.0 * static_cast<double>(t.fileSize) / static_cast<double>(size) : 0.0);
  return say(extending ? TextIndexBuild::kExtended : TextIndexBuild::kBuilt, figures + tableNote);
}

TextIndexBuild BuildForumTextIndex(const std::string& folder, int n, const TextIndexOptions& options,
                                   std::string* message) {
  // The favorites forum never gets an index; it is always scanned.
  if (n == kFavoritesForum) {
    if (message) *message = "the favorites are scanned";
    return TextIndexBuild::kSkipped;
  }
  return BuildTextIndex(ArchiveFilePath(folder, StoreFileName(n)), TextIndexPathForWriting(folder, n), options,
                        message);
}

}  // namespace mirt
