// The threaded pipeline with a fake source and scanner: whatever the threads
// do, the observer sees every topic's calls in topic order, an abort stops
// after the same chunk, a failure ends the search after the blocks before it,
// and no more blocks are read ahead than the bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "archive/search.h"
#include "archive/search_pipeline.h"

namespace mirt {
namespace {

// One fake topic: line is its index line, len the bytes the progress rule adds for it, and hit
// whether the line holds "hit", which makes the fake scanner report it.
struct Topic {
  std::string line;
  int64_t len;
  bool hit;
};

// Blocks of the given topic counts (whole chunks but the last), built from
// lines in memory; throws at block throwAt.
class FakeSource : public BlockSource {
 public:
  // topics is held by reference and must outlive the source; counts gives the topic count of each
  // successive Next, and throwAt the zero-based call that throws instead of reading.
  FakeSource(const std::vector<Topic>& topics, std::vector<size_t> counts, size_t throwAt = SIZE_MAX)
      : topics_(topics), counts_(std::move(counts)), throwAt_(throwAt) {}

  void Next(IndexBlock& b) override {
    if (calls_ == throwAt_) throw std::runtime_error("read");
    // Calls past the last count read zero topics, giving an empty block at the end; with no topics
    // at all that is the first call.
    const size_t count = calls_ < counts_.size() ? counts_[calls_] : 0;
    ++calls_;
    reads.fetch_add(1);
    // ahead keeps the largest number of blocks read but not yet released through
    // FakeScanner::Delivered, which the first test bounds by the thread count.
    ahead = std::max(ahead.load(), reads.load() - delivered.load());
    const size_t end = std::min(topics_.size(), next_ + count);
    std::string text;
    // The text carries one line past the block's last topic, the first of the next block, unless
    // the block reaches the last topic; count below still covers only the block's own topics.
    for (size_t i = next_; i < end + (end < topics_.size() ? 1 : 0); ++i) text += topics_[i].line + "\n";
    b.text.reset(new char[std::max<size_t>(text.size(), 1)]);
    b.capacity = b.used = text.size();
    std::copy(text.begin(), text.end(), b.text.get());
    b.entries.clear();
    ParseIndexLines(b.text.get(), b.used, 1, b.entries);
    // base is the index of the block's first topic: with counts 30 then 45 the second block has
    // base 30 and count 45.
    b.base = next_;
    b.count = end - next_;
    b.atEnd = end == topics_.size();
    next_ = end;
  }
  size_t BlockBytes() const override { return 64; }

  // Counters shared between Next and FakeScanner::Delivered.
  std::atomic<size_t> reads{0}, delivered{0}, ahead{0};

