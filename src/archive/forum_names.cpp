#include "archive/forum_names.h"

#include "archive/forum_files.h"

namespace mirt {

namespace {

// A names file is a few lines; anything much larger is not one.
constexpr int64_t kMaxFileBytes = 16 * 1024;

}  // namespace

bool IsValidForumName(std::string_view name) {
  if (name.empty() || name.size() > kMaxForumNameBytes) return false;
  bool visible = false;
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
    if (c != ' ') visible = true;
  }
  return visible;
}

ForumNames ForumNames::Load(const std::string& folder) {
  const std::string path = ArchiveFilePath(folder, kForumNamesFileName);
  if (FileSizeOf(path) > kMaxFileBytes) return ForumNames();
  return Parse(ReadWholeFile(path));
}

ForumNames ForumNames::Parse(std::string_view text) {
  ForumNames names;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(start, lf - start);
    start = lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 3 || line[0] < '1' || line[0] > '3' || line[1] != '=') continue;
    std::string_view name = line.substr(2);
    const int n = line[0] - '0';
    if (IsValidForumName(name) && names.custom_[n - 1].empty()) names.custom_[n - 1] = std::string(name);
  }
  return names;
}

std::string ForumNames::Name(int64_t n) const {
  if (n >= 1 && n <= 3 && !custom_[n - 1].empty()) return custom_[n - 1];
  return ForumName(n);
}

const std::string& ForumNames::Custom(int n) const {
  static const std::string none;
  return n >= 1 && n <= 3 ? custom_[n - 1] : none;
}

void ForumNames::SetCustom(int n, std::string name) {
  if (n >= 1 && n <= 3) custom_[n - 1] = std::move(name);
}

std::string ForumNames::FileText() const {
  std::string text;
  for (int n = 1; n <= 3; ++n)
    if (!custom_[n - 1].empty()) text += std::to_string(n) + "=" + custom_[n - 1] + "\r\n";
  return text;
}

bool WriteForumName(const std::string& folder, int n, const std::string& name) {
  if (n < 1 || n > 3 || !IsValidForumName(name)) return false;
  ForumNames names = ForumNames::Load(folder);
  names.SetCustom(n, name);
  return ReplaceFileAtomically(ArchiveFilePath(folder, kForumNamesFileName), names.FileText());
}

int NextFreeForum(const std::string& folder) {
  for (int n = 1; n <= 99; ++n) {
    if (n == kFavoritesForum) continue;
    if (!FileExists(ArchiveFilePath(folder, IndexFileName(n))) &&
        !FileExists(ArchiveFilePath(folder, StoreFileName(n))))
      return n;
  }
  return -1;
}

}  // namespace mirt
