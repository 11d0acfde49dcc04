// The trigram index of the stores: searching through it gives exactly the
// scan's records and observer calls, and a stale, damaged or half-written
// index never changes a result.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/crc32c.h"
#include "archive/file_io.h"
#include "archive/file_step_hook.h"
#include "archive/forum_numbers.h"
#include "archive/search.h"
#include "archive/text_index.h"
#include "archive/text_index_builder.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// Small blocks, read pieces and segments, so that a store of some hundred kilobytes has
// many of both.
TextIndexOptions SmallBlocks() {
  TextIndexOptions options;
  options.blockShift = 12;
  options.smallestStore = 0;
  options.segmentPairs = 20000;
  options.readBytes = 3 * 4096;
  return options;
}

std::string Index(const TempFolder& dir, int n = 1) { return dir / TextIndexFileName(n); }

// Every observer call, in order.
struct LoggingObserver : SearchObserver {
  std::vector<std::string> log;
  SearchContext* ctx = nullptr;
  int abortAfterChunks = -1;  // sets abortSearch at this ChunkDone (counted from 0)
  void ResultAdded(const TopicList& list, ResultKind kind) override {
    log.push_back("result " + std::string(list[list.size() - 1]) + (kind == ResultKind::kFullText ? " f" : " i"));
  }
  void ProgressStepUp(int64_t bytes) override { log.push_back("step " + std::to_string(bytes)); }
  void ForumStarted(int n) override { log.push_back("forum " + std::to_string(n)); }
  void PumpPoint() override { log.push_back("pump"); }
  void ChunkDone() override {
    log.push_back("chunk");
    if (abortAfterChunks-- == 0) ctx->progress.abortSearch = true;
  }
};

struct Outcome {
  std::vector<std::string> log;
  std::vector<std::string> notes;
  bool narrowed = false;            // some forum's index narrowed the search
  bool tabled = false;              // ... and its chunk table spared reading the whole topic index
  long chunksRead = 0, chunks = 0;  // the topic chunks read through the tables, of all
};

Outcome Search(const std::string& folder, const SearchRequest& request, bool useIndex, const TopicList& listed = {},
               int threads = 1, bool mapStore = false, int abortAfterChunks = -1) {
  SearchContext ctx;
  LoggingObserver observer;
  observer.ctx = &ctx;
  observer.abortAfterChunks = abortAfterChunks;
  Outcome out;
  ctx.options.folder = folder;
  ctx.options.observer = &observer;
  ctx.options.threads = threads;
  ctx.options.mapStore = mapStore;
  ctx.options.useTextIndex = useIndex;
  ctx.options.indexNote = [&](int n, const std::string& note) {
    out.notes.push_back(std::to_string(n) + ": " + note);
    if (note.rfind("the index narrows", 0) == 0) out.narrowed = true;
    const size_t at = note.find("the chunk table leaves ");
    if (at != std::string::npos) {
      out.tabled = true;
      long read = 0, all = 0;
      EXPECT_EQ(std::sscanf(note.c_str() + at, "the chunk table leaves %ld of %ld", &read, &all), 2) << note;
      out.chunksRead += read;
      out.chunks += all;
    }
  };
  RunSearch(ctx, request, listed);
  out.log = std::move(observer.log);
  for (size_t i = 0; i < ctx.results.size(); ++i) out.log.push_back("= " + std::string(ctx.results[i]));
  return out;
}

// A forum of about `bytes` of text: words of a small vocabulary with symbols,
// CR LF and bytes above 127, a few rare words; messy positions and lengths
// when asked.
std::string WriteForum(const TempFolder& dir, int n, std::mt19937& rng, size_t bytes, bool messy) {
  const char* words[] = {"alpha ",  "Beta ",    "gamma\r\n", "d\xE9lta ", "->Next ", "#include ", "A$ ",
                         "window ", "\xFF\xFE", "\r\n",      "x",         "the ",    "quux! ",    "\xC9t\xE9 "};
  std::string idx, dat;
  for (int i = 0; dat.size() < bytes; ++i) {
    std::string text;
    for (size_t k = rng() % 120; k > 0; --k) text += words[rng() % (sizeof words / sizeof *words)];
    if (rng() % 40 == 0) text += "rare" + std::to_string(rng() % 50) + "word ";
    int64_t pos = static_cast<int64_t>(dat.size()) + 1, len = static_cast<int64_t>(text.size());
    if (messy && rng() % 7 == 0) pos = static_cast<int64_t>(rng() % (dat.size() + 50));
    if (messy && rng() % 9 == 0) len = static_cast<int64_t>(rng() % 300);
    dat += text;
    idx += "s" + std::to_string(i) + (rng() % 5 == 0 ? " rare" : "") + "\tau" + std::to_string(i % 7) + "\td\t" +
           std::to_string(i) + "\t" + std::to_string(pos) + "\t" + std::to_string(len) + "\n";
  }
  WriteBytes(dir / IndexFileName(n), idx);
  WriteBytes(dir / StoreFileName(n), dat);
  return dat;
}

