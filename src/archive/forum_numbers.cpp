/*
 * Maps forum numbers to their built-in names, file names and folders, and resolves archive file
 * names whatever their ASCII letter case.
 */
#include "archive/forum_numbers.h"

#include <dirent.h>
#include <sys/stat.h>

namespace mirt {

std::string ForumName(int64_t n) {
  if (n < 1 || n > kForumCount) return "";
  return kForumTable[n - 1];
}

const std::string& ForumFolder(const std::string& folder, const std::string& favoritesFolder, int n) {
  // Returns a reference to one of its arguments, so both must outlive the result's use.
  return n == kFavoritesForum && !favoritesFolder.empty() ? favoritesFolder : folder;
}

std::string IndexFileName(int n) { return "FORUM" + std::to_string(n) + ".IDX"; }
std::string StoreFileName(int n) { return "FORUM" + std::to_string(n) + ".DAT"; }
std::string DatabaseFileName(int n) { return "FORUM" + std::to_string(n) + ".DB"; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only a to z are folded onto A to Z; bytes from 0x80 up must match exactly.
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

std::string ArchiveFilePath(const std::string& folder, std::string_view name) {
  std::string exact = folder + std::string(name);
  struct stat st;
  // Any existing entry of the exact name wins without a directory scan.
  if (::stat(exact.c_str(), &st) == 0) return exact;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return exact;
  // Several case variants can exist on a case-sensitive file system; take the
  // smallest name so that the choice does not depend on directory order.
  std::string best;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view entryName(entry->d_name);
    // Byte order picks, for example, "FORUM4.IDX" over "Forum4.idx", since 'O' sorts before 'o'.
    if (SameNameIgnoringCase(entryName, name) && (best.empty() || entryName < best)) best = entryName;
  }
  ::closedir(dir);
  return best.empty() ? exact : folder + best;
}

std::string ForumMarkerName(int n) { return "FORUM" + std::to_string(n) + ".COMMIT"; }

}  // namespace mirt
