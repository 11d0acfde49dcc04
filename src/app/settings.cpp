#include "app/settings.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <fstream>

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

  const std::string program = "Program", search = "Search";
  if (s.showState == 1) {
    file.Set(program, "X", std::to_string(s.x));
    file.Set(program, "Y", std::to_string(s.y));
    file.Set(program, "W", std::to_string(s.w));
    file.Set(program, "H", std::to_string(s.h));
  }
  file.Set(program, "ShowState", std::to_string(s.showState));
  file.Set(program, "WordWrap", std::to_string(s.wordWrap));
  file.Set(program, "GridLines", std::to_string(s.gridLines));
  file.Set(program, "ToolTips", std::to_string(s.toolTips));
  file.Set(program, "Ping", std::to_string(s.ping));
  file.Set(program, "FontName", s.fontName);
  file.Set(program, "FontSize", std::to_string(s.fontSize));
  for (int i = 0; i < 4; ++i)
    file.Set(search, "Forum" + std::to_string(i + 1), std::to_string(s.forumMarks[static_cast<size_t>(i)]));
  for (size_t i = 0; i < s.searchHistory.size(); ++i)
    file.Set(search, "Search" + std::to_string(i + 1), s.searchHistory[i]);
  return file.Save(settingsPath);
}

}  // namespace mirt