// A needle of 1 to 40 bytes: mostly a piece of the store (often one that
// crosses a 4096-byte block edge), else random bytes.
std::string Needle(std::mt19937& rng, const std::string& dat) {
  const size_t len = 1 + rng() % 40;
  if (rng() % 4 == 0 || dat.size() < 100) {
    const char pool[] = "abAB $#->\xE9\xC9\xFF\r\nxtQ";
    std::string s;
    for (size_t k = 0; k < len; ++k) s += pool[rng() % (sizeof pool - 1)];
    return s;
  }
  size_t at = rng() % (dat.size() - 50);
  if (rng() % 2 == 0) at = (at / 4096) * 4096 + 4096 - 1 - rng() % std::min<size_t>(len, 4);  // across an edge
  return dat.substr(std::min(at, dat.size() - len), len);
}

// The search text for a mode: exact takes the needle whole; the word modes
// split at blanks, so blanks are what separate words.
std::string Text(std::mt19937& rng, const std::string& dat) {
  std::string text = Needle(rng, dat);
  for (size_t w = rng() % 3; w > 0; --w) text += " " + Needle(rng, dat);
  if (text.find_first_not_of(' ') == std::string::npos) text = "alpha";
  return text;
}

void ExpectSame(const std::string& folder, const SearchRequest& request, const TopicList& listed, int* narrowed,
                const std::string& what, int* tabled = nullptr, int abortAfterChunks = -1) {
  const Outcome scan = Search(folder, request, false, listed, 1, false, abortAfterChunks);
  const Outcome indexed = Search(folder, request, true, listed, 1 + static_cast<int>(request.text.size() % 3),
                                 request.text.size() % 2, abortAfterChunks);
  ASSERT_EQ(indexed.log, scan.log) << what << " text [" << request.text << "] mode " << request.searchMode << " field "
                                   << request.searchField << " scope " << request.searchScope << " abort "
                                   << abortAfterChunks;
  if (indexed.narrowed && narrowed) ++*narrowed;
  if (indexed.tabled && tabled) ++*tabled;
}

TEST(TextIndex, SearchesThroughItEqualTheScanInEveryModeFieldAndScope) {
  std::mt19937 rng(2312);
  int narrowed = 0, tabled = 0, queries = 0;
  for (int round = 0; round < 6; ++round) {
    TempFolder dir;
    const std::string dat1 = WriteForum(dir, 1, rng, 150000 + rng() % 200000, round % 2 == 1);
    const std::string dat2 = WriteForum(dir, 2, rng, 60000, round % 3 == 0);
    for (int n = 1; n <= 2; ++n) {
      std::string message;
      ASSERT_EQ(BuildTextIndex(dir / StoreFileName(n), Index(dir, n), SmallBlocks(), &message), TextIndexBuild::kBuilt)
          << message;
    }
    TopicList listed;
    LoadTopicIndex(dir.path(), 1, listed);
    TopicList second;
    LoadTopicIndex(dir.path(), 2, second);
    for (size_t i = 0; i < second.size(); i += 3) listed.Append(second[i]);
    for (int q = 0; q < 60; ++q) {
      SearchRequest request;
      request.text = Text(rng, rng() % 2 ? dat1 : dat2);
      request.searchMode = static_cast<int>(rng() % 3);
      request.searchField = q % 10 == 0 ? static_cast<int>(1 + rng() % 2) : kEntireMessage;
      const int scopes[] = {1, 2, kAllMarkedForums, kSearchResults};
      request.searchScope = scopes[rng() % 4];
      request.marked = {rng() % 2 == 0, true, false, false};
      ++queries;
      // Some searches are stopped after a number of chunks, as the Stop
      // button does: the calls up to there must still be the scan's.
      const int abortAfter = q % 7 == 3 ? static_cast<int>(rng() % 300) : -1;
      ExpectSame(dir.path(), request, listed, &narrowed, "round " + std::to_string(round), &tabled, abortAfter);
      if (HasFatalFailure()) return;
    }
  }
  // Short and frequent words are scanned; the others must have been narrowed,
  // nearly all of them through the chunk table.
  EXPECT_GT(narrowed, queries / 6);
  EXPECT_GT(tabled, narrowed * 3 / 4);
}

