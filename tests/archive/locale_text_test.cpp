// Archive text for terminals and JSON: the character sets a locale may name,
// the words typed there turned into archive text, JSON strings and dates.
#include "archive/locale_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a fresh LocaleText for each call and appends into an empty string, so each expectation
// sees one conversion alone.
std::string FromArchive(const std::string& codeset, const std::string& archive) {
  mirt::LocaleText locale(codeset);
  std::string out;
  locale.AppendFromArchive(archive, out);
  return out;
}

// Windows-1252 letters as each kind of locale must get them.
TEST(LocaleTextTest, ArchiveLettersInEachCharacterSet) {
  // archive is Windows-1252 bytes; utf8 is what UTF-8 and ASCII locales get, latin9 what
  // ISO-8859-15 gets, where characters that set lacks become ASCII look-alikes and an unassigned
  // byte becomes "?" while UTF-8 gets the replacement character.
  struct Case {
    const char* what;
    std::string archive;
    std::string utf8;
    std::string latin9;  // ISO-8859-15, through iconv
  };
  const Case cases[] = {
      {"a umlaut", "Skytt\xe4", "Skytt\xc3\xa4", "Skytt\xe4"},
      {"e acute", "caf\xe9", "caf\xc3\xa9", "caf\xe9"},
      {"sharp s",
       "Stra\xdf"
       "e",
       "Stra\xc3\x9f"
       "e",
       "Stra\xdf"
       "e"},
      {"euro sign", "5 \x80", "5 \xe2\x82\xac", "5 \xa4"},
      {"double quotes", "\x93hi\x94", "\xe2\x80\x9chi\xe2\x80\x9d", "\"hi\""},
      {"single quotes", "\x91hi\x92", "\xe2\x80\x98hi\xe2\x80\x99", "'hi'"},
      {"en dash", "a \x96 b", "a \xe2\x80\x93 b", "a - b"},
      {"unassigned byte", "x\x81y", "x\xef\xbf\xbdy", "x?y"},
      {"ASCII and controls", "a\tb\x1b", "a\tb\x1b", "a\tb\x1b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromArchive("UTF-8", c.archive), c.utf8) << c.what;
    EXPECT_EQ(FromArchive("utf8", c.archive), c.utf8) << c.what;
    // The C and POSIX locales: ASCII, written as UTF-8.
    EXPECT_EQ(FromArchive("ANSI_X3.4-1968", c.archive), c.utf8) << c.what;
    // A CP1252 locale matches the archive's own set, so every case passes through byte for byte.
    EXPECT_EQ(FromArchive("CP1252", c.archive), c.archive) << c.what;
    EXPECT_EQ(FromArchive("ISO-8859-15", c.archive), c.latin9) << c.what;
  }
  // An ASCII locale and an unknown name both report UTF-8, and the unknown name also converts as
  // UTF-8: byte 0x80 becomes the euro sign's UTF-8 form, as in the euro case.
  EXPECT_EQ(mirt::LocaleText("ANSI_X3.4-1968").Charset(), "UTF-8");
  EXPECT_EQ(mirt::LocaleText("NO-SUCH-SET").Charset(), "UTF-8");
  EXPECT_EQ(FromArchive("NO-SUCH-SET", "\x80"), "\xe2\x82\xac");
}

TEST(LocaleTextTest, TypedWordsBecomeArchiveTextOrAreRefused) {
  struct Case {
    const char* codeset;
    std::string typed;
    bool ok;
    std::string archive;  // when ok
    uint32_t missing;     // when not
  };
  // In a UTF-8 locale a character with no archive byte is refused and its code point reported in
  // missing, while input that is not valid UTF-8 is kept as raw archive bytes; other sets map
  // through their own tables, so ISO-8859-15 0xA4 becomes archive 0x80 and a KOI8-R letter outside
  // the archive set is refused.
  const Case cases[] = {
      {"UTF-8", "Skytt\xc3\xa4 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x93", true,
       "Skytt\xe4 \x80 \x93q\x94 \x96", 0},
      {"UTF-8", "crash \xf0\x9f\x98\x80", false, "", 0x1F600},
      {"UTF-8", "\xe2\x86\x92", false, "", 0x2192},
      // Not UTF-8: taken as the archive's bytes.
      {"UTF-8", "caf\xe9", true, "caf\xe9", 0},
      {"ANSI_X3.4-1968",
       "Stra\xc3\x9f"
       "e",
       true,
       "Stra\xdf"
       "e",
       0},
      {"CP1252", "caf\xe9 \x80", true, "caf\xe9 \x80", 0},
      {"ISO-8859-15", "5 \xa4 caf\xe9", true, "5 \x80 caf\xe9", 0},
      {"ISO-8859-15", "\xbd", true, "\x9c", 0},  // the oe ligature, elsewhere in each set
      {"KOI8-R", "\xc1", false, "", 0x0430},     // Cyrillic a
  };
  for (const Case& c : cases) {
    mirt::LocaleText locale(c.codeset);
    std::string out;
    // missing starts at 0 and is checked only for refused input; out only when ToArchive succeeds.
    uint32_t missing = 0;
    const bool ok = locale.ToArchive(c.typed, out, missing);
    EXPECT_EQ(ok, c.ok) << c.codeset << " " << c.typed;
    if (c.ok)
      EXPECT_EQ(out, c.archive) << c.codeset << " " << c.typed;
    else
      EXPECT_EQ(missing, c.missing) << c.codeset << " " << c.typed;
  }
}

TEST(LocaleTextTest, JsonStringsAreUtf8WithEveryControlEscaped) {
  struct Case {
    std::string archive;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
      {"a\tb\nc\rd\be\ff", "a\\tb\\nc\\rd\\be\\ff"},
      {std::string("nul\0esc\x1b del\x7f", 13), "nul\\u0000esc\\u001b del\\u007f"},
      {"Skytt\xe4 \x80 \x93q\x94 \x96", "Skytt\xc3\xa4 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x93"},
      {"\x81\x8d\x8f\x90\x9d", "\\u0081\\u008d\\u008f\\u0090\\u009d"},
  };
  for (const Case& c : cases) {
    std::string out;
    mirt::AppendJsonString(c.archive, out);
    EXPECT_EQ(out, c.json) << c.json;
  }
}

TEST(LocaleTextTest, ArchiveDatesAsIso8601) {
  struct Case {
    const char* stored;
    const char* iso;  // "" = not a date
  };
  // Only "Month DD, YYYY hh:mm AM|PM" with a full month name, two-digit day and hour 01 to 12
  // converts; 12 AM becomes 00 and 03:45 PM becomes 15:45. The day must exist in that month and
  // year (1900 is not a leap year, 2004 is), and any extra byte such as a trailing CR gives "".
  const Case cases[] = {
      {"March 05, 2002 03:45 PM", "2002-03-05T15:45"},
      {"January 01, 2001 12:00 AM", "2001-01-01T00:00"},
      {"December 31, 1999 12:59 PM", "1999-12-31T12:59"},
      {"February 29, 2004 11:00 AM", "2004-02-29T11:00"},
      {"February 29, 1900 11:00 AM", ""},
      {"February 30, 2004 11:00 AM", ""},
      {"April 31, 2004 11:00 AM", ""},
      {"March 00, 2002 03:45 PM", ""},
      {"March 05, 2002 13:45 PM", ""},
      {"March 05, 2002 00:45 AM", ""},
      {"March 05, 2002 03:60 PM", ""},
      {"March 05, 2002 03:45 XM", ""},
      {"March 5, 2002 03:45 PM", ""},
      {"March 05, 2002 03:45 PM\r", ""},
      {"Mar 05, 2002 03:45 PM", ""},
      {"", ""},
      {"March", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mirt::IsoDateOf(c.stored), c.iso) << c.stored;
}

}  // namespace
