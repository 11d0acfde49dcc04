// The topic grid: cell texts, geometry of rows, lines and selection, the
// messages with their clamping, keyboard, mouse, wheel, focus and bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/control_util.h"
#include "controls/topic_grid.h"
#include "controls/control_host.h"
#include "platform/dialog.h"
#include "platform/sys_colors.h"
#include "platform/test_input.h"

using namespace platform;
using namespace mirt;
using namespace mirt_test;

namespace {

// Builds one tab-separated record in the field order the grid reads: subject, the name "author",
// the date, three fixed numeric fields, then the forum number. The cell-text test below shows
// subject, name, date and forum coming back out as cell texts.
std::string Record(const std::string& subject, int forum, const std::string& date = "March 05, 2002 03:45 PM") {
  return subject + "\tauthor\t" + date + "\t0\t1\t10\t" + std::to_string(forum);
}

std::vector<std::string> Records(int n) {
  std::vector<std::string> v;
  // Forum numbers cycle 1, 2, 3, 4, so a list of four or more records uses every forum the grid
  // has a name for. Subjects run "Topic 0" to "Topic n-1".
  for (int i = 0; i < n; ++i) v.push_back(Record("Topic " + std::to_string(i), 1 + i % 4));
  return v;
}

// Each test gets a fresh host with one grid of id 1064 placed at (0,16), sized 436 by 83. With
// 13-pixel rows that height shows 6 rows, which is where most of the 94s, 15s and page steps below
// come from.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = MakeHost(&log);
    grid = CreateVList32(host, 1064, 0, 16, 436, 83, false);
    ASSERT_NE(grid, nullptr);
  }
  void TearDown() override { DropHost(host); }

  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessage(grid, msg, wp, lp); }
  void SetList(const std::vector<std::string>& v, int last) {
    // The grid gets the array's address and the index of the last record, not a count. It reads
    // the strings in place, so the vector must stay alive and must not reallocate while the grid
    // shows it.
    Send(VLM_SETLIST, reinterpret_cast<WPARAM>(v.data()), last);
    Send(VLM_UPDATE);
  }
  void Key(int vk) {
    SimulateKey(grid, vk, true, 0);
    SimulateKey(grid, vk, false, 0);
    // Update runs the repaint and pending work after the key, so the state and any grabbed image
    // reflect the key.
    grid->Update();
  }
  // Row pitch of the default font. The geometry checks below (line positions, click rows,
  // visible-row counts) are written against it.
  int RowH() const { return 13; }
  HostLog log;
  HWND host = nullptr;
  HWND grid = nullptr;
};

TEST(GridMath, RoundingHalvesToEven) {
  // 83/13 is 6.38, which rounds to 6, and 85/13 is 6.54, which rounds to 7. An exact half goes to
  // the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  EXPECT_EQ(RoundHalfEvenDiv(83, 13), 6);
  EXPECT_EQ(RoundHalfEvenDiv(85, 13), 7);
  EXPECT_EQ(RoundHalfEvenDiv(5, 2), 2);
  EXPECT_EQ(RoundHalfEvenDiv(7, 2), 4);
  EXPECT_EQ(RoundHalfEvenDiv(-5, 2), -2);
}

TEST_F(GridTest, RowHeightAndVisibleRowsFollowTheClientHeight) {
  auto v = Records(100);
  SetList(v, 99);
  // 83 pixels of 13-pixel rows: 6.38 rounds to 6; 85 gives 6.54, so 7.
  EXPECT_EQ(Send(VLM_SETTOPINDEX, 1000, 1), 99 - 6 + 1);
  grid->Move(0, 16, 436, 85);
  EXPECT_EQ(Send(VLM_SETTOPINDEX, 1000, 1), 99 - 7 + 1);
}

TEST_F(GridTest, EmptyListPaintsOnlyBackgroundAndHidesTheBar) {
  auto v = Records(3);
  SetList(v, 2);
  Send(VLM_SETCURSEL, 1, 1);
  // A negative last index empties the list. It also drops the selection set just before, so
  // GETCURSEL reports -1.
  Send(VLM_SETLIST, reinterpret_cast<WPARAM>(v.data()), -7);
  Send(VLM_UPDATE);
  EXPECT_EQ(Send(VLM_GETCURSEL), -1);
  EXPECT_FALSE(grid->IsScrollBarVisible(SB_VERT));
  Image img = grid->Grab();
  // Every pixel must be the white background: no grid lines, no text and no selection fill when
  // there are no rows.
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) ASSERT_EQ(At(img, x, y), RGB(255, 255, 255)) << x << "," << y;
  // Keys and mouse do nothing on an empty list.
  Key(VK_DOWN);
  SimulateMouse(grid, MouseAction::Press, 10, 10, MouseButton::Left, 0);
  SimulateMouse(grid, MouseAction::Release, 10, 10, MouseButton::Left, 0);
  EXPECT_EQ(Send(VLM_GETCURSEL), -1);
}

