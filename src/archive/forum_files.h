// The forum table and the archive's files: names, case-insensitive lookup in the
// program folder, and whole-file reads and atomic replacement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

// Forum numbers: 1 to 3 the supplied forums, 4 the favorites.
inline constexpr int kFavoritesForum = 4;
inline constexpr int kForumCount = 4;
inline constexpr const char* kForumTable[kForumCount] = {
    "Bug Reports and Suggestions", "Character Stories and Bios", "General Discussion", "Favorites"};

// "" for a number outside 1 to 4.
std::string ForumName(int64_t n);

// The folder that holds forum n's files: favoritesFolder for the favorites
// when it is not "", folder otherwise. The favorites move to a folder of the
// user's when the archive's folder cannot be written.
const std::string& ForumFolder(const std::string& folder, const std::string& favoritesFolder, int n);

// "FORUM<n>.IDX" / "FORUM<n>.DAT".
std::string IndexFileName(int n);
std::string StoreFileName(int n);

// folder (ending in "/") + name. When no file of exactly that name exists, the
// folder is scanned for a name that differs only in letter case (A-Z), so that
// "Forum4.idx" finds FORUM4.IDX; without any match the exact path comes back.
std::string ArchiveFilePath(const std::string& folder, std::string_view name);

// A descriptor for reading path, -1 unless it is a regular file (a FIFO or a
// device under an archive name must not block or feed the program forever).
int OpenForReading(const std::string& path);

bool FileExists(const std::string& path);       // a trailing "/" is ignored
int64_t FileSizeOf(const std::string& path);    // 0 when missing or not a file
std::string ReadWholeFile(const std::string& path);  // "" when it cannot be read

// Writes data to a temporary file beside path, flushes it to disk and renames it
// over path, so that path holds either the old or the new content, never a
// mixture. False (and path untouched) on any failure, e.g. a full disk.
bool ReplaceFileAtomically(const std::string& path, std::string_view data);

}  // namespace mirt
