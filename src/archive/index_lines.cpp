#include "archive/index_lines.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "archive/topic_record.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIRT_X86 1
#endif

namespace mirt {
namespace {

// The TABs and LFs of blocks 64-byte blocks, as one bit per byte.
using MaskFn = void (*)(const char* p, size_t blocks, uint64_t* tabs, uint64_t* lfs);

[[maybe_unused]] void MasksScalar(const char* p, size_t blocks, uint64_t* tabs, uint64_t* lfs) {
  for (size_t b = 0; b < blocks; ++b, p += 64) {
    uint64_t tab = 0, lf = 0;
    for (int k = 0; k < 64; ++k) {
      tab |= static_cast<uint64_t>(p[k] == '\t') << k;
      lf |= static_cast<uint64_t>(p[k] == '\n') << k;
    }
    tabs[b] = tab;
    lfs[b] = lf;
  }
}

#ifdef MIRT_X86
void MasksSse2(const char* p, size_t blocks, uint64_t* tabs, uint64_t* lfs) {
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n');
  for (size_t b = 0; b < blocks; ++b, p += 64) {
    uint64_t t = 0, l = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      t |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)))) << (16 * k);
      l |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * k);
    }
    tabs[b] = t;
    lfs[b] = l;
  }
}

__attribute__((target("avx2"))) void MasksAvx2(const char* p, size_t blocks, uint64_t* tabs, uint64_t* lfs) {
  const __m256i tab = _mm256_set1_epi8('\t'), lf = _mm256_set1_epi8('\n');
  for (size_t b = 0; b < blocks; ++b, p += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const uint64_t t0 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, tab)));
    const uint64_t t1 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, tab)));
    const uint64_t l0 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, lf)));
    const uint64_t l1 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, lf)));
    tabs[b] = t0 | t1 << 32;
    lfs[b] = l0 | l1 << 32;
  }
}

__attribute__((target("avx512f,avx512bw"))) void MasksAvx512(const char* p, size_t blocks, uint64_t* tabs,
                                                             uint64_t* lfs) {
  const __m512i tab = _mm512_set1_epi8('\t'), lf = _mm512_set1_epi8('\n');
  for (size_t b = 0; b < blocks; ++b, p += 64) {
    const __m512i v = _mm512_loadu_si512(p);
    tabs[b] = _mm512_cmpeq_epi8_mask(v, tab);
    lfs[b] = _mm512_cmpeq_epi8_mask(v, lf);
  }
}
#endif

std::atomic<int> unitLimit{3};

struct Unit {
  MaskFn masks;
  const char* name;
};

Unit ChosenUnit() {
#ifdef MIRT_X86
  const int limit = unitLimit.load(std::memory_order_relaxed);
  if (limit >= 3 && __builtin_cpu_supports("avx512bw")) return {MasksAvx512, "avx512"};
  if (limit >= 2 && __builtin_cpu_supports("avx2")) return {MasksAvx2, "avx2"};
  return {MasksSse2, "sse2"};
#else
  return {MasksScalar, "scalar"};
#endif
}

