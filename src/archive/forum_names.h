// Which forums an archive holds and the names it gives them. The names are in
// a small file beside the forum files ("FORUMNAMES.TXT", Windows-1252, lines
// "N=Name" for forums 1 to 3 and 5 to kMaxForum). Without the file, and for
// every line that does not read cleanly, the built-in names stand (forums 1 to
// 3 those of ForumName, forum N from 5 on "Forum N"); the favorites keep their
// name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/forum_numbers.h"

namespace mirt {

inline constexpr std::string_view kForumNamesFileName = "FORUMNAMES.TXT";
// Longest name the file may give; longer lines are ignored.
inline constexpr size_t kMaxForumNameBytes = 100;
// A names file larger than this is not one: all its names are ignored. The
// longest names of all 98 forums take about 10 KB.
inline constexpr int64_t kMaxForumNamesFileBytes = 16 * 1024;

class ForumNames {
 public:
  // The built-in names.
  ForumNames() = default;
  // The names of the archive in folder (ending in "/").
  static ForumNames Load(const std::string& folder);
  // Parses the file's content; bad lines are ignored, and so is a second
  // line for the same forum.
  static ForumNames Parse(std::string_view fileText);

  // The name shown for forum n: the file's, else the built-in one; "" for a
  // number outside 1 to kMaxForum.
  std::string Name(int64_t n) const;
  // The name the file gives forum n, "" when it gives none.
  const std::string& Custom(int n) const;
  void SetCustom(int n, std::string name);  // n a message forum; "" restores the built-in name
  // The file's content for these names (CR LF lines, in forum order).
  std::string FileText() const;

 private:
  std::array<std::string, kMaxForum> custom_;  // forum n at n - 1; the favorites' stays ""
};

// Whether name may stand in the file: 1 to kMaxForumNameBytes bytes, no control
// bytes, not only blanks.
bool IsValidForumName(std::string_view name);

// Sets forum n's name in folder's file (other forums' names kept), replacing
// the file atomically. False when n or name is not valid or the file cannot be
// written.
bool WriteForumName(const std::string& folder, int n, const std::string& name);

// The forums of messages folder holds, ascending: 1 to 3 always (they stand
// even without files), then each of 5 to kMaxForum whose index, store or
// pending change's marker is there (any letter case). One scan of the folder.
std::vector<int> MessageForums(const std::string& folder);

// The number a new forum of folder gets: the lowest of 1 to 3, then of 5 to
// kMaxForum, for which no file of the forum is there ("FORUM<n>." followed by
// anything, any letter case: index, store, a pending change's marker or
// temporary files, whatever else an importer keeps beside them) and no live
// import holds a reservation (archive/forum_reservation.h, where it is
// defined). The temporary files of writers that died and stale reservations
// do not count. -1 when every number is taken. ForumReservation::ReserveNext
// gives the same number and reserves it in one step.
int NextFreeForum(const std::string& folder);

// The forum number of a file name "FORUM<n>.<rest>" (any letter case, n
// without leading zeros), with rest in *rest; 0 when the name is not one.
int ForumOfFileName(std::string_view name, std::string_view* rest);

}  // namespace mirt
