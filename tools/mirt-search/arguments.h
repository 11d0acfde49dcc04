// mirt-search's usage text and the readers of its arguments: forum numbers,
// forum lists, record indexes, search modes.
#pragma once

#include <string>
#include <string_view>

#include "archive/search.h"

namespace mirt_search {

extern const char kUsage[];

// Says problem (when given) and the usage on standard error; returns 2, the
// exit status of a usage error.
int Usage(const char* problem);

// A forum number, 1 to 99, in decimal without sign or leading zero.
bool ParseForum(std::string_view text, int& n);
// --marked: forum numbers separated by commas, or single digits run together.
bool ParseMarked(const std::string& text, mirt::ForumMarks& marked);
// A record index: decimal, not negative.
bool ParseIndex(const char* text, long long& value);
// --mode: all, any or exact.
bool ParseMode(const std::string& v, int& mode);
// Options that take the next argument as their value: the output options are
// looked for everywhere but there (and after "--").
bool TakesValue(const std::string& option);

}  // namespace mirt_search
