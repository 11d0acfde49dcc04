// CRC-32C (Castagnoli), the checksum of the search's index files and of the
// importer's store blocks: the processor's instruction where it has one, else
// a slicing-by-8 table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirt {

// CRC-32C of n bytes, continuing from crc (0 to start).
uint32_t Crc32c(uint32_t crc, const void* data, size_t n);

}  // namespace mirt
