#include "archive/topic_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "archive/forum_files.h"

namespace mirt {

TopicList::~TopicList() { std::free(data_); }

TopicList::TopicList(const TopicList& other) : starts_(other.starts_) {
    Reserve(other.used_);
    if (other.used_) std::memcpy(data_, other.data_, other.used_);
    used_ = other.used_;
}

TopicList& TopicList::operator=(const TopicList& other) {
    if (this != &other) {
        TopicList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TopicList::TopicList(TopicList&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      starts_(std::move(other.starts_)) {
    other.starts_.clear();
}

TopicList& TopicList::operator=(TopicList&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        used_ = std::exchange(other.used_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        starts_ = std::move(other.starts_);
        other.starts_.clear();
    }
    return *this;
}

void TopicList::Reserve(size_t bytes) {
    if (bytes <= capacity_) return;
    size_t want = capacity_ + capacity_ / 2;
    if (want < bytes) want = bytes;
    if (want < 256) want = 256;
    // realloc keeps the bytes without touching the new space; large blocks are
    // moved by remapping pages rather than copying.
    char* grown = static_cast<char*>(std::realloc(data_, want));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    capacity_ = want;
}

void TopicList::AppendBytes(const char* p, size_t n) {
    if (used_ + n > capacity_) Reserve(used_ + n);
    if (n) std::memcpy(data_ + used_, p, n);
    used_ += n;
}

void TopicList::Append(std::string_view record) {
    if (starts_.empty()) starts_.push_back(0);
    AppendBytes(record.data(), record.size());
    starts_.push_back(used_);
}

void TopicList::AppendWithSuffix(std::string_view line, std::string_view suffix) {
    if (starts_.empty()) starts_.push_back(0);
    AppendBytes(line.data(), line.size());
    AppendBytes(suffix.data(), suffix.size());
    starts_.push_back(used_);
}

void TopicList::Clear() {
    used_ = 0;
    starts_.clear();
}

void TopicList::Permute(const std::vector<uint32_t>& order) {
    if (order.size() != size() || order.empty()) return;
    char* fresh = static_cast<char*>(std::malloc(used_ ? used_ : 1));
    if (!fresh) throw std::bad_alloc();
    std::vector<uint64_t> starts;
    starts.reserve(starts_.size());
    starts.push_back(0);
    size_t at = 0;
    for (uint32_t i : order) {
        size_t len = static_cast<size_t>(starts_[i + 1] - starts_[i]);
        std::memcpy(fresh + at, data_ + starts_[i], len);
        at += len;
        starts.push_back(at);
    }
    std::free(data_);
    data_ = fresh;
    capacity_ = used_ ? used_ : 1;
    starts_ = std::move(starts);
}

int64_t LoadTopicIndex(const std::string& folder, int n, TopicList& list) {
    list.Clear();
    std::string path = ArchiveFilePath(folder, IndexFileName(n));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    char suffix[16];
    int suffixLen = std::snprintf(suffix, sizeof suffix, "\t%d", n);
    size_t fileSize = static_cast<size_t>(st.st_size);
    // Index lines run near a hundred bytes; the guess only saves regrowth.
    list.Reserve(fileSize + (fileSize / 48 + 16) * static_cast<size_t>(suffixLen));
    list.starts_.reserve(fileSize / 48 + 16);
    list.starts_.push_back(0);

    // One pass: read blocks into a small buffer that stays in cache and copy them
    // into the list, inserting the forum suffix at every LF.
    constexpr size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> block(new char[kBlock]);
    size_t lastRecordEnd = 0;
    for (;;) {
        ssize_t got = ::read(fd, block.get(), kBlock);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const char* p = block.get();
        const char* end = p + got;
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lf) {
                list.AppendBytes(p, static_cast<size_t>(end - p));
                break;
            }
            list.AppendBytes(p, static_cast<size_t>(lf - p));
            list.AppendBytes(suffix, static_cast<size_t>(suffixLen));
            list.starts_.push_back(list.used_);
            lastRecordEnd = list.used_;
            p = lf + 1;
        }
    }
    ::close(fd);
    list.used_ = lastRecordEnd;  // drops a last line without LF
    if (list.starts_.size() == 1) list.starts_.clear();
    return list.lastIndex();
}

}  // namespace mirt
