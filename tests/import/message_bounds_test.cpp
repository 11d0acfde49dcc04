// The scan that bounds a message before GMime parses it.
#include <gtest/gtest.h>

#include "import/message_bounds.h"

namespace mirt::import {
namespace {

// The body is never scanned, so "--x" and "C: 3" in the first case add nothing. Header bytes
// include each line's own LF or CR LF but not the blank line. For example, "A: 1\n" (5) plus "B:
// 2\r\n" (6) gives 11, and a header with no blank line counts to the end: 5 + 4 = 9.
TEST(MessageBounds, CountsWhatGMimeWouldParseAsHeaders) {
  // The bounds are in the order header lines, header bytes, parts, so these limits are far above
  // every case below.
  const MessageBounds wide{1000, 1 << 20, 1000};
  const struct {
    const char* name;
    std::string raw;
    // Each continuation line of a folded field counts as its own line: 11 + 3 + 3 = 17 bytes over
    // 3 lines.
    uint64_t headerLines, headerBytes, parts;
  } cases[] = {
      {"plain message: the body is never scanned", "A: 1\nB: 2\r\n\n--x\nC: 3\n\n--y\nD: 4\n", 2, 11, 0},
      {"folded lines count once each", "Subject: a\n b\n\tc\n\nbody\n", 3, 17, 0},
      {"no blank line: all header", "A: 1\nB: 2", 2, 9, 0},
      {"multipart: boundary lines open parts with headers",
       "Content-Type: multipart/mixed; boundary=B\n\npreamble\n--B\nX: 1\nY: 2\n\n-- sig\n--B--\n", 3, 52, 2},
      {"a quoted boundary; other '--' lines are body",
       "Content-Type: multipart/mixed; boundary=\"a b\"\n\n--a b\nX: 1\n\n--- a/file\n+x\n-y\n--a b--\n", 2, 51, 2},
      // Without a boundary read simply, any "--" line may open a part, so
      // "-- sig" does, and "--B--" counts as one of its header lines.
      {"boundary in RFC 2231 form: every '--' line",
       "Content-Type: multipart/mixed; boundary*0=B\n\n--B\nX: 1\n\n-- sig\n--B--\n", 3, 55, 2},
      {"folded content type and its boundary are seen",
       "Content-Type:\n Multipart/Mixed;\n boundary=B\n\n--B\n\nx\n--x\n--B--\n", 3, 44, 2},
      {"message/rfc822 part: the carried message's header counts",
       "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: message/rfc822\n\nSubject: in\nFrom: a\n\n"
       "body\n--B--\n",
       4, 91, 2},
      {"message/rfc822 body of the message itself", "Content-Type: message/rfc822\n\nSubject: in\n\nbody\n--x\n", 2, 41,
       0},
      {"other header fields naming multipart do not count", "X-Note: multipart/mixed\n\n--B\nA: 1\n", 1, 24, 0},
  };
  // In the first multipart case, the opening "--B" and the closing "--B--" each count as a part,
  // giving 2, while "-- sig" stays body. The bytes are the 42-byte Content-Type line plus two
  // 5-byte lines in the part, 52 in all.
  for (const auto& c : cases) {
    const MessageLoad load = MeasureMessage(c.raw, wide);
    EXPECT_EQ(load.headerLines, c.headerLines) << c.name;
    EXPECT_EQ(load.headerBytes, c.headerBytes) << c.name;
    EXPECT_EQ(load.parts, c.parts) << c.name;
    // An empty reason means no bound was passed.
    EXPECT_EQ(ExceededBound(c.raw, wide), "") << c.name;
  }
}

TEST(MessageBounds, EachBoundAtItsLimitAndOnePast) {
  std::string lines = "A: 1\n";
  // 10 lines of 5 bytes make 50 header bytes, with no blank line.
  for (int i = 0; i < 9; ++i) lines += "B: 2\n";  // 10 lines of 5 bytes
  std::string parts = "Content-Type: multipart/mixed; boundary=B\n\n";
  // Each "--B" line opens a part, so this text has 4 parts, all with empty headers.
  for (int i = 0; i < 4; ++i) parts += "--B\n\nx\n";
  const struct {
    std::string raw;
    MessageBounds bounds;
    const char* reason;
  } cases[] = {
      {lines, {10, 1000, 10}, ""}, {lines, {9, 1000, 10}, "more than 9 header lines"},
      {lines, {100, 50, 10}, ""},  {lines, {100, 49, 10}, "more than 49 bytes of header lines"},
      {parts, {100, 1000, 4}, ""}, {parts, {100, 1000, 3}, "more than 3 MIME parts"},
  };
  // Each limit equal to the count passes, and one below names the bound in its reason.
  for (const auto& c : cases) EXPECT_EQ(ExceededBound(c.raw, c.bounds), c.reason) << c.raw;
  // The scan stops at the first bound passed: a huge header is not read to its end.
  std::string huge(1 << 20, 'x');
  // A newline at every eighth byte gives 8-byte lines, 131072 of them. The line bound of 100 stops
  // the count at 101, long before the byte bound.
  for (size_t i = 7; i < huge.size(); i += 8) huge[i] = '\n';
  EXPECT_EQ(MeasureMessage(huge, {100, 1 << 30, 10}).headerLines, 101u);
}

}  // namespace
}  // namespace mirt::import
