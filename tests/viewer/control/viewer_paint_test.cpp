// Viewer layout, scrolling and the pixels of a paint: margin, bookmark
// triangle, selection cells, grid lines, comment mode, colouring, and the
// one-line scroll that reuses the back buffer.
#include <algorithm>
#include <functional>
#include <string>

#include "platform/clipboard.h"
#include "platform/sys_colors.h"
#include "viewer/control/viewer_fixture.h"
#include "viewer/model/text_store.h"

namespace viewer_test {
namespace {

std::string Lines(int n, const std::string& prefix = "line ") {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += "\r\n";
    s += prefix + std::to_string(i);
  }
  return s;
}

// Scans the half-open box [x0, x1) by [y0, y1) for an exact colour match.
bool RowHas(const Image& img, int y0, int y1, int x0, int x1, COLORREF c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (At(img, x, y) == c) return true;
  return false;
}

class PaintTest : public ViewerTest {
 protected:
  // Sizes the viewer so that its client area is w x h pixels.
  void Client(int w, int h) {
    // The difference between the window and client rectangles is the frame and scroll bars. Adding
    // it to w and h gives a client area of exactly w by h. DoEvents lets the resize be handled
    // before the caller measures.
    const RECT outer = viewer->WindowRect();
    const RECT c = viewer->ClientRect();
    viewer->Move(0, 0, w + outer.Width() - c.Width(), h + outer.Height() - c.Height());
    DoEvents();
  }
};

TEST_F(PaintTest, LayoutCountsColumnsAndLines) {
  const int cw = St().charWidth, lh = St().lineHeight;
  // The size is chosen so that the viewer reports 80 whole columns and 30 lines; the ASSERT
  // catches a wrong frame size from Client.
  Client(17 + 81 * cw, 17 + 29 * lh);
  ASSERT_EQ(viewer->ClientRect().Width(), 17 + 81 * cw);
  EXPECT_EQ(Send(EDM_GETVISIBLECOLS), 80);
  EXPECT_EQ(Send(EDM_GETVISIBLELINES), 30);
  // The largest first column and the horizontal range's nMax must agree, both at 944.
  EXPECT_EQ(Send(EDM_GETMAXFIRSTCOL), 944);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  viewer->GetScrollInfo(SB_HORZ, si);
  EXPECT_EQ(si.nPage, 27u);  // 80 / 3 rounded
  EXPECT_EQ(si.nMax, 944);

  // Smaller than the scroll bars: still one column and one line.
  Client(10, 10);
  EXPECT_EQ(Send(EDM_GETVISIBLECOLS), 1);
  EXPECT_EQ(Send(EDM_GETVISIBLELINES), 1);
  // Even a zero-size viewer, after a refresh and a WM_SIZE, reports at least one line.
  viewer->Move(0, 0, 0, 0);
  DoEvents();
  Send(EDM_REFRESH);
  Send(WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_GE(Send(EDM_GETVISIBLELINES), 1);
}

TEST_F(PaintTest, ShortTextDoesNotScroll) {
  // Five lines fit in 30 visible ones, so no request moves the first line. The range's nMax is the
  // last line index, 4, and its page is 30.
  SetText(Lines(5));
  const int lh = St().lineHeight;
  Client(400, 17 + 29 * lh);
  ASSERT_EQ(Send(EDM_GETVISIBLELINES), 30);
  Send(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(Send(EDM_GETFIRSTLINE), 0);
  Send(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(Send(EDM_GETFIRSTLINE), 0);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  viewer->GetScrollInfo(SB_VERT, si);
  EXPECT_EQ(si.nMax, 4);
  EXPECT_EQ(si.nPage, 30u);
}

TEST_F(PaintTest, ScrollRequestsMoveTheView) {
  SetText(Lines(100));
  const int lh = St().lineHeight;
  Client(400, 17 + 9 * lh);
  ASSERT_EQ(Send(EDM_GETVISIBLELINES), 10);
  struct Step {
    int request;
    int expected;
  };
  // 100 lines with 10 visible: a page moves 10 lines, and the bottom is 100 - 10 = 90, so a
  // further line down stays at 90.
  const Step steps[] = {{SB_LINEDOWN, 1}, {SB_PAGEDOWN, 11}, {SB_LINEUP, 10}, {SB_PAGEUP, 0},
                        {SB_BOTTOM, 90},  {SB_LINEDOWN, 90}, {SB_TOP, 0},     {SB_LINEUP, 0}};
  for (const Step& s : steps) {
    Send(WM_VSCROLL, static_cast<WPARAM>(s.request));
    EXPECT_EQ(Send(EDM_GETFIRSTLINE), s.expected) << "request " << s.request;
  }
  // The wheel: one line per message, sideways while the middle button is held.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -240));
  // A delta of -240 (two notches) moved only one line.
  EXPECT_EQ(Send(EDM_GETFIRSTLINE), 1);
  // With MK_MBUTTON held the wheel scrolls columns, and scrolling left stops at column 0.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(MK_MBUTTON, -120));
  EXPECT_EQ(Send(EDM_GETFIRSTCOL), 1);
  Send(WM_MOUSEWHEEL, MAKEWPARAM(MK_MBUTTON, 120));
  Send(WM_MOUSEWHEEL, MAKEWPARAM(MK_MBUTTON, 120));
  EXPECT_EQ(Send(EDM_GETFIRSTCOL), 0);
  // A thumb position far past the range is held at the largest first column.
  Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5000));
  EXPECT_EQ(Send(EDM_GETFIRSTCOL), Send(EDM_GETMAXFIRSTCOL));
}

TEST_F(PaintTest, ScrollTipShowsTheVisibleLinesWhileTheThumbIsDragged) {
  SetText(Lines(100));
  const int lh = St().lineHeight;
  Client(400, 17 + 29 * lh);
  Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 10));
  // The tip shows one-based lines: first line index 10 with 30 visible gives 11 to 40.
  EXPECT_EQ(Send(EDM_GETFIRSTLINE), 10);
  ASSERT_NE(St().scrollTip, nullptr);
  EXPECT_EQ(St().scrollTip->Text(), "Line 11 - 40");
  EXPECT_TRUE(St().scrollTip->IsVisible());
  // Ending the scroll destroys the tip. With the tip turned off, a thumb drag creates none.
  Send(WM_VSCROLL, SB_ENDSCROLL);
  EXPECT_EQ(St().scrollTip, nullptr);
  Send(EDM_SETSCROLLTIP, 0);
  Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3));
  EXPECT_EQ(St().scrollTip, nullptr);
}

