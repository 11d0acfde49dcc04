// The vector part of the folded finder's scan for a key of ASCII characters:
// the next block of text where two key bytes stand at their distance (either
// case for letters), or where one of a few other characters ends (by its last
// two bytes). SSE2, and AVX2 where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirt {

struct AsciiBlockScan {
  // The key bytes looked for at offsets at[0] <= at[1] of a start, folded by
  // OR-ing fold[] (0x20 for a letter, else 0).
  uint8_t want[2] = {0, 0}, fold[2] = {0, 0};
  size_t at[2] = {0, 0};
  // The other characters' last two bytes: prev at i - 1, and at i a byte
  // from last to lastHigh (a range covers the ligatures U+FB00..FB06).
  uint8_t last[8] = {}, lastHigh[8] = {}, prev[8] = {};
  size_t specials = 0;
  // A start also needs a byte of 0x80 or more before it (highBefore), and
  // one at start + afterAt (checkAfter) unless that byte, folded by OR-ing
  // afterFold, is afterWant (when afterAscii).
  bool highBefore = false, checkAfter = false, afterAscii = false;
  size_t afterAt = 0;
  uint8_t afterWant = 0, afterFold = 0;

  // Picks the widest vector code the processor runs, up to maxWidth bytes
  // a block (the tests try each).
  void Prepare(size_t maxWidth = 32);
  // From i (at least 1), the next block with a candidate: its first
  // position in i, a bit per position for starts and for special characters'
  // last bytes. False when no whole block is left; i is then where the byte
  // by byte scan goes on.
  bool Next(const uint8_t* p, size_t n, size_t& i, uint64_t& starts, uint64_t& specialEnds) const {
    return next_(*this, p, n, i, starts, specialEnds);
  }
  size_t Width() const { return width_; }

 private:
  using NextFn = bool (*)(const AsciiBlockScan&, const uint8_t*, size_t, size_t&, uint64_t&, uint64_t&);
  NextFn next_ = nullptr;
  size_t width_ = 1;
};

}  // namespace mirt