TEST_F(GridTest, GridLinesStopAfterTheLastRecord) {
  auto v = Records(3);
  SetList(v, 2);
  EXPECT_FALSE(grid->IsScrollBarVisible(SB_VERT));
  Image img = grid->Grab();
  const int W = img.Width();
  const COLORREF line = RGB(223, 223, 223);
  // Horizontal lines lie at y = 0, 13, 26 and 39: one above each of the three rows and one under
  // the last. The test at y = 52 shows no fourth line is drawn for empty space.
  for (int k = 0; k <= 3; ++k) EXPECT_EQ(At(img, W - 3, k * RowH()), line) << "row line " << k;
  EXPECT_NE(At(img, W - 3, 4 * RowH()), line);
  // The three column separators, rounded half to even. For a width of 432 they would fall at 218,
  // 290 and 362. The tests below check each one reaches into the last row (y = 37) and stops below
  // it (y = 42).
  const int xs[] = {static_cast<int>(RoundHalfEvenDiv(W + 4, 2)), static_cast<int>(RoundHalfEvenDiv(4 * W + 12, 6)),
                    static_cast<int>(RoundHalfEvenDiv(5 * W + 12, 6))};
  for (int x : xs) {
    EXPECT_EQ(At(img, x, 3 * RowH() - 2), line) << x;
    EXPECT_NE(At(img, x, 3 * RowH() + 3), line) << x;
  }
  // Topic text is blue, names red, dates and forums black.
  auto hasColour = [&](int x0, int x1, COLORREF want) {
    for (int y = 1; y < RowH(); ++y)
      for (int x = x0; x < x1; ++x) {
        COLORREF c = At(img, x, y);
        if (want == RGB(0, 0, 255)   ? (GetBValue(c) > 150 && GetRValue(c) < 100)
            : want == RGB(255, 0, 0) ? (GetRValue(c) > 150 && GetBValue(c) < 100)
                                     : (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80))
          return true;
      }
    return false;
  };
  // Topic column runs from the left edge to the first separator, the name column to the second,
  // the date column to the third.
  EXPECT_TRUE(hasColour(2, xs[0] - 2, RGB(0, 0, 255)));
  EXPECT_TRUE(hasColour(xs[0] + 2, xs[1] - 2, RGB(255, 0, 0)));
  EXPECT_TRUE(hasColour(xs[1] + 2, xs[2] - 2, 0));
}

TEST_F(GridTest, SelectionRowColourDependsOnFocus) {
  auto v = Records(3);
  SetList(v, 2);
  log.sent.clear();
  // SETCURSEL returns the new selection and tells the parent exactly once, through WM_COMMAND with
  // VLN_SELSHOWN.
  EXPECT_EQ(Send(VLM_SETCURSEL, 1, 1), 1);
  EXPECT_EQ(log.Count(WM_COMMAND, VLN_SELSHOWN), 1);
  Image img = grid->Grab();
  // Middle of row 1 (y = 19), near the right edge, where no text is drawn, so only the row fill
  // shows.
  const int y = RowH() + RowH() / 2, x = img.Width() - 4;
  // White merged with the not-pen of the shadow brush is the shadow colour,
  // darkened where white text would not read on it.
  EXPECT_EQ(At(img, x, y), ReadableSelectionFill(GetSysColor(COLOR_BTNSHADOW), RGB(255, 255, 255)));
  // Row 2 is not selected and keeps the white background.
  EXPECT_EQ(At(img, x, y + RowH()), RGB(255, 255, 255));
  grid->SetFocus();
  EXPECT_EQ(log.Count(WM_COMMAND, VLN_SETFOCUS), 1);
  img = grid->Grab();
  // Once the grid has focus, the selected row uses the system highlight colour instead of the
  // shadow-based fill.
  EXPECT_EQ(At(img, x, y), GetSysColor(COLOR_HIGHLIGHT));
  // The selected row's black text comes out white.
  bool white = false;
  // Scans the start of row 1, where the subject text sits, for at least one white pixel.
  for (int xx = 2; xx < 60 && !white; ++xx)
    for (int yy = RowH() + 2; yy < 2 * RowH() - 1; ++yy)
      if (At(img, xx, yy) == RGB(255, 255, 255)) white = true;
  EXPECT_TRUE(white);
}

