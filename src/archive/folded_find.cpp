/*
 * Finds a word in raw bytes as if both had been case-folded, without folding the text. The
 * constructor folds the word, picks two filter offsets by byte rarity, stores the bytes that fold
 * to each filter byte, and chooses a search function for the processor and the unit limit; FindIn
 * calls that function. Each search tests every start's two filter bytes against both spellings,
 * and only starts that pass go to MiddleMatches, which folds and compares the whole word.
 */
#include "archive/folded_find.h"

#include <array>
#include <atomic>
#include <cstring>

#include "archive/text_fold.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIRT_X86 1
#endif

namespace mirt {

// Starts are scanned in ascending order, and candidates within a block lowest bit first, so the
// first confirmed candidate is the first occurrence.
struct NeedleSearch {
  // A candidate's other bytes still need the fold; the two filter bytes are
  // known to match (checking them again costs less than skipping them).
  static inline bool MiddleMatches(const FoldedNeedle& needle, const uint8_t* at) {
    const std::string& w = needle.word_;
    for (size_t j = 0, n = w.size(); j < n; ++j)
      if (FoldByte(at[j]) != static_cast<uint8_t>(w[j])) return false;
    return true;
  }

  static size_t FindScalarFrom(const FoldedNeedle& needle, const uint8_t* hay, size_t n, size_t i) {
    size_t len = needle.size();
    // Checking len > n first keeps n - len from wrapping; e.g. n=10, len=3 tests starts i to 7.
    if (len > n) return FoldedNeedle::npos;
    for (size_t stop = n - len; i <= stop; ++i) {
      uint8_t a = hay[i + needle.off1_], b = hay[i + needle.off2_];
      if ((a == needle.first_[0] || a == needle.first_[1]) && (b == needle.last_[0] || b == needle.last_[1]) &&
          MiddleMatches(needle, hay + i))
        return i;
    }
    return FoldedNeedle::npos;
  }