TEST_F(PaintTest, RefreshBringsTheCaretColumnIntoView) {
  SetText(std::string(300, 'x'));
  const int cw = St().charWidth;
  Client(17 + 81 * cw, 300);
  // The caret column 5 lies left of the view at first column 20, so a refresh scrolls back to 0.
  Send(EDM_SETFIRSTCOL, 20);
  Send(EDM_SETCARETCOL, 5);
  Send(EDM_REFRESH);
  EXPECT_EQ(Send(EDM_GETFIRSTCOL), 0);
  // For caret column 120 the test expects first column 50. textX is the 15-pixel default margin
  // minus 50 scrolled columns.
  Send(EDM_SETCARETCOL, 120);
  Send(EDM_REFRESH);
  EXPECT_EQ(Send(EDM_GETFIRSTCOL), 50);
  EXPECT_EQ(St().textX, 15 - 50 * cw);
}

TEST_F(PaintTest, MarginPatternLineAndBookmarkTriangle) {
  SetText("first\r\nsecond");
  Send(EDM_TOGGLEBOOKMARK, 0, 1);
  const Image img = viewer->Grab();
  const ViewerState& st = St();
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_SCROLLBAR);
  // The margin alternates light and dark pixels. The dark check is skipped when the system gives
  // both the same colour.
  EXPECT_EQ(At(img, 0, 0), light);
  EXPECT_EQ(At(img, 1, 1), light);
  if (light != dark) {
    EXPECT_EQ(At(img, 1, 0), dark);
  }
  EXPECT_EQ(At(img, 12, 2), light);
  EXPECT_EQ(At(img, 13, 3), dark);  // x = textX - 2: the margin's edge line
  // No triangle on line 0; a red one on line 1.
  EXPECT_FALSE(RowHas(img, 0, st.lineHeight, 0, 13, RGB(255, 0, 0)));
  // The red triangle is sampled at x 5, halfway down row 1.
  EXPECT_EQ(At(img, 5, st.lineHeight + st.lineHeight / 2), RGB(255, 0, 0));

  // Once the view is scrolled a margin's width to the right the margin is gone.
  Send(EDM_SETBOOKMARKCOLOR, RGB(0, 0, 200), 1);
  Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5));
  const Image moved = viewer->Grab();
  EXPECT_FALSE(RowHas(moved, 0, 2 * st.lineHeight, 0, 20, RGB(0, 0, 200)));
  EXPECT_EQ(At(moved, 0, 0), st.clrBack);
}

