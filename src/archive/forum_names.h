// Names an archive gives its forums in a small file beside the forum files
// ("FORUMNAMES.TXT", lines "1=Name" for forums 1 to 3, Windows-1252). Without
// the file, and for every line that does not read cleanly, the built-in names
// of ForumName stand; the favorites keep their name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

inline constexpr std::string_view kForumNamesFileName = "FORUMNAMES.TXT";
// Longest name the file may give; longer lines are ignored.
inline constexpr size_t kMaxForumNameBytes = 100;

class ForumNames {
 public:
  // The built-in names.
  ForumNames() = default;
  // The names of the archive in folder (ending in "/").
  static ForumNames Load(const std::string& folder);
  // Parses the file's content; bad lines are ignored.
  static ForumNames Parse(std::string_view fileText);

  // Like ForumName: "" for a number outside 1 to 4.
  std::string Name(int64_t n) const;
  // The name the file gives forum n, "" when it gives none.
  const std::string& Custom(int n) const;
  void SetCustom(int n, std::string name);  // n 1 to 3; "" restores the built-in name
  // The file's content for these names (CR LF lines).
  std::string FileText() const;

 private:
  std::array<std::string, 3> custom_;
};

// Whether name may stand in the file: 1 to kMaxForumNameBytes bytes, no control
// bytes, not only blanks.
bool IsValidForumName(std::string_view name);

// Sets forum n's name in folder's file (other forums' names kept), replacing
// the file atomically. False when n or name is not valid or the file cannot be
// written.
bool WriteForumName(const std::string& folder, int n, const std::string& name);

// The forum a new import goes to: the lowest of 1 to 3, then 5 to 99, for
// which folder (ending in "/") holds neither the index nor the store, in any
// letter case; -1 when every number is taken. Forum 4 is the favorites.
int NextFreeForum(const std::string& folder);

}  // namespace mirt
