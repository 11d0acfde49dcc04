/*
 * Turns the date text of a mail header into an instant with the sender's offset, and writes
 * instants back as 12-hour text. ParseMailDate asks both GMime and an own reading. IsoDate tries
 * the ISO form first; LenientDate scans word by word for a month name, a time, a zone and the
 * numbers that give day and year. The own reading is taken when GMime finds nothing, or when it
 * saw an ISO date, an AM/PM time, a zone name GMime does not know, or an offset written after a
 * zone name; otherwise GMime's result stands. Instants are built and shown through GLib date-times
 * in fixed-offset zones, each released by the unique_ptr deleters below.
 */
#include "import/mail_date.h"

#include <glib.h>
#include <gmime/gmime.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace mirt::import {

namespace {

// Full names: MonthOf matches a word against their starts, and TextOf writes them whole.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// A date as our own reading finds it, on the sender's clock.
struct CivilDate {
  int year = 0, month = 0, day = 0;  // month 1-12
  int hour = 0, minute = 0, second = 0;
  // Minutes east of UTC; it stays 0 until a zone or offset is read, so a date with no zone counts
  // as UTC.
  int zoneMinutes = 0;
  // What GMime reads otherwise: a zone name it does not know (it takes
  // those for UTC) and a 12-hour time (it drops the AM or PM).
  bool zoneUnknownToGMime = false, halfDay = false;
  bool zoneIsUtcName = false;  // "GMT" and the like, which a written offset may follow
};

// Deleters that let the unique_ptr aliases below unref GLib objects on every return path.
struct DateTimeUnref {
  void operator()(GDateTime* d) const { g_date_time_unref(d); }
};
struct TimeZoneUnref {
  void operator()(GTimeZone* z) const { g_time_zone_unref(z); }
};
using DateTimePtr = std::unique_ptr<GDateTime, DateTimeUnref>;
using TimeZonePtr = std::unique_ptr<GTimeZone, TimeZoneUnref>;

// ASCII-only tests, so no byte of Windows-1252 or UTF-8 text outside ASCII counts as a letter or
// digit here.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// A word of three letters or more that begins a month name, in any case: "mar" and "March" give 3,
// "Ma" gives 0.
int MonthOf(std::string_view word) {
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string_view name(kMonthNames[m]);
    if (word.size() <= name.size() && EqualsIgnoringCase(word, name.substr(0, word.size()))) return m + 1;
  }
  return 0;
}

// Offsets of zone names that mail carries: those of RFC 822 (which GMime
// knows) and the European ones that mailers write all the same. Military
// letters and anything else count as UTC.
bool ZoneByName(std::string_view word, int& minutes, bool& unknownToGMime) {
  // rfc marks the names GMime knows. For the others unknownToGMime is set, which makes
  // ParseMailDate take the own reading: "CET" gives 60 and true, "EST" gives -300 and false.
  static const struct {
    const char* name;
    int minutes;
    bool rfc;
  } kZones[] = {{"UT", 0, true},       {"UTC", 0, true},      {"GMT", 0, true},      {"Z", 0, true},
                {"EST", -300, true},   {"EDT", -240, true},   {"CST", -360, true},   {"CDT", -300, true},
                {"MST", -420, true},   {"MDT", -360, true},   {"PST", -480, true},   {"PDT", -420, true},
                {"WET", 0, false},     {"WEST", 60, false},   {"BST", 60, false},    {"CET", 60, false},
                {"MET", 60, false},    {"CEST", 120, false},  {"MEST", 120, false},  {"MESZ", 120, false},
                {"MEZ", 60, false},    {"EET", 120, false},   {"EEST", 180, false},  {"MSK", 180, false},
                {"IST", 330, false},   {"JST", 540, false},   {"KST", 540, false},   {"HKT", 480, false},
                {"AEST", 600, false},  {"AEDT", 660, false},  {"NZST", 720, false},  {"NZDT", 780, false}};
  for (const auto& z : kZones) {
    if (EqualsIgnoringCase(word, z.name)) {
      minutes = z.minutes;
      unknownToGMime = !z.rfc;
      return true;
    }
  }
  return false;
}