TEST_F(PaintTest, SelectionCellsIncludeOneCellPerLineBreak) {
  SetText("aaaaaa\r\naaaaaa\r\naaaa\r\naaaaa\r\naaaaaaaa");
  Send(EDM_SETSYNTAXCOLOR, 0, 1);
  SetSelection(St().model, 3, 1, 2, 4);
  Send(EDM_REFRESH);
  const Image img = viewer->Grab();
  const ViewerState& st = St();
  const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
  // Samples one pixel inside the left edge of a cell, on the top row of that line.
  auto cell = [&](int col, int line) { return At(img, st.textX + col * st.charWidth + 1, line * st.lineHeight); };
  EXPECT_NE(cell(2, 1), hi);
  EXPECT_EQ(cell(3, 1), hi);
  EXPECT_EQ(cell(6, 1), hi);  // the line break cell
  EXPECT_NE(cell(7, 1), hi);
  EXPECT_EQ(cell(0, 2), hi);
  EXPECT_EQ(cell(4, 2), hi);
  EXPECT_NE(cell(5, 2), hi);
  EXPECT_EQ(cell(5, 3), hi);
  EXPECT_EQ(cell(0, 4), hi);
  EXPECT_EQ(cell(1, 4), hi);
  EXPECT_NE(cell(2, 4), hi);
  EXPECT_NE(cell(0, 0), hi);
}

TEST_F(PaintTest, GridLinesUnderEveryRow) {
  SetText("a\r\nb");
  // lParam 0 stores the grid colour without refreshing. Turning the grid on refreshes, as the
  // setter table expects, so the grab sees the lines.
  Send(EDM_SETGRIDCOLOR, RGB(0, 200, 0), 0);
  const int lh = St().lineHeight;
  EXPECT_NE(At(viewer->Grab(), 100, lh), RGB(0, 200, 0));
  Send(EDM_SETGRIDLINES, 1);
  const Image img = viewer->Grab();
  // The line lies on y = lh, the first pixel row of the next line, and rows past the text get it
  // too (5 * lh). The pixel row just below it has no grid colour.
  EXPECT_EQ(At(img, 100, lh), RGB(0, 200, 0));
  EXPECT_EQ(At(img, 100, 5 * lh), RGB(0, 200, 0));
  EXPECT_NE(At(img, 100, lh + 1), RGB(0, 200, 0));
}

TEST_F(PaintTest, CommentModeColoursWholeLines) {
  SetText("   'remark\r\nabc 'x\r\nplain");
  Send(EDM_SETSYNTAXCOLOR, 0, 0);
  Send(EDM_SETCOMMENTCOLOR, RGB(0, 160, 0), 0);
  Send(EDM_SETCOMMENTMODE, 1);
  Image img = viewer->Grab();
  const int lh = St().lineHeight;
  EXPECT_TRUE(RowHas(img, 0, lh, 15, 200, RGB(0, 160, 0)));
  EXPECT_FALSE(RowHas(img, lh, 2 * lh, 15, 200, RGB(0, 160, 0)));
  Send(EDM_SETCOMMENTMODE, 2);
  img = viewer->Grab();
  EXPECT_TRUE(RowHas(img, 2 * lh, 3 * lh, 15, 200, RGB(0, 160, 0)));
  Send(EDM_SETCOMMENTMODE, 0);
  img = viewer->Grab();
  EXPECT_FALSE(RowHas(img, 0, 3 * lh, 15, 200, RGB(0, 160, 0)));
}