// BasicVal of [p, end).
inline int64_t SlowNumber(const char* p, const char* end) {
  return BasicVal(std::string_view(p, static_cast<size_t>(end - p)));
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr uint64_t kZeros = 0x3030303030303030ull;

inline bool AllDigits(uint64_t v) {
  return (v & 0xF0F0F0F0F0F0F0F0ull) == kZeros && ((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) == kZeros;
}

// Eight ASCII digits, the first (most significant) in the lowest byte.
inline uint64_t EightDigits(uint64_t v) {
  v -= kZeros;
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

// The n <= 8 bytes before end as eight digits, with zeros in front.
inline uint64_t LastBytes(const char* end, size_t n) {
  uint64_t v;
  std::memcpy(&v, end - 8, 8);
  const uint64_t keep = ~0ull << (8 * (8 - n));
  return (v & keep) | (kZeros & ~keep);
}

// BasicVal of [p, end), where text <= p is where the readable bytes start.
// A field of 1 to 16 digits and nothing else (nearly every one) is converted
// eight digits at a time, without a branch per digit.
inline int64_t Number(const char* text, const char* p, const char* end) {
  const size_t n = static_cast<size_t>(end - p);
  if (n - 1 < 8 && end - text >= 8) {
    const uint64_t v = LastBytes(end, n);
    if (AllDigits(v)) return static_cast<int64_t>(EightDigits(v));
  } else if (n - 9 < 8 && end - text >= 16) {
    uint64_t low;
    std::memcpy(&low, end - 8, 8);
    const uint64_t high = LastBytes(end - 8, n - 8);
    if (AllDigits(low) && AllDigits(high))
      return std::min<int64_t>(static_cast<int64_t>(EightDigits(high) * 100000000ull + EightDigits(low)),
                               kMaxArchiveNumber);
  }
  return SlowNumber(p, end);
}
#else
inline int64_t Number(const char*, const char* p, const char* end) { return SlowNumber(p, end); }
#endif

#ifdef MIRT_X86
// Number with the digits in vector lanes: up to sixteen at once.
constexpr char kKeepLast[32] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

__attribute__((target("sse4.1"))) inline int64_t VectorNumber(const char* text, const char* p, const char* end) {
  const size_t n = static_cast<size_t>(end - p);
  if (n - 1 < 16 && end - text >= 16) {
    // The field's n bytes as digits, zeros before them.
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepLast + n));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i digits = _mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), keep);
    if (_mm_testz_si128(_mm_subs_epu8(digits, _mm_set1_epi8(9)), _mm_set1_epi8(-1))) {
      const __m128i pairs =
          _mm_maddubs_epi16(digits, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
      const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
      const __m128i eights =
          _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
      const uint64_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
      const uint64_t low = static_cast<uint32_t>(_mm_extract_epi32(eights, 1));
      return std::min<int64_t>(static_cast<int64_t>(high * 100000000ull + low), kMaxArchiveNumber);
    }
  }
  return SlowNumber(p, end);
}
#endif

// Any line, field by field: the record is the line + TAB + forum, so with
// three or four TABs in the line the forum number itself is field 5 or 6.
IndexEntry AnyLine(const char* text, size_t start, size_t end, int forum) {
  const char* line = text + start;
  const size_t size = end - start;
  size_t tabs = 0, f5 = 0, f5End = 0, f6 = 0, f6End = 0;
  for (const char* at = line; tabs < 6;) {
    at = static_cast<const char*>(std::memchr(at, '\t', static_cast<size_t>(line + size - at)));
    if (!at) break;
    const size_t i = static_cast<size_t>(at - line);
    ++tabs;
    if (tabs == 4) {
      f5 = i + 1;
    } else if (tabs == 5) {
      f5End = i;
      f6 = i + 1;
    } else if (tabs == 6) {
      f6End = i;
    }
    ++at;
  }
  IndexEntry e{start, size, 0, 0};
  if (tabs >= 4) e.pos = Number(text, line + f5, line + (tabs >= 5 ? f5End : size));
  if (tabs >= 5) e.len = Number(text, line + f6, line + (tabs >= 6 ? f6End : size));
  if (tabs == 3) e.pos = forum;
  if (tabs == 4) e.len = forum;
  return e;
}

inline unsigned HighBit(uint64_t m) { return 63u - static_cast<unsigned>(__builtin_clzll(m)); }

