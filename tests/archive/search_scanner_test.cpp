// The store scanner at the edges of its windows, chunks, jobs and read
// pieces: what it finds must be what matching each topic's text on its own
// finds, with the text cut by the plain chunk rule.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/search.h"
#include "archive/search_matcher.h"
#include "archive/search_scanner.h"
#include "archive/topic_record.h"
#include "archive_fixture.h"

namespace mirt {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// Holds a descriptor opened read-only on the path and closes it when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
  ~OpenFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The reference: each text a[t] to b[t] of buf matched on its own, returning the indices that
// match.
std::vector<size_t> MatchesOneByOne(const Matcher& m, const std::string& buf, const std::vector<size_t>& a,
                                    const std::vector<size_t>& b) {
  std::vector<size_t> out;
  for (size_t t = 0; t < a.size(); ++t)
    if (m.Match(reinterpret_cast<const uint8_t*>(buf.data()) + a[t], b[t] - a[t])) out.push_back(t);
  return out;
}

TEST(WindowScanner, FindsWhatMatchingEachTextAloneFinds) {
  // Texts back to back, with gaps, empty, and at times overlapping (which
  // makes the scanner match them one by one).
  std::mt19937 rng(11);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const char alphabet[] = {'a', 'b', 'A', 'B', '\xE9', '\xC9', '.'};
  for (int round = 0; round < 4000; ++round) {
    std::string buf;
    // Odd rounds draw only from a, b and A, so matches come often.
    for (size_t k = pick(400); k > 0; --k) buf += alphabet[pick(round % 2 ? 3 : sizeof alphabet)];
    std::vector<size_t> a, b;
    size_t at = 0;
    while (at < buf.size() && a.size() < 40) {
      // One time in ten the next text starts up to five bytes back, overlapping the previous one.
      if (pick(10) == 0 && at > 0) at -= std::min(at, pick(6));  // overlap the last text
      // A third of texts skip up to three bytes first, leaving a gap; lengths run from 0 to 29, so
      // empty texts occur.
      size_t lo = std::min(buf.size(), at + (pick(3) == 0 ? pick(4) : 0));
      size_t hi = std::min(buf.size(), lo + pick(30));
      a.push_back(lo);
      b.push_back(hi);
      at = hi;
    }
    std::vector<std::string> words;
    for (size_t w = 1 + pick(3); w > 0; --w) {
      std::string word;
      for (size_t k = 1 + pick(3); k > 0; --k) word += alphabet[pick(4)];
      words.push_back(word);
    }
    const int mode = static_cast<int>(pick(3));
    const Matcher matcher(words, mode);
    WindowScanner scanner(matcher, reinterpret_cast<const uint8_t*>(buf.data()), a, b);
    std::vector<size_t> got;
    // NextMatch(from) gives the next matching topic at or after from, or a value of at least
    // a.size() when none is left.
    for (size_t t = scanner.NextMatch(0); t < a.size(); t = scanner.NextMatch(t + 1)) got.push_back(t);
    ASSERT_EQ(got, MatchesOneByOne(matcher, buf, a, b)) << "round " << round << " mode " << mode;
  }
}

TEST(StreamMatch, FindsWordsAcrossEveryPieceEdge) {
  // A word at every offset of a text read in small pieces, and ranges that
  // run past the end of the file.
  TempFolder dir;
  // 97 bytes with x at every third offset, so the second word x lies in most ranges and the
  // all-words result turns on w.
  std::string store(97, '.');
  for (size_t i = 0; i < store.size(); i += 3) store[i] = 'x';
  for (const char* word : {"q", "QR", "qrS", "QRSTUVW"}) {
    const std::string w(word);
    for (size_t at = 0; at + w.size() <= store.size(); ++at) {
      std::string text = store;
      text.replace(at, w.size(), w);
      WriteBytes(dir / "S.DAT", text);
      OpenFile file(dir / "S.DAT");
      // The buffer and its capacity persist across every StreamMatch call below.
      std::unique_ptr<uint8_t[]> buf;
      size_t capacity = 0;
      // Piece sizes from one byte to far beyond the file, so the word is split at every possible
      // point.
      for (int64_t piece : {1, 2, 3, 5, 16, 64, 1 << 22}) {
        for (int mode : {kFindAllWords, kFindAnyWord}) {
          const Matcher matcher({w, "x"}, mode);
          const Matcher alone({w}, mode);
          // Ranges are 1-based with hi exclusive: 40-500 runs past the file's 97 bytes and 90-90
          // is empty.
          for (auto [lo, hi] : std::vector<std::pair<int64_t, int64_t>>{{1, 98}, {5, 60}, {40, 500}, {90, 90}}) {
            // The expected text is the range cut to the file: hi is capped at 98, one past the
            // last byte, and a negative length becomes 0.
            const std::string range = text.substr(std::min<size_t>(lo - 1, text.size()),
                                                  std::max<int64_t>(0, std::min<int64_t>(hi, 98) - lo));
            const bool expected = matcher.Match(range);
            ASSERT_EQ(StreamMatch(matcher, file.fd(), lo, hi, buf, capacity, piece), expected)
                << word << " at " << at << " piece " << piece << " range " << lo << "-" << hi;
            ASSERT_EQ(StreamMatch(alone, file.fd(), lo, hi, buf, capacity, piece), alone.Match(range))
                << word << " at " << at << " piece " << piece << " range " << lo << "-" << hi;
          }
        }
      }
    }
  }
}

TEST(StreamMatch, AWordAcrossTheFourMebibyteEdge) {
  TempFolder dir;
  const int64_t edge = kPieceBytes;  // byte offset of the second piece of a text starting at 1
  std::string store(static_cast<size_t>(edge + 64), '.');
  WriteBytes(dir / "S.DAT", store);
  const int fd = ::open((dir / "S.DAT").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const Matcher matcher({"STRADDLE"}, kFindAllWords);
  std::unique_ptr<uint8_t[]> buf;
  size_t capacity = 0;
  // At before 0 the word starts exactly on the edge, at 8 it ends just before it, and in between
  // it straddles it.
  for (int64_t before = 0; before <= 8; ++before) {
    ASSERT_EQ(::pwrite(fd, "straddle", 8, edge - before), 8);
    // The lower-case copy matches the upper-case word, and the range covers the whole file.
    EXPECT_TRUE(StreamMatch(matcher, fd, 1, edge + 65, buf, capacity)) << before;
    // The same through the scanner: a one-topic block too large for a job.
    StoreScanner scanner(matcher, fd, edge + 64, before % 2 == 1);
    // One topic at position 1 whose length is the whole store.
    const std::string line = "s\ta\td\t0\t1\t" + std::to_string(edge + 64) + "\n";
    IndexBlock block;
    block.text.reset(new char[line.size()]);
    std::copy(line.begin(), line.end(), block.text.get());
    block.capacity = block.used = line.size();
    ParseIndexLines(block.text.get(), block.used, 1, block.entries);
    block.count = 1;
    block.atEnd = true;
    BlockScan out;
    auto scratch = scanner.NewScratch();
    scanner.Scan(block, *scratch, out);
    EXPECT_EQ(out.matches, std::vector<uint32_t>{0}) << before;
    // Dots are written back so each round holds one copy of the word and the final check finds
    // none.
    ASSERT_EQ(::pwrite(fd, "........", 8, edge - before), 8);
  }
  EXPECT_FALSE(StreamMatch(matcher, fd, 1, edge + 65, buf, capacity));
  ::close(fd);
}

// The plain chunk rule: chunks of 15 from the first topic's position to the
// 16th's (the last to the end of the store); a text is its range cut to its
// chunk and the store.
std::vector<uint32_t> PlainScan(const std::vector<std::string>& records, const std::string& store,
                                const Matcher& matcher) {
  std::vector<uint32_t> out;
  const int64_t end = static_cast<int64_t>(store.size()) + 1;
  for (size_t c = 0; c < records.size(); c += 15) {
    // Chunk bounds are clamped to 1 through end, one past the last byte, and a chunk never ends
    // before it starts.
    const int64_t chunkLo = std::clamp<int64_t>(RecordPosition(records[c]), 1, end);
    const int64_t chunkHi =
        std::clamp<int64_t>(c + 15 < records.size() ? RecordPosition(records[c + 15]) : end, chunkLo, end);
    for (size_t i = c; i < std::min(records.size(), c + 15); ++i) {
      const int64_t p = RecordPosition(records[i]), l = RecordLength(records[i]);
      // A text is its range intersected with its chunk: a topic at 5 of length 10 in a chunk
      // ending at 12 reads positions 5 to 11.
      const int64_t lo = std::max(p, chunkLo), hi = std::min(p + l, chunkHi);
      const std::string text = hi > lo ? store.substr(static_cast<size_t>(lo - 1), static_cast<size_t>(hi - lo)) : "";
      if (matcher.Match(text)) out.push_back(static_cast<uint32_t>(i));
    }
  }
  return out;
}

TEST(StoreScanner, ChunkJobAndPieceEdgesOnRandomStores) {
  std::mt19937 rng(2026);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const char alphabet[] = {'a', 'b', 'A', 'B', '.', '\xE9', '\xC9'};
  for (int round = 0; round < 150; ++round) {
    TempFolder dir;
    std::string index, store;
    std::vector<std::string> records;
    // Every third round moves some positions, even past the store, and changes some lengths, so
    // ranges overlap, fall outside their chunks or leave the file.
    const bool messy = round % 3 == 0;
    for (size_t i = 0, topics = pick(90); i < topics; ++i) {
      std::string text;
      for (size_t k = pick(round % 4 == 0 ? 120 : 25); k > 0; --k) text += alphabet[pick(sizeof alphabet)];
      int64_t pos = static_cast<int64_t>(store.size()) + 1, len = static_cast<int64_t>(text.size());
      if (messy && pick(5) == 0) pos = static_cast<int64_t>(pick(store.size() + 30));
      if (messy && pick(6) == 0) len = static_cast<int64_t>(pick(60));
      store += text;
      const std::string line =
          "s\ta\td\t" + std::to_string(i) + "\t" + std::to_string(pos) + "\t" + std::to_string(len);
      index += line + "\n";
      records.push_back(line + "\t1");
    }
    if (pick(3) == 0) store += "ab trailing";
    WriteBytes(dir / "FORUM1.IDX", index);
    WriteBytes(dir / "FORUM1.DAT", store);
    std::vector<std::string> words;
    // Each word repeats one of four letters one to three times.
    for (size_t w = 1 + pick(2); w > 0; --w) words.push_back(std::string(1 + pick(3), alphabet[pick(4)]));
    const int mode = static_cast<int>(pick(3));
    const Matcher matcher(words, mode);
    const std::vector<uint32_t> expected = PlainScan(records, store, matcher);

    OpenFile idx(dir / "FORUM1.IDX"), dat(dir / "FORUM1.DAT");
    for (bool map : {false, true}) {
      for (auto [piece, job] : std::vector<std::pair<int64_t, int64_t>>{
               {kPieceBytes, kJobBytes}, {7, 40}, {64, 1}, {1, 1000}, {200, 200}}) {
        // Each pass rereads the same index descriptor from its start.
        ASSERT_EQ(::lseek(idx.fd(), 0, SEEK_SET), 0);
        // The last argument is drawn anew for each pass, from 64 to 263.
        IndexBlockReader reader(idx.fd(), 1, kChunkTopics, true, 64 + pick(200));
        StoreScanner scanner(matcher, dat.fd(), static_cast<int64_t>(store.size()), map, nullptr, piece, job);
        auto scratch = scanner.NewScratch();
        std::vector<uint32_t> got;
        IndexBlock block;
        // An empty block ends the index.
        for (reader.Next(block); block.count > 0; reader.Next(block)) {
          BlockScan out;
          scanner.Scan(block, *scratch, out);
          ASSERT_TRUE(std::is_sorted(out.matches.begin(), out.matches.end()));
          // Adding base turns block-relative matches into index positions comparable with
          // PlainScan.
          for (uint32_t t : out.matches) got.push_back(static_cast<uint32_t>(block.base + t));
        }
        ASSERT_EQ(got, expected) << "round " << round << " map " << map << " piece " << piece << " job " << job;
      }
    }
  }
}

}  // namespace
}  // namespace mirt
