// Forum numbers and the names of their files in the archive folder, found
// whatever their letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

// Forum numbers: 1 to 3 the supplied forums, 4 the favorites, 5 to kMaxForum
// forums an import added. kForumCount counts the four that always stand.
inline constexpr int kFavoritesForum = 4;
inline constexpr int kForumCount = 4;
inline constexpr int kMaxForum = 99;
inline constexpr const char* kForumTable[kForumCount] = {"Bug Reports and Suggestions", "Character Stories and Bios",
                                                         "General Discussion", "Favorites"};

// "" for a number outside 1 to 4.
std::string ForumName(int64_t n);

// 1 to kMaxForum.
inline bool IsForumNumber(int64_t n) { return n >= 1 && n <= kMaxForum; }
// A forum of messages (an import may write it): 1 to 3 or 5 to kMaxForum.
inline bool IsMessageForum(int64_t n) { return IsForumNumber(n) && n != kFavoritesForum; }

// The folder that holds forum n's files: favoritesFolder for the favorites
// when it is not "", folder otherwise. The favorites move to a folder of the
// user's when the archive's folder cannot be written.
const std::string& ForumFolder(const std::string& folder, const std::string& favoritesFolder, int n);

// "FORUM<n>.IDX" / "FORUM<n>.DAT".
std::string IndexFileName(int n);
std::string StoreFileName(int n);
// "FORUM<n>.DB": what mirt-import remembers of a forum it wrote, changed
// only through the forum's commit (import/forum_db.h).
std::string DatabaseFileName(int n);

// Whether two file names are equal when A-Z and a-z count as one letter
// (other bytes as they are): the archive's names are matched so.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// folder (ending in "/") + name. When no file of exactly that name exists, the
// folder is scanned for a name that differs only in letter case (A-Z), so that
// "Forum4.idx" finds FORUM4.IDX; without any match the exact path comes back.
std::string ArchiveFilePath(const std::string& folder, std::string_view name);

// "FORUM<n>.COMMIT": the marker of a change of forum n's store and index.
std::string ForumMarkerName(int n);

}  // namespace mirt