 private:
  const std::vector<Topic>& topics_;
  std::vector<size_t> counts_;
  size_t throwAt_;
  size_t calls_ = 0;
  size_t next_ = 0;
};

// Matches the lines that hold "hit"; takes its time on some blocks so that
// the threads finish out of order; throws on the block at throwAtBase.
class FakeScanner : public BlockScanner {
 public:
  // The source is kept so Delivered can count released blocks into its delivered counter;
  // throwAtBase is the base of the block whose scan throws.
  FakeScanner(FakeSource& source, size_t throwAtBase = SIZE_MAX) : source_(source), throwAtBase_(throwAtBase) {}
  std::unique_ptr<Scratch> NewScratch() const override { return std::make_unique<Scratch>(); }
  void Scan(const IndexBlock& block, Scratch&, BlockScan& out) const override {
    EXPECT_TRUE(out.matches.empty());
    // Bases are sums of multiples of 15, so blocks at 0, 60, 120 and so on sleep and later blocks
    // can finish scanning first.
    if (block.base % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (block.base == throwAtBase_) throw std::runtime_error("scan");
    for (size_t t = 0; t < block.count; ++t)
      if (block.Line(t).find("hit") != std::string_view::npos) out.matches.push_back(static_cast<uint32_t>(t));
    // storeUsed is borrowed to carry the block's base on to Delivered.
    out.storeUsed = static_cast<int64_t>(block.base);
  }
  void Delivered(const BlockScan& scan) override {
    deliveredBases.push_back(scan.storeUsed);
    source_.delivered.fetch_add(1);
  }
  std::vector<int64_t> deliveredBases;

 private:
  FakeSource& source_;
  size_t throwAtBase_;
};

// Logs each callback as a line, and on the abortAtChunk-th ChunkDone sets abortSearch through ctx,
// which must be set first; -1 never matches since the count starts at 1.
struct LoggingObserver : SearchObserver {
  SearchContext* ctx = nullptr;
  int abortAtChunk = -1;
  int chunks = 0;
  std::vector<std::string> log;
  void ResultAdded(const TopicList& list, ResultKind kind) override {
    // The newest result is the list's last record; f marks a full-text result, i any other kind.
    log.push_back("result " + std::string(list[list.size() - 1]) + (kind == ResultKind::kFullText ? " f" : " i"));
  }
  void ProgressStepUp(int64_t bytes) override { log.push_back("step " + std::to_string(bytes)); }
  void PumpPoint() override { log.push_back("pump"); }
  void ChunkDone() override {
    log.push_back("chunk");
    if (++chunks == abortAtChunk) ctx->progress.abortSearch = true;
  }
};

struct Expected {
  std::vector<std::string> log, results;
  // steps starts at 1 and rises only with progress on, so a run without progress must leave
  // progressSteps at 1.
  int64_t bytes = 0, steps = 1;
};

// The calls one thread makes, topic by topic, up to topic stopBefore (a
// failed block) or the chunk of the abort.
Expected PlainDelivery(const std::vector<Topic>& topics, bool progress, int64_t step, int abortAtChunk,
                       size_t stopBefore) {
  Expected e;
  int chunks = 0;
  for (size_t t = 0; t < topics.size() && t < stopBefore; ++t) {
    if (progress) {
      e.bytes += topics[t].len;
      // At most one step per topic, taken when the bytes pass step times steps: with step 37 and
      // lengths 20, 30, 10 the totals are 20, 50, 60, and only 50 logs a step, after which the
      // bound is 74.
      if (step * e.steps < e.bytes) {
        ++e.steps;
        e.log.push_back("step " + std::to_string(e.bytes));
      }
    }
    if (topics[t].hit) {
      // A result record is the index line plus the suffix "\t1" the tests hand the pipeline.
      e.results.push_back(topics[t].line + "\t1");
      e.log.push_back("result " + e.results.back() + " f");
    }
    // A pump follows the topic's result on topics 0, 5, 10 and so on.
    if (t % 5 == 0) e.log.push_back("pump");
    // A chunk closes on every fifteenth topic and on the last; an abort breaks right after its
    // chunk entry, so later topics leave nothing.
    if (t % 15 == 14 || t + 1 == topics.size()) {
      e.log.push_back("chunk");
      if (++chunks == abortAtChunk) break;
    }
  }
  return e;
}

// Lines have six tab-separated fields with the length last; about one in three starts with "hit",
// and no other line contains that text.
std::vector<Topic> MakeTopics(size_t n, std::mt19937& rng) {
  std::vector<Topic> topics;
  for (size_t i = 0; i < n; ++i) {
    const bool hit = rng() % 3 == 0;
    const int64_t len = rng() % 50;
    topics.push_back(
        {(hit ? "hit" : "t") + std::to_string(i) + "\ta\td\t" + std::to_string(i) + "\t1\t" + std::to_string(len), len,
         hit});
  }
  return topics;
}

// Block sizes of whole chunks, the last one whatever is left.
std::vector<size_t> Shape(size_t topics, std::mt19937& rng) {
  std::vector<size_t> counts;
  for (size_t left = topics; left > 0;) {
    // Each block takes 15, 30, 45 or 60 topics, or what is left; no topics gives no counts.
    size_t count = 15 * (1 + rng() % 4);
    if (count >= left) count = left;
    counts.push_back(count);
    left -= count;
  }
  return counts;
}

std::vector<std::string> Records(const TopicList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
  return out;
}

TEST(SearchPipeline, DeliversInTopicOrderWithAnyThreadsAndAbortsAfterTheChunk) {
  std::mt19937 rng(8);
  for (size_t n : {size_t(0), size_t(1), size_t(14), size_t(15), size_t(16), size_t(151), size_t(600)}) {
    const std::vector<Topic> topics = MakeTopics(n, rng);
    const std::vector<size_t> shape = Shape(n, rng);
    // There are ceil(n / 15) chunks: 151 topics give 11, none give 0, and an abortAt of 0 or past
    // that count never fires.
    const int lastChunk = static_cast<int>((n + 14) / 15);
    for (int abortAt : {-1, 1, 7, lastChunk}) {
      for (bool progress : {false, true}) {
        const Expected expected = PlainDelivery(topics, progress, 37, abortAt, SIZE_MAX);
        for (int threads : {1, 2, 4}) {
          for (bool observed : {true, false}) {
            // Only the observer can abort, so unobserved runs keep to the no-abort case.
            if (!observed && abortAt != -1) continue;
            SearchContext ctx;
            LoggingObserver observer;
            observer.ctx = &ctx;
            observer.abortAtChunk = abortAt;
            if (observed) ctx.options.observer = &observer;
            ctx.progress.progressDialog = progress;
            FakeSource source(topics, shape);
            FakeScanner scanner(source);
            // "\t1" is appended to each result record, and 37 is the same progress step given to
            // PlainDelivery.
            SearchPipeline(ctx.options.observer, ctx.progress, ctx.results, source, scanner, "\t1", 37, threads).Run();
            const std::string what = "topics " + std::to_string(n) + " abort " + std::to_string(abortAt) + " threads " +
                                     std::to_string(threads) + " observed " + std::to_string(observed);
            EXPECT_EQ(Records(ctx.results), expected.results) << what;
            if (observed) {
              EXPECT_TRUE(observer.log == expected.log) << what;
            }
            EXPECT_EQ(ctx.progress.bytesSearched, expected.bytes) << what;
            EXPECT_EQ(ctx.progress.progressSteps, expected.steps) << what;
            EXPECT_EQ(ctx.progress.abortSearch, abortAt >= 1 && abortAt <= lastChunk) << what;
            // Each delivered block was let go once, in order.
            std::vector<int64_t> bases;
            // Expected bases stop at the number of blocks delivered, so after an abort only a
            // prefix in reading order is checked.
            for (size_t k = 0, base = 0; k < shape.size() && bases.size() < scanner.deliveredBases.size(); ++k) {
              bases.push_back(static_cast<int64_t>(base));
              base += shape[k];
            }
            EXPECT_EQ(scanner.deliveredBases, bases) << what;
            // One thread may read just one block ahead; more threads up to twice their count.
            EXPECT_LE(source.ahead.load(), threads > 1 ? 2u * static_cast<size_t>(threads) : 1u) << what;
          }
        }
      }
    }
  }
}

TEST(SearchPipeline, AFailureEndsTheSearchAfterTheBlocksBeforeIt) {
  std::mt19937 rng(9);
  const std::vector<Topic> topics = MakeTopics(300, rng);
  const std::vector<size_t> shape = {30, 45, 15, 60, 30, 45, 75};  // blocks start at 0, 30, 75, 90, 150, 180, 225
  for (int threads : {1, 2, 4}) {
    for (bool inScan : {true, false}) {
      const size_t failedBlock = 4;  // topics 150 to 179
      SearchContext ctx;
      LoggingObserver observer;
      ctx.options.observer = &observer;
      // The read failure is the fifth Next call, which would have returned topics 150 to 179; the
      // scan failure is the block at base 150.
      FakeSource source(topics, shape, inScan ? SIZE_MAX : failedBlock);
      FakeScanner scanner(source, inScan ? 150 : SIZE_MAX);
      SearchPipeline pipeline(ctx.options.observer, ctx.progress, ctx.results, source, scanner, "\t1", 37, threads);
      try {
        pipeline.Run();
        ADD_FAILURE() << "no exception, threads " << threads;
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), inScan ? "scan" : "read");
      }
      // Either way the observer and results must hold exactly topics 0 to 149, chunk entries
      // included, and Run must have rethrown the failure's own message.
      const Expected expected = PlainDelivery(topics, false, 37, -1, 150);
      EXPECT_TRUE(observer.log == expected.log) << "threads " << threads << " in scan " << inScan;
      EXPECT_EQ(Records(ctx.results), expected.results) << "threads " << threads << " in scan " << inScan;
    }
  }
}

}  // namespace
}  // namespace mirt