TEST_F(PaintTest, ShowWhitespaceMarksBlanksAndLineEnds) {
  SetText("a b");
  Send(EDM_SETSYNTAXCOLOR, 0, 1);
  const ViewerState& st = St();
  // A cell counts as inked if any of its pixels differs from the text background.
  auto inked = [&](const Image& img, int col) {
    for (int y = 0; y < st.lineHeight; ++y)
      for (int x = st.textX + col * st.charWidth; x < st.textX + (col + 1) * st.charWidth; ++x)
        if (At(img, x, y) != st.clrTextBack) return true;
    return false;
  };
  Image img = viewer->Grab();
  // Without marks only column 0 ('a') is inked. The blank at column 1 and column 3, past the
  // text's end, are not.
  EXPECT_TRUE(inked(img, 0));
  EXPECT_FALSE(inked(img, 1));
  EXPECT_FALSE(inked(img, 3));
  // With lParam 0 this setter refreshes, so the next grab shows the marks.
  Send(EDM_SETSHOWWHITESPACE, 1, 0);
  img = viewer->Grab();
  EXPECT_TRUE(inked(img, 1));  // the middle dot
  EXPECT_TRUE(inked(img, 3));  // the pilcrow
}

TEST_F(PaintTest, BasicKeywordsAreColoured) {
  SetText("print x");
  Send(EDM_SETKEYWORDCOLOR, RGB(0, 0, 230), 1);
  const int lh = St().lineHeight;
  // The box spans the five cells of "print". After syntax colouring is turned off, which refreshes
  // with lParam 0, the keyword colour is gone.
  EXPECT_TRUE(RowHas(viewer->Grab(), 0, lh, 15, 15 + 5 * St().charWidth, RGB(0, 0, 230)));
  Send(EDM_SETSYNTAXCOLOR, 0, 0);
  EXPECT_FALSE(RowHas(viewer->Grab(), 0, lh, 15, 15 + 5 * St().charWidth, RGB(0, 0, 230)));
}

// A one-line scroll moves the back buffer and paints one row; the result
// must equal a full repaint of the same view.
TEST_F(PaintTest, OneLineScrollMatchesAFullRepaint) {
  SetText(Lines(60, "print row "));
  Send(EDM_TOGGLEBOOKMARK, 0, 12);
  const int lh = St().lineHeight;
  Client(400, 17 + 9 * lh + lh / 2);
  for (int request : {SB_LINEDOWN, SB_LINEDOWN, SB_LINEUP}) {
    Send(WM_VSCROLL, static_cast<WPARAM>(request));
    const Image hinted = viewer->Grab();
    // Forcing PaintHint::kFull and invalidating without erasing repaints the whole view from
    // scratch. That gives the reference image to compare with the scrolled one.
    St().model.paintHint = PaintHint::kFull;
    viewer->Invalidate(nullptr, false);
    viewer->Update();
    const Image full = viewer->Grab();
    int badX = -1, badY = -1;
    for (int y = 0; y < full.Height() && badX < 0; ++y)
      for (int x = 0; x < full.Width() && badX < 0; ++x)
        if (hinted.Pixel(x, y) != full.Pixel(x, y)) badX = x, badY = y;
    EXPECT_EQ(badX, -1) << "after request " << request << " at y " << badY;
  }
  // Down, down, up leaves the first line at 1.
  EXPECT_EQ(Send(EDM_GETFIRSTLINE), 1);
}