// "+2", "-11", "+0530", "+05:30" after a zone name: minutes east of it.
bool HourOffset(std::string_view s, int& minutes) {
  if (s.size() < 2 || (s[0] != '+' && s[0] != '-')) return false;
  std::string digits;
  // Digits are gathered and colons dropped, but a colon straight after the sign fails: "+05:30"
  // gives "0530".
  for (size_t i = 1; i < s.size(); ++i) {
    if (IsDigit(s[i]))
      digits += s[i];
    else if (s[i] != ':' || i == 1)
      return false;
  }
  int h = 0, m = 0;
  // One or two digits are hours; three or four end in two minute digits. So "+530" is 5 h 30, or
  // 330 minutes, and five digits fail.
  if (digits.size() <= 2) {
    h = std::stoi(digits);
  } else if (digits.size() <= 4) {
    h = std::stoi(digits.substr(0, digits.size() - 2));
    m = std::stoi(digits.substr(digits.size() - 2));
  } else {
    return false;
  }
  // Offsets past 14 hours or 59 minutes are refused; "-11" gives -660.
  if (h > 14 || m > 59) return false;
  minutes = (s[0] == '-' ? -1 : 1) * (h * 60 + m);
  return true;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; both callers ensure that before calling.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A run of digits as a number, -1 when it is too long to be a date part.
int Number(std::string_view digits) {
  // No digits or more than four give -1, which no date part accepts. Four digits at most also keep
  // v small.
  if (digits.empty() || digits.size() > 4) return -1;
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// hh:mm or hh:mm:ss.
bool ParseTime(std::string_view t, CivilDate& d) {
  // Fields are one or two digits split by colons, and at least two are needed: "9:5" gives
  // 09:05:00. An empty field, a trailing colon or a three-digit field fails.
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
  // A leap second 60 passes this check and is then kept as 59.
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 60) return false;
  d.hour = parts[0];
  d.minute = parts[1];
  d.second = parts[2] == 60 ? 59 : parts[2];
  return true;
}

// ISO 8601 as some mailers and web archives write it: "2002-03-05T15:45:10+01:00",
// "2002-03-05 15:45:10.123Z", a date alone.
std::optional<CivilDate> IsoDate(std::string_view s) {
  auto digits = [&](size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    for (size_t i = at; i < at + n; ++i)
      if (!IsDigit(s[i])) return false;
    out = Number(s.substr(at, n));
    return true;
  };
  CivilDate d;
  // "yyyy-mm-dd" must stand at the very start; OwnReading has already cut the leading blanks.
  if (!digits(0, 4, d.year) || s.size() < 10 || s[4] != '-' || !digits(5, 2, d.month) || s[7] != '-' ||
      !digits(8, 2, d.day))
    return std::nullopt;
  size_t i = 10;
  // A time is read only when T, t or a space is followed by a digit, so "2002-03-05 (Tue)" is a
  // date alone, at midnight.
  if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ') && i + 1 < s.size() && IsDigit(s[i + 1])) {
    if (!digits(i + 1, 2, d.hour) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(i + 4, 2, d.minute))
      return std::nullopt;
    i += 6;
    if (i < s.size() && s[i] == ':') {
      if (!digits(i + 1, 2, d.second)) return std::nullopt;
      i += 3;
      // Fractions of a second are skipped, not rounded: "15:45:10.987" keeps 10 seconds.
      if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i;
      }
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
      ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      // For "+01:00", e ends past "01:00" and HourOffset gives 60.
      size_t e = i + 1;
      while (e < s.size() && (IsDigit(s[e]) || s[e] == ':')) ++e;
      if (!HourOffset(s.substr(i, e - i), d.zoneMinutes)) return std::nullopt;
      i = e;
    }
  }
  while (i < s.size() && (s[i] == ' ' || s[i] == '\r' || s[i] == '\n' || s[i] == '\t')) ++i;
  // Only trailing blanks or a comment in parentheses may follow. Anything else means the text is
  // not ISO, and OwnReading then tries LenientDate.
  if (i != s.size() && s[i] != '(') return std::nullopt;
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 1900 || d.day > DaysInMonth(d.year, d.month) ||
      d.hour > 23 || d.minute > 59 || d.second > 60)
    return std::nullopt;
  if (d.second == 60) d.second = 59;
  // Set for every ISO date, so ParseMailDate always takes this reading of one over GMime's.
  d.zoneUnknownToGMime = true;
  return d;
}

