#include "app/settings.h"

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

#include "archive/file_replace.h"
#include "archive/forum_numbers.h"
#include "platform/profile_file.h"

namespace mirt {

int ParseSettingNumber(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < n && blank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The value is mantissa * 10^scale. The mantissa keeps the first 19
  // significant digits; a digit left out of it moves the scale instead, so
  // that no length of digits or exponent can overflow anything.
  constexpr int kMantissaDigits = 19;
  uint64_t mantissa = 0;
  int taken = 0;
  long long scale = 0;
  bool digits = false;
  for (; i < n && digit(text[i]); ++i) {
    digits = true;
    if (mantissa == 0 && text[i] == '0') continue;
    if (taken < kMantissaDigits) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
      ++taken;
    } else {
      ++scale;
    }
  }
  if (i < n && text[i] == '.') {
    for (++i; i < n && digit(text[i]); ++i) {
      digits = true;
      if (mantissa == 0 && text[i] == '0') {
        --scale;
      } else if (taken < kMantissaDigits) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
        ++taken;
        --scale;
      }
    }
  }
  if (!digits) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    bool expNeg = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) expNeg = text[j++] == '-';
    long long exp = 0;
    for (; j < n && digit(text[j]); ++j)
      if (exp < 1'000'000) exp = exp * 10 + (text[j] - '0');
    scale += expNeg ? -exp : exp;
  }
  // Zero stays zero whatever its exponent says; beyond these scales a
  // nonzero mantissa of at most 19 digits is far outside the int range, or
  // rounds to 0.
  if (mantissa == 0 || scale < -40) return 0;
  if (scale > 20) return negative ? INT_MIN : INT_MAX;
  long double value = static_cast<long double>(mantissa);
  // A division by an exact power of ten rounds once, so a half stays a half.
  if (scale < 0)
    value /= std::pow(10.0L, static_cast<long double>(-scale));
  else
    value *= std::pow(10.0L, static_cast<long double>(scale));
  if (negative) value = -value;
  const long double rounded = std::nearbyint(value);  // the default mode rounds halves to even
  if (rounded >= static_cast<long double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<long double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

void ReadSettings(const std::string& settingsPath, Settings& s) {
  struct stat st;
  if (::stat(settingsPath.c_str(), &st) != 0) {
    // First run: an empty file now, and the values a first start has.
    { std::ofstream create(settingsPath, std::ios::binary | std::ios::app); }
    s = Settings{};
    s.forumMarks = {-1, -1, -1, -1};
    s.keywordCase = 1;
    s.toolTips = 1;
    s.ping = 1;
    return;
  }

  platform::ProfileFile file;
  file.Load(settingsPath);
  const auto program = file.SectionValues("Program");
  const auto search = file.SectionValues("Search");
  auto text = [](const std::unordered_map<std::string, std::string>& m, const char* key, const char* def) {
    auto it = m.find(key);
    return it != m.end() ? it->second : std::string(def);
  };
  auto number = [&](const std::unordered_map<std::string, std::string>& m, const char* key, const char* def) {
    return ParseSettingNumber(text(m, key, def));
  };

  s.x = number(program, "X", "0");
  s.y = number(program, "Y", "0");
  s.w = number(program, "W", "422");
  s.h = number(program, "H", "278");
  s.showState = number(program, "SHOWSTATE", "0");
  s.wordWrap = number(program, "WORDWRAP", "0");
  s.gridLines = number(program, "GRIDLINES", "0");
  s.toolTips = number(program, "TOOLTIPS", "1");
  s.ping = number(program, "PING", "1");
  s.fontName = text(program, "FONTNAME", "Courier New");
  if (s.fontName.size() > kMaxFontName) s.fontName.resize(kMaxFontName);
  s.fontSize = number(program, "FONTSIZE", "9");
  s.gridRows = number(program, "GRIDROWS", "0");
  if (s.gridRows < kMinGridRows || s.gridRows > kMaxGridRows) s.gridRows = 0;
  for (int i = 0; i < 4; ++i)
    s.forumMarks[static_cast<size_t>(i)] = number(search, ("FORUM" + std::to_string(i + 1)).c_str(), "-1");
  // Forums an import added; a file of the four forums has none of these keys.
  s.addedForumMarks.clear();
  for (int n = kForumCount + 1; n <= kMaxForum; ++n) {
    const std::string key = "FORUM" + std::to_string(n);
    if (search.count(key)) s.addedForumMarks[n] = number(search, key.c_str(), "-1");
  }

  s.anyAuthor = number(search, "ANYAUTHOR", "0") != 0 ? 1 : 0;
  s.searchHistory.clear();
  for (size_t i = 1;; ++i) {
    auto it = search.find("SEARCH" + std::to_string(i));
    if (it == search.end() || it->second.empty()) break;
    s.searchHistory.push_back(it->second);
  }
}

bool WriteSettings(const std::string& settingsPath, const Settings& s) {
  platform::ProfileFile file;
  struct stat st;
  if (!file.Load(settingsPath) && ::stat(settingsPath.c_str(), &st) == 0) return false;

  std::vector<std::pair<std::string, std::string>> program;
  if (s.showState == 1) {
    program.emplace_back("X", std::to_string(s.x));
    program.emplace_back("Y", std::to_string(s.y));
    program.emplace_back("W", std::to_string(s.w));
    program.emplace_back("H", std::to_string(s.h));
  }
  program.emplace_back("ShowState", std::to_string(s.showState));
  program.emplace_back("WordWrap", std::to_string(s.wordWrap));
  program.emplace_back("GridLines", std::to_string(s.gridLines));
  program.emplace_back("ToolTips", std::to_string(s.toolTips));
  program.emplace_back("Ping", std::to_string(s.ping));
  program.emplace_back("FontName", s.fontName);
  program.emplace_back("FontSize", std::to_string(s.fontSize));
  // Files that never had a dragged grid stay as they were.
  if (s.gridRows > 0 || file.SectionValues("Program").count("GRIDROWS"))
    program.emplace_back("GridRows", std::to_string(s.gridRows));
  std::vector<std::pair<std::string, std::string>> search;
  search.reserve(4 + s.addedForumMarks.size() + s.searchHistory.size());
  for (int i = 0; i < 4; ++i)
    search.emplace_back("Forum" + std::to_string(i + 1), std::to_string(s.forumMarks[static_cast<size_t>(i)]));
  for (const auto& [n, mark] : s.addedForumMarks)
    if (n > kForumCount && IsForumNumber(n)) search.emplace_back("Forum" + std::to_string(n), std::to_string(mark));
  for (size_t i = 0; i < s.searchHistory.size(); ++i)
    search.emplace_back("Search" + std::to_string(i + 1), s.searchHistory[i]);
  // Written once it was ever set, so that a file that never had it keeps
  // only the keys it had.
  if (s.anyAuthor || file.Has("Search", "AnyAuthor")) search.emplace_back("AnyAuthor", std::to_string(s.anyAuthor));
  file.SetKeys("Program", program);
  file.SetKeys("Search", search);
  // A mirt.ini that is a link keeps pointing at the file that gets the change.
  return ReplaceFileAtomically(settingsPath, file.Text());
}

}  // namespace mirt
