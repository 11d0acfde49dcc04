#include "archive/search_pipeline.h"

#include <algorithm>
#include <cstdint>

namespace mirt {
namespace {

// Index blocks read ahead of delivery, per scanning thread: the bound on
// what a threaded search holds beyond a single-threaded one.
constexpr size_t kBlocksAheadPerThread = 2;
// The blocks waiting for delivery hold at most this many usual blocks' bytes.
constexpr size_t kBlocksAheadBytes = 8;

int64_t SaturatingAdd(int64_t x, int64_t y) { return x > INT64_MAX - y ? INT64_MAX : x + y; }

}  // namespace

SearchPipeline::SearchPipeline(SearchObserver* observer, SearchProgress& progress, TopicList& results,
                               BlockSource& source, BlockScanner& scanner, std::string_view suffix,
                               int64_t progressStep, int threads)
    : observer_(observer),
      progress_(progress),
      results_(results),
      source_(source),
      scanner_(scanner),
      suffix_(suffix),
      progressStep_(progressStep),
      ahead_(threads > 1 ? kBlocksAheadPerThread * static_cast<size_t>(threads) : 1),
      aheadBytes_(kBlocksAheadBytes * source.BlockBytes()),
      scratch_(scanner.NewScratch()) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

SearchPipeline::~SearchPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  workCv_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void SearchPipeline::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Until the front block is scanned, read and scan the next one.
    while (blocks_.empty() || !blocks_.front()->scanned) {
      if (blocks_.empty() && indexDone_ && reading_ == 0) {
        if (readError_) std::rethrow_exception(readError_);
        return;
      }
      if (MayRead()) {
        ++reading_;
        lock.unlock();
        ReadAndScan(*scratch_);
        lock.lock();
      } else {
        doneCv_.wait(lock);
      }
    }
    Block& block = *blocks_.front();
    lock.unlock();
    if (block.error) std::rethrow_exception(block.error);
    const bool goOn = Deliver(block);
    scanner_.Delivered(block.scan);
    lock.lock();
    held_ -= block.index.capacity;
    if (block.index.capacity == source_.BlockBytes() && free_.size() < ahead_ + 1)
      free_.push_back(std::move(blocks_.front()));
    blocks_.pop_front();
    workCv_.notify_one();
    if (!goOn) return;
  }
}

// Under mutex_: whether another block may be read now. The blocks waiting
// for delivery hold a bounded number of index bytes.
bool SearchPipeline::MayRead() const {
  return !indexDone_ && blocks_.size() + reading_ < ahead_ && (blocks_.empty() || held_ < aheadBytes_);
}

void SearchPipeline::Work() {
  std::unique_ptr<BlockScanner::Scratch> scratch = scanner_.NewScratch();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workCv_.wait(lock, [&] { return stop_ || MayRead(); });
    if (stop_) return;
    ++reading_;
    lock.unlock();
    ReadAndScan(*scratch);
    lock.lock();
  }
}