// The sizes the program builds with (16 KiB blocks, 4 MB reads) on a
// store of several reads, in many segments, against the scan: words of
// every frequency, planted across block and read edges.
TEST(TextIndex, DefaultSizesOnAStoreOfManyReadsAndSegmentsEqualTheScan) {
  std::mt19937 rng(4242);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (size_t k = 3 + rng() % 8; k > 0; --k) w += static_cast<char>('a' + rng() % 26);
    vocabulary.push_back(w);
  }
  TempFolder dir;
  std::string dat, idx;
  const size_t size = size_t(9) << 20;
  dat.reserve(size + 4096);
  while (dat.size() < size) {
    // Roughly Zipf: word k about 1/k as often as the first.
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    dat += vocabulary[static_cast<size_t>(std::pow(3000.0, u)) - 1];
    dat += rng() % 12 == 0 ? "\r\n" : " ";
  }
  const std::vector<std::string> planted = {"quillbadger", "zephyrine", "->Wobble", "velvet turbine"};
  for (size_t edge = size_t(1) << 16; edge + 64 < dat.size(); edge += size_t(1) << 16) {
    const std::string& word = planted[(edge >> 16) % planted.size()];
    if ((edge >> 16) % 7 == 0) dat.replace(edge - 1 - (edge >> 16) % (word.size() - 1), word.size(), word);
  }
  // A word of its own in the middle of every block: each must be found in
  // its block, those beside a read's edge too.
  for (size_t b = 0; (b << 16) + 40000 < dat.size(); ++b) {
    const std::string word = "zqblock" + std::to_string(b) + "x";
    dat.replace((b << 16) + 30000, word.size(), word);
  }
  for (size_t pos = 0, i = 0; pos < dat.size(); ++i) {
    const size_t len = std::min(dat.size() - pos, size_t(500) + rng() % 6000);
    idx += "s\ta\td\t" + std::to_string(i) + "\t" + std::to_string(pos + 1) + "\t" + std::to_string(len) + "\n";
    pos += len;
  }
  WriteBytes(dir / "FORUM1.IDX", idx);
  WriteBytes(dir / "FORUM1.DAT", dat);
  TextIndexOptions options;
  options.segmentPairs = 50000;
  ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), options, nullptr), TextIndexBuild::kBuilt);
  std::vector<std::pair<std::string, int>> queries = {{"quillbadger", kFindAllWords},
                                                      {"quillbadger zephyrine", kFindAnyWord},
                                                      {"->wobble", kFindAllWords},
                                                      {"velvet turbine", kFindExactMatch},
                                                      {"velvet turbine", kFindAllWords}};
  for (size_t k : {1, 2, 10, 50, 200, 800, 2000, 2999}) queries.emplace_back(vocabulary[k], kFindAllWords);
  for (size_t b : {0, 1, 62, 63, 64, 65, 66, 127, 128, 129, 130, 140})
    queries.emplace_back("zqblock" + std::to_string(b) + "x", kFindAllWords);
  queries.emplace_back(vocabulary[700] + " " + vocabulary[900], kFindAllWords);
  queries.emplace_back(vocabulary[1500] + " " + vocabulary[2500], kFindExactMatch);
  int narrowed = 0;
  for (const auto& [text, mode] : queries) {
    const Outcome scan = Search(dir.path(), {text, mode, kEntireMessage, 1, {}}, false, {}, 2);
    const Outcome indexed = Search(dir.path(), {text, mode, kEntireMessage, 1, {}}, true, {}, 2);
    EXPECT_EQ(indexed.log, scan.log) << text << " mode " << mode;
    if (text.rfind("zqblock", 0) == 0) {
      EXPECT_NE(scan.log, std::vector<std::string>()) << text;
    }
    narrowed += indexed.narrowed;
    // A word of one block: read are the chunks of its block and those where
    // one of the hundred progress steps falls, no others.
    if (text.rfind("zqblock", 0) == 0) {
      EXPECT_TRUE(indexed.tabled) << text;
      EXPECT_LE(indexed.chunksRead, 100 + 4) << text;
      EXPECT_GT(indexed.chunks, 170) << text;
      // Stopped at chunks the table passes over and at chunks it reads.
      for (int abortAfter : {0, 7, 58, 121, 179}) {
        const SearchRequest request{text, mode, kEntireMessage, 1, {}};
        EXPECT_EQ(Search(dir.path(), request, true, {}, 2, false, abortAfter).log,
                  Search(dir.path(), request, false, {}, 2, false, abortAfter).log)
            << text << " stopped after chunk " << abortAfter;
      }
    }
  }
  EXPECT_GT(narrowed, 16);
}

