/*
 * Decides whether a code point belongs to a word from its Unicode general category, looked up
 * through utf8proc.
 */
#include "text/word_chars.h"

#include <utf8proc.h>

namespace mirt {

bool IsWordCodePoint(uint32_t cp) {
  // Values past the Unicode range are rejected before the category lookup.
  if (cp > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

}  // namespace mirt
