// The threaded full-text search of one forum: blocks of topics come from a
// BlockSource, a BlockScanner finds each block's matching topics on whichever
// thread read it, and the calling thread hands the results to the observer in
// topic order with the progress, pump and chunk calls one thread would make.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "archive/search.h"
#include "archive/search_index_stream.h"

namespace mirt {

// The store is searched in chunks of this many consecutive topics: a chunk's
// texts lie between its first topic's position and the next chunk's, and an
// abort takes effect at the end of a chunk.
constexpr size_t kChunkTopics = 15;

// What a scan found in one block.
struct BlockScan {
  std::vector<uint32_t> matches;  // topics (counted from the block's base) whose text matches, ascending
  int64_t storeUsed = 0;          // for the scanner's own use in Delivered
};

// Finds the matching topics of a block. Scan runs on several threads at
// once, each with a scratch of its own; Delivered runs on the calling thread.
class BlockScanner {
 public:
  // One thread's buffers, made once per thread and passed to each Scan.
  struct Scratch {
    virtual ~Scratch() = default;
  };
  virtual ~BlockScanner() = default;
  virtual std::unique_ptr<Scratch> NewScratch() const = 0;
  // Fills out (handed over empty) for topics [0, block.count) of block, whose
  // entries hold whole chunks and, unless block.atEnd, the line after them.
  // May throw: the search then ends with that exception when the block's
  // turn to be delivered comes.
  virtual void Scan(const IndexBlock& block, Scratch& scratch, BlockScan& out) const = 0;
  // The block's results were handed over: what it used may be let go.
  virtual void Delivered(const BlockScan& scan) { (void)scan; }
};

// One forum's full-text search. Each match becomes its line + suffix in
// results; observer (when set) gets ResultAdded, ProgressStepUp, PumpPoint
// (topics that are multiples of 5) and ChunkDone (after each chunk and the
// forum's last topic, with progress.abortSearch read right after) in topic
// order. Blocks are read one at a time in order, at most a few per thread
// ahead of delivery; threads counts the calling thread (1 = no others).
class SearchPipeline {
 public:
  // progressStep: the bytes per progress step (steps are counted only with
  // progress.progressDialog). The progress, results, source and scanner
  // outlive the pipeline.
  SearchPipeline(SearchObserver* observer, SearchProgress& progress, TopicList& results, BlockSource& source,
                 BlockScanner& scanner, std::string_view suffix, int64_t progressStep, int threads);
  ~SearchPipeline();
  SearchPipeline(const SearchPipeline&) = delete;
  SearchPipeline& operator=(const SearchPipeline&) = delete;

  // Searches until the source is done or an abort; rethrows the first
  // failure of the source or of a scan, after the blocks before it.
  void Run();

 private:
  struct Block {
    IndexBlock index;
    BlockScan scan;
    int64_t lengths = 0;  // the topics' lengths added up, at most INT64_MAX
    std::exception_ptr error;
    bool scanned = false;
  };

  bool MayRead() const;
  void Work();
  void ReadAndScan(BlockScanner::Scratch& scratch);
  bool Deliver(const Block& block);
  bool DeliverSkipped(const IndexBlock& index);

  SearchObserver* const observer_;
  SearchProgress& progress_;
  TopicList& results_;
  BlockSource& source_;
  BlockScanner& scanner_;
  std::string_view suffix_;
  const int64_t progressStep_;
  const size_t ahead_;                              // blocks read ahead of delivery
  const size_t aheadBytes_;                         // index bytes the waiting blocks may hold
  std::unique_ptr<BlockScanner::Scratch> scratch_;  // the calling thread's

  // Lock order: readMutex_ before mutex_. A reader holds readMutex_ for its
  // whole read and takes mutex_ inside it, briefly, to claim a free block and
  // to queue the block it read; nobody takes readMutex_ while holding mutex_.
  // Neither is held while a block is scanned or delivered, nor during an
  // observer call. progress_ and results_ are the calling thread's alone
  // (search.h).

  // Guards source_: it is read one block at a time, in order.
  std::mutex readMutex_;

  // Guards blocks_, free_, reading_, held_, indexDone_, readError_ and stop_
  // (the blocks in source order, front = next to deliver; blocks for reuse;
  // reads under way; their index bytes; the end of the index; the stop
  // request), and a queued block's scanned flag. A block's other fields
  // belong to the thread that read it until it is marked scanned, then to
  // the calling thread. workCv_ and doneCv_ are waited on under mutex_.
  std::mutex mutex_;
  std::condition_variable workCv_, doneCv_;
  std::deque<std::unique_ptr<Block>> blocks_;
  std::vector<std::unique_ptr<Block>> free_;
  size_t reading_ = 0;
  size_t held_ = 0;
  bool indexDone_ = false;
  std::exception_ptr readError_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace mirt
