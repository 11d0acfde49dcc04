#include "app/settings.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

#include "archive/forum_files.h"
#include "platform/profile_file.h"

namespace mirt {

int ParseSettingNumber(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < n && blank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long double value = 0;
  bool digits = false;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    if (value < 1e30L) value = value * 10 + (text[i] - '0');
  }
  if (i < n && text[i] == '.') {
    long double scale = 0.1L;
    for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits = true;
      value += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (!digits) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    bool expNeg = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) expNeg = text[j++] == '-';
    int exp = 0;
    bool expDigits = false;
    for (; j < n && text[j] >= '0' && text[j] <= '9'; ++j) {
      expDigits = true;
      if (exp < 1000) exp = exp * 10 + (text[j] - '0');
    }
    if (expDigits) value *= std::pow(10.0L, expNeg ? -exp : exp);
  }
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
  for (int i = 0; i < 4; ++i)
    s.forumMarks[static_cast<size_t>(i)] = number(search, ("FORUM" + std::to_string(i + 1)).c_str(), "-1");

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
  std::vector<std::pair<std::string, std::string>> search;
  search.reserve(4 + s.searchHistory.size());
  for (int i = 0; i < 4; ++i)
    search.emplace_back("Forum" + std::to_string(i + 1), std::to_string(s.forumMarks[static_cast<size_t>(i)]));
  for (size_t i = 0; i < s.searchHistory.size(); ++i)
    search.emplace_back("Search" + std::to_string(i + 1), s.searchHistory[i]);
  file.SetKeys("Program", program);
  file.SetKeys("Search", search);
  // A mirt.ini that is a link keeps pointing at the file that gets the change.
  return ReplaceFileAtomically(settingsPath, file.Text());
}

}  // namespace mirt
