/*
 * Cuts the topic grid's cell texts out of stored topic fields using plain index arithmetic.
 * RecordField walks TAB separators to one field, and LeadingNumber reads the stored-number form
 * that ForumCellText switches on. DateCellText rebuilds a date from fixed offsets around the first
 * blank through the 1-based Mid, so offsets that fall outside the text give shorter or empty
 * pieces instead of failing.
 */
#include "controls/cell_text.h"

#include <cstdint>
#include <limits>

namespace mirt {

namespace {

// s[start, count] with start 1-based: fewer characters at the end of the
// text, none from position 0 or before.
std::string Mid(std::string_view s, int start, int count) {
  // A start at or below 0, or past the end, gives an empty text; substr itself shortens a count
  // that runs past the end, so Mid("Mar", 2, 5) gives "ar".
  if (start < 1 || count <= 0 || static_cast<size_t>(start) > s.size()) return std::string();
  return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

}  // namespace

int LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Accumulated in 64 bits so that the check below sees a value past INT_MAX before anything
  // wraps; the loop leaves after at most one digit beyond the limit.
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  }
  return static_cast<int>(v);
}

std::string_view RecordField(std::string_view record, int n) {
  if (n < 1) return {};
  size_t start = 0;
  // Skips n - 1 TABs; running out of them before field n means the field is missing. For "a\tb"
  // and n = 2 the field starts at index 2 and the final find gives npos, so the field is "b".
  for (int f = 1; f < n; ++f) {
    const size_t tab = record.find('\t', start);
    if (tab == std::string_view::npos) return {};
    start = tab + 1;
  }
  const size_t end = record.find('\t', start);
  return record.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string DateCellText(std::string_view s) {
  // Positions are ints in the rule's arithmetic; a first blank beyond that
  // range leaves only the month.
  const size_t blank = s.find(' ');
  // The margin of 16 keeps u + 12 and the other offsets below inside int.
  if (blank != std::string_view::npos && blank > static_cast<size_t>(std::numeric_limits<int>::max() - 16))
    return Mid(s, 1, 3) + "-";
  // u is the 1-based position of the first blank, or 0 when there is none, which empties every
  // piece taken from u. In "March 05, 2002 03:45 PM" the blank is at index 5, so u = 6: Mid(s, 6,
  // 5) is " 05, ", Mid(s, 13, 3) is "02 ", the hour "03" becomes "15", and Mid(s, 18, 3) is ":45".
  const int u = blank == std::string_view::npos ? 0 : static_cast<int>(blank) + 1;
  std::string hour = Mid(s, u + 10, 2);
  const bool pm = s.size() >= 2 && s.substr(s.size() - 2) == "PM";
  const bool am = s.size() >= 2 && s.substr(s.size() - 2) == "AM";
  if (pm) {
    const int h = LeadingNumber(hour);
    // Only hours 1 to 11 move by twelve, so "12" stays 12 PM, and an hour without digits
    // (LeadingNumber 0) stays as it was.
    if (h >= 1 && h <= 11) hour = std::to_string(h + 12);
  } else if (am && hour == "12") {
    hour = "00";
  }
  return Mid(s, 1, 3) + Mid(s, u, 5) + "-" + Mid(s, u + 7, 3) + hour + Mid(s, u + 12, 3);
}

std::string ForumCellText(std::string_view forumField) {
  // A field such as "-1" has no leading digits and reads as 0, and a saturated value is never 1 to
  // 4, so both fall to the empty default.
  switch (LeadingNumber(forumField)) {
    case 1: return "Bug Reports and Suggestions";
    case 2: return "Character Stories and Bios";
    case 3: return "General Discussion";
    case 4: return "Favorites";
    default: return std::string();
  }
}

}  // namespace mirt