// Goes through the words from left to right. It skips comments in parentheses (nesting is counted)
// and separators, and collects the month word, the first time, AM or PM, one zone and every plain
// number; day and year are then picked from the numbers.
std::optional<CivilDate> LenientDate(std::string_view text) {
  CivilDate d;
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
    if (commentDepth || c == ' ' || c == '\t' || c == ',' || c == '.' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    size_t j = i;
    // A sign followed by digits: after the time, exactly four digits form an offset, so "+0100"
    // gives 60. Before the time, a '-' only separates, and the digits after it are read next as a
    // number. Other signed digits are dropped.
    if ((c == '+' || c == '-') && i + 1 < text.size() && IsDigit(text[i + 1])) {
      j = i + 1;
      while (j < text.size() && IsDigit(text[j])) ++j;
      // A second zone is taken only after a UTC name: "GMT -0500" gives -300, while after "CET"
      // the offset is ignored.
      if ((!haveZone || d.zoneIsUtcName) && haveTime && j - i == 5) {
        const int v = Number(text.substr(i + 1, 4));
        const int minutes = (v / 100) * 60 + v % 100;
        if (v % 100 < 60 && v / 100 < 24) {
          d.zoneMinutes = c == '-' ? -minutes : minutes;
          if (haveZone) d.zoneUnknownToGMime = true;  // "GMT -0500"
          d.zoneIsUtcName = false;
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
    // A word ends at a blank, comma, dot, '(' or line end. One that starts with a non-digit also
    // ends at '-', so "Mar-2002" splits while "05-Mar-2002" stays one word.
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',' && text[j] != '(' && text[j] != '.' &&
           text[j] != '\r' && text[j] != '\n' && !(j > i && text[j] == '-' && !IsDigit(text[i])))
      ++j;
    std::string_view word = text.substr(i, j - i);
    i = j;
    if (IsDigit(word[0])) {
      if (word.find(':') != std::string_view::npos) {
        // Only the first time counts, and a time that ParseTime refuses rejects the whole text.
        if (haveTime) continue;
        if (!ParseTime(word, d)) return std::nullopt;
        haveTime = true;
        continue;
      }
      // "05-Mar-2002" as one word.
      size_t k = 0;
      while (k < word.size() && IsDigit(word[k])) ++k;
      // "05-Mar-2002" gives the numbers 5 and 2002, and month 3 when no month was read yet.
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
      // A digit word with other characters in it, such as "5th", is ignored.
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
        // A month word is taken only as three letters or as the full name: "Jun" and "June" count,
        // "Sept" does not.
        if (m && (letters.size() == 3 || EqualsIgnoringCase(letters, kMonthNames[m - 1]))) {
          d.month = m;
          continue;
        }
      }
      if (haveTime && (EqualsIgnoringCase(letters, "PM") || EqualsIgnoringCase(letters, "AM"))) {
        // "3:45 PM", as some mailers write it.
        if (d.hour > 12) return std::nullopt;
        d.hour = d.hour % 12 + (Lower(letters[0]) == 'p' ? 12 : 0);
        d.halfDay = true;
        continue;
      }
      // Zone names count only after the time and before any other zone. zoneIsUtcName marks UT,
      // UTC, GMT and Z, after which a signed offset may still follow.
      if (haveTime && !haveZone && ZoneByName(letters, d.zoneMinutes, d.zoneUnknownToGMime)) {
        haveZone = true;
        d.zoneIsUtcName = d.zoneMinutes == 0 && !d.zoneUnknownToGMime;
        // "GMT+2", "UTC-0330": an offset written onto the name.
        int offset = 0;
        // "GMT+2" is one word, since '+' ends no word: HourOffset reads "+2" and the zone becomes
        // 120 minutes.
        if (k < word.size() && HourOffset(word.substr(k), offset)) {
          d.zoneMinutes += offset;
          d.zoneUnknownToGMime = true;
        }
      }
    }
  }
  if (!d.month || numbers.size() < 2) return std::nullopt;
  // Day and year: the year is the number written with three or more digits or
  // above 31; otherwise the first number is the day.
  int day = -1, year = -1;
  // The year is the first number that is wider than two digits or above 31. In "5 Mar 02" neither
  // number is, so 5 becomes the day and 2 the year.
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
  // A two-digit year below 50 becomes 20xx and any other becomes 19xx, so 02 is 2002; a
  // three-digit year is added to 1900, so 102 is 2002 as well.
  if (numberWidths[yearAt] <= 2)
    year += year < 50 ? 2000 : 1900;
  else if (numberWidths[yearAt] == 3)
    year += 1900;
  // A day past the month's end, such as "31 Feb", rejects the date.
  if (year < 1900 || year > 9999 || day > DaysInMonth(year, d.month)) return std::nullopt;
  d.year = year;
  d.day = day;
  return d;
}

// Our own reading, with the forms GMime refuses.
std::optional<CivilDate> OwnReading(std::string_view text) {
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
  // ISO is tried first, because LenientDate finds no month word in an all-numeric "2002-03-05".
  if (auto iso = IsoDate(text.substr(lead))) return iso;
  return LenientDate(text);
}

// The offset goes to GLib in seconds; the caller owns the zone that is returned.
GTimeZone* OffsetZone(int minutes) { return g_time_zone_new_offset(minutes * 60); }

std::optional<MailDate> Instant(const CivilDate& c) {
  TimeZonePtr zone(OffsetZone(c.zoneMinutes));
  // A date that GLib cannot build gives null, and so no date.
  DateTimePtr t(g_date_time_new(zone.get(), c.year, c.month, c.day, c.hour, c.minute, c.second));
  if (!t) return std::nullopt;
  return MailDate{g_date_time_to_unix(t.get()), c.zoneMinutes};
}

std::string TextOf(GDateTime* t) {
  int year = 0, month = 0, day = 0;
  g_date_time_get_ymd(t, &year, &month, &day);
  const int hour = g_date_time_get_hour(t), minute = g_date_time_get_minute(t);
  // Hours 0 and 12 show as 12: 00:30 is "12:30 AM" and 15:45 is "03:45 PM".
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char buf[64];
  // The modulos keep the month index in 0-11 and each field inside buf; month 3 gives index 2,
  // "March".
  std::snprintf(buf, sizeof buf, "%s %02d, %04d %02d:%02d %s", kMonthNames[(month + 11) % 12], day % 100,
                year % 10000, hour12, minute % 100, hour < 12 ? "AM" : "PM");
  return buf;
}

std::string TextIn(const MailDate& date, GTimeZone* zone) {
  // Empty text when the instant or its conversion fails; ReaderDateText relies on that to fall
  // back.
  DateTimePtr utc(g_date_time_new_from_unix_utc(date.utcSeconds));
  if (!utc) return std::string();
  DateTimePtr there(g_date_time_to_timezone(utc.get(), zone));
  return there ? TextOf(there.get()) : std::string();
}

}  // namespace

