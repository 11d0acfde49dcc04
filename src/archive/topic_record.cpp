/*
 * Splits TAB-separated topic records into fields and reads numbers from them: leading blanks, then
 * decimal digits, clamped to kMaxArchiveNumber. PositionAndLength reads fields 5 and 6 with a
 * single scan.
 */
#include "archive/topic_record.h"

#include <cstring>

namespace mirt {

std::string_view FieldOf(std::string_view record, int k) {
  if (k < 1) return {};
  size_t start = 0;
  // k - 1 TABs are skipped; for k = 1 the field runs from the start of the record to the first
  // TAB.
  for (int f = 1; f < k; ++f) {
    size_t tab = record.find('\t', start);
    if (tab == std::string_view::npos) return {};
    start = tab + 1;
  }
  size_t end = record.find('\t', start);
  if (end == std::string_view::npos) end = record.size();
  return record.substr(start, end - start);
}

int64_t BasicVal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once the cap is reached, further digits change nothing. The value never exceeds the cap * 10
    // + 9, far below the int64 limit, so the arithmetic cannot overflow.
    if (value < kMaxArchiveNumber) value = value * 10 + (text[i] - '0');
    if (value > kMaxArchiveNumber) value = kMaxArchiveNumber;
  }
  return value;
}

int RecordForum(std::string_view record) {
  int64_t n = BasicVal(FieldOf(record, kFieldForum));
  // A number above a million is treated as no number at all.
  return n > 1000000 ? 0 : static_cast<int>(n);
}

void PositionAndLength(std::string_view record, int64_t& pos, int64_t& len) {
  // Skip four TABs with memchr, then read fields 5 and 6.
  const char* p = record.data();
  const char* end = p + record.size();
  for (int f = 1; f < kFieldPosition; ++f) {
    const void* tab = std::memchr(p, '\t', static_cast<size_t>(end - p));
    // With fewer than four TABs there is no position field, so both results are 0.
    if (!tab) {
      pos = 0;
      len = 0;
      return;
    }
    p = static_cast<const char*>(tab) + 1;
  }
  const char* tab5 = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
  const char* fieldEnd = tab5 ? tab5 : end;
  pos = BasicVal(std::string_view(p, static_cast<size_t>(fieldEnd - p)));
  if (!tab5) {
    len = 0;
    return;
  }
  p = tab5 + 1;
  const char* tab6 = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
  fieldEnd = tab6 ? tab6 : end;
  len = BasicVal(std::string_view(p, static_cast<size_t>(fieldEnd - p)));
}

}  // namespace mirt
