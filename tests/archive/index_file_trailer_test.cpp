// The index files' trailer codec: the trigram index's fields land at the
// offsets text_index.md gives, and Decode tells each kind of bad trailer
// apart (a table of single-byte faults) while reading back what Encode wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/crc32c.h"
#include "archive/index_file_trailer.h"
#include "archive/text_index_format.h"

namespace mirt {
namespace {

using text_index_format::kTrailerKind;
using text_index_format::Trailer;

// Each field gets its own value, with indexedSize's eight bytes all different and a negative
// mtimeNs, so a field written at the wrong offset, width or signedness shows up here and in the
// round trip below.
Trailer Sample() {
  Trailer t;
  t.blockShift = 14;
  t.segmentCount = 3;
  t.indexedSize = 0x1122334455667788ull;
  t.mtimeNs = -5;
  t.inode = 77;
  t.sampleCrc = 0xCAFEBABE;
  t.segTableOffset = 4096;
  t.crcTableOffset = 8192;
  t.fileSize = 8192 + 8 + 128;
  return t;
}

// Copies sizeof(T) bytes in host order through memcpy, which also reads offsets not aligned for T;
// the expectations below therefore take the fields as written in host byte order.
template <class T>
T At(const std::string& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

TEST(IndexFileTrailer, TrigramIndexFieldsAtTheirDocumentedOffsets) {
  const Trailer t = Sample();
  const std::string bytes = index_trailer::Encode(kTrailerKind, t);
  ASSERT_EQ(bytes.size(), index_trailer::kBytes);
  EXPECT_EQ(bytes.substr(0, 8), std::string("MIRTNGX\x1A", 8));
  EXPECT_EQ(At<uint32_t>(bytes, 8), 2u);
  EXPECT_EQ(At<uint32_t>(bytes, 12), 0x01020304u);
  EXPECT_EQ(At<uint32_t>(bytes, 16), t.blockShift);
  EXPECT_EQ(At<uint32_t>(bytes, 20), t.segmentCount);
  EXPECT_EQ(At<uint64_t>(bytes, 24), t.indexedSize);
  EXPECT_EQ(At<int64_t>(bytes, 32), t.mtimeNs);
  EXPECT_EQ(At<uint64_t>(bytes, 40), t.inode);
  EXPECT_EQ(At<uint32_t>(bytes, 48), t.sampleCrc);
  EXPECT_EQ(At<uint64_t>(bytes, 56), t.segTableOffset);
  EXPECT_EQ(At<uint64_t>(bytes, 64), t.crcTableOffset);
  EXPECT_EQ(At<uint64_t>(bytes, 72), t.fileSize);
  // find_first_not_of returns 124 only if bytes 80 to 123 are zero and byte 124, the checksum's
  // first byte, is not; the second part holds for this Sample's checksum.
  EXPECT_EQ(bytes.find_first_not_of('\0', 80), 124u);  // zeros up to the checksum
  // CRC-32C seeded with 0 over the first 124 bytes, so it covers magic, version, byte-order word,
  // fields and padding but not itself.
  EXPECT_EQ(At<uint32_t>(bytes, 124), Crc32c(0, bytes.data(), 124));
}

TEST(IndexFileTrailer, DecodeReadsBackAndNamesEachFault) {
  const std::string sound = index_trailer::Encode(kTrailerKind, Sample());
  struct Case {
    size_t offset;  // the byte changed (sound.size(): none)
    index_trailer::Check want;
  };
  // Each case flips bit 0x40 of one byte: 0 and 7 are the magic's ends, 8 the version, 12 the
  // byte-order word; 16, 100 and 127 are caught only by the checksum. Flipping 8 or 12 also breaks
  // the checksum yet gets its own answer, so Decode checks version and byte order before the
  // checksum.
  const Case cases[] = {
      {sound.size(), index_trailer::Check::kSound}, {0, index_trailer::Check::kNotOne},
      {7, index_trailer::Check::kNotOne},           {8, index_trailer::Check::kOtherVersion},
      {12, index_trailer::Check::kOtherByteOrder},  {16, index_trailer::Check::kDamaged},
      {100, index_trailer::Check::kDamaged},        {127, index_trailer::Check::kDamaged},
  };
  for (const Case& c : cases) {
    std::string bytes = sound;
    if (c.offset < bytes.size()) bytes[c.offset] ^= 0x40;
    Trailer out;
    // 999 is a sentinel: Decode must write nothing into out unless the trailer is sound.
    out.segmentCount = 999;
    const auto got = index_trailer::Decode(kTrailerKind, reinterpret_cast<const uint8_t*>(bytes.data()), out);
    EXPECT_EQ(got, c.want) << "byte " << c.offset;
    if (c.want == index_trailer::Check::kSound) {
      // Re-encoding what Decode read must give back the same bytes, proving every field was read
      // back.
      EXPECT_EQ(index_trailer::Encode(kTrailerKind, out), sound);
    } else {
      EXPECT_EQ(out.segmentCount, 999u) << "byte " << c.offset << ": a bad trailer must leave the fields alone";
    }
  }
}

}  // namespace
}  // namespace mirt
