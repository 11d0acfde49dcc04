/*
 * Finds candidate positions a block of 16 or 32 bytes at a time: places where a key could start,
 * and places where a special character ends. The caller's byte by byte scan does the exact check.
 * Prepare stores a width and a function pointer, and Next calls through that pointer. The pointer
 * leads either to a vector loop or to NextBytes, which finds nothing. Each loop rebuilds its
 * broadcast constants from the struct on every call. It then steps i by the block width until a
 * block has a bit in either mask or no whole block fits.
 */
#include "text/folded_finder_ascii_scan.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define MIRT_X86 1
#endif

namespace mirt {
namespace {

// Without vectors (away from x86): the caller's byte by byte scan does it all.
bool NextBytes(const AsciiBlockScan&, const uint8_t*, size_t, size_t&, uint64_t&, uint64_t&) { return false; }

#if defined(MIRT_X86)
// How far past a start the loads reach.
size_t Reach(const AsciiBlockScan& s) { return s.checkAfter && s.afterAt > s.at[1] ? s.afterAt : s.at[1]; }

// Bit k of starts is set when position i + k passes every start test, and bit k of ends when byte
// i + k closes a special character. The loads at p + i - 1 are why i must be at least 1.
bool NextSse2(const AsciiBlockScan& s, const uint8_t* p, size_t n, size_t& i, uint64_t& starts, uint64_t& ends) {
  __m128i last[8], high[8], prev[8];
  for (size_t j = 0; j < s.specials; ++j) {
    last[j] = _mm_set1_epi8(static_cast<char>(s.last[j]));
    high[j] = _mm_set1_epi8(static_cast<char>(s.lastHigh[j]));
    prev[j] = _mm_set1_epi8(static_cast<char>(s.prev[j]));
  }
  const __m128i want0 = _mm_set1_epi8(static_cast<char>(s.want[0])), fold0 = _mm_set1_epi8(static_cast<char>(s.fold[0]));
  const __m128i want1 = _mm_set1_epi8(static_cast<char>(s.want[1])), fold1 = _mm_set1_epi8(static_cast<char>(s.fold[1]));
  const __m128i afterWant = _mm_set1_epi8(static_cast<char>(s.afterWant));
  const __m128i afterFold = _mm_set1_epi8(static_cast<char>(s.afterFold));
  // Reach keeps the last loaded byte inside the text. With no after check, at[1] = 5 and n = 40,
  // blocks start at i = 1 and 17. At 33, 33 + 5 + 16 > 40 ends the loop, and false is returned
  // with i = 33.
  for (; i + Reach(s) + 16 <= n; i += 16) {
    // OR-ing 0x20 into a letter's byte maps upper case onto lower, so one compare matches either
    // case; a fold of 0 makes other bytes match exactly.
    const __m128i at0 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + s.at[0])), fold0);
    const __m128i at1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + s.at[1])), fold1);
    starts = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at0, want0), _mm_cmpeq_epi8(at1, want1))));
    // Loading from i - 1 lines up each position with the byte before it, whose top bit movemask
    // reads directly.
    if (starts && s.highBefore)
      starts &= static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1))));
    if (starts && s.checkAfter) {
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + s.afterAt));
      unsigned ok = static_cast<unsigned>(_mm_movemask_epi8(after));
      if (s.afterAscii)
        ok |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(after, afterFold), afterWant)));
      starts &= ok;
    }
    ends = 0;
    if (s.specials) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
      __m128i any = _mm_setzero_si128();
      // max(b, last) == b means b >= last, and min(b, lastHigh) == b means b <= lastHigh, both
      // unsigned, which SSE2 has no direct compare for. For example, with last 0x80 and lastHigh
      // 0x86, byte 0x83 passes and 0x87 fails.
      for (size_t j = 0; j < s.specials; ++j)
        any = _mm_or_si128(any, _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(block, last[j]), block),
                                                            _mm_cmpeq_epi8(_mm_min_epu8(block, high[j]), block)),
                                              _mm_cmpeq_epi8(before, prev[j])));
      ends = static_cast<unsigned>(_mm_movemask_epi8(any));
    }
    // i stays at this block's first position, so the caller must move it on before calling again
    // or it gets the same block back.
    if (starts | ends) return true;
  }
  return false;
}

// The same tests over 32 bytes. The target attribute compiles AVX2 code for this function only, so
// it may run only after Prepare's processor check.
__attribute__((target("avx2"))) bool NextAvx2(const AsciiBlockScan& s, const uint8_t* p, size_t n, size_t& i,
                                              uint64_t& starts, uint64_t& ends) {
  __m256i last[8], high[8], prev[8];
  for (size_t j = 0; j < s.specials; ++j) {
    last[j] = _mm256_set1_epi8(static_cast<char>(s.last[j]));
    high[j] = _mm256_set1_epi8(static_cast<char>(s.lastHigh[j]));
    prev[j] = _mm256_set1_epi8(static_cast<char>(s.prev[j]));
  }
  const __m256i want0 = _mm256_set1_epi8(static_cast<char>(s.want[0]));
  const __m256i fold0 = _mm256_set1_epi8(static_cast<char>(s.fold[0]));
  const __m256i want1 = _mm256_set1_epi8(static_cast<char>(s.want[1]));
  const __m256i fold1 = _mm256_set1_epi8(static_cast<char>(s.fold[1]));
  const __m256i afterWant = _mm256_set1_epi8(static_cast<char>(s.afterWant));
  const __m256i afterFold = _mm256_set1_epi8(static_cast<char>(s.afterFold));
  for (; i + Reach(s) + 32 <= n; i += 32) {
    const __m256i at0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + s.at[0])), fold0);
    const __m256i at1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + s.at[1])), fold1);
    // Going through uint32_t keeps a set bit 31 of the int mask from sign-extending into the upper
    // half of the 64-bit starts.
    starts = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(at0, want0), _mm256_cmpeq_epi8(at1, want1))));
    if (starts && s.highBefore)
      starts &= static_cast<uint32_t>(
          _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i - 1))));
    if (starts && s.checkAfter) {
      const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + s.afterAt));
      uint32_t ok = static_cast<uint32_t>(_mm256_movemask_epi8(after));
      if (s.afterAscii)
        ok |= static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(after, afterFold), afterWant)));
      starts &= ok;
    }
    ends = 0;
    if (s.specials) {
      const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i - 1));
      __m256i any = _mm256_setzero_si256();
      for (size_t j = 0; j < s.specials; ++j)
        any = _mm256_or_si256(
            any, _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(block, last[j]), block),
                                                   _mm256_cmpeq_epi8(_mm256_min_epu8(block, high[j]), block)),
                                  _mm256_cmpeq_epi8(before, prev[j])));
      ends = static_cast<uint32_t>(_mm256_movemask_epi8(any));
    }
    if (starts | ends) return true;
  }
  return false;
}
#endif

}  // namespace

// Begins with the byte by byte fallback, so a maxWidth below 16 or a non-x86 build leaves Next
// finding nothing.
void AsciiBlockScan::Prepare(size_t maxWidth) {
  next_ = NextBytes;
  width_ = 1;
#if defined(MIRT_X86)
  if (maxWidth < 16) return;
  next_ = NextSse2;
  width_ = 16;
  if (maxWidth >= 32 && __builtin_cpu_supports("avx2")) {
    next_ = NextAvx2;
    width_ = 32;
  }
#endif
}

}  // namespace mirt
