// Dates of mail headers ("Tue, 5 Mar 2002 15:45:10 +0100") read as an instant
// with the sender's offset, and written in the archive's form ("March 05, 2002
// 03:45 PM") on the reader's clock. GMime reads the well-formed dates; the
// forms it refuses or misreads go through our own lenient reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirt::import {

struct MailDate {
  int64_t utcSeconds = 0;  // seconds since 1970-01-01 UTC (negative before)
  int zoneMinutes = 0;     // the sender's offset east of UTC; unknown zones count as UTC
  int64_t UtcSeconds() const { return utcSeconds; }
};

// Reads the date forms mail carries: RFC 5322 with or without the weekday,
// obsolete and common zone names ("EST", "CET", "GMT+2"), two-digit years,
// comments, dots, ISO 8601, 12-hour times and the asctime order of mbox
// separator lines. Years 1900 to 9999 are kept as written. Nothing when the
// text holds no valid calendar date. ownReading, when given, tells whether
// our reading was taken rather than GMime's.
std::optional<MailDate> ParseMailDate(std::string_view text, bool* ownReading = nullptr);

// Whether our own reading finds a date in text, as the test of an mbox "From "
// line has always asked it: GMime, more lenient, would take more body lines
// for separators.
bool ReadsAsDate(std::string_view text);

// The first Received header's date: the text after its last ';'.
std::optional<MailDate> ReceivedDate(std::string_view received);

// "March 05, 2002 03:45 PM" on the sender's clock (its zoneMinutes).
std::string ArchiveDateText(const MailDate& date);

// The same on the reader's clock: the zone that TZ names, else the system's.
// Falls back to the sender's clock for an instant the zone database cannot
// place (past the year 9999 once converted).
std::string ReaderDateText(const MailDate& date);

}  // namespace mirt::import
