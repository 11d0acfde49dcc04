// The full-text engine's threads, memory maps and bounded reads: the same
// results and the same observer calls however a store is read and scanned,
// and damaged or changing stores that cost no more than their texts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/message_text.h"
#include "archive/search.h"
#include "archive/topic_record.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// Writes forum n with the given texts back to back; returns the store. Each
// subject gets subjectPad more bytes, to make the index longer.
std::string WriteTexts(const TempFolder& dir, int n, const std::vector<std::string>& texts, size_t subjectPad = 0) {
  std::string idx, dat;
  const std::string pad(subjectPad, 's');
  for (size_t i = 0; i < texts.size(); ++i) {
    idx += "s" + std::to_string(i) + pad + "\ta\td\t" + std::to_string(i) + "\t" + std::to_string(dat.size() + 1) +
           "\t" + std::to_string(texts[i].size()) + "\n";
    dat += texts[i];
  }
  WriteBytes(dir / ("FORUM" + std::to_string(n) + ".IDX"), idx);
  WriteBytes(dir / ("FORUM" + std::to_string(n) + ".DAT"), dat);
  return dat;
}

// Every observer call, in order, with what it saw.
struct LoggingObserver : SearchObserver {
  SearchContext* ctx = nullptr;
  std::vector<std::string> log;
  int chunks = 0;
  std::function<void(int)> onChunk;  // called with the chunk count
  void ResultAdded(const TopicList& list, ResultKind kind) override {
    log.push_back("result " + std::string(list[list.size() - 1]) + (kind == ResultKind::kFullText ? " f" : " i"));
  }
  void ProgressStepUp(int64_t bytes) override { log.push_back("step " + std::to_string(bytes)); }
  void ForumStarted(int n) override { log.push_back("forum " + std::to_string(n)); }
  void PumpPoint() override { log.push_back("pump"); }
  void ChunkDone() override {
    log.push_back("chunk");
    if (onChunk) onChunk(++chunks);
  }
};

std::vector<std::string> Records(const TopicList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
  return out;
}

struct Outcome {
  std::vector<std::string> log, results;
  bool aborted = false;
};

Outcome Search(const std::string& folder, const SearchRequest& request, int threads, bool mapStore,
               std::function<void(int)> onChunk = nullptr, SearchContext** ctxOut = nullptr) {
  SearchContext ctx;
  LoggingObserver observer;
  observer.ctx = &ctx;
  observer.onChunk = std::move(onChunk);
  ctx.options.folder = folder;
  ctx.options.observer = &observer;
  ctx.options.threads = threads;
  ctx.options.mapStore = mapStore;
  if (ctxOut) *ctxOut = &ctx;
  RunSearch(ctx, request, TopicList());
  return {observer.log, Records(ctx.results), ctx.progress.abortSearch};
}

// Two forums of a few megabytes: thousands of jobs for the threads to share.
// The second one's index spans several of the blocks the search reads it in,
// so jobs are still queued when the next block is read.
class ThreadedSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(7);
    const char* words[] = {"alpha ", "beta ", "gamma ", "\n", "'FOLLOW-UP\n", "needle ", "x"};
    for (int n = 1; n <= 2; ++n) {
      std::vector<std::string> texts;
      for (int i = 0; i < (n == 1 ? 6000 : 20000); ++i) {
        std::string text;
        for (size_t k = rng() % 150; k > 0; --k) text += words[rng() % (i % 50 == 0 ? 7 : 6)];
        texts.push_back(text);
      }
      WriteTexts(dir_, n, texts, n == 1 ? 0 : 200);
    }
  }
  TempFolder dir_;
};

TEST_F(ThreadedSearch, ObserverCallsAreTheSameWithAnyThreadsAndReadPath) {
  for (auto [text, mode] : std::vector<std::pair<const char*, int>>{{"needle", kFindAllWords},
                                                                    {"alpha gamma", kFindAllWords},
                                                                    {"needle zzz", kFindAnyWord},
                                                                    {"beta gamma", kFindExactMatch}}) {
    const SearchRequest request{text, mode, kEntireMessage, kAllMarkedForums, {true, true, false, false}};
    const Outcome one = Search(dir_.path(), request, 1, false);
    ASSERT_GT(one.results.size(), 0u) << text;
    for (auto [threads, map] : std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {4, true}, {3, false}}) {
      const Outcome many = Search(dir_.path(), request, threads, map);
      EXPECT_EQ(many.results, one.results) << text << " threads " << threads << " map " << map;
      EXPECT_TRUE(many.log == one.log) << text << " threads " << threads << " map " << map;
    }
  }
}