TEST(TextIndex, WordsAcrossEveryBlockEdgeAreFound) {
  // Each rare word is written across a block edge at every split.
  TempFolder dir;
  std::string dat, idx;
  const std::string word = "QZXWVU#\xE9\xC9!";
  for (int i = 0; dat.size() < 150000; ++i) {
    std::string text(700 + (i * 37) % 300, 'a');
    const size_t edge = ((dat.size() / 4096) + 1) * 4096;
    if (i % 5 == 0 && edge > dat.size() + 20 && edge < dat.size() + text.size()) {
      const size_t split = 1 + i % (word.size() - 1);
      text.replace(edge - dat.size() - split, word.size(), word);
    }
    idx += "s\ta\td\t" + std::to_string(i) + "\t" + std::to_string(dat.size() + 1) + "\t" +
           std::to_string(text.size()) + "\n";
    dat += text;
  }
  WriteBytes(dir / "FORUM1.IDX", idx);
  WriteBytes(dir / "FORUM1.DAT", dat);
  ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
  for (const std::string& text : {word, std::string("qzxwvu#\xE9\xE9"), word.substr(2, 5), word + " aaaa"}) {
    for (int mode = 0; mode < 3; ++mode) {
      const Outcome scan = Search(dir.path(), {text, mode, kEntireMessage, 1, {}}, false);
      const Outcome indexed = Search(dir.path(), {text, mode, kEntireMessage, 1, {}}, true);
      EXPECT_EQ(indexed.log, scan.log) << text << " mode " << mode;
      EXPECT_GT(scan.log.size(), 0u);
    }
  }
  const Outcome found = Search(dir.path(), {word, kFindAllWords, kEntireMessage, 1, {}}, true);
  EXPECT_TRUE(found.narrowed);
}

// The index built, then the store or topic index changed: the results are
// still the scan's, and an index that no longer fits is not used.
TEST(TextIndex, AChangedStoreOrTopicIndexNeverChangesAResult) {
  struct Change {
    const char* name;
    std::function<void(const TempFolder&, std::string&)> apply;
    bool indexStillUsed;
  };
  const std::vector<Change> changes = {
      {"store appended",
       [](const TempFolder& dir, std::string& dat) {
         dat += std::string(9000, 'b') + "rare7word appended";
         WriteBytes(dir / "FORUM1.DAT", dat);
       },
       true},
      {"store truncated",
       [](const TempFolder& dir, std::string& dat) {
         dat.resize(dat.size() / 2);
         WriteBytes(dir / "FORUM1.DAT", dat);
       },
       false},
      {"one byte of a text changed",
       [](const TempFolder& dir, std::string& dat) {
         const size_t at = dat.find("rare");
         dat.replace(at, 4, "RAZE");
         WriteBytes(dir / "FORUM1.DAT", dat);
       },
       false},
      {"store replaced with the same size",
       [](const TempFolder& dir, std::string& dat) {
         std::string other(dat.size(), 'z');
         other.replace(5000, 9, "rare3word");
         dat = other;
         const std::string temp = dir / "new.dat";
         WriteBytes(temp, dat);
         ASSERT_EQ(::rename(temp.c_str(), (dir / "FORUM1.DAT").c_str()), 0);
       },
       false},
      {"topic index rewritten",
       [](const TempFolder& dir, std::string&) {
         std::string idx = ReadWholeFile(dir / "FORUM1.IDX");
         idx = idx.substr(idx.find('\n') + 1) + idx.substr(0, idx.find('\n') + 1);
         WriteBytes(dir / "FORUM1.IDX", idx);
       },
       true},
  };
  for (const Change& change : changes) {
    TempFolder dir;
    std::mt19937 rng(5);
    std::string dat = WriteForum(dir, 1, rng, 120000, false);
    ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
    change.apply(dir, dat);
    bool used = false;
    for (const char* text : {"rare7word", "rare3word", "RAZE", "rare1word", "rare", "d\xC9LTA ->NEXT"}) {
      for (int mode = 0; mode < 3; ++mode) {
        const Outcome scan = Search(dir.path(), {text, mode, kEntireMessage, 1, {}}, false);
        const Outcome indexed = Search(dir.path(), {text, mode, kEntireMessage, 1, {}}, true);
        EXPECT_EQ(indexed.log, scan.log) << change.name << ": " << text << " mode " << mode;
        used = used || indexed.narrowed;
      }
    }
    EXPECT_EQ(used, change.indexStillUsed) << change.name;
  }
}

