// Dates of mail headers ("Tue, 5 Mar 2002 15:45:10 +0100") read leniently and
// written in the archive's form ("March 05, 2002 03:45 PM"), in the time of the
// message's own zone, so that an archive never depends on where it was made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirt::import {

struct MailDate {
  int year = 0, month = 0, day = 0;  // month 1-12
  int hour = 0, minute = 0, second = 0;
  int zoneMinutes = 0;  // offset east of UTC; unknown zones count as UTC
  // Seconds since 1970-01-01 UTC.
  int64_t UtcSeconds() const;
};

// Reads the date forms mail carries: RFC 5322 with or without the weekday,
// obsolete zone names, two-digit years, comments, and the asctime order of
// mbox separator lines. Nothing when the text holds no valid calendar date.
std::optional<MailDate> ParseMailDate(std::string_view text);

// "March 05, 2002 03:45 PM".
std::string ArchiveDateText(const MailDate& date);

}  // namespace mirt::import
