// The 128-byte trailer that ends each of the search's index files (FORUM<n>.NGX
// and FORUM<n>.NGT): one codec, used by the writer and the reader of both.
//
//   offset  type     field
//   0       8 bytes  magic: the kind of file ("MIRTNGX\x1A", "MIRTNGT\x1A")
//   8       u32      the version of that kind's format
//   12      u32      byte-order mark 0x01020304 (the files are in native order)
//   16      ...      the kind's own fields, in the order its Fields lists them,
//                    each right after the one before (no padding is added: a
//                    kind that wants alignment lists an unused field), then
//                    zeros up to byte 124
//   124     u32      CRC-32C of bytes 0 to 123
//
// A kind lists its fields once, in a static member
//   template <class T, class Io> static void Fields(T& t, Io&& io)
// that calls io(t.field) for each field in file order; Encode and Decode
// both walk that one list, so the writer and the reader cannot disagree.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "archive/crc32c.h"
#include "archive/index_file_bytes.h"

namespace mirt::index_trailer {

inline constexpr size_t kBytes = 128;
inline constexpr size_t kFieldsAt = 16;
inline constexpr size_t kChecksumAt = kBytes - 4;
inline constexpr uint32_t kByteOrderMark = 0x01020304;

// What a kind of file puts in front of its fields.
struct Kind {
  char magic[8];
  uint32_t version;
};

// What Decode found, in the order it checks.
enum class Check {
  kSound,
  kNotOne,          // another magic: not such a file, or cut short
  kOtherByteOrder,  // written on a machine of the other byte order
  kOtherVersion,
  kDamaged,  // the checksum does not match
};

template <class Trailer>
std::string Encode(const Kind& kind, const Trailer& trailer) {
  std::string out(kind.magic, sizeof kind.magic);
  index_bytes::Put<uint32_t>(out, kind.version);
  index_bytes::Put<uint32_t>(out, kByteOrderMark);
  Trailer::Fields(trailer, [&out](const auto& field) { index_bytes::Put(out, field); });
  assert(out.size() <= kChecksumAt);
  out.resize(kChecksumAt, '\0');
  index_bytes::Put<uint32_t>(out, Crc32c(0, out.data(), out.size()));
  return out;
}

// Checks the kBytes bytes at t and, when they are a sound trailer of kind,
// reads its fields into out (left as they were otherwise).
template <class Trailer>
Check Decode(const Kind& kind, const uint8_t* t, Trailer& out) {
  if (std::memcmp(t, kind.magic, sizeof kind.magic) != 0) return Check::kNotOne;
  if (index_bytes::Get<uint32_t>(t + 12) != kByteOrderMark) return Check::kOtherByteOrder;
  if (index_bytes::Get<uint32_t>(t + 8) != kind.version) return Check::kOtherVersion;
  if (Crc32c(0, t, kChecksumAt) != index_bytes::Get<uint32_t>(t + kChecksumAt)) return Check::kDamaged;
  size_t at = kFieldsAt;
  Trailer::Fields(out, [t, &at](auto& field) {
    using T = std::remove_reference_t<decltype(field)>;
    assert(at + sizeof(T) <= kChecksumAt);
    field = index_bytes::Get<T>(t + at);
    at += sizeof(T);
  });
  return Check::kSound;
}

}  // namespace mirt::index_trailer