TEST_F(GridTest, CallerIndicesAreClampedAndDoNotScroll) {
  auto v = Records(20);
  SetList(v, 19);
  Send(VLM_SETTOPINDEX, 5, 1);
  // 500 is clamped to the last index, 19. Row 19 lies outside the visible rows 5 to 10, yet the
  // top stays at 5: caller selections do not scroll.
  EXPECT_EQ(Send(VLM_SETCURSEL, 500, 1), 19);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 5);
  // Any negative index clears the selection and returns -1.
  EXPECT_EQ(Send(VLM_SETCURSEL, static_cast<WPARAM>(-5), 1), -1);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 5);
  // Top rows are clamped to 0 through 19 - 6 + 1 = 14.
  EXPECT_EQ(Send(VLM_SETTOPINDEX, static_cast<WPARAM>(-3), 1), 0);
  EXPECT_EQ(Send(VLM_SETTOPINDEX, 999, 1), 14);
  // A short list has no other top row than 0.
  SetList(v, 2);
  // A list of 3 rows fits in 6 visible rows, so 0 is the only valid top.
  EXPECT_EQ(Send(VLM_SETTOPINDEX, 2, 1), 0);
}

TEST_F(GridTest, KeyboardNavigation) {
  auto v = Records(100);
  SetList(v, 99);
  Send(VLM_SETTOPINDEX, 10, 1);
  // Up behaves the same way two lines further down: with nothing selected, either arrow picks the
  // top visible row instead of moving from it.
  Key(VK_DOWN);  // no selection: the top visible row
  EXPECT_EQ(Send(VLM_GETCURSEL), 10);
  Send(VLM_SETCURSEL, static_cast<WPARAM>(-1), 1);
  Key(VK_UP);
  EXPECT_EQ(Send(VLM_GETCURSEL), 10);
  // The first PageDown only moves to the bottom visible row, 10 + 6 - 1 = 15, without scrolling.
  // The next one moves 5 rows (one less than the view), to 20, and scrolls so 20 is the bottom row
  // again (top 15).
  Key(VK_NEXT);  // to the bottom row, then a page on
  EXPECT_EQ(Send(VLM_GETCURSEL), 15);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 10);
  Key(VK_NEXT);
  EXPECT_EQ(Send(VLM_GETCURSEL), 20);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 15);
  // PageUp mirrors this: 20 first goes to the top row, 15, and then a page up to 10 scrolls the
  // top to 10.
  Key(VK_PRIOR);
  EXPECT_EQ(Send(VLM_GETCURSEL), 15);
  Key(VK_PRIOR);
  EXPECT_EQ(Send(VLM_GETCURSEL), 10);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 10);
  Key(VK_END);
  EXPECT_EQ(Send(VLM_GETCURSEL), 99);
  // End selects 99 and scrolls it to the bottom: 99 - 6 + 1 = 94.
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 94);
  Key(VK_DOWN);
  EXPECT_EQ(Send(VLM_GETCURSEL), 99);
  Key(VK_HOME);
  EXPECT_EQ(Send(VLM_GETCURSEL), 0);
  Key(VK_UP);
  EXPECT_EQ(Send(VLM_GETCURSEL), 0);
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(Send(VLM_GETCURSEL), 2);

  log.sent.clear();
  Key(VK_RETURN);
  Key(VK_SPACE);
  Key(VK_DELETE);
  // Return, Space and Delete each send their own notification exactly once and leave the selection
  // where it was.
  EXPECT_EQ(log.Count(WM_COMMAND, VLN_RETURN), 1);
  EXPECT_EQ(log.Count(WM_COMMAND, VLN_SPACE), 1);
  EXPECT_EQ(log.Count(WM_COMMAND, VLN_DELETE), 1);
  EXPECT_EQ(Send(VLM_GETCURSEL), 2);
}