TEST_F(ThreadedSearch, WithoutAnObserverTheResultsAndProgressCountAreTheSame) {
  const SearchRequest request{
      "alpha gamma", kFindAllWords, kEntireMessage, kAllMarkedForums, {true, true, false, false}};
  const Outcome one = Search(dir_.path(), request, 1, false);
  int64_t bytes = 0, steps = 0;
  // The progress count is the context's own: these runs keep theirs.
  for (bool withObserver : {true, false}) {
    for (int threads : {1, 3}) {
      SearchContext ctx;
      LoggingObserver observer;
      ctx.options.folder = dir_.path();
      ctx.options.threads = threads;
      if (withObserver) ctx.options.observer = &observer;
      RunSearch(ctx, request, TopicList());
      EXPECT_EQ(Records(ctx.results), one.results) << withObserver << threads;
      if (withObserver && threads == 1) {
        bytes = ctx.progress.bytesSearched;
        steps = ctx.progress.progressSteps;
        EXPECT_GT(steps, 50);
      }
      EXPECT_EQ(ctx.progress.bytesSearched, bytes) << withObserver << threads;
      EXPECT_EQ(ctx.progress.progressSteps, steps) << withObserver << threads;
    }
  }
}

TEST_F(ThreadedSearch, AbortMidForumStopsAfterTheSameChunkWithBusyWorkers) {
  const SearchRequest request{"a", kFindAllWords, kEntireMessage, kAllMarkedForums, {true, true, false, false}};
  SearchContext* ctx = nullptr;
  auto abortAt = [&](int chunk) {
    return [&ctx, chunk](int seen) {
      if (seen == chunk) ctx->progress.abortSearch = true;
    };
  };
  // Early in forum 1, and in forum 2 after its first index block.
  for (int chunk : {123, 400 + 1000}) {
    const Outcome one = Search(dir_.path(), request, 1, false, abortAt(chunk), &ctx);
    ASSERT_TRUE(one.aborted);
    EXPECT_GT(one.results.size(), (chunk - 23u) * 15u);  // most texts hold an "a"
    EXPECT_LE(one.results.size(), chunk * 15u);
    for (auto [threads, map] : std::vector<std::pair<int, bool>>{{2, true}, {4, true}, {2, false}}) {
      const Outcome many = Search(dir_.path(), request, threads, map, abortAt(chunk), &ctx);
      EXPECT_TRUE(many.aborted);
      EXPECT_EQ(many.results, one.results) << chunk << " threads " << threads << " map " << map;
      EXPECT_TRUE(many.log == one.log) << chunk << " threads " << threads << " map " << map;
    }
  }
}

// Topics of 40 KB: every 15-topic chunk is a job of its own. Index lines
// of 20 KB: the index is read in several blocks, so the store is still read
// after the first chunks are delivered.
class ChangingStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> texts;
    for (int i = 0; i < 150; ++i) texts.push_back(std::string(40000, '.') + "mark" + std::to_string(i % 10));
    store_ = WriteTexts(dir_, 1, texts, 20000);
  }
  SearchRequest Request() const { return {"mark", kFindAllWords, kEntireMessage, 1, {}}; }
  TempFolder dir_;
  std::string store_;
};

TEST_F(ChangingStore, StoreCutShortWhileSearchedEndsTheResultsWithoutACrash) {
  const Outcome full = Search(dir_.path(), Request(), 1, true);
  ASSERT_EQ(full.results.size(), 150u);
  for (auto [threads, map] : std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {2, true}, {4, true}}) {
    WriteBytes(dir_ / "FORUM1.DAT", store_);
    // After the second chunk the store loses all but its first topic's
    // bytes: pages of the map beyond the new end fault with SIGBUS.
    const Outcome cut = Search(dir_.path(), Request(), threads, map, [&](int chunk) {
      if (chunk == 2) {
        ASSERT_EQ(::truncate((dir_ / "FORUM1.DAT").c_str(), 100), 0);
      }
    });
    ASSERT_GE(cut.results.size(), 30u) << threads << map;
    ASSERT_LE(cut.results.size(), full.results.size());
    // Every result is a real one, in result order. A thread scans a whole
    // block of the index ahead of its delivery, so topics after the cut
    // may be found too: the results need not be a prefix of the full ones.
    size_t at = 0;
    for (const auto& r : cut.results) {
      while (at < full.results.size() && !(full.results[at] == r)) ++at;
      ASSERT_LT(at, full.results.size()) << "a result the whole store does not give, " << threads << map;
      ++at;
    }
    // One thread reads the later blocks after the cut: it finds fewer.
    if (threads == 1) {
      EXPECT_LT(cut.results.size(), full.results.size()) << map;
    }
  }
}

TEST_F(ChangingStore, StoreReplacedWhileSearchedIsSearchedAsItWasOpened) {
  const Outcome full = Search(dir_.path(), Request(), 2, true);
  const Outcome replaced = Search(dir_.path(), Request(), 2, true, [&](int chunk) {
    if (chunk != 1) return;
    WriteBytes(dir_ / "new.DAT", std::string(100, 'z'));
    ASSERT_EQ(::rename((dir_ / "new.DAT").c_str(), (dir_ / "FORUM1.DAT").c_str()), 0);
  });
  EXPECT_EQ(replaced.results, full.results);
}

long PeakResidentKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// An index of very long lines: what the threads plan ahead holds a bounded
// number of index bytes, not a block per queued job.
TEST(LongIndexLines, SearchTheSameAndHoldABoundedPartOfTheIndex) {
  TempFolder dir;
  std::vector<std::string> texts;
  for (int i = 0; i < 240; ++i) texts.push_back(i % 7 == 0 ? "a needle here" : "hay");
  WriteTexts(dir, 1, texts, size_t(512) << 10);  // a 120 MB index
  const SearchRequest request{"needle", kFindAllWords, kEntireMessage, 1, {}};
  const long before = PeakResidentKb();
  const Outcome one = Search(dir.path(), request, 1, false);
  ASSERT_EQ(one.results.size(), 35u);
  const Outcome many = Search(dir.path(), request, 4, false);
  EXPECT_EQ(many.results, one.results);
  EXPECT_TRUE(many.log == one.log);
  // A block holds at least 16 of these lines (8 MB or more); one for each of
  // the 15 chunks would be 120 MB and more.
  EXPECT_LT(PeakResidentKb() - before, 80 * 1024);
}

// Stores far larger than their texts, made without using disk space.
class DamagedStore : public ::testing::Test {
 protected:
  void Grow(int64_t size) { ASSERT_EQ(::truncate((dir_ / "FORUM1.DAT").c_str(), size), 0); }
  TempFolder dir_;
};

TEST_F(DamagedStore, BytesAfterTheLastTextAreNeverRead) {
  WriteTexts(dir_, 1, {"first text", "second word", "third"});
  Grow(int64_t(100) << 30);  // a 100 GB tail of zero bytes
  const long before = PeakResidentKb();
  for (auto [threads, map] : std::vector<std::pair<int, bool>>{{1, false}, {1, true}, {2, true}}) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome run = Search(dir_.path(), {"word", kFindAllWords, kEntireMessage, 1, {}}, threads, map);
    EXPECT_EQ(run.results, (std::vector<std::string>{"s1\ta\td\t1\t11\t11\t1"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
}

TEST_F(DamagedStore, AHugeLengthIsReadInBoundedPieces) {
  // The last topic claims far more than the file holds: its text runs to
  // the end of a 300 MB store, with words at the far end and one across
  // the edge of two read pieces.
  WriteTexts(dir_, 1, {"start", "huge"});
  WriteBytes(dir_ / "FORUM1.IDX", "s0\ta\td\t0\t1\t5\ns1\ta\td\t1\t6\t999999999999999\n");
  const int64_t size = int64_t(300) << 20;
  Grow(size);
  int fd = ::open((dir_ / "FORUM1.DAT").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "farend", 6, size - 6), 6);
  ASSERT_EQ(::pwrite(fd, "STRADDLE", 8, (int64_t(4) << 20) - 4 + 5), 8);
  ::close(fd);
  const long before = PeakResidentKb();
  for (auto [threads, map] : std::vector<std::pair<int, bool>>{{1, false}, {2, true}}) {
    for (const char* word : {"farend", "straddle"}) {
      const Outcome run = Search(dir_.path(), {word, kFindAllWords, kEntireMessage, 1, {}}, threads, map);
      EXPECT_EQ(run.results, (std::vector<std::string>{"s1\ta\td\t1\t6\t999999999999999\t1"})) << word;
    }
    // The listed topics are read the same way.
    SearchContext ctx;
    ctx.options.folder = dir_.path();
    TopicList listed;
    listed.Append("s1\ta\td\t1\t6\t999999999999999\t1");
    RunSearch(ctx, {"straddle farend", kFindAllWords, kEntireMessage, kSearchResults, {}}, listed);
    EXPECT_EQ(ctx.results.size(), 1u);
  }
  EXPECT_LT(PeakResidentKb() - before, 64 * 1024);

  // The viewer is not handed more than it takes, and says so.
  std::string text = "kept";
  EXPECT_EQ(LoadTopicText(dir_.path(), "s1\ta\td\t1\t6\t999999999999999\t1", text), TopicTextResult::kTooLarge);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(LoadTopicText(dir_.path(), "s0\ta\td\t0\t1\t5\t1", text, "", 5), TopicTextResult::kShown);
  EXPECT_EQ(text, "start\r\n");
  EXPECT_EQ(LoadTopicText(dir_.path(), "s0\ta\td\t0\t1\t5\t1", text, "", 4), TopicTextResult::kTooLarge);
  EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
}

}  // namespace
}  // namespace mirt
