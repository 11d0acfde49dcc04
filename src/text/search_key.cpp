#include "text/search_key.h"

#include <utf8proc.h>

#include <cstdlib>

#include "text/utf8.h"

namespace mirt {
namespace {

constexpr utf8proc_option_t kFold = static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE);

// Hangul vowel and trailing jamo join the syllable before them by the
// algorithmic composition, which the composition index does not list.
bool IsHangulJoiner(uint32_t cp) { return (cp >= 0x1161 && cp <= 0x1175) || (cp >= 0x11A8 && cp <= 0x11C2); }

bool ComposesAsSecond(uint32_t cp) {
  const uint16_t comb = utf8proc_get_property(static_cast<int32_t>(cp))->comb_index;
  return (comb >= 0x8000 && comb != 0xFFFF) || IsHangulJoiner(cp);
}

}  // namespace

size_t FoldDecompose(uint32_t cp, int32_t* out) {
  int boundclass = 0;
  const utf8proc_ssize_t n =
      utf8proc_decompose_char(static_cast<int32_t>(cp), out, kMaxFoldExpansion, kFold, &boundclass);
  if (n <= 0 || static_cast<size_t>(n) > kMaxFoldExpansion) {
    out[0] = static_cast<int32_t>(cp);
    return 1;
  }
  return static_cast<size_t>(n);
}

bool StartsFoldRun(uint32_t cp) {
  if (cp < 0x80) return true;  // ASCII: starters that never compose as the second part
  int32_t buf[kMaxFoldExpansion];
  FoldDecompose(cp, buf);
  const uint32_t first = static_cast<uint32_t>(buf[0]);
  return utf8proc_get_property(buf[0])->combining_class == 0 && !ComposesAsSecond(first);
}

size_t ComposeFolded(int32_t* cps, size_t n) {
  // Canonical order: a stable insertion sort of each run of non-starters by
  // combining class (runs are short except in hostile text, where this is
  // what any normaliser does).
  for (size_t i = 1; i < n; ++i) {
    const int32_t c = cps[i];
    const int cc = utf8proc_get_property(c)->combining_class;
    if (cc == 0) continue;
    size_t j = i;
    while (j > 0) {
      const int pc = utf8proc_get_property(cps[j - 1])->combining_class;
      if (pc <= cc) break;
      cps[j] = cps[j - 1];
      --j;
    }
    cps[j] = c;
  }
  const utf8proc_ssize_t m = utf8proc_normalize_utf32(cps, static_cast<utf8proc_ssize_t>(n),
                                                      static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE));
  return m < 0 ? n : static_cast<size_t>(m);
}

void AppendCodePoints(const int32_t* cps, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) AppendUtf8(static_cast<uint32_t>(cps[i]), out);
}

std::string SearchKey(std::string_view utf8) {
  const std::string valid = ToValidUtf8(utf8);
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), static_cast<utf8proc_ssize_t>(valid.size()),
                   &mapped, static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_COMPOSE | UTF8PROC_STABLE));
  std::string key;
  if (n >= 0) key.assign(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
  std::free(mapped);
  return key;
}

}  // namespace mirt
