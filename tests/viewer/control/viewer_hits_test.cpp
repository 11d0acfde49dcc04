// Hit highlighting in the viewer: the marks' pixels under colouring, selection,
// edits and scrolling, the hit count, the scroll-bar ticks, and a viewer
// without search words painting exactly as it always has.
#include <string>

#include "platform/sys_colors.h"
#include "viewer/control/viewer_fixture.h"

namespace viewer_test {
namespace {

std::string Numbered(int n, const std::string& prefix) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "\r\n" : "") + prefix + std::to_string(i);
  return s;
}

bool SamePixels(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

class HitsTest : public ViewerTest {
 protected:
  LRESULT SetWords(const char* text, int mode = 0) {
    return Send(EDM_SETHITWORDS, static_cast<WPARAM>(mode), reinterpret_cast<LPARAM>(text));
  }
  // The background of a cell: its top-left pixel, above any glyph.
  COLORREF CellBack(const Image& img, int col, int row) {
    return At(img, St().textX + col * St().charWidth, row * St().lineHeight);
  }
  bool CellHas(const Image& img, int col, int row, COLORREF c) {
    const int x0 = St().textX + col * St().charWidth, y0 = row * St().lineHeight;
    for (int y = y0; y < y0 + St().lineHeight; ++y)
      for (int x = x0; x < x0 + St().charWidth; ++x)
        if (At(img, x, y) == c) return true;
    return false;
  }
};

TEST_F(HitsTest, WithoutWordsEveryPixelIsAsBefore) {
  SetText(Numbered(80, "print \"row\" ' note ") + "\r\nREM last");
  Send(EDM_TOGGLEBOOKMARK, 0, 3);
  Send(EDM_SETGRIDLINES, 1, 0);
  Send(EDM_SETSEL, 10, 40);
  Send(EDM_REFRESH);
  const Image before = viewer->Grab();
  const Image barBefore = viewer->GrabScrollBar(SB_VERT);
  ASSERT_FALSE(barBefore.IsNull());

  // Words that occur nowhere, then cleared words, leave every pixel alone.
  EXPECT_EQ(SetWords("zebra"), 0);
  EXPECT_TRUE(SamePixels(viewer->Grab(), before));
  EXPECT_TRUE(SamePixels(viewer->GrabScrollBar(SB_VERT), barBefore));
  EXPECT_GT(SetWords("row"), 0);
  EXPECT_FALSE(SamePixels(viewer->Grab(), before));
  EXPECT_FALSE(SamePixels(viewer->GrabScrollBar(SB_VERT), barBefore));
  for (const char* clear : {static_cast<const char*>(nullptr), "", "   "}) {
    SetWords("row");
    EXPECT_EQ(SetWords(clear), 0);
    EXPECT_EQ(Send(EDM_GETHITCOUNT), 0);
    EXPECT_TRUE(SamePixels(viewer->Grab(), before)) << (clear ? clear : "null");
    EXPECT_TRUE(SamePixels(viewer->GrabScrollBar(SB_VERT), barBefore)) << (clear ? clear : "null");
  }
}

TEST_F(HitsTest, MarksLieUnderTheWordsAndUnderTheSelection) {
  SetText("print caf\xE9 and CAF\xC9\r\nnothing here");
  EXPECT_EQ(SetWords("caf\xC9 PRINT"), 3);
  Image img = viewer->Grab();
  const COLORREF plainBack = St().clrTextBack;
  const COLORREF mark = CellBack(img, 6, 0);
  EXPECT_NE(mark, plainBack);
  EXPECT_NE(mark, GetSysColor(COLOR_HIGHLIGHT));
  for (int col : {0, 4, 6, 9, 15, 18}) EXPECT_EQ(CellBack(img, col, 0), mark) << col;
  for (int col : {5, 10, 14, 19}) EXPECT_EQ(CellBack(img, col, 0), plainBack) << col;
  for (int col = 0; col < 12; ++col) EXPECT_EQ(CellBack(img, col, 1), plainBack) << col;
  // The keyword keeps its colour on the mark.
  EXPECT_TRUE(CellHas(img, 1, 0, St().syntax.clrKeyword));

  // A selection over a mark shows as a selection.
  Send(EDM_SETSEL, 6, 8);
  Send(EDM_REFRESH);
  img = viewer->Grab();
  EXPECT_EQ(CellBack(img, 6, 0), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(CellBack(img, 8, 0), mark);
  Send(EDM_SETSEL, static_cast<WPARAM>(-1), 0);
  Send(EDM_REFRESH);
  EXPECT_EQ(CellBack(viewer->Grab(), 6, 0), mark);
}

TEST_F(HitsTest, MarksFollowEditsAndOneLineScrolls) {
  SetText(Numbered(60, "lorem "));
  // "5" stands in lines 5, 15 ... 45, 50 to 59, twice in 55.
  EXPECT_EQ(SetWords("lorem 5"), 60 + 16);
  const int lh = St().lineHeight;
  const RECT outer = viewer->WindowRect(), c = viewer->ClientRect();
  viewer->Move(0, 0, 400 + outer.Width() - c.Width(), 17 + 9 * lh + lh / 2 + outer.Height() - c.Height());
  DoEvents();
  const COLORREF mark = CellBack(viewer->Grab(), 0, 0);
  ASSERT_NE(mark, St().clrTextBack);

  // A typed character that breaks a word takes its mark away on repaint.
  Caret(2, 1);
  Char('x');
  Image img = viewer->Grab();
  EXPECT_EQ(CellBack(img, 0, 1), St().clrTextBack);
  EXPECT_EQ(CellBack(img, 0, 0), mark);
  EXPECT_EQ(Send(EDM_GETHITCOUNT), 60 + 16 - 1);
  Key(VK_BACK);
  EXPECT_EQ(CellBack(viewer->Grab(), 0, 1), mark);
  EXPECT_EQ(Send(EDM_GETHITCOUNT), 60 + 16);

  // The row a one-line scroll brings in has its marks, as a full repaint.
  for (int request : {SB_LINEDOWN, SB_LINEDOWN, SB_LINEUP}) {
    Send(WM_VSCROLL, static_cast<WPARAM>(request));
    const Image hinted = viewer->Grab();
    St().model.paintHint = PaintHint::kFull;
    viewer->Invalidate(nullptr, false);
    viewer->Update();
    EXPECT_TRUE(SamePixels(hinted, viewer->Grab())) << request;
  }
  EXPECT_EQ(CellBack(viewer->Grab(), 6, 4), mark);  // the "5" of line 5, on row 4
}

TEST_F(HitsTest, ScrollBarTicksStandAtTheHitLines) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += (i ? "\r\n" : "") + std::string(i == 20 || i == 160 ? "row needle" : "row");
  SetText(text);
  const Image plain = viewer->GrabScrollBar(SB_VERT);
  ASSERT_FALSE(plain.IsNull());
  // Rows of the bar that differ from the plain bar, as bands (first, last).
  auto bands = [&]() {
    const Image now = viewer->GrabScrollBar(SB_VERT);
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < now.Height(); ++y) {
      bool differs = false;
      for (int x = 0; x < now.Width(); ++x) differs = differs || now.Pixel(x, y) != plain.Pixel(x, y);
      if (!differs) continue;
      if (!out.empty() && out.back().second == y - 1)
        out.back().second = y;
      else
        out.push_back({y, y});
    }
    return out;
  };
  EXPECT_EQ(SetWords("NEEDLE"), 2);
  auto b = bands();
  ASSERT_EQ(b.size(), 2u);
  const Image bar = viewer->GrabScrollBar(SB_VERT);
  for (auto [top, bottom] : b) {
    EXPECT_EQ(bottom - top, 1);  // two pixels
    EXPECT_EQ(At(bar, bar.Width() / 2, top), GetSysColor(COLOR_HIGHLIGHT));
  }
  // Line 20 of 200 and line 160 of 200 of one track: the track's start and
  // length follow from the two and must fit the bar.
  const double track = (b[1].first - b[0].first) * 200.0 / 140.0;
  const double start = b[0].first - track * 20 / 200;
  EXPECT_GE(start, 0);
  EXPECT_LE(start + track, bar.Height());
  EXPECT_GT(track, bar.Height() / 2);

  // Breaking one hit by typing takes its tick away (the view stays put).
  Caret(5, 20);
  Char('x');
  EXPECT_EQ(bands().size(), 1u);
  EXPECT_EQ(Send(EDM_GETFIRSTLINE), 0);
  Key(VK_BACK);
  EXPECT_EQ(bands().size(), 2u);
  SetWords(nullptr);
  EXPECT_TRUE(bands().empty());
}

}  // namespace
}  // namespace viewer_test