TEST_F(GridTest, EndOnAShortListShowsItFromTheFirstRow) {
  auto v = Records(3);
  SetList(v, 2);
  Key(VK_END);
  EXPECT_EQ(Send(VLM_GETCURSEL), 2);
  // Last index 2 fits in the view, so End selects row 2 without moving the top off 0.
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 0);
}

TEST_F(GridTest, TabMovesTheFocusToTheNextTabStop) {
  // A second grid on the same host is the next tab stop.
  HWND other = CreateVList32(host, 2000, 0, 200, 100, 50, false);
  grid->SetFocus();
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), other);
}

TEST_F(GridTest, MouseSelectsDragsAndDoubleClicks) {
  auto v = Records(100);
  SetList(v, 99);
  Send(VLM_SETTOPINDEX, 20, 1);
  // y = 29 lies in the third visible row, so with top 20 the click selects 22. The click also
  // takes the focus.
  SimulateMouse(grid, MouseAction::Press, 30, 2 * RowH() + 3, MouseButton::Left, 0);
  EXPECT_EQ(Send(VLM_GETCURSEL), 22);
  EXPECT_EQ(GetFocus(), grid);
  // Dragging below the window takes the row the cursor would be on and
  // scrolls it to the bottom.
  grid->Update();
  // Dragging to y = 200 with the button down: 200/13 = 15 rows below the top, so row 35 is
  // selected. It is scrolled to the bottom, giving a top of 35 - 5 = 30.
  SimulateMouse(grid, MouseAction::Move, 30, 200, MouseButton::Left, MK_LBUTTON);
  grid->Update();
  EXPECT_EQ(Send(VLM_GETCURSEL), 20 + 200 / RowH());
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 20 + 200 / RowH() - 5);
  SimulateMouse(grid, MouseAction::Release, 30, 200, MouseButton::Left, 0);
  Send(VLM_SETTOPINDEX, 20, 1);
  Send(VLM_SETCURSEL, 22, 1);
  SimulateMouse(grid, MouseAction::Press, 30, 3, MouseButton::Left, 0);
  grid->Update();
  // Above the window the row count rounds down: -20/13 gives -2 rows, so row 18 is selected and
  // scrolled to the top.
  SimulateMouse(grid, MouseAction::Move, 30, -20, MouseButton::Left, MK_LBUTTON);
  grid->Update();
  EXPECT_EQ(Send(VLM_GETCURSEL), 18);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 18);
  SimulateMouse(grid, MouseAction::Release, 30, -20, MouseButton::Left, 0);
  // Releasing the button ends the mouse capture taken during the drag.
  EXPECT_EQ(GetCapture(), nullptr);

  log.sent.clear();
  Send(VLM_SETTOPINDEX, 0, 1);
  // y = 53 falls in row 4 with top 0. A double click selects it and sends VLN_DBLCLK once.
  SendMessage(grid, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, RowH() * 4 + 1));
  EXPECT_EQ(Send(VLM_GETCURSEL), 4);
  EXPECT_EQ(log.Count(WM_COMMAND, VLN_DBLCLK), 1);
}

TEST_F(GridTest, ClickBelowTheLastRowSelectsIt) {
  auto v = Records(3);
  SetList(v, 2);
  // y = 75 is below the last row (the rows end at 39) but still inside the window, and it selects
  // the last row instead of nothing.
  SimulateMouse(grid, MouseAction::Press, 30, 75, MouseButton::Left, 0);
  SimulateMouse(grid, MouseAction::Release, 30, 75, MouseButton::Left, 0);
  EXPECT_EQ(Send(VLM_GETCURSEL), 2);
}

