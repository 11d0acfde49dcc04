// A forum's index read for the search in blocks of whole topic groups, each
// block's lines taken apart once (ParseIndexLines): the search needs every
// line once, in order, and never the whole list at once. A block's text is
// the lines left over from the last block plus what the index has after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/index_lines.h"

namespace mirt {

// The usual size of a block's text: small enough to stay in the level-2
// cache from its read to its parse. Longer lines make a block larger.
constexpr size_t kIndexBlockBytes = 1 << 18;

// Consecutive topics of a forum's index.
struct IndexBlock {
  std::unique_ptr<char[]> text;  // capacity bytes, used of them read
  size_t capacity = 0;
  size_t used = 0;
  std::vector<IndexEntry> entries;  // every complete line of text
  size_t base = 0;                  // topic number (0-based line number) of entries[0]
  size_t count = 0;                 // the block's topics; entries[count], when there, is the line after them
  // entries[count - 1] is known to be the forum's last topic. A reader with
  // the line after always marks its last block; one without may find the end
  // only when it reads the next, empty block.
  bool atEnd = false;
  // Topics [base - skipped, base) come before entries[0] without their lines:
  // a source that knows none of them can match (the chunk table) passes them
  // on as a count, whole chunks only, with their lengths added up.
  size_t skipped = 0;
  int64_t skippedLengths = 0;

  std::string_view Line(size_t i) const { return std::string_view(text.get() + entries[i].offset, entries[i].length); }
};

// Where the full-text search takes its topics from, block after block. The
// index stream is the plain source. (The store's trigram index, text_index.h,
// narrows what the store scanner reads instead: it covers store bytes, so
// the topic index may change under it.)
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // Fills b with the next topics, reusing its buffer; b.count == 0 and
  // b.skipped == 0 say there are no more. Calls come one at a time (the caller serialises them), from
  // any thread. Throws what allocation throws.
  virtual void Next(IndexBlock& b) = 0;
  // The usual capacity of a block: larger ones are not worth keeping.
  virtual size_t BlockBytes() const = 0;
};

// The index of one forum from an open descriptor, as LoadTopicIndex reads it:
// lines at LF, a last line without LF is no topic, each record is the line +
// TAB + forum. Every block but the last holds a whole number of groups of
// groupTopics topics; withNext keeps the line after them in entries (the
// full text needs the next chunk's position), read again as the next block's
// first. A line longer than a block doubles the block until it fits.
class IndexBlockReader : public BlockSource {
 public:
  IndexBlockReader(int fd, int forum, size_t groupTopics, bool withNext, size_t blockBytes = kIndexBlockBytes)
      : fd_(fd), forum_(forum), group_(groupTopics), withNext_(withNext), blockBytes_(blockBytes) {}

  void Next(IndexBlock& b) override;
  size_t BlockBytes() const override { return blockBytes_; }

 private:
  const int fd_;  // the caller's, read from its current position
  const int forum_;
  const size_t group_;
  const bool withNext_;
  const size_t blockBytes_;
  std::string carry_;  // the bytes after the last block's topics
  bool eof_ = false;
  size_t nextTopic_ = 0;
};

// Field k (1-based) of the record line + TAB + forumText, without building
// the record: forumText when the line has k - 1 fields, "" when it has fewer.
// Inline: the subject and author search calls it for every line.
inline std::string_view IndexLineField(std::string_view line, std::string_view forumText, int k) {
  size_t start = 0;
  for (int f = 1; f < k; ++f) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) return k == f + 1 ? forumText : std::string_view();
    start = tab + 1;
  }
  size_t end = line.find('\t', start);
  return line.substr(start, (end == std::string_view::npos ? line.size() : end) - start);
}

}  // namespace mirt
