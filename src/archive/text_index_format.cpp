/*
 * Encodes segment entries, hashes samples of a store, and opens an index file. IndexFile::Open
 * checks the file's trailer, page CRC table and segment table against the file size, then compares
 * the store with what the trailer recorded. Open reads the CRC table into crcs before anything
 * else, because ReadChecked verifies every later read against it, starting with the segment table.
 * segments, storeSize and grown are filled as Open goes, and it returns true only when the store
 * is unchanged or only grew.
 */
#include "archive/text_index_format.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "archive/file_step_hook.h"
#include "archive/index_file_bytes.h"

namespace mirt::text_index_format {

using index_bytes::Get;
using index_bytes::Put;

// Five 8-byte fields in the order Open reads them back, at offsets 0, 8, 16, 24 and 32, giving
// kSegmentEntryBytes.
std::string EncodeSegmentEntry(const Segment& s) {
  std::string out;
  Put<uint64_t>(out, s.firstBlock);
  Put<uint64_t>(out, s.blockCount);
  Put<uint64_t>(out, s.offset);
  Put<uint64_t>(out, s.dirCount);
  Put<uint64_t>(out, s.length);
  return out;
}

int64_t MtimeNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The size itself is hashed first, so stores whose samples agree but whose sizes differ still give
// different CRCs. For example, with size 1,000,000 the 64 samples start at 995904 / 63 * i = 15808
// * i, so the last one ends exactly at 1,000,000.
uint32_t SampleCrc(int fd, int64_t size) {
  uint32_t crc = Crc32c(0, &size, sizeof size);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kPage]);
  const int64_t len = std::min(size, kPage);
  for (int i = 0; i < kSamples; ++i) {
    // A store of a page or less is read whole for every sample.
    const int64_t at = size <= kPage ? 0 : (size - kPage) / (kSamples - 1) * i;
    const size_t got = ReadFullyAt(fd, buf.get(), static_cast<size_t>(len), at);
    crc = Crc32c(crc, buf.get(), got);
    // A short read flips the CRC, so a store that lost bytes gives a value unlike the one
    // recorded.
    if (got < static_cast<size_t>(len)) crc = ~crc;
  }
  return crc;
}

bool IndexFile::Open(const std::string& path, int storeFd, std::string* why, std::string* notes) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  IndexFile& m = *this;
  // A file that is there but cannot be read is named with the cause.
  auto unreadable = [&]() { return fail("cannot read " + path + ": " + std::strerror(errno ? errno : EIO)); };
  // errno is cleared so that an open failure that sets no errno is reported as a missing index
  // rather than as an unreadable one.
  errno = 0;
  m.fd = OpenForReading(path);
  if (m.fd < 0 && (errno == ENOENT || errno == 0)) return fail("there is no index (" + path + ")");
  if (m.fd < 0) return unreadable();
  struct stat st;
  // A file shorter than a trailer cannot hold one.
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
  // Data pages run up to crcTableOffset, then come 4 bytes of CRC per page, then the trailer. For
  // example, crcTableOffset 8192 gives 2 pages, so the file must be 8192 + 8 + kTrailerBytes bytes
  // long.
  const uint64_t pages = tr.crcTableOffset / kPage;
  if (tr.fileSize != m.fileSize || tr.crcTableOffset % kPage != 0 ||
      tr.crcTableOffset + pages * 4 + kTrailerBytes != m.fileSize)
    return fail("the index is damaged (its size does not match its trailer)");
  if (tr.blockShift < 12 || tr.blockShift > 24) return fail("the index is damaged (bad block size)");
  if (tr.segmentCount > 1000000 || tr.segTableOffset > tr.crcTableOffset)
    return fail("the index is damaged (bad segment table)");
  // On failure, a read error names its cause, while a read that simply stops short means the file
  // is truncated.
  m.crcs.resize(static_cast<size_t>(pages));
  errno = 0;
  if (ReadFullyAt(m.fd, m.crcs.data(), m.crcs.size() * 4, static_cast<int64_t>(tr.crcTableOffset)) != m.crcs.size() * 4)
    return errno ? unreadable() : fail("the index is cut short");
  std::string table;
  if (!m.ReadChecked(tr.segTableOffset, uint64_t(tr.segmentCount) * kSegmentEntryBytes, table))
    return fail("the index is damaged (a checksum does not match)");
  // Segments may cover at most one block past the indexed size. For example, indexedSize 1,000,000
  // with blockShift 16 gives 15 + 1 = 16 blocks.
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
    // Each bound is written as a subtraction from an already checked limit, so adding a segment's
    // fields cannot overflow. Each segment must also be long enough for its top table and its
    // directory.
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
  // Same size, mtime and inode: the index is current and grown stays false.
  if (size == tr.indexedSize && MtimeNs(st) == tr.mtimeNs && static_cast<uint64_t>(st.st_ino) == tr.inode) return true;
  // Only a larger store is sampled, and only over its old size. A matching CRC means the text that
  // was indexed is still there, so the new text can be added to the index.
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

}  // namespace mirt::text_index_format