// The topic index changed after the chunk table was made, or the table
// damaged: the search walks the whole topic index and gives the scan's
// records and calls. Each change makes a chunk's first topic point at a text
// with a rare word, so that a table still trusted would miss it.
TEST(TextIndex, AChunkTableThatNoLongerFitsIsNeverUsed) {
  const std::string word = "zorbquix";
  // idx: the topic index; at: where the word's topic starts in the store.
  using Apply = std::function<void(const TempFolder&, std::string& idx, size_t at)>;
  // The first topic of chunk 150 (far from the word's, so that the search
  // does not read the chunks between) gets position at, written as wide as
  // the old one (leading zeros), so that the file keeps its size.
  auto repoint = [](std::string& idx, size_t at) {
    size_t line = 0;
    for (int k = 0; k < 150 * 15; ++k) line = idx.find('\n', line) + 1;
    size_t field = line;
    for (int f = 0; f < 4; ++f) field = idx.find('\t', field) + 1;
    const size_t end = idx.find('\t', field);
    std::string pos = std::to_string(at + 1);
    EXPECT_LE(pos.size(), end - field);
    pos.insert(0, end - field - pos.size(), '0');
    idx.replace(field, end - field, pos);
  };
  struct Change {
    const char* name;
    Apply apply;
  };
  const std::vector<Change> changes = {
      {"a position changed in place, the mtime set back",
       [&](const TempFolder& dir, std::string& idx, size_t at) {
         struct stat st;
         ASSERT_EQ(::stat((dir / "FORUM1.IDX").c_str(), &st), 0);
         repoint(idx, at);
         const int fd = ::open((dir / "FORUM1.IDX").c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, idx.data(), idx.size(), 0), static_cast<ssize_t>(idx.size()));
         ::close(fd);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "FORUM1.IDX").c_str(), times, 0), 0);
         ASSERT_EQ(::stat((dir / "FORUM1.IDX").c_str(), &st), 0);
         ASSERT_EQ(static_cast<size_t>(st.st_size), idx.size());
       }},
      {"lines appended",
       [&](const TempFolder& dir, std::string& idx, size_t at) {
         for (int k = 0; k < 20; ++k)
           idx += "added\ta\td\t0\t" + std::to_string(k % 3 == 0 ? at + 1 : k * 100 + 1) + "\t200\n";
         WriteBytes(dir / "FORUM1.IDX", idx);
       }},
      {"cut short",
       [&](const TempFolder& dir, std::string& idx, size_t at) {
         repoint(idx, at);
         idx.resize(idx.find('\n', idx.size() / 2) + 1);
         WriteBytes(dir / "FORUM1.IDX", idx);
       }},
      {"replaced by another of the same size",
       [&](const TempFolder& dir, std::string& idx, size_t at) {
         repoint(idx, at);
         WriteBytes(dir / "new.idx", idx);
         ASSERT_EQ(::rename((dir / "new.idx").c_str(), (dir / "FORUM1.IDX").c_str()), 0);
       }},
      {"the table damaged",
       [&](const TempFolder& dir, std::string&, size_t) {
         std::string table = ReadWholeFile(dir / "FORUM1.NGT");
         table[table.size() / 3] ^= 0x20;
         WriteBytes(dir / "FORUM1.NGT", table);
       }},
      {"the table of another forum",
       [&](const TempFolder& dir, std::string& idx, size_t) {
         WriteBytes(dir / "FORUM2.IDX", idx);
         WriteBytes(dir / "FORUM2.DAT", ReadWholeFile(dir / "FORUM1.DAT"));
         ASSERT_EQ(BuildTextIndex(dir / "FORUM2.DAT", Index(dir, 2), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
         ASSERT_EQ(::rename((dir / "FORUM2.NGT").c_str(), (dir / "FORUM1.NGT").c_str()), 0);
       }},
  };
  for (const Change& change : changes) {
    TempFolder dir;
    std::mt19937 rng(29);
    std::string dat = WriteForum(dir, 1, rng, 1200000, false);
    // The word in one topic's text near the store's start.
    const size_t at = 3000;
    dat.replace(at + 10, word.size(), word);
    WriteBytes(dir / "FORUM1.DAT", dat);
    std::string idx = ReadWholeFile(dir / "FORUM1.IDX");
    ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
    ASSERT_TRUE(FileExists(dir / "FORUM1.NGT"));
    const SearchRequest request{word, kFindAllWords, kEntireMessage, 1, {}};
    const Outcome before = Search(dir.path(), request, true);
    EXPECT_TRUE(before.tabled) << change.name;
    change.apply(dir, idx, at);
    const Outcome scan = Search(dir.path(), request, false);
    const Outcome indexed = Search(dir.path(), request, true);
    EXPECT_EQ(indexed.log, scan.log) << change.name;
    EXPECT_TRUE(indexed.narrowed) << change.name;
    EXPECT_FALSE(indexed.tabled) << change.name;
    if (change.name[0] != 't') {
      // The changed topic's chunk holds the word now: the test shows the fault.
      EXPECT_NE(scan.log, before.log) << change.name;
    }
    // Brought up to date, the table is used again.
    std::string message;
    const TextIndexBuild result = BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), &message);
    EXPECT_TRUE(result == TextIndexBuild::kUpToDate || result == TextIndexBuild::kBuilt) << message;
    const Outcome again = Search(dir.path(), request, true);
    EXPECT_TRUE(again.tabled) << change.name << ": " << message;
    EXPECT_EQ(again.log, scan.log) << change.name;
  }
}

