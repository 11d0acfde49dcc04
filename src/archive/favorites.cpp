#include "archive/favorites.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "archive/file_commit.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "archive/file_replace.h"
#include "archive/forum_numbers.h"
#include "archive/message_text.h"
#include "archive/topic_record.h"

namespace mirt {

namespace {

std::string_view LineOf(std::string_view text, int line) {  // 1-based, split at LF
  size_t start = 0;
  for (int i = 1; i < line; ++i) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) return {};
    start = lf + 1;
  }
  size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  return text.substr(start, end - start);
}

std::string_view AfterLabel(std::string_view line) { return line.size() > 9 ? line.substr(9) : std::string_view(); }

// A TAB inside a header line would shift the record's fields and point it at
// the wrong bytes of the store.
std::string FieldText(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

int64_t CountLF(std::string_view data) { return std::count(data.begin(), data.end(), '\n'); }

// The whole file into data; false (error filled) when it exists but cannot be
// read in full, as nothing may then be written over it.
bool ReadExisting(const std::string& path, std::string& data, FileError* error) {
  data = ReadWholeFile(path);
  if (!FileExists(path) || FileSizeOf(path) == static_cast<int64_t>(data.size())) return true;
  int fd = OpenForReading(path);
  int code = fd < 0 ? errno : EIO;
  if (fd >= 0) ::close(fd);
  if (fd < 0 && code == 0) code = EIO;
  if (error) *error = FileError{path, code};
  return false;
}

bool CommitFavorites(const std::string& folder, const std::string& indexPath, std::string_view index,
                     const std::string& storePath, std::string_view store, FileError* error) {
  return ReplaceFilesTogether(folder + std::string(kFavoritesMarkerName), {{storePath, store}, {indexPath, index}},
                              error);
}

}  // namespace

namespace {

// Temporary files are removed only when the process that wrote them is gone,
// so this needs no lock.
void RemoveDeadWritersFiles(const std::string& folder) {
  RemoveStaleTempFiles(ResolveWriteTarget(folder + std::string(kFavoritesMarkerName)));
  RemoveStaleTempFiles(ResolveWriteTarget(ArchiveFilePath(folder, kFavoritesIndexName)));
  RemoveStaleTempFiles(ResolveWriteTarget(ArchiveFilePath(folder, kFavoritesStoreName)));
}

// PrepareFavorites for a caller that holds the exclusive lock.
bool PrepareLocked(const std::string& folder, FileError* error) {
  if (!FinishPendingReplace(folder + std::string(kFavoritesMarkerName), error)) return false;
  RemoveDeadWritersFiles(folder);
  return true;
}

}  // namespace

