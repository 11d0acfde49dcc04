#include "import/mail_date.h"

#include <cstdio>
#include <vector>

namespace mirt::import {

namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

int MonthOf(std::string_view word) {
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string_view name(kMonthNames[m]);
    if (word.size() <= name.size() && EqualsIgnoringCase(word, name.substr(0, word.size()))) return m + 1;
  }
  return 0;
}

// Offsets of the zone names that older mail uses (RFC 822); military letters
// and anything else count as UTC.
bool ZoneByName(std::string_view word, int& minutes) {
  static const struct {
    const char* name;
    int hours;
  } kZones[] = {{"UT", 0},   {"UTC", 0},  {"GMT", 0},  {"Z", 0},    {"EST", -5}, {"EDT", -4},
                {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  for (const auto& z : kZones) {
    if (EqualsIgnoringCase(word, z.name)) {
      minutes = z.hours * 60;
      return true;
    }
  }
  return false;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// A run of digits as a number, -1 when it is too long to be a date part.
int Number(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return -1;
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// hh:mm or hh:mm:ss.
bool ParseTime(std::string_view t, MailDate& d) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (i < t.size() && count < 3) {
    size_t j = i;
    while (j < t.size() && IsDigit(t[j])) ++j;
    if (j == i || j - i > 2) return false;
    parts[count++] = Number(t.substr(i, j - i));
    if (j == t.size()) break;
    if (t[j] != ':') return false;
    i = j + 1;
    if (i == t.size()) return false;
  }
  if (count < 2 || i > t.size()) return false;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 60) return false;
  d.hour = parts[0];
  d.minute = parts[1];
  d.second = parts[2] == 60 ? 59 : parts[2];
  return true;
}

}  // namespace

int64_t MailDate::UtcSeconds() const {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
         minute * 60 + second - static_cast<int64_t>(zoneMinutes) * 60;
}

std::optional<MailDate> ParseMailDate(std::string_view text) {
  MailDate d;
  std::vector<int> numbers;
  std::vector<size_t> numberWidths;
  bool haveTime = false, haveZone = false;
  int commentDepth = 0;
  size_t i = 0;
  // Header dates are short; a runaway header is not a date.
  if (text.size() > 256) text = text.substr(0, 256);
  while (i < text.size()) {
    const char c = text[i];
    if (c == '(') {
      ++commentDepth;
      ++i;
      continue;
    }
    if (c == ')') {
      if (commentDepth) --commentDepth;
      ++i;
      continue;
    }
    if (commentDepth || c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    size_t j = i;
    if ((c == '+' || c == '-') && i + 1 < text.size() && IsDigit(text[i + 1])) {
      j = i + 1;
      while (j < text.size() && IsDigit(text[j])) ++j;
      if (!haveZone && haveTime && j - i == 5) {
        const int v = Number(text.substr(i + 1, 4));
        const int minutes = (v / 100) * 60 + v % 100;
        if (v % 100 < 60 && v / 100 < 24) {
          d.zoneMinutes = c == '-' ? -minutes : minutes;
          haveZone = true;
        }
      } else if (c == '-' && !haveTime) {
        // "05-Mar-2002": the dash only separates.
        i = i + 1;
        continue;
      }
      i = j;
      continue;
    }
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',' && text[j] != '(' &&
           text[j] != '\r' && text[j] != '\n' && !(j > i && text[j] == '-' && !IsDigit(text[i])))
      ++j;
    std::string_view word = text.substr(i, j - i);
    i = j;
    if (IsDigit(word[0])) {
      if (word.find(':') != std::string_view::npos) {
        if (haveTime) continue;
        if (!ParseTime(word, d)) return std::nullopt;
        haveTime = true;
        continue;
      }
      // "05-Mar-2002" as one word.
      size_t k = 0;
      while (k < word.size() && IsDigit(word[k])) ++k;
      if (k < word.size() && word[k] == '-') {
        numbers.push_back(Number(word.substr(0, k)));
        numberWidths.push_back(k);
        std::string_view rest = word.substr(k + 1);
        const size_t dash = rest.find('-');
        if (dash != std::string_view::npos) {
          if (!d.month) d.month = MonthOf(rest.substr(0, dash));
          std::string_view y = rest.substr(dash + 1);
          size_t e = 0;
          while (e < y.size() && IsDigit(y[e])) ++e;
          numbers.push_back(Number(y.substr(0, e)));
          numberWidths.push_back(e);
        }
        continue;
      }
      if (k == word.size()) {
        numbers.push_back(Number(word));
        numberWidths.push_back(k);
      }
      continue;
    }
    if (IsAlpha(word[0])) {
      size_t k = 0;
      while (k < word.size() && IsAlpha(word[k])) ++k;
      std::string_view letters = word.substr(0, k);
      if (!d.month) {
        const int m = MonthOf(letters);
        if (m && (letters.size() == 3 || EqualsIgnoringCase(letters, kMonthNames[m - 1]))) {
          d.month = m;
          continue;
        }
      }
      if (haveTime && (EqualsIgnoringCase(letters, "PM") || EqualsIgnoringCase(letters, "AM"))) {
        // "3:45 PM", as some mailers write it.
        if (d.hour > 12) return std::nullopt;
        d.hour = d.hour % 12 + (Lower(letters[0]) == 'p' ? 12 : 0);
        continue;
      }
      if (haveTime && !haveZone && ZoneByName(letters, d.zoneMinutes)) haveZone = true;
    }
  }
  if (!d.month || numbers.size() < 2) return std::nullopt;
  // Day and year: the year is the number written with three or more digits or
  // above 31; otherwise the first number is the day.
  int day = -1, year = -1;
  size_t yearAt = numbers.size();
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (numbers[k] >= 0 && (numberWidths[k] >= 3 || numbers[k] > 31)) {
      yearAt = k;
      break;
    }
  }
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (k == yearAt) continue;
    if (day < 0)
      day = numbers[k];
    else if (yearAt == numbers.size() && year < 0) {
      year = numbers[k];
      yearAt = k;
    }
  }
  if (yearAt < numbers.size()) year = numbers[yearAt];
  if (day < 1 || year < 0) return std::nullopt;
  if (numberWidths[yearAt] <= 2)
    year += year < 50 ? 2000 : 1900;
  else if (numberWidths[yearAt] == 3)
    year += 1900;
  if (year < 1900 || year > 9999 || day > DaysInMonth(year, d.month)) return std::nullopt;
  d.year = year;
  d.day = day;
  return d;
}

std::string ArchiveDateText(const MailDate& d) {
  const int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %02d, %04d %02d:%02d %s", kMonthNames[(d.month - 1) % 12], d.day % 100,
                d.year % 10000, hour12, d.minute % 100, d.hour < 12 ? "AM" : "PM");
  return buf;
}

}  // namespace mirt::import
