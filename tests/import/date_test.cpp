// Mail dates read and written in the archive's form.
#include <gtest/gtest.h>

#include "import/mail_date.h"
#include "reader_zone.h"

namespace mirt::import {
namespace {

TEST(MailDate, ArchiveText) {
  const struct {
    const char* header;
    const char* text;
  } cases[] = {
      {"Tue, 5 Mar 2002 15:45:10 +0100", "March 05, 2002 03:45 PM"},
      {"5 Mar 2002 15:45 -0800", "March 05, 2002 03:45 PM"},            // no weekday, no seconds
      {"Sun, 01 Jan 2006 00:05:00 GMT", "January 01, 2006 12:05 AM"},   // midnight is 12 AM
      {"Sun, 01 Jan 2006 12:59:00 EST", "January 01, 2006 12:59 PM"},   // noon is 12 PM
      {"Thu, 31 Dec 98 23:59:60 +0000", "December 31, 1998 11:59 PM"},  // two-digit year, leap second
      {"Mon, 3 Jan 05 09:00:00 +0000", "January 03, 2005 09:00 AM"},
      {"Wed, 1 Jan 103 10:00:00 +0000", "January 01, 2003 10:00 AM"},  // three-digit year
      {"Tue Mar  5 15:45:10 2002", "March 05, 2002 03:45 PM"},         // asctime, as in mbox lines
      {"  Fri, 29 Feb 2008 08:30:00 +0200 (CEST)", "February 29, 2008 08:30 AM"},
      {"05-Mar-2002 15:45:10 +0100", "March 05, 2002 03:45 PM"},
      {"march 5 2002", "March 05, 2002 12:00 AM"},             // no time: midnight
      {"March 05, 2002 03:45 PM", "March 05, 2002 03:45 PM"},  // the archive's own form
      {"Jan 1 2002 12:10 am", "January 01, 2002 12:10 AM"},
  };
  for (const auto& c : cases) {
    const std::optional<MailDate> d = ParseMailDate(c.header);
    ASSERT_TRUE(d) << c.header;
    EXPECT_EQ(ArchiveDateText(*d), c.text) << c.header;
  }
}

TEST(MailDate, Unreadable) {
  for (const char* bad :
       {"", "yesterday", "Fri, 30 Feb 2007 10:00:00 +0000", "Mon, 32 Jan 2007 10:00 +0000",
        "Mon, 1 Jan 1850 10:00 +0000", "1 Foo 2002 10:00", "Tue, 5 Mar", "12:00:00", "5 Mar 2002 25:00:00"})
    EXPECT_FALSE(ParseMailDate(bad)) << bad;
  // A runaway header is cut, never scanned at length.
  EXPECT_FALSE(ParseMailDate(std::string(1 << 20, '9')));
}

TEST(MailDate, UtcSecondsHonourTheZone) {
  const auto a = ParseMailDate("Tue, 5 Mar 2002 15:45:10 +0100");
  const auto b = ParseMailDate("Tue, 5 Mar 2002 09:45:10 -0500");
  const auto c = ParseMailDate("Tue, 5 Mar 2002 14:45:10 UT");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->UtcSeconds(), 1015339510);
  EXPECT_EQ(b->UtcSeconds(), a->UtcSeconds());
  EXPECT_EQ(c->UtcSeconds(), a->UtcSeconds());
  EXPECT_EQ(ParseMailDate("Thu, 1 Jan 1970 00:00:00 +0000")->UtcSeconds(), 0);
  EXPECT_EQ(ParseMailDate("1 Mar 2000 00:00:00 +0000")->UtcSeconds(), 951868800);  // after a 400-year leap day
}

// Date headers as real mail writes them: the instant and the sender's offset
// read from each, and which reading took it. GMime reads the well-formed
// ones; ours is kept for what GMime refuses (dots, ISO 8601 with a T, years
// before 1970) or misreads (zone names it takes for UTC, a PM it drops).
TEST(MailDate, RealWorldHeaders) {
  const int64_t t = 1015339510;  // 2002-03-05 14:45:10 UTC
  const struct {
    const char* header;
    int64_t utc;
    int zone;
    bool own;
  } cases[] = {
      {"Tue, 5 Mar 2002 15:45:10 +0100", t, 60, false},
      {"5 Mar 2002 15:45:10 +0100", t, 60, false},                 // no day name
      {"Tue, 5 Mar 02 15:45:10 +0100", t, 60, false},              // two-digit year
      {"Fri, 5 Mar 99 15:45:10 +0100", 920645110, 60, false},      // ... of the last century
      {"Tue, 5 Mar 2002 15:45 +0100", t - 10, 60, false},          // no seconds
      {"Tue, 5 Mar 2002 09:45:10 EST", t, -300, false},            // RFC 822 zone names
      {"Tue, 5 Mar 2002 07:45:10 PDT", t, -420, false},
      {"Tue, 5 Mar 2002 15:45:10 +0100 (CET)", t, 60, false},      // a comment
      {"Tue, 5 Sept 2002 15:45:10 +0100", t + 184 * 86400, 60, false},
      {"tue, 5 mar 2002 15:45:10 +0100", t, 60, false},            // lowercase
      {"2002-03-05 15:45:10 +0100", t, 60, true},                  // ISO 8601 forms
      {"2002-03-05T15:45:10+01:00", t, 60, true},
      {"2002-03-05T14:45:10.250Z", t, 0, true},
      {"Tue, 5 Mar 2002 14:45:10 +0000", t, 0, false},             // UTC ...
      {"Tue, 5 Mar 2002 14:45:10 -0000", t, 0, false},             // ... and UTC from an unknown zone
      {"Tue Mar  5 14:45:10 2002", t, 0, false},                   // asctime, as mbox lines have it
      {"Tue, 5 Mar 2150 15:45:10 +0100", 5685777910, 60, false},   // after 2100
      {"Tue, 5 Mar 2002 15:45:10 CET", t, 60, true},               // zone names GMime takes for UTC
      {"Tue, 5 Mar 2002 16:45:10 MEST", t, 120, true},
      {"Tue, 5 Mar 2002 16:45:10 GMT+2", t, 120, true},
      {"Tue, 5 Mar 2002 09:45:10 GMT -0500", t, -300, true},
      {"Tue, 5 Mar 2002 3:45:10 PM +0100", t, 60, true},           // a PM GMime drops
      {"Tue, 5. Mar. 2002 15:45:10 +0100", t, 60, true},           // dots, which GMime refuses
      {"Fri, 5 Mar 1965 15:45:10 +0100", -152270090, 60, true},    // before 1970, which GMime refuses
  };
  for (const auto& c : cases) {
    bool own = false;
    const std::optional<MailDate> d = ParseMailDate(c.header, &own);
    ASSERT_TRUE(d) << c.header;
    EXPECT_EQ(d->utcSeconds, c.utc) << c.header;
    EXPECT_EQ(d->zoneMinutes, c.zone) << c.header;
    EXPECT_EQ(own, c.own) << c.header;
  }
}

// The date text is written on the reader's clock, whatever the sender's.
TEST(MailDate, ReaderClock) {
  const MailDate noonFive{1015329900, 60};  // 2002-03-05 12:05 UTC, sent from +0100
  const struct {
    const char* tz;
    MailDate date;
    const char* text;
  } cases[] = {
      {"UTC0", noonFive, "March 05, 2002 12:05 PM"},
      {"EST5", noonFive, "March 05, 2002 07:05 AM"},
      {"IST-5:30", noonFive, "March 05, 2002 05:35 PM"},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", noonFive, "March 06, 2002 01:05 AM"},  // summer time: +13
      {"EST5", MailDate{-152270090, 60}, "March 05, 1965 09:45 AM"},
      {"UTC0", MailDate{253402300740, 0}, "December 31, 9999 11:59 PM"},
      // Past the year 9999 on the reader's clock: the sender's is kept.
      {"IST-5:30", MailDate{253402300740, 0}, "December 31, 9999 11:59 PM"},
  };
  for (const auto& c : cases) {
    ReaderZone zone(c.tz);
    EXPECT_EQ(ReaderDateText(c.date), c.text) << c.tz;
  }
}

TEST(MailDate, ReceivedHeaderDate) {
  const auto d = ReceivedDate("from mx.example.org (mx [192.0.2.1]) by mail.example.net; Tue, 5 Mar 2002 15:45:10 +0100");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->utcSeconds, 1015339510);
  // After the last ';' only, where a comment may hold another.
  EXPECT_TRUE(ReceivedDate("by a; for <x@y>; Tue, 5 Mar 2002 15:45:10 +0100"));
  EXPECT_FALSE(ReceivedDate("from a by b with SMTP"));
  EXPECT_FALSE(ReceivedDate("from a; not a date"));
}

}  // namespace
}  // namespace mirt::import