TEST(TextIndex, ADamagedIndexIsNeverUsed) {
  TempFolder dir;
  std::mt19937 rng(11);
  WriteForum(dir, 1, rng, 60000, false);
  ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
  const std::string good = ReadWholeFile(Index(dir));
  ASSERT_GT(good.size(), 4096u);
  const SearchRequest request{"rare12word", kFindAllWords, kEntireMessage, 1, {}};
  const Outcome scan = Search(dir.path(), request, false);
  ASSERT_TRUE(Search(dir.path(), request, true).narrowed);
  // Cut short anywhere, or one byte flipped anywhere: the scan's results.
  std::vector<std::string> damaged;
  for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 40) damaged.push_back(good.substr(0, cut));
  for (size_t at = 0; at < good.size(); at += 1 + rng() % 211) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ (1 << (at % 8)));
    damaged.push_back(bad);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    WriteBytes(Index(dir), damaged[i]);
    const Outcome indexed = Search(dir.path(), request, true);
    ASSERT_EQ(indexed.log, scan.log) << "damage " << i;
    // A flipped byte may lie in padding that no read checks; every other
    // damage must be caught.
    if (indexed.narrowed) {
      ASSERT_EQ(damaged[i].size(), good.size()) << "a cut index was used, damage " << i;
    }
  }
}

TEST(TextIndex, ABuildFailingAtAnyStepLeavesTheOldIndexOrNone) {
  TempFolder dir;
  std::mt19937 rng(3);
  std::string dat = WriteForum(dir, 1, rng, 80000, false);
  const SearchRequest request{"rare21word", kFindAllWords, kEntireMessage, 1, {}};
  for (bool withOld : {false, true}) {
    if (withOld) {
      TextIndexOptions options = SmallBlocks();
      options.rebuild = true;
      ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), options, nullptr), TextIndexBuild::kBuilt);
      dat += "more text rare21word";
      WriteBytes(dir / "FORUM1.DAT", dat);
    }
    const std::string before = FileExists(Index(dir)) ? ReadWholeFile(Index(dir)) : "";
    const Outcome scan = Search(dir.path(), request, false);
    for (int failAt = 0;; ++failAt) {
      int step = 0;
      SetFileStepHookForTest([&](FileStep, const std::string&) { return step++ == failAt ? EIO : 0; });
      TextIndexOptions options = SmallBlocks();
      options.rebuild = !withOld;
      const TextIndexBuild result = BuildTextIndex(dir / "FORUM1.DAT", Index(dir), options, nullptr);
      SetFileStepHookForTest(nullptr);
      if (result != TextIndexBuild::kFailed) {
        ASSERT_GT(failAt, 2);
        break;
      }
      // The old file, none, or (when only the last clean-up failed) the
      // complete new one; never a temporary file.
      if (FileExists(Index(dir)) && ReadWholeFile(Index(dir)) != before) {
        const int store = OpenForReading(dir / "FORUM1.DAT");
        TextIndex index;
        std::string why;
        EXPECT_TRUE(index.Open(Index(dir), store, &why)) << "step " << failAt << ": " << why;
        EXPECT_EQ(index.indexedSize(), static_cast<int64_t>(dat.size())) << "step " << failAt;
        ::close(store);
      }
      // A temporary file stays only beside the marker of a decided change,
      // which the next build completes first.
      const bool temp = std::system(("ls -A '" + dir.path() + "' | grep -q tmp-").c_str()) == 0;
      const bool marker = FileExists(Index(dir) + "-commit");
      EXPECT_TRUE(!temp || marker) << "step " << failAt;
      EXPECT_EQ(Search(dir.path(), request, true).log, scan.log) << "step " << failAt;
      ASSERT_LT(failAt, 100);
    }
    EXPECT_EQ(Search(dir.path(), request, true).log, scan.log);
  }
}

