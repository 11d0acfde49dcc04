/*
 * Converts text between the archive's bytes, read as Windows-1252, and a locale's character set.
 * It also writes archive text as JSON string contents and turns dates into ISO timestamps.
 * LocaleText chooses its way once, from the set's name: UTF-8 (also for ASCII, empty or unopenable
 * sets), Windows-1252 passed through unchanged, or a pair of iconv converters. The iconv way
 * always goes through UTF-8: archive bytes become UTF-8 and then the set, and the set's text
 * becomes UTF-8 and then Windows-1252.
 */
#include "archive/locale_text.h"

#include "text/utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace mirt {

namespace {

// Code points of bytes 0x80 to 0x9F, indexed by the byte minus 0x80; a 0 marks a byte with no
// character.
const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendArchiveAsUtf8(std::string_view archive, std::string& out) {
  for (char ch : archive) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      const uint32_t cp = Windows1252CodePoint(c);
      // Undefined bytes become U+FFFD.
      AppendUtf8(cp ? cp : 0xFFFD, out);
    }
  }
}

// Valid UTF-8 as Windows-1252, false at the first character it lacks.
bool Utf8ToArchive(std::string_view text, std::string& out, uint32_t& missing) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    i += DecodeUtf8(text, i, cp);
    // Below 0x80 and from 0xA0 to 0xFF the code point is the byte itself; only the rest need the
    // table.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    // Reverse lookup over all 32 entries. A character not found stops the conversion with missing
    // set, and out holds what was converted so far.
    int mapped = -1;
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] && kHigh[k] == cp) mapped = 0x80 + k;
    if (mapped < 0) {
      missing = cp;
      return false;
    }
    out += static_cast<char>(mapped);
  }
  return true;
}

// Uppercases ASCII letters and drops '-' and '_', so "ANSI_X3.4-1968" becomes "ANSIX3.41968".
std::string Upper(std::string_view s) {
  std::string u;
  for (char c : s)
    if (c != '-' && c != '_') u += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return u;
}

// Runs cd over in, appending to out; a sequence it cannot convert becomes
// "?" and the reading goes on after one byte (or one UTF-8 character when
// inIsUtf8). False when anything was not converted, with what could be in
// out.
bool RunIconv(iconv_t cd, std::string_view in, bool inIsUtf8, std::string& out) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The reset call before clears shift state left on cd by an earlier conversion.
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buffer[4096];
  bool ok = true;
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    // Each round fills at most the 4096-byte buffer. E2BIG only means the buffer was full, so the
    // loop goes on after appending it.
    const size_t r = ::iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // Other errors end the call with false, keeping what was converted.
    if (errno != EILSEQ && errno != EINVAL) return false;
    ok = false;
    out += '?';
    uint32_t cp;
    // An incomplete sequence at the end (EINVAL) is handled like an invalid one. One UTF-8
    // character is skipped, or one byte when DecodeUtf8 gives 0.
    size_t skip = inIsUtf8 ? DecodeUtf8(std::string_view(src, left), 0, cp) : 1;
    if (skip == 0) skip = 1;
    src += skip;
    left -= skip;
  }
  // The call with no input flushes what the output set needs to return to its initial state.
  char* dst = buffer;
  size_t room = sizeof buffer;
  ::iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<size_t>(dst - buffer));
  return ok;
}

}  // namespace

// For example, 0xE9 gives U+00E9, while 0x80 to 0x9F go through kHigh.
uint32_t Windows1252CodePoint(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b; }

struct LocaleText::Converters {
  iconv_t toLocale = reinterpret_cast<iconv_t>(-1);    // UTF-8 -> the set
  iconv_t fromLocale = reinterpret_cast<iconv_t>(-1);  // the set -> UTF-8
  std::string utf8;
  ~Converters() {
    if (toLocale != reinterpret_cast<iconv_t>(-1)) ::iconv_close(toLocale);
    if (fromLocale != reinterpret_cast<iconv_t>(-1)) ::iconv_close(fromLocale);
  }
};