// One pass over TAB and LF bit masks, a batch of 64-byte blocks at a time.
// A line of six fields (five TABs: nearly every line) is never walked byte
// by byte: its TABs are counted in the masks, and fields 5 and 6 lie between
// its last two TABs and its end. Other lines go field by field.
template <bool kVectorNumbers>
__attribute__((always_inline)) inline void ParseWith(MaskFn masks, const char* text, size_t size, int forum,
                                                     std::vector<IndexEntry>& entries) {
  constexpr size_t kBatch = 64;
  uint64_t tabs[kBatch], lfs[kBatch];
  const size_t blocks = size / 64;
  size_t lineStart = 0;
  unsigned lineTabs = 0;                  // TABs of the current line in the blocks before
  size_t lastTab = 0, beforeLastTab = 0;  // the two latest TABs in the blocks before
  for (size_t b0 = 0; b0 < blocks; b0 += kBatch) {
    const size_t batch = std::min(kBatch, blocks - b0);
    masks(text + b0 * 64, batch, tabs, lfs);
    for (size_t k = 0; k < batch; ++k) {
      const size_t base = (b0 + k) * 64;
      const uint64_t tab = tabs[k];
      uint64_t lf = lfs[k];
      unsigned from = 0;  // the bit the current line starts at in this block
      while (lf) {
        const unsigned p = static_cast<unsigned>(__builtin_ctzll(lf));
        const uint64_t before = tab & ((1ull << p) - 1);
        const size_t end = base + p;
        if (lineTabs + static_cast<unsigned>(__builtin_popcountll(before >> from)) == 5) {
          // The line's last two TABs are the latest two before its LF.
          size_t t5, t4;
          if (before) {
            const unsigned h = HighBit(before);
            const uint64_t rest = before & ~(1ull << h);
            t5 = base + h;
            t4 = rest ? base + HighBit(rest) : lastTab;
          } else {
            t5 = lastTab;
            t4 = beforeLastTab;
          }
          int64_t pos, len;
#ifdef MIRT_X86
          if constexpr (kVectorNumbers) {
            pos = VectorNumber(text, text + t4 + 1, text + t5);
            len = VectorNumber(text, text + t5 + 1, text + end);
          } else
#endif
          {
            pos = Number(text, text + t4 + 1, text + t5);
            len = Number(text, text + t5 + 1, text + end);
          }
          entries.push_back({lineStart, end - lineStart, pos, len});
        } else {
          entries.push_back(AnyLine(text, lineStart, end, forum));
        }
        lineStart = end + 1;
        lineTabs = 0;
        from = p + 1;
        lf &= lf - 1;
      }
      if (from < 64) lineTabs += static_cast<unsigned>(__builtin_popcountll(tab >> from));
      if (tab) {
        const unsigned h = HighBit(tab);
        const uint64_t rest = tab & ~(1ull << h);
        beforeLastTab = rest ? base + HighBit(rest) : lastTab;
        lastTab = base + h;
      }
    }
  }
  for (size_t i = blocks * 64; i < size; ++i) {
    if (text[i] != '\n') continue;
    entries.push_back(AnyLine(text, lineStart, i, forum));
    lineStart = i + 1;
  }
}

#ifdef MIRT_X86
// The TAB counts take one instruction where the processor has it; with the
// wider vector units come the vector numbers.
__attribute__((target("popcnt"))) void ParseWithPopcnt(MaskFn masks, const char* text, size_t size, int forum,
                                                       std::vector<IndexEntry>& entries) {
  ParseWith<false>(masks, text, size, forum, entries);
}

__attribute__((target("popcnt,sse4.1"), flatten)) void ParseWithVectorNumbers(MaskFn masks, const char* text,
                                                                              size_t size, int forum,
                                                                              std::vector<IndexEntry>& entries) {
  ParseWith<true>(masks, text, size, forum, entries);
}
#endif

}  // namespace

void ParseIndexLines(const char* text, size_t size, int forum, std::vector<IndexEntry>& entries) {
  const Unit unit = ChosenUnit();
#ifdef MIRT_X86
  if (unit.masks != MasksSse2 && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("sse4.1"))
    return ParseWithVectorNumbers(unit.masks, text, size, forum, entries);
  if (__builtin_cpu_supports("popcnt")) return ParseWithPopcnt(unit.masks, text, size, forum, entries);
#endif
  ParseWith<false>(unit.masks, text, size, forum, entries);
}

const char* IndexVectorUnit() { return ChosenUnit().name; }

void LimitIndexVectorUnit(std::string_view kind) {
  unitLimit.store(kind == "sse2" ? 1 : kind == "avx2" ? 2 : 3, std::memory_order_relaxed);
}

}  // namespace mirt