  static size_t FindEmptyAware(const FoldedNeedle& needle, const uint8_t* hay, size_t n) {
    // An empty word keeps zero filter bytes, so without this return the scan would compare text
    // bytes against those zeros.
    if (needle.size() == 0) return 0;
    return FindScalarFrom(needle, hay, n, 0);
  }

#ifdef MIRT_X86
  static size_t FindSse2(const FoldedNeedle& needle, const uint8_t* hay, size_t n) {
    size_t len = needle.size();
    if (len == 0) return 0;
    if (len > n) return FoldedNeedle::npos;
    size_t last = len - 1;
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(needle.first_[0]));
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(needle.first_[1]));
    const __m128i l0 = _mm_set1_epi8(static_cast<char>(needle.last_[0]));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(needle.last_[1]));
    size_t i = 0;
    // Each round reads 16 bytes from i+off, and off is at most last, so reads stay inside hay; bit
    // k of the mask stands for start i+k. E.g. n=40, len=5: rounds run at i=0 and 16, and
    // FindScalarFrom covers starts 32 to 35.
    for (; i + last + 16 <= n; i += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + needle.off1_));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + needle.off2_));
      __m128i m = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                                _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1)));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
      while (mask) {
        unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if (MiddleMatches(needle, hay + i + bit)) return i + bit;
        mask &= mask - 1;
      }
    }
    return FindScalarFrom(needle, hay, n, i);
  }

  static __attribute__((target("avx2"))) size_t FindAvx2(const FoldedNeedle& needle, const uint8_t* hay, size_t n) {
    size_t len = needle.size();
    if (len == 0) return 0;
    if (len > n) return FoldedNeedle::npos;
    size_t last = len - 1;
    const __m256i f0 = _mm256_set1_epi8(static_cast<char>(needle.first_[0]));
    const __m256i f1 = _mm256_set1_epi8(static_cast<char>(needle.first_[1]));
    const __m256i l0 = _mm256_set1_epi8(static_cast<char>(needle.last_[0]));
    const __m256i l1 = _mm256_set1_epi8(static_cast<char>(needle.last_[1]));
    size_t i = 0;
    // Two vectors a round: one 64-bit candidate mask, one branch for the common
    // case of no candidate at all.
    for (; i + last + 64 <= n; i += 64) {
      const uint8_t* p = hay + i;
      __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + needle.off1_));
      __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + needle.off2_));
      __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + needle.off1_));
      __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + needle.off2_));
      __m256i m0 = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a0, f0), _mm256_cmpeq_epi8(a0, f1)),
                                    _mm256_or_si256(_mm256_cmpeq_epi8(b0, l0), _mm256_cmpeq_epi8(b0, l1)));
      __m256i m1 = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a1, f0), _mm256_cmpeq_epi8(a1, f1)),
                                    _mm256_or_si256(_mm256_cmpeq_epi8(b1, l0), _mm256_cmpeq_epi8(b1, l1)));
      // Bits 0-31 come from the first 32 starts and bits 32-63 from the next 32, so a bit's index
      // is its start's distance from p.
      uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(m0)) |
                      (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m1))) << 32);
      while (mask) {
        unsigned bit = static_cast<unsigned>(__builtin_ctzll(mask));
        if (MiddleMatches(needle, p + bit)) return i + bit;
        mask &= mask - 1;
      }
    }
    // At most one round runs here, for what the 64-byte loop leaves; the scalar scan covers the
    // rest.
    for (; i + last + 32 <= n; i += 32) {
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + needle.off1_));
      __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + needle.off2_));
      __m256i m = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, f0), _mm256_cmpeq_epi8(a, f1)),
                                   _mm256_or_si256(_mm256_cmpeq_epi8(b, l0), _mm256_cmpeq_epi8(b, l1)));
      uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(m));
      while (mask) {
        unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if (MiddleMatches(needle, hay + i + bit)) return i + bit;
        mask &= mask - 1;
      }
    }
    return FindScalarFrom(needle, hay, n, i);
  }

  static __attribute__((target("avx512f,avx512bw"))) size_t FindAvx512(const FoldedNeedle& needle, const uint8_t* hay,
                                                                       size_t n) {
    size_t len = needle.size();
    if (len == 0) return 0;
    if (len > n) return FoldedNeedle::npos;
    size_t last = len - 1;
    const __m512i f0 = _mm512_set1_epi8(static_cast<char>(needle.first_[0]));
    const __m512i f1 = _mm512_set1_epi8(static_cast<char>(needle.first_[1]));
    const __m512i l0 = _mm512_set1_epi8(static_cast<char>(needle.last_[0]));
    const __m512i l1 = _mm512_set1_epi8(static_cast<char>(needle.last_[1]));
    const uint8_t* h1 = hay + needle.off1_;
    const uint8_t* h2 = hay + needle.off2_;
    size_t i = 0;
    for (; i + last + 64 <= n; i += 64) {
      __m512i a = _mm512_loadu_si512(h1 + i);
      __m512i b = _mm512_loadu_si512(h2 + i);
      uint64_t mask = (_mm512_cmpeq_epi8_mask(a, f0) | _mm512_cmpeq_epi8_mask(a, f1)) &
                      (_mm512_cmpeq_epi8_mask(b, l0) | _mm512_cmpeq_epi8_mask(b, l1));
      while (mask) {
        unsigned bit = static_cast<unsigned>(__builtin_ctzll(mask));
        if (MiddleMatches(needle, hay + i + bit)) return i + bit;
        mask &= mask - 1;
      }
    }
    // The last starting points, fewer than 64, in one masked step: the
    // loads touch no byte past the haystack.
    if (i + last < n) {
      // Here n - last - i is between 1 and 63. E.g. n=100, len=5: the loop stops at i=64, and
      // starts gets 32 bits for starts 64 to 95, the last possible one.
      const __mmask64 starts = (uint64_t(1) << (n - last - i)) - 1;
      __m512i a = _mm512_maskz_loadu_epi8(starts, h1 + i);
      __m512i b = _mm512_maskz_loadu_epi8(starts, h2 + i);
      uint64_t mask = (_mm512_cmpeq_epi8_mask(a, f0) | _mm512_cmpeq_epi8_mask(a, f1)) &
                      (_mm512_cmpeq_epi8_mask(b, l0) | _mm512_cmpeq_epi8_mask(b, l1)) & starts;
      while (mask) {
        unsigned bit = static_cast<unsigned>(__builtin_ctzll(mask));
        if (MiddleMatches(needle, hay + i + bit)) return i + bit;
        mask &= mask - 1;
      }
    }
    return FoldedNeedle::npos;
  }
#endif
};

