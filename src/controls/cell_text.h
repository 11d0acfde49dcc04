// The texts of the topic grid's cells, cut from a TAB-separated topic record
// without the platform, so that they can be tested and fuzzed on their own.
#pragma once

#include <string>
#include <string_view>

namespace mirt {

// Field n (1-based) of a TAB-separated record; empty when missing.
std::string_view RecordField(std::string_view record, int n);
// The date cell for a stored date text ("March 05, 2002 03:45 PM" gives
// "Mar 05, -02 15:45"). Texts of another form go through the same substring
// rule.
std::string DateCellText(std::string_view dateField);
// The forum cell for a forum-number field; empty for numbers other than 1 to 4.
std::string ForumCellText(std::string_view forumField);

// The stored-number rule: leading blanks skipped, digits up to the first
// other character; no digits give 0. Values past the int range saturate.
int LeadingNumber(std::string_view text);

}  // namespace mirt
