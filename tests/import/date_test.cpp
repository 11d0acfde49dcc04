// Mail dates read and written in the archive's form.
#include <gtest/gtest.h>

#include "import/mail_date.h"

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

}  // namespace
}  // namespace mirt::import
