/*
 * Keeps topic records in one growing byte buffer, alongside an array of record start offsets. Both
 * grow through Grow, which switches from realloc to anonymous mappings at a megabyte. Release
 * chooses free or munmap from the capacity alone, so each capacity must always be the exact size
 * Grow returned. LoadTopicIndex fills a list straight from a forum's index file through its friend
 * access to AppendBytes and PushStart, adding the TAB and forum number to every line.
 */
#include "archive/topic_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "archive/file_io.h"
#include "archive/forum_numbers.h"

namespace mirt {

namespace {

// Blocks of a megabyte and more are mapped by hand: growing them remaps the
// pages instead of copying, and they ask for transparent huge pages, since a
// list of millions of records otherwise pays one page fault per 4 KiB.
constexpr size_t kMappedBlock = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

// The buffer grows by half again, or to want, or to 256 bytes, whichever is largest. For example,
// capacity 800 KiB and want 900 KiB give 1200 KiB, which crosses kMappedBlock and is rounded up to
// 2 MiB.
void* Grow(void* block, size_t& capacity, size_t want) {
  size_t grown = capacity + capacity / 2;
  if (grown < want) grown = want;
  if (grown < 256) grown = 256;
  void* p;
  if (grown < kMappedBlock) {
    p = std::realloc(block, grown);
    if (!p) throw std::bad_alloc();
  } else {
    grown = (grown + kHugePage - 1) & ~(kHugePage - 1);
    // A capacity of a megabyte or more means an earlier call already mapped the block, so it can
    // be remapped in place or moved.
    if (capacity >= kMappedBlock) {
      p = ::mremap(block, capacity, grown, MREMAP_MAYMOVE);
      if (p == MAP_FAILED) throw std::bad_alloc();
    } else {
      p = ::mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      // A smaller block came from realloc, so its bytes are copied into the new mapping and the
      // old block is freed. On the very first growth block is null.
      if (block) std::memcpy(p, block, capacity);
      std::free(block);
    }
#ifdef MADV_HUGEPAGE
    ::madvise(p, grown, MADV_HUGEPAGE);
#endif
  }
  capacity = grown;
  return p;
}

// Relies on the rule that only blocks of kMappedBlock bytes or more are mapped.
void Release(void* block, size_t capacity) {
  if (capacity >= kMappedBlock)
    ::munmap(block, capacity);
  else
    std::free(block);
}

}  // namespace

TopicList::~TopicList() {
  Release(data_, capacity_);
  Release(starts_, startCapacity_ * sizeof(uint64_t));
}

TopicList::TopicList(const TopicList& other) {
  // Reserve(0) allocates nothing, so a copy of an empty list keeps null buffers.
  Reserve(other.used_);
  if (other.used_) std::memcpy(data_, other.data_, other.used_);
  used_ = other.used_;
  ReserveStarts(other.startCount_);
  if (other.startCount_) std::memcpy(starts_, other.starts_, other.startCount_ * sizeof(uint64_t));
  startCount_ = other.startCount_;
}

TopicList& TopicList::operator=(const TopicList& other) {
  if (this != &other) {
    // Copying first and then moving means that a bad_alloc thrown during the copy leaves *this as
    // it was.
    TopicList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The moved-from list is left empty and owns nothing, so its destructor releases nothing.
TopicList::TopicList(TopicList&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      starts_(std::exchange(other.starts_, nullptr)),
      startCount_(std::exchange(other.startCount_, 0)),
      startCapacity_(std::exchange(other.startCapacity_, 0)) {}

TopicList& TopicList::operator=(TopicList&& other) noexcept {
  if (this != &other) {
    Release(data_, capacity_);
    Release(starts_, startCapacity_ * sizeof(uint64_t));
    data_ = std::exchange(other.data_, nullptr);
    used_ = std::exchange(other.used_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    starts_ = std::exchange(other.starts_, nullptr);
    startCount_ = std::exchange(other.startCount_, 0);
    startCapacity_ = std::exchange(other.startCapacity_, 0);
  }
  return *this;
}

void TopicList::Reserve(size_t bytes) {
  if (bytes <= capacity_) return;
  data_ = static_cast<char*>(Grow(data_, capacity_, bytes));
}

void TopicList::ReserveStarts(size_t count) {
  if (count <= startCapacity_) return;
  // Grow works in bytes, and the capacity is converted back afterwards, so rounding up to huge
  // pages shows up as extra start slots.
  size_t bytes = startCapacity_ * sizeof(uint64_t);
  starts_ = static_cast<uint64_t*>(Grow(starts_, bytes, count * sizeof(uint64_t)));
  startCapacity_ = bytes / sizeof(uint64_t);
}

void TopicList::AppendBytes(const char* p, size_t n) {
  if (used_ + n > capacity_) Reserve(used_ + n);
  if (n) std::memcpy(data_ + used_, p, n);
  used_ += n;
}

void TopicList::Append(std::string_view record) {
  // The first record also writes the leading offset 0, so starts_ holds size() + 1 entries.
  if (startCount_ == 0) PushStart(0);
  AppendBytes(record.data(), record.size());
  PushStart(used_);
}

void TopicList::AppendWithSuffix(std::string_view line, std::string_view suffix) {
  if (startCount_ == 0) PushStart(0);
  AppendBytes(line.data(), line.size());
  AppendBytes(suffix.data(), suffix.size());
  PushStart(used_);
}

void TopicList::Clear() {
  // Both buffers are kept for reuse; only the counts are reset.
  used_ = 0;
  startCount_ = 0;
}

void TopicList::Permute(const std::vector<uint32_t>& order) {
  // An order of the wrong size, or an empty one, leaves the list as it is.
  if (order.size() != size() || order.empty()) return;
  TopicList sorted;
  sorted.Reserve(used_);
  sorted.ReserveStarts(startCount_);
  // sorted was reserved to the exact sizes, so these appends never regrow it.
  for (uint32_t i : order) sorted.Append((*this)[i]);
  *this = std::move(sorted);
}

int64_t LoadTopicIndex(const std::string& folder, int n, TopicList& list) {
  list.Clear();
  std::string path = ArchiveFilePath(folder, IndexFileName(n));
  int fd = OpenForReading(path);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  char suffix[16];
  // For example, n = 12 gives "\t12", with suffixLen 3.
  int suffixLen = std::snprintf(suffix, sizeof suffix, "\t%d", n);
  size_t fileSize = static_cast<size_t>(st.st_size);
  // Index lines run near a hundred bytes; the guess only saves regrowth.
  list.Reserve(fileSize + (fileSize / 48 + 16) * static_cast<size_t>(suffixLen));
  list.ReserveStarts(fileSize / 48 + 16);
  list.PushStart(0);

  // One pass: read blocks into a small buffer that stays in cache and copy them
  // into the list, inserting the forum suffix at every LF.
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new char[kBlock]);
  size_t lastRecordEnd = 0;
  for (;;) {
    // A read error other than EINTR ends the loop just as end of file does, and the records
    // completed before it are kept.
    ssize_t got = ::read(fd, block.get(), kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const char* p = block.get();
    const char* end = p + got;
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!lf) {
        // The tail of a block that has no LF is appended without a start, so the next block's
        // bytes continue the same record.
        list.AppendBytes(p, static_cast<size_t>(end - p));
        break;
      }
      list.AppendBytes(p, static_cast<size_t>(lf - p));
      list.AppendBytes(suffix, static_cast<size_t>(suffixLen));
      list.PushStart(list.used_);
      lastRecordEnd = list.used_;
      p = lf + 1;
    }
  }
  ::close(fd);
  // For example, the file "a\nb" with n = 3 leaves "a\t3b" in the buffer; used_ is cut back to 3,
  // and one record remains.
  list.used_ = lastRecordEnd;  // drops a last line without LF
  // Only the leading 0 is present, meaning no line ended. The count is reset so that size() is 0
  // and lastIndex() returns -1.
  if (list.startCount_ == 1) list.startCount_ = 0;
  return list.lastIndex();
}

}  // namespace mirt
