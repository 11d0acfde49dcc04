/*
 * Reads, parses and writes the forum-names file, and finds which forum numbers a folder holds by
 * scanning its directory for "FORUM<n>.<rest>" names. Load reads at most the size bound plus one
 * byte and hands the text to Parse, which keeps in custom_ the first valid line for each message
 * forum. FileText writes custom_ back in the same line form, so WriteForumName loads the file,
 * changes one entry and replaces the file atomically. MessageForums and NextFreeForum-style scans
 * rely on ForumOfFileName through ScanForumFiles.
 */
#include "archive/forum_names.h"

#include <dirent.h>
#include <unistd.h>

#include "archive/file_io.h"
#include "archive/file_replace.h"
#include "archive/forum_numbers.h"

namespace mirt {

int ForumOfFileName(std::string_view name, std::string_view* rest) {
  constexpr std::string_view kPrefix = "FORUM";
  // "FORUM1." (7 bytes) is the shortest name that can match: a digit and the dot must follow the
  // prefix.
  if (name.size() < kPrefix.size() + 2) return 0;
  if (!SameNameIgnoringCase(name.substr(0, kPrefix.size()), kPrefix)) return 0;
  size_t at = kPrefix.size();
  // A first digit of 1 to 9 rejects leading zeros, e.g. "FORUM05.IDX".
  if (name[at] < '1' || name[at] > '9') return 0;
  int n = 0;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && n <= kMaxForum) n = n * 10 + (name[at++] - '0');
  if (at >= name.size() || name[at] != '.' || !IsForumNumber(n)) return 0;
  *rest = name.substr(at + 1);
  return n;
}

namespace {

// Calls seen(n, rest) for every file of a forum in folder.
template <typename Seen>
void ScanForumFiles(const std::string& folder, Seen seen) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view rest;
    if (const int n = ForumOfFileName(entry->d_name, &rest)) seen(n, rest);
  }
  ::closedir(dir);
}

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
  // Never more than the bound is read, however large the file is or grows.
  const int fd = OpenForReading(ArchiveFilePath(folder, kForumNamesFileName));
  if (fd < 0) return ForumNames();
  // One byte more than the bound is requested: a 16384-byte file is read whole and accepted, while
  // a larger one yields 16385 bytes and is rejected below without reading further.
  std::string text(static_cast<size_t>(kMaxForumNamesFileBytes) + 1, '\0');
  text.resize(ReadFully(fd, text.data(), text.size()));
  ::close(fd);
  if (static_cast<int64_t>(text.size()) > kMaxForumNamesFileBytes) return ForumNames();
  return Parse(text);
}

ForumNames ForumNames::Parse(std::string_view text) {
  ForumNames names;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(start, lf - start);
    start = lf + 1;
    // Drops the CR of the CR LF lines that FileText writes.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "N=": one or two digits, no leading zero.
    const size_t eq = line.find('=');
    // The '=' must be at index 1 or 2; npos, or '=' at 0 or from 3 on, skips the line. For
    // "12=Role Play", eq = 2 and n = 12.
    if (eq != 1 && eq != 2) continue;
    if (line[0] < '1' || line[0] > '9' || (eq == 2 && (line[1] < '0' || line[1] > '9'))) continue;
    const int n = eq == 1 ? line[0] - '0' : (line[0] - '0') * 10 + (line[1] - '0');
    const std::string_view name = line.substr(eq + 1);
    // A slot already filled keeps the first valid line for that number. The favorites and 0 fail
    // IsMessageForum.
    if (IsMessageForum(n) && IsValidForumName(name) && names.custom_[n - 1].empty())
      names.custom_[n - 1] = std::string(name);
  }
  return names;
}

std::string ForumNames::Name(int64_t n) const {
  if (!IsForumNumber(n)) return "";
  if (!custom_[n - 1].empty()) return custom_[n - 1];
  if (n <= kForumCount) return ForumName(n);
  // For example, forum 7 without a custom name shows "Forum 7".
  return "Forum " + std::to_string(n);
}

const std::string& ForumNames::Custom(int n) const {
  // A static empty string keeps the returned reference valid for a number out of range.
  static const std::string none;
  return IsForumNumber(n) ? custom_[n - 1] : none;
}

void ForumNames::SetCustom(int n, std::string name) {
  if (IsMessageForum(n)) custom_[n - 1] = std::move(name);
}

std::string ForumNames::FileText() const {
  std::string text;
  for (int n = 1; n <= kMaxForum; ++n)
    if (!custom_[n - 1].empty()) text += std::to_string(n) + "=" + custom_[n - 1] + "\r\n";
  return text;
}

bool WriteForumName(const std::string& folder, int n, const std::string& name) {
  if (!IsMessageForum(n) || !IsValidForumName(name)) return false;
  // A missing or oversized file loads as the built-in names, so the rewrite then keeps only this
  // one name.
  ForumNames names = ForumNames::Load(folder);
  names.SetCustom(n, name);
  return ReplaceFileAtomically(ArchiveFilePath(folder, kForumNamesFileName), names.FileText());
}

std::vector<int> MessageForums(const std::string& folder) {
  // Indexed directly by forum number; slot 0 stays unused.
  std::array<bool, kMaxForum + 1> held{};
  ScanForumFiles(folder, [&held](int n, std::string_view rest) {
    // Only index, store or marker names count; temporary files or ".DB" alone do not list a forum.
    if (SameNameIgnoringCase(rest, "IDX") || SameNameIgnoringCase(rest, "DAT") || SameNameIgnoringCase(rest, "COMMIT"))
      held[static_cast<size_t>(n)] = true;
  });
  std::vector<int> forums = {1, 2, 3};
  for (int n = kForumCount + 1; n <= kMaxForum; ++n)
    if (held[static_cast<size_t>(n)]) forums.push_back(n);
  return forums;
}

}  // namespace mirt