FavoritesLock::FavoritesLock(const std::string& folder, Mode mode) {
  const std::string path = folder + std::string(kFavoritesLockName);
  if (mode == Mode::kExclusive) fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // An flock needs no write access: a lock file of another user still serves.
  if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  int result;
  do {
    result = ::flock(fd_, mode == Mode::kExclusive ? LOCK_EX : LOCK_SH);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FavoritesLock::~FavoritesLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

bool PrepareFavorites(const std::string& folder, FileError* error) {
  // Without a marker nothing is pending and no lock is needed (nor a lock
  // file made in every archive the program opens); temporary files are only
  // removed when their writer is gone. With one, the lock makes sure the
  // writer that left it has finished or died before its renames are redone.
  struct stat st;
  if (::lstat((folder + std::string(kFavoritesMarkerName)).c_str(), &st) != 0 && errno == ENOENT) {
    RemoveDeadWritersFiles(folder);
    return true;
  }
  FavoritesLock lock(folder, FavoritesLock::Mode::kExclusive);
  return PrepareLocked(folder, error);
}

bool AddFavorite(const std::string& folder, std::string_view viewerText, std::string_view selectedRecord,
                 FileError* error) {
  int forum = selectedRecord.empty() ? 0 : RecordForum(selectedRecord);
  if (viewerText.empty() || forum == 4) return false;
  FavoritesLock lock(folder, FavoritesLock::Mode::kExclusive);
  if (!PrepareLocked(folder, error)) return false;
  const std::string indexPath = ArchiveFilePath(folder, kFavoritesIndexName);
  const std::string storePath = ArchiveFilePath(folder, kFavoritesStoreName);
  std::string index, store;
  if (!ReadExisting(indexPath, index, error) || !ReadExisting(storePath, store, error)) return false;

  std::string text;
  text.reserve(viewerText.size());
  for (char c : viewerText)
    if (c != '\r') text += c;

  std::string_view subject = AfterLabel(LineOf(text, 3));
  std::string_view author = AfterLabel(LineOf(text, 4));
  size_t comma = author.find(',');
  if (comma != std::string_view::npos)
    author = author.substr(0, comma);
  else if (!author.empty())
    author.remove_suffix(1);
  std::string_view date = AfterLabel(LineOf(text, 5));

  std::string line = FieldText(subject) + '\t' + FieldText(author) + '\t' + FieldText(date) + '\t' +
                     std::to_string(CountLF(index)) + '\t' + std::to_string(store.size() + 1) + '\t' +
                     std::to_string(text.size()) + "\r\n";
  return CommitFavorites(folder, indexPath, index + line, storePath, store + text, error);
}

bool CanDeleteFavorite(const std::string& folder, std::string_view viewerText, std::string_view selectedRecord) {
  if (viewerText.empty() || selectedRecord.empty() || RecordForum(selectedRecord) != 4) return false;
  PrepareFavorites(folder);
  return CountLF(ReadWholeFile(ArchiveFilePath(folder, kFavoritesIndexName))) > 0;
}

bool DeleteFavorite(const std::string& folder, int64_t n, FileError* error) {
  FavoritesLock lock(folder, FavoritesLock::Mode::kExclusive);
  if (!PrepareLocked(folder, error)) return false;
  const std::string indexPath = ArchiveFilePath(folder, kFavoritesIndexName);
  const std::string storePath = ArchiveFilePath(folder, kFavoritesStoreName);
  std::string index;
  if (!ReadExisting(indexPath, index, error)) return false;
  while (!index.empty() && (index.back() == '\r' || index.back() == '\n')) index.pop_back();

  // Lines end with CR LF as written here; an LF alone is taken as well.
  std::vector<std::string_view> items;
  for (size_t start = 0; start <= index.size();) {
    size_t lf = index.find('\n', start);
    if (lf == std::string::npos) lf = index.size();
    std::string_view item(index.data() + start, lf - start);
    if (!item.empty() && item.back() == '\r') item.remove_suffix(1);
    items.push_back(item);
    start = lf + 1;
  }
  // The favorite to go is the one whose field 4 says n: with numbers that went
  // wrong, the n-th line could be a different favorite.
  auto doomed = std::find_if(items.begin(), items.end(), [&](std::string_view item) {
    return !item.empty() && BasicVal(FieldOf(item, kFieldNumber)) == n;
  });
  if (doomed == items.end()) return false;
  *doomed = std::string_view();

  bool anyLeft = std::any_of(items.begin(), items.end(), [](std::string_view item) { return !item.empty(); });
  if (!anyLeft) {
    // Index first: a store without an index is never read, and the next
    // add only appends to it.
    if (!RemoveFile(indexPath, error)) return false;
    RemoveFile(storePath);
    return true;
  }

  std::string oldStore;
  if (!ReadExisting(storePath, oldStore, error)) return false;
  std::string newIndex, newStore;
  int64_t g = -1;
  for (std::string_view item : items) {
    if (item.empty()) continue;
    ++g;
    int64_t pos = BasicVal(FieldOf(item, kFieldPosition));
    int64_t len = BasicVal(FieldOf(item, kFieldLength));
    // Only the bytes that exist are kept, and the record's length says so, so
    // that the packed texts stay back to back.
    int64_t begin = std::max<int64_t>(pos - 1, 0);
    int64_t end = std::min<int64_t>(pos - 1 + len, static_cast<int64_t>(oldStore.size()));
    std::string_view text;
    if (len > 0 && end > begin)
      text = std::string_view(oldStore).substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
    newIndex += std::string(FieldOf(item, 1)) + '\t' + std::string(FieldOf(item, 2)) + '\t' +
                std::string(FieldOf(item, 3)) + '\t' + std::to_string(g) + '\t' + std::to_string(newStore.size() + 1) +
                '\t' + std::to_string(text.size()) + "\r\n";
    newStore += text;
  }
  return CommitFavorites(folder, indexPath, newIndex, storePath, newStore, error);
}

}  // namespace mirt