TEST(TextIndex, ExtendingAfterGrowthIndexesTheNewTextOnly) {
  TempFolder dir;
  std::mt19937 rng(17);
  std::string dat = WriteForum(dir, 1, rng, 400000, false);
  std::string idx = ReadWholeFile(dir / "FORUM1.IDX");
  TextIndexOptions options = SmallBlocks();
  ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), options, nullptr), TextIndexBuild::kBuilt);
  for (int grow = 0; grow < 4; ++grow) {
    // New topics appended, as an import that adds does it.
    const std::string text = std::string(5000 + grow * 3000, 'q') + " newrare" + std::to_string(grow) + " x";
    idx += "new\ta\td\t0\t" + std::to_string(dat.size() + 1) + "\t" + std::to_string(text.size()) + "\n";
    dat += text;
    WriteBytes(dir / "FORUM1.IDX", idx);
    WriteBytes(dir / "FORUM1.DAT", dat);
    int64_t firstDone = -1;
    options.progress = [&](int64_t done, int64_t) {
      if (firstDone < 0) firstDone = done;
    };
    std::string message;
    ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), options, &message), TextIndexBuild::kExtended) << message;
    // Only the text after the old end (and the last segment at most) was read.
    EXPECT_GT(firstDone, 200000) << "grow " << grow;
    ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), options, nullptr), TextIndexBuild::kUpToDate);
    TempFolder fresh;
    WriteBytes(fresh / "FORUM1.IDX", idx);
    WriteBytes(fresh / "FORUM1.DAT", dat);
    ASSERT_EQ(BuildTextIndex(fresh / "FORUM1.DAT", Index(fresh), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
    for (const std::string& text :
         {"newrare" + std::to_string(grow), std::string("newrare0"), std::string("rare4word")}) {
      const SearchRequest request{text, kFindAllWords, kEntireMessage, 1, {}};
      const Outcome extended = Search(dir.path(), request, true);
      EXPECT_TRUE(extended.narrowed) << text;
      EXPECT_EQ(extended.log, Search(fresh.path(), request, true).log) << text;
      EXPECT_EQ(extended.log, Search(dir.path(), request, false).log) << text;
    }
  }
}

