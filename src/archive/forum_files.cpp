#include "archive/forum_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mirt {

std::string ForumName(int64_t n) {
    if (n < 1 || n > kForumCount) return "";
    return kForumTable[n - 1];
}

const std::string& ForumFolder(const std::string& folder, const std::string& favoritesFolder, int n) {
  return n == kFavoritesForum && !favoritesFolder.empty() ? favoritesFolder : folder;
}

std::string IndexFileName(int n) { return "FORUM" + std::to_string(n) + ".IDX"; }
std::string StoreFileName(int n) { return "FORUM" + std::to_string(n) + ".DAT"; }

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

std::string StripTrailingSlash(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

std::string ArchiveFilePath(const std::string& folder, std::string_view name) {
    std::string exact = folder + std::string(name);
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return exact;
    // Several case variants can exist on a case-sensitive file system; take the
    // smallest name so that the choice does not depend on directory order.
    std::string best;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view entryName(entry->d_name);
        if (SameNameIgnoringCase(entryName, name) && (best.empty() || entryName < best)) best = entryName;
    }
    ::closedir(dir);
    return best.empty() ? exact : folder + best;
}

int OpenForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    return ::stat(StripTrailingSlash(path).c_str(), &st) == 0;
}

int64_t FileSizeOf(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(StripTrailingSlash(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<int64_t>(st.st_size);
}

std::string ReadWholeFile(const std::string& path) {
    int fd = OpenForReading(path);
    if (fd < 0) return {};
    std::string data;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return {};
    }
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, &data[got], data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    ::close(fd);
    return data;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view data) {
    std::string temp = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { ok = false; break; }
        done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace mirt
