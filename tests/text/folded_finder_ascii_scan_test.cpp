// The vector block scan of the folded finder's ASCII keys, each width the
// processor runs, against a byte by byte reading on random text.
#include "text/folded_finder_ascii_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace mirt {
namespace {

TEST(AsciiBlockScan, EveryWidthFindsWhatAByteScanFinds) {
  const uint8_t alphabet[] = {'a', 'A', 'e', 'E', 'n', 'N', '@', '`', '1', ' ', 0xC3, 0x9F, 0xC5, 0xBF, 0xEF, 0xAC, 0x81};
  std::mt19937 rng(3232);
  size_t found = 0;
  for (size_t width : {1, 16, 32}) {
    for (int round = 0; round < 500; ++round) {
      AsciiBlockScan s;
      // at[0] falls in 0..3 and at[1] in at[0]..at[0]+5, so the second key byte never comes before
      // the first.
      s.at[0] = rng() % 4;
      s.at[1] = s.at[0] + rng() % 6;
      for (int j = 0; j < 2; ++j) {
        const uint8_t c = "ae@1 "[rng() % 5];
        s.want[j] = c;
        // Only a lowercase want gets 0x20 as its fold, so OR-ing the text byte maps 'A' to 'a';
        // '@' keeps fold 0, so '`' (0x60) never matches it.
        s.fold[j] = c >= 'a' && c <= 'z' ? 0x20 : 0;
      }
      s.specials = rng() % 4;
      for (size_t j = 0; j < s.specials; ++j) {
        // Specials draw only from index 10 on, the bytes of the alphabet at or above 0x80.
        s.prev[j] = alphabet[10 + rng() % 7];
        s.last[j] = alphabet[10 + rng() % 7];
        // A special ends on any byte in last..lastHigh; half the rounds make that a single byte.
        s.lastHigh[j] = rng() % 2 ? s.last[j] : static_cast<uint8_t>(s.last[j] + rng() % 40);
      }
      s.highBefore = rng() % 2;
      s.checkAfter = rng() % 2;
      s.afterAt = rng() % 8;
      s.afterAscii = rng() % 2;
      s.afterWant = "ae@1 "[rng() % 5];
      s.afterFold = s.afterWant >= 'a' && s.afterWant <= 'z' ? 0x20 : 0;
      // Prepare runs after every field is set, with the width under test.
      s.Prepare(width);
      std::vector<uint8_t> text(1 + rng() % 200);
      for (uint8_t& b : text) b = alphabet[rng() % sizeof alphabet];
      const uint8_t* p = text.data();
      const size_t n = text.size();
      // Where the block scan may report a start: it leaves the last
      // positions, whose loads would pass the end, to the caller's bytewise
      // scan, which is this same reading.
      auto startAt = [&](size_t i) {
        if (!(i + s.at[1] < n && (p[i + s.at[0]] | s.fold[0]) == s.want[0] && (p[i + s.at[1]] | s.fold[1]) == s.want[1]))
          return false;
        if (s.highBefore && p[i - 1] < 0x80) return false;
        if (s.checkAfter) {
          if (i + s.afterAt >= n) return false;
          const uint8_t b = p[i + s.afterAt];
          if (b < 0x80 && !(s.afterAscii && (b | s.afterFold) == s.afterWant)) return false;
        }
        return true;
      };
      auto endAt = [&](size_t i) {
        for (size_t j = 0; j < s.specials; ++j)
          if (p[i] >= s.last[j] && p[i] <= s.lastHigh[j] && p[i - 1] == s.prev[j]) return true;
        return false;
      };
      std::vector<size_t> starts, ends, wantStarts, wantEnds;
      // Scanning starts at 1 because highBefore and endAt both read p[i - 1].
      size_t i = 1;
      uint64_t st = 0, en = 0;
      while (s.Next(p, n, i, st, en)) {
        // Next returns true only for a block holding at least one start or end bit.
        ASSERT_NE(st | en, 0u);
        // Bit b of st or en stands for position i + b, so bit 3 at i = 17 records 20.
        for (unsigned bit = 0; bit < 64; ++bit) {
          if (st >> bit & 1) starts.push_back(i + bit);
          if (en >> bit & 1) ends.push_back(i + bit);
        }
        // The next block starts right after this one, whether or not it held matches.
        i += s.Width();
      }
      // Whatever Next left unread is scanned bytewise with the same reading as the expected lists.
      for (; i < n; ++i) {
        if (startAt(i)) starts.push_back(i);
        if (endAt(i)) ends.push_back(i);
      }
      for (size_t k = 1; k < n; ++k) {
        if (startAt(k)) wantStarts.push_back(k);
        if (endAt(k)) wantEnds.push_back(k);
      }
      ASSERT_EQ(starts, wantStarts) << "width " << s.Width() << ", round " << round;
      ASSERT_EQ(ends, wantEnds) << "width " << s.Width() << ", round " << round;
      found += wantStarts.size() + wantEnds.size();
    }
  }
  // Proves the random settings and texts actually produce matches to compare.
  EXPECT_GT(found, 1000u);
}

}  // namespace
}  // namespace mirt
