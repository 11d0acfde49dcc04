#include "archive/text_index.h"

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
#include "archive/search.h"
#include "archive/search_chunk_table.h"
#include "archive/text_fold.h"
#include "archive/writable_folder.h"

namespace mirt {

using index_bytes::AppendVarint;
using index_bytes::Get;
using index_bytes::Put;
using index_bytes::WaitPast;
namespace {

// ---- the file's layout ----

// Version 2: version 1 files came from a builder that lost a block per 4 MB read.
constexpr index_trailer::Kind kTrailerKind = {{'M', 'I', 'R', 'T', 'N', 'G', 'X', '\x1A'}, 2};
constexpr int64_t kPage = 4096;
constexpr size_t kTrailerBytes = index_trailer::kBytes;
constexpr size_t kTopEntries = 4097;  // trigram >> 12, and the end
constexpr size_t kDirEntryBytes = 12;
constexpr size_t kSegmentEntryBytes = 40;
constexpr uint32_t kKindDeltas = 0, kKindBitmap = 1;
constexpr uint32_t kKeyCount = 1u << 24;
// The store is sampled in this many pieces of kPage bytes to tell a store
// that only grew from one that was replaced.
constexpr int kSamples = 64;
// A plan whose regions cover more of the store's blocks than this scans.
constexpr double kMostOfTheStore = 0.9;
// A word's trigrams are read rarest first until its blocks are this few;
// the postings of this many are asked for ahead.
constexpr uint64_t kFewBlocks = 64;
constexpr size_t kFirstTrigramsRead = 3;

uint64_t SetBits(const std::vector<uint64_t>& bits) {
  uint64_t n = 0;
  for (uint64_t v : bits) n += static_cast<uint64_t>(__builtin_popcountll(v));
  return n;
}

struct Trailer {
  uint32_t blockShift = kTextIndexBlockShift;
  uint32_t segmentCount = 0;
  uint64_t indexedSize = 0;
  int64_t mtimeNs = 0;
  uint64_t inode = 0;
  uint32_t sampleCrc = 0;
  uint32_t unused = 0;  // keeps the offsets after it 8-byte aligned
  uint64_t segTableOffset = 0;
  uint64_t crcTableOffset = 0;
  uint64_t fileSize = 0;

  // The fields in file order (index_file_trailer.h).
  template <class T, class Io>
  static void Fields(T& t, Io&& io) {
    io(t.blockShift);
    io(t.segmentCount);
    io(t.indexedSize);
    io(t.mtimeNs);
    io(t.inode);
    io(t.sampleCrc);
    io(t.unused);
    io(t.segTableOffset);
    io(t.crcTableOffset);
    io(t.fileSize);
  }
};

struct Segment {
  uint64_t firstBlock = 0, blockCount = 0;
  uint64_t offset = 0, dirCount = 0, length = 0;
  uint64_t DirOffset() const { return offset + kTopEntries * 4; }
  uint64_t DataOffset() const { return DirOffset() + dirCount * kDirEntryBytes; }
  uint64_t DataLength() const { return offset + length - DataOffset(); }
};

int64_t MtimeNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

uint32_t SampleCrc(int fd, int64_t size) {
  uint32_t crc = Crc32c(0, &size, sizeof size);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kPage]);
  const int64_t len = std::min(size, kPage);
  for (int i = 0; i < kSamples; ++i) {
    const int64_t at = size <= kPage ? 0 : (size - kPage) / (kSamples - 1) * i;
    const size_t got = ReadFullyAt(fd, buf.get(), static_cast<size_t>(len), at);
    crc = Crc32c(crc, buf.get(), got);
    if (got < static_cast<size_t>(len)) crc = ~crc;
  }
  return crc;
}

