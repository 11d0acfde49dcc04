// The layout of a forum's trigram index file (FORUM<n>.NGX), written by the
// builder (text_index_builder.h) and read by the searcher (text_index.h);
// text_index.md beside this file describes it byte by byte. Here: its
// constants, its trailer and segment table, and an open file whose every
// read is checked against the page CRCs. Not for use outside those two.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/crc32c.h"
#include "archive/file_io.h"
#include "archive/index_file_trailer.h"
#include "archive/text_index.h"

namespace mirt::text_index_format {

// Version 2: version 1 files came from a builder that lost a block per 4 MB read.
inline constexpr index_trailer::Kind kTrailerKind = {{'M', 'I', 'R', 'T', 'N', 'G', 'X', '\x1A'}, 2};
inline constexpr int64_t kPage = 4096;
inline constexpr size_t kTrailerBytes = index_trailer::kBytes;
inline constexpr size_t kTopEntries = 4097;  // trigram >> 12, and the end
inline constexpr size_t kDirEntryBytes = 12;
inline constexpr size_t kSegmentEntryBytes = 40;
inline constexpr uint32_t kKindDeltas = 0, kKindBitmap = 1;
inline constexpr uint32_t kKeyCount = 1u << 24;
// The store is sampled in this many pieces of kPage bytes to tell a store
// that only grew from one that was replaced.
inline constexpr int kSamples = 64;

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

// Forty bytes a segment in the segment table.
std::string EncodeSegmentEntry(const Segment& s);

int64_t MtimeNs(const struct stat& st);
// CRC-32C of kSamples pieces of kPage bytes spread over the first size bytes
// of the file open as fd (and of size): what tells a store that only grew.
uint32_t SampleCrc(int fd, int64_t size);

// An index file opened and checked: its trailer, page CRC table and segment
// table, and the store it is for.
struct IndexFile {
  int fd = -1;
  uint64_t fileSize = 0;
  Trailer trailer;
  std::vector<Segment> segments;
  int64_t storeSize = 0;
  bool grown = false;
  std::vector<uint8_t> pages;  // scratch for ReadChecked
  std::vector<uint32_t> crcs;  // the page CRC table, read once

  IndexFile() = default;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile() {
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

  // Opens the index at path for the store open as storeFd: see TextIndex::Open.
  bool Open(const std::string& path, int storeFd, std::string* why, std::string* notes = nullptr);
};

}  // namespace mirt::text_index_format
