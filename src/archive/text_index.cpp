#include "archive/text_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>

#include "archive/file_io.h"
#include "archive/forum_numbers.h"
#include "archive/index_file_bytes.h"
#include "archive/search.h"
#include "archive/text_fold.h"
#include "archive/text_index_format.h"
#include "archive/writable_folder.h"

namespace mirt {

using index_bytes::Get;
using namespace text_index_format;

namespace {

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

struct TextIndex::Impl : IndexFile {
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
  return impl_->Open(path, storeFd, why, notes);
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
    }
    grams[keyWord[k]].push_back(std::move(g));
  }
  // The rarest trigrams narrow the most: each word's are read rarest first,
  // and once its blocks are few, or the postings read reach the budget (a
  // small share of the store: reading more would cost what the scan saves),
  // its others are left unread; the matcher decides in the blocks that
  // remain. A word whose rarest trigram alone does not fit is not used to
  // narrow when another word does (all words must match); else the search
  // scans.
  const uint64_t budget = std::max<uint64_t>(uint64_t(1) << 20, static_cast<uint64_t>(m.storeSize) / 64);
  auto bytesOf = [](const Gram& g) {
    uint64_t n = 0;
    for (const Impl::Posting& p : g.postings) n += p.length;
    return n;
  };
  std::vector<size_t> order(use.size());
  for (size_t w = 0; w < use.size(); ++w) {
    order[w] = w;
    std::sort(grams[w].begin(), grams[w].end(), [](const Gram& x, const Gram& y) { return x.count < y.count; });
  }
  std::sort(order.begin(), order.end(),
            [&](size_t x, size_t y) { return bytesOf(grams[x].front()) < bytesOf(grams[y].front()); });
  uint64_t spent = 0;
  std::vector<size_t> kept;
  for (size_t w : order) {
    if (spent + bytesOf(grams[w].front()) > budget) {
      if (any) return fail("the words are frequent: their postings are too large to be worth reading");
      continue;
    }
    spent += bytesOf(grams[w].front());
    kept.push_back(w);
  }
  if (kept.empty()) return fail("the words are frequent: their postings are too large to be worth reading");
  std::sort(kept.begin(), kept.end());
  for (size_t w : kept)
    for (size_t k = 0; k < std::min(grams[w].size(), kFirstTrigramsRead); ++k)
      for (const Impl::Posting& p : grams[w][k].postings) m.WillNeed(p.offset, p.length);

  out = TextRegions();
  out.shift_ = shift;
  out.any_ = any;
  std::vector<uint64_t> combined(wordsOfBits, any ? 0 : ~uint64_t(0));
  uint64_t read = 0;
  for (size_t w : kept) {
    std::vector<uint64_t> starts(wordsOfBits, ~uint64_t(0)), bits(wordsOfBits);
    for (const Gram& g : grams[w]) {
      if (&g != &grams[w].front()) {
        if (SetBits(starts) <= kFewBlocks || spent + bytesOf(g) > budget) break;
        spent += bytesOf(g);
      }
      read += bytesOf(g);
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
  out.postingBytes_ = read;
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

}  // namespace mirt