TEST_F(GridTest, WheelAndScrollBarCodes) {
  auto v = Records(100);
  SetList(v, 99);
  EXPECT_TRUE(grid->IsScrollBarVisible(SB_VERT));
  Send(VLM_SETTOPINDEX, 50, 1);
  // Only the sign of the wheel delta counts: 720 scrolls up by a single row, and -1 scrolls down
  // by one.
  SendMessage(grid, WM_MOUSEWHEEL, MAKEWPARAM(0, 720), 0);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 49);
  SendMessage(grid, WM_MOUSEWHEEL, MAKEWPARAM(0, -1), 0);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 50);
  // Each scroll-bar code is sent in order from where the previous step left the top. The
  // scroll-bar page is 6 rows, unlike the 5-row keyboard page. Line and page moves stop at 0 and
  // 94, and a thumb position of 5000 is clamped to 94.
  struct Step {
    WPARAM code;
    int top;
  } steps[] = {
      {SB_PAGEDOWN, 56},
      {SB_PAGEUP, 50},
      {SB_LINEUP, 49},
      {SB_BOTTOM, 94},
      {SB_LINEDOWN, 94},
      {SB_TOP, 0},
      {SB_LINEUP, 0},
      {MAKEWPARAM(SB_THUMBPOSITION, 70), 70},
      {MAKEWPARAM(SB_THUMBTRACK, 10), 70},  // short lists follow the thumb on release only
      {MAKEWPARAM(SB_THUMBPOSITION, 5000), 94},
  };
  for (const Step& s : steps) {
    SendMessage(grid, WM_VSCROLL, s.code, 0);
    EXPECT_EQ(Send(VLM_GETTOPINDEX), s.top) << LOWORD(s.code);
  }
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  // The bar's range is 0 to the last index, its page is the 6 visible rows, and its position is
  // the top row clamped at 94.
  grid->GetScrollInfo(SB_VERT, si);
  EXPECT_EQ(si.nPos, 94);
  EXPECT_EQ(si.nMax, 99);
  EXPECT_EQ(si.nPage, 6u);
}

TEST_F(GridTest, LongListsFollowTheThumbWhileItIsDragged) {
  auto v = Records(70000);
  SetList(v, 69999);
  // The last argument false keeps the thumb held. On 70000 rows the top already follows the thumb
  // while it is held, and again when it is let go.
  SimulateScrollThumb(grid, SB_VERT, 68000, false);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 68000);
  SimulateScrollThumb(grid, SB_VERT, 1000, true);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 1000);
  // Short lists move on release only.
  auto s = Records(100);
  SetList(s, 99);
  // On 100 rows a held thumb leaves the top at 0; only the release at 40 moves it.
  SimulateScrollThumb(grid, SB_VERT, 40, false);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 0);
  SimulateScrollThumb(grid, SB_VERT, 40, true);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 40);
}

TEST_F(GridTest, ParentChoosesTheBackground) {
  Brush yellow = Brush::Solid(RGB(255, 255, 200));
  // The test host hands the grid this brush when asked for the list colour. The bottom-right
  // corner, below the two rows, must show it instead of white.
  log.listBrush = &yellow;
  auto v = Records(2);
  SetList(v, 1);
  Image img = grid->Grab();
  EXPECT_EQ(At(img, img.Width() - 3, img.Height() - 3), RGB(255, 255, 200));
}

TEST_F(GridTest, BadRecordsAndMissingListPaintSafely) {
  // An empty record, one with no tabs, a 10000-character subject with non-numeric fields, a
  // negative forum, and a forum number too large for an int. Painting all of them must produce a
  // full-width image.
  std::vector<std::string> bad = {"", "only subject", std::string(10000, 'S') + "\tname\tx\t\t\t\tzz",
                                  "a\tb\tMarch\t1\t2\t3\t-4", "\t\t\t\t\t\t99999999999999"};
  SetList(bad, static_cast<int>(bad.size()) - 1);
  Send(VLM_SETCURSEL, 2, 1);
  Image img = grid->Grab();
  EXPECT_EQ(img.Width(), grid->ClientRect().Width());
  // A list with no address is empty, whatever the count says.
  Send(VLM_SETLIST, 0, 50);
  Send(VLM_UPDATE);
  Key(VK_END);
  EXPECT_EQ(Send(VLM_GETCURSEL), -1);
}

