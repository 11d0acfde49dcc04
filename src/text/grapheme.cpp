#include "text/grapheme.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace mirt {
namespace {

int BoundClass(uint32_t cp) { return utf8proc_get_property(static_cast<int32_t>(cp))->boundclass; }

// Whether the rules always break between characters of these classes,
// whatever precedes them: only the rules for line ends and controls, and the
// default rule between characters that no other rule joins.
bool CertainBreak(int a, int b) {
  const bool ctlA = a == UTF8PROC_BOUNDCLASS_CR || a == UTF8PROC_BOUNDCLASS_LF || a == UTF8PROC_BOUNDCLASS_CONTROL;
  const bool ctlB = b == UTF8PROC_BOUNDCLASS_CR || b == UTF8PROC_BOUNDCLASS_LF || b == UTF8PROC_BOUNDCLASS_CONTROL;
  if (a == UTF8PROC_BOUNDCLASS_CR && b == UTF8PROC_BOUNDCLASS_LF) return false;
  if (ctlA || ctlB) return true;
  const bool plainA = a == UTF8PROC_BOUNDCLASS_OTHER || a == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
  const bool plainB = b == UTF8PROC_BOUNDCLASS_OTHER || b == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
  return plainA && plainB;
}

// NextClusterBoundary that stops at limit.
size_t NextBoundary(std::string_view text, size_t i, size_t limit) {
  if (i >= limit) return limit;
  uint32_t prev;
  if (DecodeUtf8(text, i, prev) == 0) return i + DecodeUtf8Lenient(text, i, prev);
  utf8proc_int32_t state = 0;
  i += DecodeUtf8(text, i, prev);
  while (i < limit) {
    uint32_t cp;
    const size_t n = DecodeUtf8(text, i, cp);
    if (n == 0) break;
    if (utf8proc_grapheme_break_stateful(static_cast<int32_t>(prev), static_cast<int32_t>(cp), &state)) break;
    prev = cp;
    i += n;
  }
  return i;
}

}  // namespace

size_t NextClusterBoundary(std::string_view text, size_t i) { return NextBoundary(text, i, text.size()); }

size_t PreviousClusterBoundary(std::string_view text, size_t i) {
  if (i > text.size()) i = text.size();
  if (i == 0) return 0;
  // Back to a certain boundary (or the text's start, or ill-formed bytes,
  // which are clusters of their own), within the bound.
  size_t start = i;
  int after = -1;  // the class of the character at start
  for (size_t k = 0; k < kMaxClusterLookBack && start > 0; ++k) {
    size_t q = start;
    while (q > 0 && start - q < 4 && !IsUtf8Lead(static_cast<unsigned char>(text[q - 1]))) --q;
    if (q > 0) --q;
    uint32_t cp;
    const size_t n = DecodeUtf8Lenient(text, q, cp);
    const bool ill = DecodeUtf8(text, q, cp) == 0;
    if (q + n != start || ill) {
      // Ill-formed bytes end here: they stand alone.
      if (start == i) return q + n == i ? q : i - 1;
      break;
    }
    const int cls = BoundClass(cp);
    if (after >= 0 && start < i && CertainBreak(cls, after)) break;
    start = q;
    after = cls;
  }
  // Forward from there; the last boundary before i is the answer.
  size_t b = start;
  for (size_t next = start; next < i;) {
    b = next;
    next = NextBoundary(text, next, i);
    if (next >= i) return b;
  }
  return b;
}

}  // namespace mirt