// A word in one topic: the search reads that topic's text, not the other
// topics of its chunk, and says so.
TEST(TextIndex, OnlyTheCandidateTopicsTextIsRead) {
  TempFolder dir;
  std::mt19937 rng(5);
  std::string dat, idx;
  size_t plantedSize = 0;
  const char* words[] = {"alpha ", "beta ", "gamma\r\n", "delta "};
  for (int i = 0; i < 60; ++i) {
    std::string text;
    while (text.size() < 20000) text += words[rng() % 4];
    if (i == 22) {
      text.replace(9000, 11, "Qzxplanted ");
      plantedSize = text.size();
    }
    idx += "s\ta\td\t" + std::to_string(i) + "\t" + std::to_string(dat.size() + 1) + "\t" +
           std::to_string(text.size()) + "\n";
    dat += text;
  }
  WriteBytes(dir / "FORUM1.IDX", idx);
  WriteBytes(dir / "FORUM1.DAT", dat);
  ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
  for (int mode = 0; mode < 3; ++mode) {
    const SearchRequest request{"qzxplanted", mode, kEntireMessage, 1, {}};
    const Outcome indexed = Search(dir.path(), request, true, {}, 2);
    EXPECT_EQ(indexed.log, Search(dir.path(), request, false).log);
    ASSERT_TRUE(indexed.narrowed) << mode;
    ASSERT_EQ(indexed.notes.size(), 1u);
    long topics = -1, bytes = -1;
    const size_t at = indexed.notes[0].rfind("; ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(indexed.notes[0].c_str() + at, "; %ld candidate topics, %ld bytes", &topics, &bytes), 2)
        << indexed.notes[0];
    // The word's block touches topic 22 alone (its chunk is 15 topics of 300 KB).
    EXPECT_EQ(topics, 1) << indexed.notes[0];
    EXPECT_EQ(bytes, static_cast<long>(plantedSize)) << indexed.notes[0];
  }
}

// An index written by another version of the program is not read (its
// postings may mean something else): the search scans and says why, and the
// next build makes it anew rather than extending it.
TEST(TextIndex, AnIndexOfAnotherVersionIsScannedAndBuiltAnew) {
  TempFolder dir;
  std::mt19937 rng(31);
  WriteForum(dir, 1, rng, 200000, false);
  ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
  const SearchRequest request{"rare12word", kFindAllWords, kEntireMessage, 1, {}};
  const Outcome scan = Search(dir.path(), request, false);
  ASSERT_TRUE(Search(dir.path(), request, true).narrowed);
  std::string file = ReadWholeFile(Index(dir));
  for (uint32_t version : {1u, 3u}) {
    // The trailer (the file's last 128 bytes) with another version and its
    // checksum made right again.
    const size_t t = file.size() - 128;
    std::memcpy(&file[t + 8], &version, 4);
    const uint32_t crc = Crc32c(0, reinterpret_cast<const uint8_t*>(file.data()) + t, 124);
    std::memcpy(&file[t + 124], &crc, 4);
    WriteBytes(Index(dir), file);
    const Outcome indexed = Search(dir.path(), request, true);
    EXPECT_EQ(indexed.log, scan.log) << version;
    ASSERT_EQ(indexed.notes.size(), 1u);
    EXPECT_NE(indexed.notes[0].find("scanned: the index is of another version"), std::string::npos)
        << indexed.notes[0];
  }
  std::string message;
  EXPECT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), &message), TextIndexBuild::kBuilt) << message;
  EXPECT_TRUE(Search(dir.path(), request, true).narrowed);
}

TEST(TextIndex, ShortOrFrequentWordsAreScanned) {
  TempFolder dir;
  std::mt19937 rng(23);
  WriteForum(dir, 1, rng, 100000, false);
  ASSERT_EQ(BuildTextIndex(dir / "FORUM1.DAT", Index(dir), SmallBlocks(), nullptr), TextIndexBuild::kBuilt);
  struct Case {
    const char* text;
    int mode;
    bool narrowed;
  };
  for (const Case& c : {Case{"ab", kFindAllWords, false}, Case{"the", kFindAllWords, false},
                        Case{"rare5word ab", kFindAllWords, true}, Case{"rare5word ab", kFindAnyWord, false},
                        Case{"rare5word the", kFindAnyWord, false}, Case{"rare5word rare6word", kFindAnyWord, true},
                        Case{"rare5word the", kFindAllWords, true}, Case{"e5WORD", kFindExactMatch, true}}) {
    const Outcome indexed = Search(dir.path(), {c.text, c.mode, kEntireMessage, 1, {}}, true);
    EXPECT_EQ(indexed.narrowed, c.narrowed) << c.text << " mode " << c.mode;
    EXPECT_EQ(indexed.log, Search(dir.path(), {c.text, c.mode, kEntireMessage, 1, {}}, false).log) << c.text;
  }
}

TEST(TextIndex, LivesBesideTheArchiveOrInTheCacheFolder) {
  TempFolder dir, cache, other;
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  EXPECT_EQ(TextIndexPathForWriting(dir.path(), 3), dir / "FORUM3.NGX");
  // Without one beside the archive, it is read from the cache folder, a
  // folder of its own for each archive.
  const std::string cached = TextIndexCacheFolder(dir.path());
  EXPECT_EQ(cached.rfind(cache / "mirt/", 0), 0u) << cached;
  EXPECT_EQ(cached.back(), '/');
  EXPECT_NE(cached, TextIndexCacheFolder(other.path()));
  EXPECT_EQ(TextIndexPathForReading(dir.path(), 3), cached + "FORUM3.NGX");
  WriteBytes(dir / "FORUM3.NGX", "x");
  EXPECT_EQ(TextIndexPathForReading(dir.path(), 3), dir / "FORUM3.NGX");
  if (saved)
    ::setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace mirt
