/*
 * Counts the grid cells of UTF-8 text. TextWidth splits the text at grapheme cluster boundaries,
 * and ClusterWidth sizes each cluster mostly from its first code point, which CodePointWidth maps
 * to 0, 1 or 2 cells.
 */
#include "text/display_width.h"

#include <utf8proc.h>

#include "text/grapheme.h"
#include "text/utf8.h"

namespace mirt {

int CodePointWidth(uint32_t cp) {
  const utf8proc_category_t cat = utf8proc_category(static_cast<int32_t>(cp));
  if (cat == UTF8PROC_CATEGORY_CC || cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME ||
      cat == UTF8PROC_CATEGORY_CF || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP)
    return 0;
  // Vowel and final jamo join the leading jamo's two cells.
  if ((cp >= 0x1160 && cp <= 0x11FF) || (cp >= 0xD7B0 && cp <= 0xD7FF)) return 0;
  const int w = utf8proc_charwidth(static_cast<int32_t>(cp));
  return w > 2 ? 2 : w;
}

int ClusterWidth(std::string_view text, size_t begin, size_t end) {
  if (begin >= end) return 0;
  uint32_t first;
  if (DecodeUtf8(text, begin, first) == 0) return 1;
  const int w = CodePointWidth(first);
  if (w == 2) return 2;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<int32_t>(first));
  // Decodes the first code point again only to learn its byte length n; first keeps the same
  // value.
  const size_t n = DecodeUtf8(text, begin, first);
  // Only a cluster with bytes after its first code point reaches the pair checks. If the second
  // code point is ill-formed, the cluster keeps the first code point's width.
  if (begin + n < end) {
    uint32_t second;
    if (DecodeUtf8(text, begin + n, second) != 0) {
      if (p->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR &&
          utf8proc_get_property(static_cast<int32_t>(second))->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR)
        return 2;
      if (second == 0xFE0F && p->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC) return 2;
    }
  }
  return w;
}

size_t TextWidth(std::string_view text) {
  size_t cells = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t next = NextClusterBoundary(text, i);
    // ClusterWidth returns 0, 1 or 2, so the cast to size_t never sees a negative value.
    cells += static_cast<size_t>(ClusterWidth(text, i, next));
    i = next;
  }
  return cells;
}

}  // namespace mirt
