// The line store on its own: its operations, its flag bytes, and the
// ownership of line bytes between owned buffers and shared blocks.
#include "viewer/model/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace mirt {
namespace {

using V = std::vector<std::string>;

V Lines(const TextBuffer& b) {
  V out;
  for (int32_t k = 0; k <= b.lastLine(); ++k) out.emplace_back(b.Line(k));
  return out;
}

// Loads CR LF text as lines that all borrow from one block, as loading does.
void Load(TextBuffer& b, const std::string& text) {
  TextBlock block{std::unique_ptr<char[]>(new char[text.size() + 1]), text.size()};
  std::memcpy(block.bytes.get(), text.data(), text.size());
  std::vector<char*> ptrs;
  std::vector<int32_t> lens;
  size_t start = 0;
  while (true) {
    size_t br = text.find("\r\n", start);
    size_t end = br == std::string::npos ? text.size() : br;
    ptrs.push_back(end > start ? block.bytes.get() + start : nullptr);
    lens.push_back(static_cast<int32_t>(end - start));
    if (br == std::string::npos) break;
    start = br + 2;
  }
  b.Adopt(std::move(block), std::move(ptrs), std::move(lens), {});
}

std::string ManyLines(int n, const char* prefix) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(prefix) + std::to_string(i) + "\r\n";
  return s;
}

TEST(TextBuffer, OperationsKeepLinesLengthAndInvariants) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(TextBuffer&)> op;
    V lines;
  };
  const std::vector<Case> cases = {
      {"insert inside a line", "abc\r\ndef", [](TextBuffer& b) { b.Insert(1, 0, "XY"); }, {"aXYbc", "def"}},
      {"split with CR LF", "abcdef", [](TextBuffer& b) { b.Insert(3, 0, "\r\n"); }, {"abc", "def"}},
      {"split at column 0", "abc\r\ndef", [](TextBuffer& b) { b.Insert(0, 1, "\r\n"); }, {"abc", "", "def"}},
      {"insert several lines", "ab", [](TextBuffer& b) { b.Insert(1, 0, "1\r\n2\r\n3"); }, {"a1", "2", "3b"}},
      {"column past the end is clamped", "ab", [](TextBuffer& b) { b.Insert(9, 0, "!"); }, {"ab!"}},
      {"delete inside a line", "abcdef", [](TextBuffer& b) { b.Delete(4, 0, 1, 0); }, {"aef"}},
      {"delete joins lines", "abc\r\ndef\r\nghi", [](TextBuffer& b) { b.Delete(1, 0, 2, 2); }, {"ai"}},
      {"delete a line break", "abc\r\ndef", [](TextBuffer& b) { b.Delete(3, 0, 0, 1); }, {"abcdef"}},
      {"replace a line", "abc\r\ndef", [](TextBuffer& b) { b.ReplaceLine(1, "longer line"); }, {"abc", "longer line"}},
      {"replace outside is ignored", "abc", [](TextBuffer& b) { b.ReplaceLine(1, "x"); }, {"abc"}},
      {"empty lines", "a\r\nb", [](TextBuffer& b) { b.Insert(1, 0, "\r\n\r\n"); }, {"a", "", "", "b"}},
      {"delete to the end", "a\r\nb\r\nc", [](TextBuffer& b) { b.Delete(1, 0, 99, 9); }, {"a"}},
      {"write back in place", "abcdef", [](TextBuffer& b) { b.WriteBack(0, 4, "XYZ"); }, {"abcdXY"}},
  };
  for (const Case& c : cases) {
    TextBuffer b;
    Load(b, c.text);
    c.op(b);
    EXPECT_EQ(Lines(b), c.lines) << c.name;
    int64_t total = 0;
    for (const std::string& l : c.lines) total += static_cast<int64_t>(l.size()) + 2;
    EXPECT_EQ(b.textLength(), total - 2) << c.name;
    EXPECT_EQ(b.CopyAll().size(), static_cast<size_t>(b.textLength())) << c.name;
    EXPECT_EQ(b.CheckInvariants(), "") << c.name;
  }
}