// Reads the next block (a reading_ slot is taken for it) and scans it.
void SearchPipeline::ReadAndScan(BlockScanner::Scratch& scratch) {
  Block* block = nullptr;
  try {
    std::lock_guard<std::mutex> reading(readMutex_);
    std::unique_ptr<Block> next;
    {
      // The reads before this one may have filled what blocks can hold.
      std::lock_guard<std::mutex> lock(mutex_);
      if (indexDone_ || (!blocks_.empty() && held_ >= aheadBytes_)) {
        --reading_;
        doneCv_.notify_all();
        workCv_.notify_all();
        return;
      }
      if (!free_.empty()) {
        next = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (!next) next = std::make_unique<Block>();
    source_.Next(next->index);
    next->scan.matches.clear();
    next->scan.storeUsed = 0;
    next->lengths = 0;
    next->error = nullptr;
    next->scanned = false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (next->index.count == 0 && next->index.skipped == 0) {
      indexDone_ = true;
      if (next->index.capacity == source_.BlockBytes()) free_.push_back(std::move(next));
    } else {
      blocks_.push_back(std::move(next));
      block = blocks_.back().get();
      held_ += block->index.capacity;
    }
    --reading_;
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!block) {
      --reading_;
      indexDone_ = true;
      readError_ = std::current_exception();
    }
  }
  if (block) {
    try {
      for (size_t t = 0; t < block->index.count; ++t)
        block->lengths = SaturatingAdd(block->lengths, block->index.entries[t].len);
      scanner_.Scan(block->index, scratch, block->scan);
    } catch (...) {
      block->scan.matches.clear();
      block->error = std::current_exception();
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (block) block->scanned = true;
  doneCv_.notify_all();
  workCv_.notify_all();
}

// The observer calls of the block's topics, in order; false after an abort.
// The lengths are added topic by topic only where a progress step falls.
bool SearchPipeline::Deliver(const Block& block) {
  const IndexBlock& index = block.index;
  if (index.skipped > 0 && !DeliverSkipped(index)) return false;
  const std::vector<uint32_t>& matches = block.scan.matches;
  bool stepTopics = false;
  if (progress_.progressDialog) {
    const int64_t after = SaturatingAdd(progress_.bytesSearched, block.lengths);
    if (progressStep_ * progress_.progressSteps < after)
      stepTopics = true;
    else
      progress_.bytesSearched = after;
  }
  if (!observer_ && !progress_.abortSearch) {
    // Nobody to call and nothing that could abort: the results and the
    // progress count are all there is.
    for (size_t t = 0; stepTopics && t < index.count; ++t) {
      progress_.bytesSearched = SaturatingAdd(progress_.bytesSearched, index.entries[t].len);
      if (progressStep_ * progress_.progressSteps < progress_.bytesSearched) progress_.progressSteps += 1;
    }
    for (uint32_t t : matches) results_.AppendWithSuffix(index.Line(t), suffix_);
    return true;
  }
  size_t m = 0;
  for (size_t t = 0; t < index.count; ++t) {
    const size_t topic = index.base + t;
    if (stepTopics) {
      progress_.bytesSearched = SaturatingAdd(progress_.bytesSearched, index.entries[t].len);
      if (progressStep_ * progress_.progressSteps < progress_.bytesSearched) {
        progress_.progressSteps += 1;
        if (observer_) observer_->ProgressStepUp(progress_.bytesSearched);
      }
    }
    if (m < matches.size() && matches[m] == t) {
      ++m;
      results_.AppendWithSuffix(index.Line(t), suffix_);
      if (observer_) observer_->ResultAdded(results_, ResultKind::kFullText);
    }
    if (topic % 5 == 0 && observer_) observer_->PumpPoint();
    if (topic % kChunkTopics == kChunkTopics - 1 || (t + 1 == index.count && index.atEnd)) {
      if (observer_) observer_->ChunkDone();
      if (progress_.abortSearch) return false;
    }
  }
  return true;
}

// The calls of topics a source skipped (whole chunks that cannot match, none
// with a progress step: the source read those): a pump every fifth topic, a
// chunk's end after its last. False after an abort.
bool SearchPipeline::DeliverSkipped(const IndexBlock& index) {
  if (progress_.progressDialog) progress_.bytesSearched = SaturatingAdd(progress_.bytesSearched, index.skippedLengths);
  if (!observer_ && !progress_.abortSearch) return true;
  const size_t end = index.base;
  for (size_t topic = index.base - index.skipped; topic < end;) {
    const size_t chunkEnd = std::min(end, (topic / kChunkTopics + 1) * kChunkTopics);
    if (observer_)
      for (size_t t = (topic + 4) / 5 * 5; t < chunkEnd; t += 5) observer_->PumpPoint();
    topic = chunkEnd;
    if (topic % kChunkTopics == 0 || (topic == end && index.count == 0 && index.atEnd)) {
      if (observer_) observer_->ChunkDone();
      if (progress_.abortSearch) return false;
    }
  }
  return true;
}

}  // namespace mirt
