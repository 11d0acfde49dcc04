// Reads a mirt.ini made of the input, writes the settings back and reads them
// again: what was read must survive the round trip unchanged. Then sets one
// key steered by the input and checks that it reads back as written and that
// no other key of the program's two sections changed.
//
// Input: the file's bytes, optionally followed by a zero byte, a section
// selector byte, a key and the value (key and value split at the next zero).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/settings.h"
#include "platform/profile_file.h"

#include "../fuzz_support.h"

namespace {

// A scratch folder for the run, on a memory file system when there is one
// (the settings are written with fsync), removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string base = FuzzScratchBase();
    std::string pattern = base + "/mirt-settings-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

std::string Path() { return Folder() + "/mirt.ini"; }

void RemoveFolder() {
  ::unlink(Path().c_str());
  ::rmdir(Folder().c_str());
}

void Write(const std::string& path, std::string_view data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

bool Same(const mirt::Settings& a, const mirt::Settings& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.showState == b.showState &&
         a.wordWrap == b.wordWrap && a.gridLines == b.gridLines && a.toolTips == b.toolTips && a.ping == b.ping &&
         a.fontName == b.fontName && a.fontSize == b.fontSize && a.forumMarks == b.forumMarks &&
         a.addedForumMarks == b.addedForumMarks && a.searchHistory == b.searchHistory;
}

void BlankLineBreaks(std::string& s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
}

// The program's own section and key names are plain letters and digits.
bool PlainName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (Folder(), std::atexit(RemoveFolder) == 0);
  (void)registered;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view fileBytes = input.substr(0, split);
  const std::string path = Path();
  Write(path, fileBytes);

  platform::ProfileFile profile;
  CHECK(profile.Load(path));
  for (const std::string& line : profile.Lines()) CHECK(line.find('\n') == std::string::npos);

  mirt::Settings first;
  mirt::ReadSettings(path, first);
  CHECK(first.fontName.size() <= mirt::kMaxFontName);
  for (const std::string& h : first.searchHistory)
    CHECK(!h.empty() && h.size() < platform::kProfileValueBuffer && h.find('\n') == std::string::npos);

  // A lone CR inside a line stays in the value read (only LF ends a line);
  // writing turns line breaks in values into blanks. After that first write
  // the file must be stable.
  mirt::Settings expected = first;
  BlankLineBreaks(expected.fontName);
  for (std::string& text : expected.searchHistory) BlankLineBreaks(text);
  CHECK(mirt::WriteSettings(path, first));
  mirt::Settings second;
  mirt::ReadSettings(path, second);
  CHECK(Same(expected, second));
  CHECK(mirt::WriteSettings(path, second));
  mirt::Settings third;
  mirt::ReadSettings(path, third);
  CHECK(Same(second, third));

  if (split == std::string_view::npos || split + 2 > input.size()) return 0;
  // One key set through the profile layer.
  static const char* const kSections[] = {"Program", "Search", "Other"};
  const std::string section = kSections[static_cast<uint8_t>(input[split + 1]) % 3];
  std::string_view rest = input.substr(split + 2);
  const size_t zero = rest.find('\0');
  if (zero == std::string_view::npos) return 0;
  const std::string key(rest.substr(0, zero));
  const std::string value(rest.substr(zero + 1));
  if (!PlainName(key) || value.size() >= platform::kProfileValueBuffer ||
      value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return 0;

  platform::ProfileFile before;
  CHECK(before.Load(path));
  const auto program = before.SectionValues("Program");
  const auto search = before.SectionValues("Search");
  CHECK(platform::WritePrivateProfileString(section, key, value, path));
  platform::ProfileFile after;
  CHECK(after.Load(path));
  CHECK(after.Get(section, key, "<absent>") == value);
  std::string upperKey = key;
  for (char& c : upperKey)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  auto unchanged = [&](const std::unordered_map<std::string, std::string>& was, const std::string& name) {
    auto now = after.SectionValues(name);
    if (name == section) {
      now.erase(upperKey);
      auto copy = was;
      copy.erase(upperKey);
      return now == copy;
    }
    return now == was;
  };
  CHECK(unchanged(program, "Program"));
  CHECK(unchanged(search, "Search"));
  return 0;
}