TEST(TextBuffer, OffsetsAndCopiesUseTheCrLfView) {
  TextBuffer b;
  Load(b, "abc\r\n\r\nde");
  EXPECT_EQ(b.Offset(1, 2), 8);
  EXPECT_EQ(b.Offset(5, 9), 12);  // line clamped, column not
  int32_t col = -1, line = -1;
  b.Position(4, &col, &line);  // the LF of line 0
  EXPECT_EQ(line, 0);
  EXPECT_EQ(col, 4);
  b.Position(99, &col, &line);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(b.Distance(2, 2, 1, 0), 8);
  EXPECT_EQ(b.Copy(2, 2, 1, 0), "bc\r\n\r\nde");
  EXPECT_EQ(b.Copy(1, 0, 99, 0), "bc");
  EXPECT_EQ(b.CopyAll(), "abc\r\n\r\nde");
}

// Loaded lines borrow their bytes from one block; edits must copy a line out
// before it grows, may shrink it in place, and must never free or overwrite
// bytes that another line borrows.
TEST(TextBuffer, BorrowedLinesNeverTouchTheirNeighbours) {
  TextBuffer b;
  Load(b, "first\r\nsecond\r\nthird\r\nfourth");
  ASSERT_EQ(b.SharedBlockCount(), 1u);
  b.Delete(1, 1, 3, 1);  // shrinks "second" in place
  b.Insert(5, 0, " line, grown");
  b.ReplaceLine(2, "3rd");
  b.Delete(2, 2, 2, 3);  // joins a borrowed line with what is left of the next
  EXPECT_EQ(Lines(b), (V{"first line, grown", "sond", "3rurth"}));
  EXPECT_EQ(b.CheckInvariants(), "");
  b.Insert(0, 1, "x\r\n");  // the split copies the tail out, then writes in place
  b.Delete(1, 1, 4, 2);
  EXPECT_EQ(Lines(b), (V{"first line, grown", "x", "3rurth"}));
  EXPECT_EQ(b.CheckInvariants(), "");
}

TEST(TextBuffer, ManyInsertedLinesShareOneNewBlock) {
  TextBuffer b;
  Load(b, "head\r\ntail");
  const std::string many = ManyLines(40, "line ");
  b.Insert(4, 0, many);
  EXPECT_EQ(b.lastLine(), 41);
  EXPECT_EQ(b.SharedBlockCount(), 2u);
  EXPECT_EQ(b.Line(0), "headline 0");
  EXPECT_EQ(b.Line(39), "line 39");
  EXPECT_EQ(b.Line(40), "");
  EXPECT_EQ(b.Line(41), "tail");
  EXPECT_EQ(b.CheckInvariants(), "");
  // Deleting through the middle of the block leaves the borrowers consistent.
  b.Delete(2, 5, 3, 30);
  EXPECT_EQ(b.Line(5), "lie 30");
  EXPECT_EQ(b.CheckInvariants(), "");
  // Replacing the text may reuse the largest block; the buffer is left empty.
  ReusableStorage r = b.TakeReusable();
  EXPECT_EQ(r.block.size, many.size() - 8 - 2);  // first line, last break not in it
  EXPECT_TRUE(r.lineText.empty());
  EXPECT_EQ(b.lastLine(), 0);
  EXPECT_EQ(b.textLength(), 0);
}

TEST(TextBuffer, CheckFindsSharedOrStrayBytes) {
  const auto adopt = [](TextBuffer& b, std::vector<size_t> starts, std::vector<int32_t> lens, size_t blockSize) {
    TextBlock block{std::unique_ptr<char[]>(new char[blockSize]), blockSize};
    std::memset(block.bytes.get(), 'x', blockSize);
    std::vector<char*> ptrs;
    for (size_t s : starts) ptrs.push_back(block.bytes.get() + s);
    b.Adopt(std::move(block), std::move(ptrs), std::move(lens), {});
  };
  TextBuffer ok, overlap, outside;
  adopt(ok, {0, 4}, {4, 4}, 8);
  adopt(overlap, {0, 2}, {4, 4}, 8);
  adopt(outside, {0, 4}, {4, 5}, 8);
  EXPECT_EQ(ok.CheckInvariants(), "");
  EXPECT_EQ(overlap.CheckInvariants(), "two lines borrow the same bytes");
  EXPECT_EQ(outside.CheckInvariants(), "borrowed line outside the shared blocks (line 1)");
}