// Typing and deleting within a line repaint that row only; the picture must
// equal a full repaint.
TEST_F(PaintTest, OneRowRepaintAfterTypingMatchesAFullRepaint) {
  SetText(Lines(30, "print row "));
  Send(EDM_TOGGLEBOOKMARK, 0, 4);
  Caret(5, 4);
  auto same = [&]() {
    const Image hinted = viewer->Grab();
    St().model.paintHint = PaintHint::kFull;
    viewer->Invalidate(nullptr, false);
    viewer->Update();
    const Image full = viewer->Grab();
    for (int y = 0; y < full.Height(); ++y)
      for (int x = 0; x < full.Width(); ++x)
        if (hinted.Pixel(x, y) != full.Pixel(x, y)) return false;
    return true;
  };
  Send(WM_CHAR, 'x', 1);
  EXPECT_TRUE(same());
  Send(WM_CHAR, '"', 1);
  EXPECT_TRUE(same());
  Send(WM_KEYDOWN, VK_BACK, 1);
  Send(WM_KEYDOWN, VK_BACK, 1);
  EXPECT_TRUE(same());
  Send(WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_TRUE(same());
}

// Every edit that removes lines moves the rows below it: whatever the edit's
// last step promised to repaint, the screen must show what a viewer freshly
// loaded with the text that is left shows.
TEST_F(PaintTest, EditsThatRemoveLinesLeaveTheScreenOfAFreshViewer) {
  struct Case {
    const char* what;
    std::function<void()> before;  // painted before the edit
    std::function<void()> edit;
  };
  auto selectThreeLines = [&] {
    Caret(3, 2);
    Key(VK_DOWN, MK_SHIFT);
    Key(VK_DOWN, MK_SHIFT);
    Key(VK_DOWN, MK_SHIFT);
  };
  const Case cases[] = {
      {"a character typed over three lines", selectThreeLines, [&] { Char('x'); }},
      {"a blank typed over three lines", selectThreeLines, [&] { Char(' '); }},
      {"Delete on three lines", selectThreeLines, [&] { Key(VK_DELETE); }},
      {"Backspace on three lines", selectThreeLines, [&] { Key(VK_BACK); }},
      {"Delete at a line's end", [&] { Caret(12, 4); }, [&] { Key(VK_DELETE); }},
      {"Backspace at a line's start", [&] { Caret(0, 5); }, [&] { Key(VK_BACK); }},
      {"cut of three lines", selectThreeLines, [&] { Char(24, MK_CONTROL); }},
      {"one word pasted over three lines",
       [&] {
         SetClipboardText("pasted");
         selectThreeLines();
       },
       [&] { Char(22, MK_CONTROL); }},
      {"Enter undone",
       [&] {
         Caret(4, 3);
         Char(13);
       },
       [&] { Char(26, MK_CONTROL); }},
  };
  // Set before the cases, which send control characters 24, 22 and 26 with MK_CONTROL (Ctrl+X,
  // Ctrl+V, Ctrl+Z).
  Send(EDM_SETCTRLKEYS, 1);
  // Counts lines as line feeds plus one.
  auto lines = [&] {
    const std::string t = Text();
    return std::count(t.begin(), t.end(), '\n') + 1;
  };
  for (const Case& c : cases) {
    // Each case starts from the same 14 lines with a full paint. The edit's partial repaint then
    // builds on a known screen.
    SetText(Lines(14, "print row "));
    Caret(0, 0);
    viewer->Update();
    c.before();
    viewer->Update();
    const auto linesBefore = lines();
    c.edit();
    viewer->Update();
    const Image edited = viewer->Grab();
    // Guards the case itself: an edit that removed no line would test nothing here.
    ASSERT_LT(lines(), linesBefore) << c.what << ": no line was removed";

    // The reference is a new viewer given the remaining text, caret and first line, then painted
    // in full. Its width must match the edited viewer's for the pixel comparison to make sense.
    HWND fresh = Make(600, 400);
    ASSERT_TRUE(SetEdm32editText(fresh, Text()));
    SendMessage(fresh, EDM_MOVECARET, static_cast<WPARAM>(St().model.caretCol()), St().model.caretLine());
    SendMessage(fresh, EDM_SETFIRSTLINE, 0, St().model.firstLine);
    fresh->Invalidate(nullptr, false);
    fresh->Update();
    const Image want = fresh->Grab();
    fresh->Destroy();
    ASSERT_EQ(edited.Width(), want.Width());
    int badY = -1;
    for (int y = 0; y < want.Height() && badY < 0; ++y)
      for (int x = 0; x < want.Width() && badY < 0; ++x)
        if (edited.Pixel(x, y) != want.Pixel(x, y)) badY = y;
    // Reports the text row of the first differing pixel row.
    EXPECT_EQ(badY, -1) << c.what << ": row " << (badY < 0 ? -1 : badY / St().lineHeight) << " differs";
  }
}

}  // namespace
}  // namespace viewer_test