std::optional<MailDate> ParseMailDate(std::string_view text, bool* ownReading) {
  // Header dates are short; a runaway header is not a date.
  if (text.size() > 256) text = text.substr(0, 256);
  const std::string z(text);
  DateTimePtr parsed(g_mime_utils_header_decode_date(z.c_str()));
  const std::optional<CivilDate> own = OwnReading(text);
  // GMime's reading stands unless the text holds what it misreads: a zone
  // name it takes for UTC, or a 12-hour time whose PM it drops.
  const bool ours = !parsed || (own && (own->zoneUnknownToGMime || own->halfDay));
  if (ownReading) *ownReading = ours;
  if (!ours) {
    // GLib gives the offset in microseconds; dividing by G_TIME_SPAN_MINUTE turns 3600000000 into
    // 60.
    const int zoneMinutes = static_cast<int>(g_date_time_get_utc_offset(parsed.get()) / G_TIME_SPAN_MINUTE);
    return MailDate{g_date_time_to_unix(parsed.get()), zoneMinutes};
  }
  // GMime found nothing here, so without our reading there is no date.
  if (!own) return std::nullopt;
  return Instant(*own);
}

bool ReadsAsDate(std::string_view text) {
  if (text.size() > 256) text = text.substr(0, 256);
  return OwnReading(text).has_value();
}

std::optional<MailDate> ReceivedDate(std::string_view received) {
  // The date follows the last ';'; a header with no ';' gives no date.
  const size_t semicolon = received.rfind(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  return ParseMailDate(received.substr(semicolon + 1));
}

std::string ArchiveDateText(const MailDate& date) {
  TimeZonePtr zone(OffsetZone(date.zoneMinutes));
  return TextIn(date, zone.get());
}

std::string ReaderDateText(const MailDate& date) {
  // GLib keeps the local zone once made and makes it anew when TZ changes.
  TimeZonePtr local(g_time_zone_new_local());
  std::string text = TextIn(date, local.get());
  // An empty text means the local zone could not place the instant, so the sender's clock is used.
  return text.empty() ? ArchiveDateText(date) : text;
}

}  // namespace mirt::import
