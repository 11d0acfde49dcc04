/*
 * Fills a block with the bytes carried over from the last call plus fresh reads, then parses its
 * complete lines. It keeps only whole groups as topics and carries the remaining bytes into the
 * next call.
 */
#include "archive/search_index_stream.h"

#include <cstring>

#include "archive/file_io.h"

namespace mirt {

void IndexBlockReader::Next(IndexBlock& b) {
  size_t capacity = blockBytes_;
  while (capacity <= carry_.size()) capacity *= 2;
  if (b.capacity < capacity) {
    b.text.reset(new char[capacity]);
    b.capacity = capacity;
  }
  if (!carry_.empty()) std::memcpy(b.text.get(), carry_.data(), carry_.size());
  b.used = carry_.size();
  for (;;) {
    if (!eof_) {
      const size_t want = b.capacity - b.used;
      const size_t got = ReadFully(fd_, b.text.get() + b.used, want);
      b.used += got;
      eof_ = got < want;
    }
    b.entries.clear();
    ParseIndexLines(b.text.get(), b.used, forum_, b.entries);
    const size_t n = b.entries.size();
    b.count = eof_ ? n : withNext_ ? (n > group_ ? (n - 1) / group_ * group_ : 0) : n / group_ * group_;
    if (b.count > 0 || eof_) break;
    // Not one group (and the line after it): lines this long need a larger block.
    std::unique_ptr<char[]> grown(new char[b.capacity * 2]);
    std::memcpy(grown.get(), b.text.get(), b.used);
    b.text = std::move(grown);
    b.capacity *= 2;
  }
  b.skipped = 0;
  b.skippedLengths = 0;
  b.base = nextTopic_;
  nextTopic_ += b.count;
  b.atEnd = eof_;
  if (eof_) {
    carry_.clear();
  } else {
    // The carry starts at the first line not taken. When every entry was taken, it starts after
    // the last line's LF.
    const size_t from = b.count < b.entries.size() ? b.entries[b.count].offset
                                                   : b.entries[b.count - 1].offset + b.entries[b.count - 1].length + 1;
    carry_.assign(b.text.get() + from, b.text.get() + b.used);
  }
}

}  // namespace mirt