namespace {

// 3 = the best the processor has, 2 = at most AVX2, 1 = SSE2.
std::atomic<int> vectorUnitLimit{3};

// How common each folded byte is in forum text, roughly (255 = the blank).
// Letters count both cases; bytes not named are rare.
struct ByteFrequency {
  std::array<uint8_t, 256> of{};
  constexpr ByteFrequency() {
    // Every byte starts at 8 (ASCII) or 4 (others) before the ranked list overrides its own bytes;
    // lookups use folded bytes, so only upper-case letters are ranked.
    for (int b = 0; b < 256; ++b) of[b] = b < 128 ? 8 : 4;
    const char* byRank = " ETAOINSRHLDCUM\nFPGWYB,.VK0123456789'-\"X():/JQZ";
    const uint8_t values[] = {255, 220, 200, 190, 185, 180, 178, 170, 165, 160, 140, 135, 120, 110, 105, 100,
                              95,  90,  88,  85,  80,  75,  70,  70,  60,  50,  40,  40,  40,  40,  40,  40,
                              40,  40,  40,  40,  35,  35,  30,  25,  20,  20,  20,  20,  18,  15,  15};
    // The 47 ranked bytes take the 47 values in order, and the loop ends at the string's
    // terminating zero.
    for (int k = 0; byRank[k]; ++k) of[static_cast<uint8_t>(byRank[k])] = values[k];
  }
};
constexpr ByteFrequency kByteFrequency{};

}  // namespace

void FoldedNeedle::LimitVectorUnit(std::string_view kind) {
  // Any kind other than "sse2" or "avx2" gives 3, which means no limit.
  vectorUnitLimit.store(kind == "sse2" ? 1 : kind == "avx2" ? 2 : 3, std::memory_order_relaxed);
}

FoldedNeedle::FoldedNeedle(std::string_view word) : word_(FoldedUpper(word)) {
  if (!word_.empty()) {
    // The rarest byte, then the rarest other byte value (or the same
    // value elsewhere); a one-byte word filters on that byte twice.
    auto freq = [&](size_t j) { return kByteFrequency.of[static_cast<uint8_t>(word_[j])]; };
    // off1_ is the earliest offset with the lowest frequency, because a strict < keeps the first
    // one on a tie.
    off1_ = 0;
    for (size_t j = 1; j < word_.size(); ++j)
      if (freq(j) < freq(off1_)) off1_ = j;
    off2_ = off1_;
    for (size_t j = 0; j < word_.size(); ++j) {
      if (j == off1_) continue;
      // off2_ takes the first other offset, then moves to a byte of a different value, and among
      // those to the rarer. E.g. "QUIZ": Q and Z are 15, U 110, I 180; off1_=0, and off2_ goes to
      // 1 (U), stays there past I, then moves to 3 (Z).
      bool better =
          off2_ == off1_ || (word_[j] != word_[off1_] && (word_[off2_] == word_[off1_] || freq(j) < freq(off2_)));
      if (better) off2_ = j;
    }
    // "QUIZ" scores 15 * 15 = 225. Only a one-byte word has off2_ == off1_, and its second factor
    // of 256 is above any table value, so it scores worse than any pair.
    score_ = static_cast<uint32_t>(freq(off1_)) * (off2_ == off1_ ? 256u : freq(off2_));
    uint8_t f = static_cast<uint8_t>(word_[off1_]), l = static_cast<uint8_t>(word_[off2_]);
    first_[0] = first_[1] = f;
    last_[0] = last_[1] = l;
    // The other byte that folds to the same value, if any (its lower case).
    for (int b = 0; b < 256; ++b) {
      // Skipping f and l leaves only other bytes that fold to them for the second slots; when
      // there are none, both entries stay equal and the filter compares the same byte twice.
      if (b == f || b == l) continue;
      if (FoldByte(static_cast<uint8_t>(b)) == f) first_[1] = static_cast<uint8_t>(b);
      if (FoldByte(static_cast<uint8_t>(b)) == l) last_[1] = static_cast<uint8_t>(b);
    }
  }
#ifdef MIRT_X86
  // The limit is read once, so a needle keeps its function after a later LimitVectorUnit.
  const int unit = vectorUnitLimit.load(std::memory_order_relaxed);
  // __builtin_cpu_supports tests the running processor, so a single build picks its unit at run
  // time; SSE2 is used with no check.
  if (unit >= 3 && __builtin_cpu_supports("avx512bw")) {
    find_ = &NeedleSearch::FindAvx512;
    kind_ = "avx512";
  } else if (unit >= 2 && __builtin_cpu_supports("avx2")) {
    find_ = &NeedleSearch::FindAvx2;
    kind_ = "avx2";
  } else {
    find_ = &NeedleSearch::FindSse2;
    kind_ = "sse2";
  }
#else
  // Off x86 only the scalar scan exists, reached through FindEmptyAware for the empty word.
  find_ = &NeedleSearch::FindEmptyAware;
  kind_ = "scalar";
#endif
}

}  // namespace mirt
