// Grapheme cluster steps, forward and back, and their cost on hostile text.
#include "text/grapheme.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace mirt {
namespace {

std::vector<size_t> Forward(std::string_view s) {
  std::vector<size_t> b;
  for (size_t i = 0; i < s.size();) b.push_back(i = NextClusterBoundary(s, i));
  return b;
}

std::vector<size_t> Backward(std::string_view s) {
  std::vector<size_t> b;
  for (size_t i = s.size(); i > 0;) {
    i = PreviousClusterBoundary(s, i);
    b.insert(b.begin(), i);
  }
  return b;
}

TEST(Grapheme, ClustersBothWays) {
  struct Case {
    const char* text;
    std::vector<size_t> ends;
  } cases[] = {
      {"ab", {1, 2}},
      {"\r\n\n", {2, 3}},                                                     // CR LF is one
      {"e\xCC\x81x", {3, 4}},                                                 // e + acute
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", {8, 16}},  // two flags
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9", {8, 12}},          // a flag and a lone indicator
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7!", {18, 19}},  // family
      {"\xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\xA4\xE0\xA5\x87", {6, 12}},          // कि ते
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB\xED\x95\x9C", {9, 12}},          // jamo 한, then 한
      {"a\xFF\xE2\x82" "b", {1, 2, 4, 5}},                                    // ill-formed parts alone
      {"\xE2\x80\x8D\xE2\x80\x8D" "a", {6, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Forward(c.text), c.ends) << c.text;
    std::vector<size_t> starts{0};
    starts.insert(starts.end(), c.ends.begin(), c.ends.end() - 1);
    EXPECT_EQ(Backward(c.text), starts) << c.text;
  }
}

TEST(Grapheme, BackwardAgreesWithForwardOnRandomText) {
  const char* pieces[] = {"a", "\xCC\x81", "\xE2\x80\x8D", "\xF0\x9F\x87\xAB", "\xF0\x9F\x91\xA8", "\r", "\n",
                          "\xE1\x84\x92", "\xE1\x85\xA1", "\xED\x95\x9C", "\xE0\xA4\x95", "\xE0\xA5\x8D",
                          "\xE0\xA4\xBF", " ", "\xEF\xB8\x8F", "\xFF"};
  std::mt19937 rng(29);
  for (int round = 0; round < 300; ++round) {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    const std::vector<size_t> ends = Forward(s);
    size_t prev = 0;
    for (size_t e : ends) {
      ASSERT_EQ(PreviousClusterBoundary(s, e), prev) << "round " << round << " at " << e;
      prev = e;
    }
  }
}

// A letter under 10,000 marks and a line of 100,000 joiners: forward is one
// pass, and stepping back costs at most the look-back per step.
TEST(Grapheme, HostileRunsStayLinear) {
  std::string marks = "a";
  for (int k = 0; k < 10000; ++k) marks += "\xCC\x81";
  EXPECT_EQ(NextClusterBoundary(marks, 0), marks.size());
  std::string joiners;
  for (int k = 0; k < 100000; ++k) joiners += "\xE2\x80\x8D";
  EXPECT_EQ(NextClusterBoundary(joiners, 0), joiners.size());
  for (const std::string* s : {&marks, &joiners}) {
    size_t steps = 0;
    for (size_t i = s->size(); i > 0; ++steps) {
      const size_t p = PreviousClusterBoundary(*s, i);
      ASSERT_LT(p, i);
      ASSERT_LE(i - p, kMaxClusterLookBack * 3);
      i = p;
    }
    EXPECT_LE(steps, s->size() / kMaxClusterLookBack + 2);
  }
}

}  // namespace
}  // namespace mirt