LocaleText::LocaleText(const std::string& codeset) {
  const std::string name = Upper(codeset);
  // Names are compared after Upper, so "utf-8" and "US-ASCII" both land here.
  if (name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII" || name.empty()) {
    kind_ = Kind::Utf8;
    charset_ = "UTF-8";
    return;
  }
  if (name == "CP1252" || name == "WINDOWS1252") {
    kind_ = Kind::Windows1252;
    charset_ = codeset;
    return;
  }
  auto c = std::make_unique<Converters>();
  // //TRANSLIT lets iconv write a similar character for one the set lacks. Reading back opens
  // without it.
  c->toLocale = ::iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
  c->fromLocale = ::iconv_open("UTF-8", codeset.c_str());
  // Both directions must open. When one fails, c's destructor closes the one that did.
  if (c->toLocale == reinterpret_cast<iconv_t>(-1) || c->fromLocale == reinterpret_cast<iconv_t>(-1)) {
    // A set iconv does not know: UTF-8 loses nothing.
    kind_ = Kind::Utf8;
    charset_ = "UTF-8";
    return;
  }
  kind_ = Kind::Iconv;
  charset_ = codeset;
  iconv_ = std::move(c);
}

LocaleText::~LocaleText() = default;

void LocaleText::AppendFromArchive(std::string_view archive, std::string& out) {
  switch (kind_) {
    case Kind::Windows1252: out.append(archive); return;
    case Kind::Utf8: AppendArchiveAsUtf8(archive, out); return;
    case Kind::Iconv:
      // utf8 is scratch space owned by this object, which is why this method is not const.
      // Unconvertible characters leave '?' in out.
      iconv_->utf8.clear();
      AppendArchiveAsUtf8(archive, iconv_->utf8);
      RunIconv(iconv_->toLocale, iconv_->utf8, true, out);
      return;
  }
}

bool LocaleText::ToArchive(std::string_view text, std::string& out, uint32_t& missing) const {
  switch (kind_) {
    case Kind::Windows1252: out.assign(text); return true;
    case Kind::Utf8:
      // Text that is not valid UTF-8 is kept as raw archive bytes and accepted.
      if (!IsValidUtf8(text)) {
        out.assign(text);
        return true;
      }
      return Utf8ToArchive(text, out, missing);
    case Kind::Iconv: {
      std::string utf8;
      if (!RunIconv(iconv_->fromLocale, text, false, utf8) || !IsValidUtf8(utf8)) {
        missing = 0xFFFD;  // a byte the set does not define
        return false;
      }
      return Utf8ToArchive(utf8, out, missing);
    }
  }
  return false;
}

void AppendJsonString(std::string_view text, std::string& out) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    const uint32_t cp = Windows1252CodePoint(c);
    if (c < 0x20 || c == 0x7F || cp == 0) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      AppendUtf8(cp, out);
    }
  }
}

std::string IsoDateOf(std::string_view d) {
  static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
  int month = 0;
  std::string_view rest;
  for (int m = 0; m < 12 && !month; ++m) {
    const std::string_view name = kMonths[m];
    // The full English month name must be followed by a space.
    if (d.size() > name.size() && d.substr(0, name.size()) == name && d[name.size()] == ' ') {
      month = m + 1;
      rest = d.substr(name.size() + 1);
    }
  }
  // The rest is exactly "DD, YYYY HH:MM AM" (or PM).
  static const char kShape[] = "00, 0000 00:00 XM";
  // Any other month or length gives an empty string.
  if (!month || rest.size() != sizeof kShape - 1) return "";
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    const bool fits = kShape[i] == '0'   ? c >= '0' && c <= '9'
                      : kShape[i] == 'X' ? c == 'A' || c == 'P'
                                         : c == kShape[i];
    if (!fits) return "";
  }
  auto number = [&rest](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (rest[i] - '0');
    return v;
  };
  const int day = number(0, 2), year = number(4, 4), hour = number(9, 2), minute = number(12, 2);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int days = kDays[month - 1] + (month == 2 && leap);
  // The day is checked against the month's length, leap Februaries included; the hour must be 1 to
  // 12.
  if (day < 1 || day > days || hour < 1 || hour > 12 || minute > 59) return "";
  // hour % 12 makes 12 AM 0 and 12 PM 12; 01 PM gives 13.
  const int hour24 = hour % 12 + (rest[15] == 'P' ? 12 : 0);
  char iso[24];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d", year, month, day, hour24, minute);
  return iso;
}

}  // namespace mirt