TEST(TextBuffer, FlagBytesMoveOnlyWhenAsked) {
  TextBuffer b;
  EXPECT_EQ(b.FlagStorageSize(), 128u);
  Load(b, "a\r\nb\r\nc\r\nd");
  b.SetFlags(1, 1);
  b.SetFlags(3, 5);
  b.SetFlags(4, 1);  // outside the text: ignored
  EXPECT_EQ(b.Flags(4), 0);
  b.InsertFlags(0, 2);
  EXPECT_EQ(b.Flags(3), 1);
  EXPECT_EQ(b.Flags(1), 0);
  EXPECT_EQ(b.Flags(5), 0);    // line 3's byte moved past the text: reads 0
  b.Insert(0, 0, "\r\n\r\n");  // now the lines follow their flags
  EXPECT_EQ(b.Flags(3), 1);
  EXPECT_EQ(b.Flags(5), 5);
  b.RemoveFlags(0, 2);
  b.Delete(0, 0, 0, 2);
  EXPECT_EQ(b.Flags(1), 1);
  EXPECT_EQ(b.Flags(3), 5);
  // Removing lines clears the bytes past the text, so no mark comes back.
  b.Delete(1, 2, 1, 3);
  b.Insert(1, 2, "\r\n");
  EXPECT_EQ(b.Flags(3), 0);
  b.ClearFlags();
  EXPECT_EQ(b.Flags(1), 0);
  EXPECT_EQ(b.CheckInvariants(), "");
  b.Reset();
  EXPECT_EQ(Lines(b), V{""});
  EXPECT_EQ(b.FlagStorageSize(), 128u);
  EXPECT_EQ(b.SharedBlockCount(), 0u);
}

}  // namespace
}  // namespace mirt

namespace mirt {
namespace {

// Every change moves the revision on, so that a kept position can never be
// taken for one of the current text; reading leaves it alone.
TEST(TextBuffer, EveryChangeMovesTheRevisionOn) {
  struct Case {
    const char* name;
    std::function<void(TextBuffer&)> change;
  };
  const Case cases[] = {
      {"insert", [](TextBuffer& b) { b.Insert(1, 0, "x"); }},
      {"insert a break", [](TextBuffer& b) { b.Insert(1, 0, "\r\n"); }},
      {"delete", [](TextBuffer& b) { b.Delete(0, 0, 1, 0); }},
      {"delete a break", [](TextBuffer& b) { b.Delete(3, 0, 0, 1); }},
      {"replace a line", [](TextBuffer& b) { b.ReplaceLine(1, "new"); }},
      {"write back", [](TextBuffer& b) { b.WriteBack(0, 0, "A"); }},
      {"set a flag", [](TextBuffer& b) { b.SetFlags(1, 1); }},
      {"insert flags", [](TextBuffer& b) { b.InsertFlags(1, 1); }},
      {"remove flags", [](TextBuffer& b) { b.RemoveFlags(1, 1); }},
      {"clear flags", [](TextBuffer& b) { b.ClearFlags(); }},
      {"reset", [](TextBuffer& b) { b.Reset(); }},
      {"take storage", [](TextBuffer& b) { b.TakeReusable(); }},
      {"adopt", [](TextBuffer& b) { Load(b, "other"); }},
  };
  for (const Case& c : cases) {
    TextBuffer b;
    Load(b, "abc\r\ndef");
    const uint64_t before = b.Revision();
    (void)b.Line(0);
    (void)b.Copy(0, 0, 2, 1);
    (void)b.Flags(1);
    EXPECT_EQ(b.Revision(), before) << c.name;
    c.change(b);
    EXPECT_GT(b.Revision(), before) << c.name;
  }
}

}  // namespace
}  // namespace mirt
