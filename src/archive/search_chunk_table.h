// The chunk table of a forum's topic index (FORUM<n>.NGT, beside its trigram
// index): for every chunk of kChunkTopics topics as the full-text search cuts
// them, where its lines start in FORUM<n>.IDX, its first topic's store
// position and its topics' lengths added up. With it, a search that the
// trigram index narrows reads and parses only the chunks that may match (and
// those where a progress step falls) instead of the whole topic index; the
// other chunks' observer calls are made from the counts. The file format and
// how it is tied to the topic index are in text_index.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/search_index_stream.h"

namespace mirt {

class TextRegions;
struct SearchProgress;

// "FORUM<n>.NGT" beside the trigram index at textIndexPath ("FORUM<n>.NGX").
std::string ChunkTablePathFor(const std::string& textIndexPath);

// The table of the topic index at idxPath (forum n) as the file's bytes.
// False, with the reason in why, when the index cannot be read or changed
// while it was read. Waits until the clock that stamps file changes has
// passed the index's, so that any later change gives other stamps.
bool EncodeChunkTable(const std::string& idxPath, int forum, std::string& out, std::string* why);

// Whether the table at tablePath was made from the topic index at idxPath
// as it is now (its stamps, not its content).
bool ChunkTableFits(const std::string& tablePath, const std::string& idxPath, int forum);

// A table read and checked against the topic index open as idxFd. Its
// records are decoded as a search walks them, not kept apart.
class ChunkTable {
 public:
  // False (why filled) when the file is missing, damaged, of another
  // version, chunk size, forum or byte order, or made from another topic
  // index: its size, mtime, ctime, inode and device must be as recorded.
  bool Open(const std::string& path, int idxFd, int forum, std::string* why);

  size_t chunks() const { return static_cast<size_t>(chunks_); }
  uint64_t topics() const { return topics_; }
  uint64_t linesBytes() const { return linesEnd_; }
  size_t topicsIn(size_t c) const;

  // One chunk's record: its lines are bytes [offset, end) of the topic index.
  struct Chunk {
    uint64_t offset = 0, end = 0;
    int64_t firstPos = 0, lengths = 0;
  };
  // The records one after another from the first; false at the end or on
  // damage (damaged() tells).
  class Reader {
   public:
    explicit Reader(const ChunkTable& table)
        : p_(table.body_.get()), end_(p_ + table.bodyLength_), limit_(table.linesEnd_) {}
    bool Next(Chunk& c);
    bool damaged() const { return damaged_; }
    bool AtEnd() const { return p_ == end_ && offset_ == limit_; }

   private:
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t limit_;
    uint64_t offset_ = 0;
    int64_t pos_ = 0;
    bool damaged_ = false;
  };

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> body_;
  uint64_t bodyLength_ = 0, chunks_ = 0, topics_ = 0, linesEnd_ = 0;
};

// The blocks of a search through the chunk table: the runs of chunks that
// the regions may hold (or where a progress step falls), read, parsed and
// checked against the table before the search starts, with the chunks
// between them passed on as counts (IndexBlock::skipped).
class ChunkTableSource : public BlockSource {
 public:
  // Plans the search of the topic index open as idxFd (forum n) for a store
  // of fileSize bytes; progress holds the search's figures as it starts.
  // False (why filled) when the whole index is to be walked instead: a line
  // that is not where and what the table says, or lines to read for the
  // words of more than maxBytes or half the index (the walk then costs
  // little more, and it overlaps its reading with the scan).
  bool Plan(const ChunkTable& table, int idxFd, int forum, const TextRegions& regions, int64_t fileSize,
            const SearchProgress& progress, int64_t progressStep, std::string* why,
            uint64_t maxBytes = uint64_t(32) << 20);

  void Next(IndexBlock& b) override;
  size_t BlockBytes() const override { return kIndexBlockBytes; }

  size_t chunksRead() const { return chunksRead_; }
  // Asks the system to start reading the store ranges of the planned chunks
  // the words may be in (the store open as storeFd), so that when it is not
  // in the page cache the scanner's reads find them on the way.
  void AskForStore(int storeFd) const;

 private:
  std::vector<std::pair<int64_t, int64_t>> storeRanges_;  // 1-based [lo, hi)
  std::vector<IndexBlock> blocks_;
  size_t next_ = 0;
  size_t chunksRead_ = 0;
};

}  // namespace mirt