size_t VarintSize(uint64_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

std::string PathFolder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool MakeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool FolderWritable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace

std::string TextIndexFileName(int n) { return "FORUM" + std::to_string(n) + ".NGX"; }

std::string TextIndexCacheFolder(const std::string& archiveFolder) {
  std::string path = archiveFolder;
  if (char* real = ::realpath(archiveFolder.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return XdgUserFolder("XDG_CACHE_HOME", ".cache") + "mirt/" + hex + "/";
}

std::string TextIndexPathForReading(const std::string& folder, int n) {
  const std::string beside = ArchiveFilePath(folder, TextIndexFileName(n));
  if (FileExists(beside)) return beside;
  return TextIndexCacheFolder(folder) + TextIndexFileName(n);
}

std::string TextIndexPathForWriting(const std::string& folder, int n) {
  if (FolderWritable(folder)) return ArchiveFilePath(folder, TextIndexFileName(n));
  return TextIndexCacheFolder(folder) + TextIndexFileName(n);
}

// ---- TextRegions ----

bool TextRegions::AnyIn(const std::vector<uint64_t>& bits, int64_t b0, int64_t b1) const {
  const int64_t have = static_cast<int64_t>(bits.size()) * 64;
  if (b1 >= have) return true;  // past what the plan knew: read it
  for (int64_t b = b0; b <= b1;) {
    const uint64_t word = bits[static_cast<size_t>(b >> 6)] >> (b & 63);
    if (word) return b + __builtin_ctzll(word) <= b1;
    b = (b | 63) + 1;
  }
  return false;
}

bool TextRegions::MayHold(int64_t lo, int64_t hi) const {
  for (size_t w = 0; w < bits_.size(); ++w) {
    const int64_t first = lo - 1, last = hi - 1 - static_cast<int64_t>(lengths_[w]);
    const bool may = last >= first && first >= 0 && AnyIn(bits_[w], first >> shift_, last >> shift_);
    if (any_ == may) return may;
  }
  return !any_;
}

// ---- reading ----

struct TextIndex::Impl {
  int fd = -1;
  uint64_t fileSize = 0;
  Trailer trailer;
  std::vector<Segment> segments;
  int64_t storeSize = 0;
  bool grown = false;
  std::vector<uint8_t> pages;  // scratch for ReadChecked
  std::vector<uint32_t> crcs;  // the page CRC table, read once

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  // Asks the system to start reading [at, at + n) of the file, so that reads
  // of a search's scattered pieces go out at once rather than one by one
  // when the file is not in the page cache.
  void WillNeed(uint64_t at, uint64_t n) const {
    if (n > 0) ::posix_fadvise(fd, static_cast<off_t>(at), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
  }

  // out = bytes [at, at + n) of the file, every page they touch checked
  // against its CRC. False on a short read or a mismatch.
  bool ReadChecked(uint64_t at, uint64_t n, std::string& out) {
    out.clear();
    if (n == 0) return true;
    if (at > trailer.crcTableOffset || n > trailer.crcTableOffset - at) return false;
    const uint64_t p0 = at / kPage, p1 = (at + n - 1) / kPage;
    const size_t bytes = static_cast<size_t>((p1 - p0 + 1) * kPage);
    pages.resize(bytes);
    if (ReadFullyAt(fd, pages.data(), bytes, static_cast<int64_t>(p0 * kPage)) != bytes) return false;
    if (p1 >= crcs.size()) return false;
    for (uint64_t i = 0; i <= p1 - p0; ++i)
      if (Crc32c(0, pages.data() + i * kPage, kPage) != crcs[static_cast<size_t>(p0 + i)]) return false;
    out.assign(reinterpret_cast<const char*>(pages.data()) + (at - p0 * kPage), static_cast<size_t>(n));
    return true;
  }

  struct Posting {
    const Segment* segment;
    uint32_t kind, count;
    uint64_t offset, length;  // in the file
  };

  // The directory entries of each key in every segment (out[k] for
  // keys[k]). The pieces of each step are asked for all at once before
  // they are read. False on damage.
  bool LookupAll(const std::vector<uint32_t>& keys, std::vector<std::vector<Posting>>& out, std::string& scratch) {
    out.assign(keys.size(), {});
    for (uint32_t key : keys)
      for (const Segment& s : segments) WillNeed(s.offset + (key >> 12) * 4, 8);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // per key and segment
    for (uint32_t key : keys) {
      for (const Segment& s : segments) {
        if (!ReadChecked(s.offset + (key >> 12) * 4, 8, scratch)) return false;
        const uint32_t lo = Get<uint32_t>(reinterpret_cast<const uint8_t*>(scratch.data()));
        const uint32_t hi = Get<uint32_t>(reinterpret_cast<const uint8_t*>(scratch.data()) + 4);
        if (lo > hi || hi > s.dirCount) return false;
        ranges.emplace_back(lo, hi);
        if (lo < hi)
          WillNeed(s.DirOffset() + lo * kDirEntryBytes, (std::min<uint64_t>(hi + 1, s.dirCount) - lo) * kDirEntryBytes);
      }
    }
    size_t r = 0;
    for (size_t k = 0; k < keys.size(); ++k)
      for (const Segment& s : segments) {
        const auto [lo, hi] = ranges[r++];
        if (!Lookup(keys[k], s, lo, hi, out[k], scratch)) return false;
      }
    return true;
  }

  // Key's directory entry in segment s, whose top table gave [lo, hi).
  bool Lookup(uint32_t key, const Segment& s, uint32_t lo, uint32_t hi, std::vector<Posting>& out,
              std::string& scratch) {
    {
      if (lo == hi) return true;
      const uint64_t end = std::min<uint64_t>(hi + 1, s.dirCount);
      if (!ReadChecked(s.DirOffset() + lo * kDirEntryBytes, (end - lo) * kDirEntryBytes, scratch)) return false;
      const uint8_t* d = reinterpret_cast<const uint8_t*>(scratch.data());
      for (uint64_t i = 0; i < hi - lo; ++i) {
        const uint8_t* e = d + i * kDirEntryBytes;
        const uint32_t keyKind = Get<uint32_t>(e);
        if ((keyKind & 0xFFFFFF) != key) continue;
        const uint64_t off = Get<uint32_t>(e + 8);
        const uint64_t next = lo + i + 1 < end ? Get<uint32_t>(e + kDirEntryBytes + 8) : s.DataLength();
        if (off > next || next > s.DataLength()) return false;
        out.push_back({&s, keyKind >> 24, Get<uint32_t>(e + 4), s.DataOffset() + off, next - off});
        break;
      }
    }
    return true;
  }

  // Sets the posting's blocks in bits. False on damage.
  bool Decode(const Posting& p, std::vector<uint64_t>& bits, std::string& scratch) {
    const Segment& s = *p.segment;
    if (!ReadChecked(p.offset, p.length, scratch)) return false;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(scratch.data());
    const uint64_t limit = static_cast<uint64_t>(bits.size()) * 64;
    auto set = [&](uint64_t rel) {
      const uint64_t b = s.firstBlock + rel;
      if (b < limit) bits[static_cast<size_t>(b >> 6)] |= uint64_t(1) << (b & 63);
    };
    if (p.kind == kKindBitmap) {
      if (p.length != (s.blockCount + 7) / 8) return false;
      // Byte by byte, only the bits that are set (bits past the segment's
      // blocks, which a sound file never has, are left out).
      for (uint64_t i = 0; i < p.length; ++i)
        for (unsigned v = d[i]; v != 0; v &= v - 1) {
          const uint64_t rel = i * 8 + static_cast<unsigned>(__builtin_ctz(v));
          if (rel < s.blockCount) set(rel);
        }
      return true;
    }
    if (p.kind != kKindDeltas) return false;
    uint64_t at = 0, value = 0;
    for (uint32_t i = 0; i < p.count; ++i) {
      uint64_t v = 0;
      for (int shift = 0;; shift += 7) {
        if (at >= p.length || shift > 35) return false;
        const uint8_t byte = d[at++];
        v |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
      }
      value = i == 0 ? v : value + v + 1;
      if (value >= s.blockCount) return false;
      set(value);
    }
    return at == p.length;
  }
};

TextIndex::TextIndex() : impl_(new Impl) {}
TextIndex::~TextIndex() { delete impl_; }

int64_t TextIndex::indexedSize() const { return static_cast<int64_t>(impl_->trailer.indexedSize); }

bool TextIndex::Open(const std::string& path, int storeFd, std::string* why, std::string* notes) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  Impl& m = *impl_;
  // A file that is there but cannot be read is named with the cause.
  auto unreadable = [&]() { return fail("cannot read " + path + ": " + std::strerror(errno ? errno : EIO)); };
  errno = 0;
  m.fd = OpenForReading(path);
  if (m.fd < 0 && (errno == ENOENT || errno == 0)) return fail("there is no index (" + path + ")");
  if (m.fd < 0) return unreadable();
  struct stat st;
  if (::fstat(m.fd, &st) != 0 || st.st_size < static_cast<off_t>(kTrailerBytes)) return fail("the index is cut short");
  m.fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t t[kTrailerBytes];
  errno = 0;
  if (!FileStepAllowed(FileStep::kRead, path) ||
      ReadFullyAt(m.fd, t, kTrailerBytes, static_cast<int64_t>(m.fileSize - kTrailerBytes)) != kTrailerBytes)
    return unreadable();
  Trailer& tr = m.trailer;
  switch (index_trailer::Decode(kTrailerKind, t, tr)) {
    case index_trailer::Check::kSound: break;
    case index_trailer::Check::kNotOne: return fail("the file is not an index or is cut short");
    case index_trailer::Check::kOtherByteOrder: return fail("the index was written with another byte order");
    case index_trailer::Check::kOtherVersion: return fail("the index is of another version");
    case index_trailer::Check::kDamaged: return fail("the index is damaged (its trailer's checksum does not match)");
  }
  const uint64_t pages = tr.crcTableOffset / kPage;
  if (tr.fileSize != m.fileSize || tr.crcTableOffset % kPage != 0 ||
      tr.crcTableOffset + pages * 4 + kTrailerBytes != m.fileSize)
    return fail("the index is damaged (its size does not match its trailer)");
  if (tr.blockShift < 12 || tr.blockShift > 24) return fail("the index is damaged (bad block size)");
  if (tr.segmentCount > 1000000 || tr.segTableOffset > tr.crcTableOffset)
    return fail("the index is damaged (bad segment table)");
  m.crcs.resize(static_cast<size_t>(pages));
  errno = 0;
  if (ReadFullyAt(m.fd, m.crcs.data(), m.crcs.size() * 4, static_cast<int64_t>(tr.crcTableOffset)) != m.crcs.size() * 4)
    return errno ? unreadable() : fail("the index is cut short");
  std::string table;
  if (!m.ReadChecked(tr.segTableOffset, uint64_t(tr.segmentCount) * kSegmentEntryBytes, table))
    return fail("the index is damaged (a checksum does not match)");
  const uint64_t maxBlocks = (tr.indexedSize >> tr.blockShift) + 1;
  for (uint32_t i = 0; i < tr.segmentCount; ++i) {
    const uint8_t* e = reinterpret_cast<const uint8_t*>(table.data()) + i * kSegmentEntryBytes;
    Segment s;
    s.firstBlock = Get<uint64_t>(e);
    s.blockCount = Get<uint64_t>(e + 8);
    s.offset = Get<uint64_t>(e + 16);
    s.dirCount = Get<uint64_t>(e + 24);
    s.length = Get<uint64_t>(e + 32);
    const uint64_t fixed = kTopEntries * 4;
    if (s.firstBlock > maxBlocks || s.blockCount > maxBlocks - s.firstBlock || s.dirCount > kKeyCount ||
        s.offset > tr.segTableOffset || s.length > tr.segTableOffset - s.offset ||
        fixed + s.dirCount * kDirEntryBytes > s.length)
      return fail("the index is damaged (bad segment table)");
    m.segments.push_back(s);
  }
  // The store it was built from: the same file, unchanged, or grown with
  // its old part as it was.
  if (::fstat(storeFd, &st) != 0) return fail("the store cannot be read");
  m.storeSize = static_cast<int64_t>(st.st_size);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size == tr.indexedSize && MtimeNs(st) == tr.mtimeNs && static_cast<uint64_t>(st.st_ino) == tr.inode) return true;
  if (size > tr.indexedSize && SampleCrc(storeFd, static_cast<int64_t>(tr.indexedSize)) == tr.sampleCrc) {
    m.grown = true;
    if (notes)
      *notes = "the store grew by " + std::to_string(size - tr.indexedSize) +
               " bytes since the index was built: the new text is scanned";
    return true;
  }
  if (size < tr.indexedSize) return fail("the store is smaller than when the index was built");
  if (size > tr.indexedSize) return fail("the store grew, but its old text changed since the index was built");
  return fail("the store changed since the index was built");
}

bool TextIndex::Plan(const std::vector<std::string>& words, int mode, TextRegions& out, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  Impl& m = *impl_;
  if (m.fd < 0) return fail("no index is open");
  const int shift = static_cast<int>(m.trailer.blockShift);
  const int64_t blockBytes = int64_t(1) << shift;
  const bool single = mode == kFindExactMatch || words.size() <= 1;
  const bool any = !single && mode == kFindAnyWord;
  std::vector<std::string> use;
  for (size_t k = 0; k < (single ? std::min<size_t>(1, words.size()) : words.size()); ++k) {
    if (words[k].size() >= 3)
      use.push_back(words[k]);
    else if (any || single)
      return fail("a word shorter than 3 bytes is searched");
  }
  if (use.empty()) return fail("every word is shorter than 3 bytes");
  const uint64_t blocks = (static_cast<uint64_t>(m.storeSize) >> shift) + 1;
  const size_t wordsOfBits = static_cast<size_t>((blocks + 1 + 63) / 64);
  // Blocks the index does not cover completely: trigrams that start there
  // may reach past its end.
  const uint64_t tail = m.grown ? (std::max<uint64_t>(m.trailer.indexedSize, 2) - 2) >> shift : wordsOfBits * 64;

  // Each word's trigrams (from its first bytes, so that one occurrence's
  // trigrams start in at most two neighbouring blocks) and their postings.
  struct Gram {
    std::vector<Impl::Posting> postings;
    uint64_t count = 0;
  };
  std::vector<std::vector<Gram>> grams(use.size());
  std::string scratch;
  uint64_t postingBytes = 0;
  std::vector<uint32_t> keys;
  std::vector<size_t> keyWord;
  for (size_t w = 0; w < use.size(); ++w) {
    const std::string& word = use[w];
    const size_t last = std::min(word.size() - 3, static_cast<size_t>(std::min<int64_t>(61, blockBytes - 1)));
    const size_t first = keys.size();
    for (size_t j = 0; j <= last; ++j) {
      const uint32_t key = uint32_t(FoldByte(static_cast<uint8_t>(word[j]))) << 16 |
                           uint32_t(FoldByte(static_cast<uint8_t>(word[j + 1]))) << 8 |
                           FoldByte(static_cast<uint8_t>(word[j + 2]));
      if (std::find(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end(), key) != keys.end()) continue;
      keys.push_back(key);
      keyWord.push_back(w);
    }
  }
  std::vector<std::vector<Impl::Posting>> found;
  if (!m.LookupAll(keys, found, scratch)) return fail("the index is damaged (a checksum does not match)");
  for (size_t k = 0; k < keys.size(); ++k) {
    Gram g;
    g.postings = std::move(found[k]);
    for (const Impl::Posting& p : g.postings) {
      g.count += p.count;
      postingBytes += p.length;
    }
    grams[keyWord[k]].push_back(std::move(g));
  }
  // The postings are at most a bit per block and trigram; reading more than
  // a small share of the store's size would cost what the scan saves.
  if (postingBytes > std::max<uint64_t>(uint64_t(1) << 20, static_cast<uint64_t>(m.storeSize) / 64))
    return fail("the words are frequent: their postings are too large to be worth reading");
  // The rarest trigrams narrow the most: they are read first, and once a
  // word's blocks are few its other trigrams are left unread (the matcher
  // decides in the blocks that remain).
  for (std::vector<Gram>& word : grams) {
    std::sort(word.begin(), word.end(), [](const Gram& x, const Gram& y) { return x.count < y.count; });
    for (size_t k = 0; k < std::min(word.size(), kFirstTrigramsRead); ++k)
      for (const Impl::Posting& p : word[k].postings) m.WillNeed(p.offset, p.length);
  }

  out = TextRegions();
  out.shift_ = shift;
  out.any_ = any;
  std::vector<uint64_t> combined(wordsOfBits, any ? 0 : ~uint64_t(0));
  for (size_t w = 0; w < use.size(); ++w) {
    std::vector<uint64_t> starts(wordsOfBits, ~uint64_t(0)), bits(wordsOfBits);
    for (const Gram& g : grams[w]) {
      if (&g != &grams[w].front() && SetBits(starts) <= kFewBlocks) break;
      std::fill(bits.begin(), bits.end(), 0);
      for (uint64_t b = tail; b < wordsOfBits * 64; ++b) bits[b >> 6] |= uint64_t(1) << (b & 63);
      for (const Impl::Posting& p : g.postings)
        if (!m.Decode(p, bits, scratch)) return fail("the index is damaged (a posting list does not read)");
      // Block b may hold the word's start when the trigram starts in b or b + 1.
      for (size_t i = 0; i < wordsOfBits; ++i) {
        const uint64_t next = i + 1 < wordsOfBits ? bits[i + 1] << 63 : 0;
        starts[i] &= bits[i] | (bits[i] >> 1) | next;
      }
    }
    for (size_t i = 0; i < wordsOfBits; ++i) combined[i] = any ? combined[i] | starts[i] : combined[i] & starts[i];
    out.lengths_.push_back(use[w].size());
    out.bits_.push_back(std::move(starts));
  }
  // Bits past the last block are cleared so that the count is of blocks.
  if (blocks % 64) combined[static_cast<size_t>(blocks >> 6)] &= (uint64_t(1) << (blocks % 64)) - 1;
  for (size_t i = static_cast<size_t>((blocks + 63) >> 6); i < combined.size(); ++i) combined[i] = 0;
  const uint64_t set = SetBits(combined);
  out.coverage_ = std::min(1.0, static_cast<double>(set) / static_cast<double>(blocks));
  // Regions over nearly all the store: the plain scan reads the same in
  // longer runs.
  if (out.coverage_ > kMostOfTheStore) return fail("the words are frequent: most of the store would be read anyway");
  return true;
}

// ---- writing ----

namespace {

// Writes the file through a StagedFile, a page's CRC for every kPage bytes.
class PageWriter {
 public:
  explicit PageWriter(StagedFile& file) : file_(file) {}
  bool Write(std::string_view data) {
    buf_.append(data);
    offset_ += data.size();
    return buf_.size() < (size_t(1) << 20) || Flush(false);
  }
  bool PadToPage() {
    const uint64_t pad = (kPage - offset_ % kPage) % kPage;
    return Write(std::string(static_cast<size_t>(pad), '\0'));
  }
  // Flushes every whole page (all when final: the caller padded).
  bool Flush(bool final) {
    const size_t whole = final ? buf_.size() : buf_.size() / kPage * kPage;
    for (size_t at = 0; at + kPage <= whole; at += kPage) crcs_.push_back(Crc32c(0, buf_.data() + at, kPage));
    if (!file_.Write(std::string_view(buf_).substr(0, whole), &error_)) return false;
    buf_.erase(0, whole);
    return true;
  }
  // Raw bytes after the pages (the CRC table and the trailer).
  bool WriteRaw(std::string_view data) {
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
    if (!counts_) throw std::bad_alloc();
    keys_.reserve(pairs + (size_t(1) << 16));
  }

  uint64_t first = 0;  // the segment's first block
  uint64_t blocks = 0;
  size_t pairs() const { return keys_.size(); }

  // One block's bytes, with the two after it when there are any.
  void AddBlock(const uint8_t* p, size_t n, size_t after) {
    const size_t before = keys_.size();
    const size_t total = n + after;
    if (total >= 3) {
      uint32_t k = uint32_t(FoldByte(p[0])) << 8 | FoldByte(p[1]);
      const size_t starts = std::min(n, total - 2);
      for (size_t s = 0; s < starts; ++s) {
        k = ((k << 8) | FoldByte(p[s + 2])) & 0xFFFFFF;
        uint64_t& word = seen_[k >> 6];
        const uint64_t bit = uint64_t(1) << (k & 63);
        if (!(word & bit)) {
          word |= bit;
          keys_.push_back(k);
        }
      }
    }
    for (size_t i = before; i < keys_.size(); ++i) {
      const uint32_t k = keys_[i];
      seen_[k >> 6] &= ~(uint64_t(1) << (k & 63));
      if (counts_.get()[k]++ == 0) present_.push_back(k);
    }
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
    uint32_t at = 0;
    for (const auto& [k, c] : distinct) {
      counts_.get()[k] = at;
      at += c;
    }
    if (listCapacity_ < keys_.size()) {
      lists_.reset(new uint32_t[keys_.capacity()]);
      listCapacity_ = keys_.capacity();
    }
    uint32_t* lists = lists_.get();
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
      while (bucket <= (k >> 12)) {
        Put<uint32_t>(top, static_cast<uint32_t>(d));
        ++bucket;
      }
      const uint32_t* list = lists + at;
      at += c;
      size_t varintBytes = 0;
      for (uint32_t i = 0; i < c; ++i) varintBytes += VarintSize(i == 0 ? list[0] : list[i] - list[i - 1] - 1);
      const uint32_t kind = bitmapBytes < varintBytes ? kKindBitmap : kKindDeltas;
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
      counts_.get()[k] = 0;
    }
    while (bucket < kTopEntries) {
      Put<uint32_t>(top, static_cast<uint32_t>(distinct.size()));
      ++bucket;
    }
    dirCount = distinct.size();
    keys_.clear();
    ends_.clear();
  }

 private:
  std::vector<uint64_t> seen_;
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t, Free> counts_;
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
  if (name.size() < 10 || name.compare(0, 5, "FORUM") != 0 || name.compare(name.size() - 4, 4, ".DAT") != 0)
    return false;
  const std::string digits = name.substr(5, name.size() - 9);
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  forum = std::stoi(digits);
  if (!IsForumNumber(forum) || StoreFileName(forum) != name) return false;
  idxPath = storePath.substr(0, storePath.size() - 4) + ".IDX";
  return true;
}

// The chunk table of the topic index beside storePath staged in file, when
// there is such an index; false only when the file cannot be written
// (error filled). note tells what became of the table.
bool StageChunkTable(const std::string& storePath, const std::string& indexPath, StagedFile& file, bool& staged,
                     std::string& note, FileError& error) {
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
  if (size < options.smallestStore) return say(TextIndexBuild::kSkipped, "the store is small: it is scanned");
  if (options.blockShift < 12 || options.blockShift > 24) return say(TextIndexBuild::kFailed, "bad block size");
  WaitPast(MtimeNs(st));
  const int shift = options.blockShift;
  const int64_t blockBytes = int64_t(1) << shift;
  const std::string marker = ResolveWriteTarget(indexPath) + "-commit";
  FinishPendingReplace(marker);
  RemoveStaleTempFiles(ResolveWriteTarget(indexPath));
  RemoveStaleTempFiles(ResolveWriteTarget(ChunkTablePathFor(indexPath)));

  // What an old index of the same store keeps.
  TextIndex old;
  std::vector<Segment> kept;
  uint64_t start = 0;
  bool extending = false;
  std::string oldWhy;
  const bool oldOpen = !options.rebuild && old.Open(indexPath, fd, &oldWhy);
  // An index that is there but cannot be read is not silently built anew:
  // the disk under it may be failing.
  if (!options.rebuild && !oldOpen && oldWhy.rfind("cannot read ", 0) == 0) return say(TextIndexBuild::kFailed, oldWhy);
  if (oldOpen && old.impl_->trailer.blockShift == uint32_t(shift)) {
    const Trailer& t = old.impl_->trailer;
    if (!old.impl_->grown) {
      std::string idxPath;
      int forum = 0;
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
    kept = old.impl_->segments;
    start = (std::max<uint64_t>(t.indexedSize, 2) - 2) >> shift;
    // Segments no larger than the text after them are indexed again with it.
    while (!kept.empty() && static_cast<int64_t>(kept.back().blockCount << shift) <= size - int64_t(start << shift)) {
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
    copy.offset = out.offset();
    for (uint64_t at = 0; at < s.length; at += uint64_t(1) << 20) {
      const uint64_t n = std::min<uint64_t>(uint64_t(1) << 20, s.length - at);
      if (!old.impl_->ReadChecked(s.offset + at, n, piece)) {
        // A damaged old index: a fresh one instead.
        file.Discard();
        TextIndexOptions fresh = options;
        fresh.rebuild = true;
        return BuildTextIndex(storePath, indexPath, fresh, message);
      }
      if (!out.Write(piece)) return say(TextIndexBuild::kFailed, DescribeFileError(out.error()));
    }
    segments.push_back(copy);
  }

  SegmentBuilder builder(options.segmentPairs);
  std::string top, dir, data;
  const uint64_t blocks = static_cast<uint64_t>((size + blockBytes - 1) / blockBytes);
  const int64_t pieceBlocks = std::max<int64_t>(1, options.readBytes / blockBytes);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[static_cast<size_t>(pieceBlocks * blockBytes + 2)]);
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
      const size_t n = static_cast<size_t>(std::min<int64_t>(blockBytes, want - at));
      const size_t after = static_cast<size_t>(std::min<int64_t>(2, want - at - static_cast<int64_t>(n)));
      builder.AddBlock(buf.get() + at, n, after);
      if (builder.pairs() >= options.segmentPairs && !flush())
        return say(TextIndexBuild::kFailed, DescribeFileError(out.error()));
    }
    if (options.progress) options.progress(std::min<int64_t>(size, static_cast<int64_t>(b) * blockBytes), size);
  }
  if (!flush()) return say(TextIndexBuild::kFailed, DescribeFileError(out.error()));

  // The store must be what was read.
  struct stat after;
  if (::fstat(fd, &after) != 0 || after.st_size != st.st_size || MtimeNs(after) != MtimeNs(st))
    return say(TextIndexBuild::kFailed, "the store changed while it was indexed");

  Trailer t;
  t.blockShift = static_cast<uint32_t>(shift);
  t.segmentCount = static_cast<uint32_t>(segments.size());
  t.indexedSize = static_cast<uint64_t>(size);
  t.mtimeNs = MtimeNs(st);
  t.inode = static_cast<uint64_t>(st.st_ino);
  t.sampleCrc = SampleCrc(fd, size);
  t.segTableOffset = out.offset();
  std::string table;
  for (const Segment& s : segments) {
    Put<uint64_t>(table, s.firstBlock);
    Put<uint64_t>(table, s.blockCount);
    Put<uint64_t>(table, s.offset);
    Put<uint64_t>(table, s.dirCount);
    Put<uint64_t>(table, s.length);
  }
  if (!out.Write(table) || !out.PadToPage() || !out.Flush(true))
    return say(TextIndexBuild::kFailed, DescribeFileError(out.error()));
  t.crcTableOffset = out.offset();
  t.fileSize = t.crcTableOffset + out.crcs().size() * 4 + kTrailerBytes;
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
  if (!CommitStagedFiles(marker, files, &error))
    return say(TextIndexBuild::kFailed, "cannot write the index: " + DescribeFileError(error));
  char figures[160];
  std::snprintf(figures, sizeof figures, "%s: %.1f MB of text, index %.1f MB (%.1f%%)",
                extending ? "extended" : "built", static_cast<double>(size) / 1e6,
                static_cast<double>(t.fileSize) / 1e6,
                size > 0 ? 100.0 * static_cast<double>(t.fileSize) / static_cast<double>(size) : 0.0);
  return say(extending ? TextIndexBuild::kExtended : TextIndexBuild::kBuilt, figures + tableNote);
}

TextIndexBuild BuildForumTextIndex(const std::string& folder, int n, const TextIndexOptions& options,
                                   std::string* message) {
  if (n == kFavoritesForum) {
    if (message) *message = "the favorites are scanned";
    return TextIndexBuild::kSkipped;
  }
  return BuildTextIndex(ArchiveFilePath(folder, StoreFileName(n)), TextIndexPathForWriting(folder, n), options,
                        message);
}

}  // namespace mirt