TEST_F(GridTest, ZeroSizeGridAndFontChange) {
  // A grid of zero size has no visible rows. Keys, page scrolling and a click must still leave the
  // selection within 0 to 9 or at -1.
  HWND tiny = CreateVList32(host, 7, 0, 0, 0, 0, false);
  ASSERT_NE(tiny, nullptr);
  auto v = Records(10);
  SendMessage(tiny, VLM_SETLIST, reinterpret_cast<WPARAM>(v.data()), 9);
  SendMessage(tiny, VLM_UPDATE, 0, 0);
  SimulateKey(tiny, VK_NEXT, true, 0);
  SendMessage(tiny, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessage(tiny, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  tiny->Update();
  EXPECT_LE(SendMessage(tiny, VLM_GETCURSEL, 0, 0), 9);

  // A bigger font: the window height follows whole rows of the new line.
  Font big = Font::Create("Arial", -20);
  SendMessage(grid, WM_SETFONT, reinterpret_cast<WPARAM>(&big), 1);
  // Line height is the font height plus external leading, at least 10. The window shrinks to whole
  // lines of the old 83-pixel client plus 4. For a 23-pixel line: 83/23 = 3 lines, 69 + 4 = 73.
  const int line = std::max(big.Metrics().tmHeight + big.Metrics().tmExternalLeading, 10);
  EXPECT_EQ(grid->WindowRect().Height(), (83 / line) * line + 4);
}

TEST_F(GridTest, InADialogTheGridIsLaidOutInDialogUnitsAndWantsAllKeys) {
  HWND dlg = CreateDialogWindow("grid", WS_OVERLAPPEDWINDOW, 0, 0, 200, 120, nullptr,
                                [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  ASSERT_NE(dlg, nullptr);
  HWND g = CreateVList32(dlg, 77, 5, 6, 100, 50, true);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(dlg->GetDlgItem(77), g);
  EXPECT_TRUE(g->ExStyle() & WS_EX_CLIENTEDGE);
  // The position and size given in dialog units (x 5, y 6, width 100, height 50) become the
  // rectangle 5,6 to 105,56, mapped to pixels with the dialog's units.
  const RECT want = MapDialogRect(RECT{5, 6, 105, 56}, GetWindowDialogUnits(dlg));
  EXPECT_EQ(g->RectInParent(), want);
  // The grid asks for every key, including Tab, when it sits in a dialog.
  EXPECT_EQ(SendMessage(g, WM_GETDLGCODE, VK_TAB, 0), DLGC_WANTALLKEYS);
  dlg->Destroy();
}

TEST_F(GridTest, DestroyFreesAndLaterMessagesAreHarmless) {
  grid->Destroy();
  // After Destroy the grid's state is gone: messages return 0, and the helpers report no rows and
  // empty texts.
  EXPECT_EQ(SendMessage(grid, VLM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(GridRowCount(grid), 0);
  EXPECT_EQ(GridCellText(grid, 0, GridColumn::kTopic), "");
}

// Rows handed out from a vector that the owner keeps growing.
class VectorRows : public GridRowSource {
 public:
  explicit VectorRows(const std::vector<std::string>& v) : v_(v) {}
  std::string_view Record(int row) const override {
    ++asked;
    // The returned view points into the current element. It is valid only until that element is
    // replaced or the vector reallocates.
    return v_[static_cast<size_t>(row)];
  }
  // Counts reads, so a test can prove the grid went through the source. It is mutable because
  // Record is const.
  mutable int asked = 0;

 private:
  const std::vector<std::string>& v_;
};

bool SameImage(const Image& a, const Image& b) {
  // Images of different sizes never match; otherwise every pixel is compared.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The list grows past its capacity while the grid shows it, and its first
// rows change: the grid paints the rows as they are now, never the freed
// array (a grid holding the old address would paint the old rows or crash).
TEST_F(GridTest, SourceListGrowingUnderTheShownGridPaintsItsCurrentRows) {
  std::vector<std::string> rows = Records(3);
  // Trims the capacity to the three rows, so the pushes below have to reallocate. The ASSERT on
  // the data address checks that they did.
  rows.shrink_to_fit();
  VectorRows source(rows);
  // Last index 2: the grid still shows only the first three rows after the vector grows to 40.
  SetGridRowSource(grid, &source, 2);
  Send(VLM_UPDATE);
  Send(VLM_SETCURSEL, 1, 1);
  const std::string* before = rows.data();
  for (int i = 3; i < 40; ++i) rows.push_back(Record("Grown " + std::to_string(i), 1 + i % 4));
  ASSERT_NE(rows.data(), before);
  // Row 0 and the selected row 1 change after the move, so painting the old array would differ
  // from the reference.
  rows[0] = Record("Changed after growing", 2, "May 17, 2003 12:10 AM");
  rows[1] = Record("Selected and changed", 3);
  Send(VLM_UPDATE);
  const Image shown = grid->Grab();
  EXPECT_GT(source.asked, 0);

  // A second grid of the same geometry gets the current array directly. An identical image shows
  // the source grid painted the rows as they are now.
  HWND reference = CreateVList32(host, 1065, 0, 16, 436, 83, false);
  ASSERT_NE(reference, nullptr);
  SendMessage(reference, VLM_SETLIST, reinterpret_cast<WPARAM>(rows.data()), 2);
  SendMessage(reference, VLM_UPDATE, 0, 0);
  SendMessage(reference, VLM_SETCURSEL, 1, 1);
  EXPECT_TRUE(SameImage(shown, reference->Grab()));
  reference->Destroy();

  // Telling the grid the longer count shows the grown rows, read in place.
  SetGridRowSource(grid, &source, static_cast<int>(rows.size()) - 1);
  Send(VLM_UPDATE);
  Key(VK_END);
  EXPECT_EQ(Send(VLM_GETCURSEL), 39);
  EXPECT_EQ(GridCellText(grid, 39, GridColumn::kTopic), "Grown 39");
}

// What a reader other than the eye gets: the row count and each cell's text
// as it is painted, for an array list and a source list alike.
TEST_F(GridTest, RowCountAndCellTextsAreWhatIsPainted) {
  // A full record, one with a December date and forum 4, text with no tabs, and forum 9 with an
  // empty date. Dates shorten to month, day, a dash with two year digits, and 24-hour time: "March
  // 05, 2002 03:45 PM" becomes "Mar 05, -02 15:45".
  std::vector<std::string> rows = {Record("First", 1, "March 05, 2002 03:45 PM"),
                                   Record("Second", 4, "December 31, 2002 11:59 PM"), "Only a subject",
                                   Record("Odd forum", 9, "")};
  VectorRows source(rows);
  const struct {
    int row;
    GridColumn column;
    const char* text;
  } cells[] = {
      {0, GridColumn::kTopic, "First"},
      {0, GridColumn::kName, "author"},
      {0, GridColumn::kDate, "Mar 05, -02 15:45"},
      {0, GridColumn::kForum, "Bug Reports and Suggestions"},
      {1, GridColumn::kDate, "Dec 31, -02 23:59"},
      {1, GridColumn::kForum, "Renamed favorites"},
      {2, GridColumn::kTopic, "Only a subject"},
      {2, GridColumn::kName, ""},
      {2, GridColumn::kForum, ""},
      {3, GridColumn::kDate, "-"},
      {3, GridColumn::kForum, ""},
      {4, GridColumn::kTopic, ""},
      {-1, GridColumn::kTopic, ""},
  };
  // Forum n shows the n-th name, so 1 is the first and 4 the fourth. Forum 9 has no name and shows
  // empty. The names are set once, before both list kinds are handed over.
  SetGridForumNames(grid, {"Bug Reports and Suggestions", "b", "c", "Renamed favorites"});
  for (bool fromSource : {false, true}) {
    SCOPED_TRACE(fromSource ? "source" : "array");
    if (fromSource)
      SetGridRowSource(grid, &source, 3);
    else
      SetList(rows, 3);
    // Last index 3 gives 4 rows. Rows 4 and -1 are outside them, and their cells read empty.
    EXPECT_EQ(GridRowCount(grid), 4);
    for (const auto& c : cells)
      EXPECT_EQ(GridCellText(grid, c.row, c.column), c.text) << c.row << " " << static_cast<int>(c.column);
  }
  // Handing over a source resets the selection and the top row, as VLM_SETLIST does.
  Send(VLM_SETCURSEL, 2, 1);
  // Handing over a source resets the grid just as SETLIST does; the next two checks test this.
  SetGridRowSource(grid, &source, 3);
  EXPECT_EQ(Send(VLM_GETCURSEL), -1);
  EXPECT_EQ(Send(VLM_GETTOPINDEX), 0);
  // Empty lists: a negative count, a missing source; and windows that are no grid.
  SetGridRowSource(grid, &source, -1);
  EXPECT_EQ(GridRowCount(grid), 0);
  SetGridRowSource(grid, nullptr, 3);
  EXPECT_EQ(GridRowCount(grid), 0);
  Send(VLM_UPDATE);
  Key(VK_END);
  EXPECT_EQ(Send(VLM_GETCURSEL), -1);
  // The host is not a grid: both helpers report nothing, and handing it a source must be accepted
  // without effect on the test.
  EXPECT_EQ(GridRowCount(host), 0);
  EXPECT_EQ(GridCellText(host, 0, GridColumn::kTopic), "");
  SetGridRowSource(host, &source, 3);
}

}  // namespace
