// The progress bar: colour table, the shading lines of a thin bar, position
// rules, directions, the text colour split at the bar's edge and bad input.
#include <gtest/gtest.h>

#include <string>

#include "controls/control_host.h"
#include "controls/progress_bar.h"
#include "platform/test_input.h"

using namespace platform;
using namespace mirt;
using namespace mirt_test;

namespace {

// Each test gets a fresh logging host, and Make creates the bar as child 500 at (5, 5) with an
// empty caption.
class BarTest : public ::testing::Test {
 protected:
  void SetUp() override { host = MakeHost(&log); }
  void TearDown() override { DropHost(host); }
  HWND Make(int w, int h) {
    HWND b = CreatePGBar3D(host, 500, "", 5, 5, w, h, WS_CHILD | WS_VISIBLE, 0, false);
    EXPECT_NE(b, nullptr);
    return b;
  }
  HostLog log;
  HWND host = nullptr;
};

// The table is read 1-based: scheme s covers entries 24 * s + 1 to 24 * s + 24, from its darkest
// shade to its lightest, so scheme 6 runs from 145 to 168 and scheme 7 from 169 to 192.
TEST(BarColours, TableHoldsEightSchemesOfTwentyFourShades) {
  const auto t = BarColourTable();
  EXPECT_EQ(t[1], RGB(117, 117, 117));
  EXPECT_EQ(t[24], RGB(255, 255, 255));
  EXPECT_EQ(t[25], RGB(117, 0, 0));
  EXPECT_EQ(t[24 * 2 + 24], RGB(138, 255, 138));
  EXPECT_EQ(t[24 * 3 + 1], RGB(0, 0, 117));
  EXPECT_EQ(t[24 * 4 + 1], RGB(0, 117, 117));
  EXPECT_EQ(t[24 * 5 + 1], RGB(117, 0, 117));
  EXPECT_EQ(t[145], RGB(181, 117, 0));
  EXPECT_EQ(t[168], RGB(255, 255, 138));
  EXPECT_EQ(t[169], RGB(133, 69, 0));
  EXPECT_EQ(t[192], RGB(255, 207, 138));
}

TEST_F(BarTest, ThinBarShadesRiseAndFallPerLine) {
  HWND bar = Make(60, 11);
  SendMessage(bar, P3DM_SETRANGE, 100, 0);
  SendMessage(bar, P3DM_SETSCHEME, 6, 0);
  SendMessage(bar, P3DM_BUILDBAR, 0, 1);
  SendMessage(bar, P3DM_SETPOS, 100, 1);
  EXPECT_EQ(SendMessage(bar, P3DM_GETSCHEME, 0, 0), 6);
  const auto t = BarColourTable();
  const int entries[] = {145, 149, 154, 159, 164, 159, 154, 149, 145, 145, 145};
  Image img = bar->Grab();
  for (int y = 0; y < 11; ++y) {
    // Columns 3 and 57 lie near both ends of the 60-pixel bar, so each line must keep one shade
    // along its length.
    EXPECT_EQ(At(img, 3, y), t[entries[y]]) << "line " << y;
    EXPECT_EQ(At(img, 57, y), t[entries[y]]) << "line " << y;
  }
  // Vertical shading varies across the width instead.
  SendMessage(bar, P3DM_SETSHADING, 1, 1);
  img = bar->Grab();
  // With vertical shading, column 0 shows the darkest entry at row 5 and one colour at rows 1 and
  // 9, while column 30 differs.
  EXPECT_EQ(At(img, 0, 5), t[145]);
  EXPECT_EQ(At(img, 0, 1), At(img, 0, 9));
  EXPECT_NE(At(img, 0, 5), At(img, 30, 5));
}

// Positions are clamped to 0 through the range: 150 reads back 100, a step up at 100 stays 100, a
// step down at 0 stays 0, -5 sent as an unsigned WPARAM reads back 0, and two steps from there
// give 2.
TEST_F(BarTest, PositionRules) {
  HWND bar = Make(100, 15);
  SendMessage(bar, P3DM_SETRANGE, 100, 0);
  EXPECT_EQ(SendMessage(bar, P3DM_GETRANGE, 0, 0), 100);
  SendMessage(bar, P3DM_SETPOS, 150, 0);
  EXPECT_EQ(SendMessage(bar, P3DM_GETPOS, 0, 0), 100);
  SendMessage(bar, P3DM_STEPUP, 0, 0);
  EXPECT_EQ(SendMessage(bar, P3DM_GETPOS, 0, 0), 100);
  SendMessage(bar, P3DM_SETPOS, 0, 0);
  SendMessage(bar, P3DM_STEPDOWN, 0, 0);
  EXPECT_EQ(SendMessage(bar, P3DM_GETPOS, 0, 0), 0);
  SendMessage(bar, P3DM_SETPOS, static_cast<WPARAM>(-5), 0);
  EXPECT_EQ(SendMessage(bar, P3DM_GETPOS, 0, 0), 0);
  SendMessage(bar, P3DM_STEPUP, 0, 0);
  SendMessage(bar, P3DM_STEPUP, 0, 0);
  EXPECT_EQ(SendMessage(bar, P3DM_GETPOS, 0, 0), 2);
}

TEST_F(BarTest, GettersReturnWhatWasSet) {
  HWND bar = Make(100, 15);
  // Defaults of a new bar, read before any setter runs.
  EXPECT_EQ(SendMessage(bar, P3DM_GETTEXTFORMAT, 0, 0), 0x925);
  EXPECT_EQ(SendMessage(bar, P3DM_GETBACKCOLOR, 0, 0), RGB(128, 128, 128));
  EXPECT_EQ(SendMessage(bar, P3DM_GETBACKTEXTCOLOR, 0, 0), RGB(255, 255, 0));
  struct Pair {
    UINT set, get;
    WPARAM value;
    LRESULT expect;
  } pairs[] = {
      {P3DM_SETTEXTFORMAT, P3DM_GETTEXTFORMAT, 0x24, 0x24},
      {P3DM_SETBARTEXTCOLOR, P3DM_GETBARTEXTCOLOR, RGB(1, 2, 3), RGB(1, 2, 3)},
      {P3DM_SETBACKTEXTCOLOR, P3DM_GETBACKTEXTCOLOR, RGB(3, 2, 1), RGB(3, 2, 1)},
      {P3DM_SETBACKCOLOR, P3DM_GETBACKCOLOR, RGB(0, 0, 0), RGB(0, 0, 0)},
      {P3DM_SETSCHEME, P3DM_GETSCHEME, 3, 3},
      {P3DM_SETSCHEME, P3DM_GETSCHEME, 99, 7},
      {P3DM_SETDIRECTION, P3DM_GETDIRECTION, 2, 2},
      {P3DM_SETSHADING, P3DM_GETSHADING, 1, 1},
      {P3DM_SETTEXTANGLE, P3DM_GETTEXTANGLE, 90, 90},
  };
  // Each setter goes out with lParam 1 and is read straight back; a scheme of 99 is limited to 7,
  // the last scheme.
  for (const Pair& p : pairs) {
    SendMessage(bar, p.set, p.value, 1);
    EXPECT_EQ(SendMessage(bar, p.get, 0, 0), p.expect) << p.set;
  }
  // The mode travels in lParam: a mode in wParam with 0 in lParam is "off".
  SendMessage(bar, P3DM_SETTEXTMODE, 0, 1);
  // Mode 1 in lParam reads back 1; the next call carries 1 only in wParam and reads back 0.
  EXPECT_EQ(SendMessage(bar, P3DM_GETTEXTMODE, 0, 0), 1);
  SendMessage(bar, P3DM_SETTEXTMODE, 1, 0);
  EXPECT_EQ(SendMessage(bar, P3DM_GETTEXTMODE, 0, 0), 0);
}

// Direction 0 fills from the left, 1 from the right, 2 from the bottom and 3 from the top; each
// case probes one point that must be filled and one that must still show the black background at
// position 30.
TEST_F(BarTest, DirectionsFillFromTheirEdge) {
  HWND bar = Make(100, 20);
  SendMessage(bar, P3DM_SETRANGE, 100, 0);
  SendMessage(bar, P3DM_SETBACKCOLOR, RGB(0, 0, 0), 1);
  SendMessage(bar, P3DM_SETPOS, 30, 0);
  const COLORREF back = RGB(0, 0, 0);
  struct Case {
    int dir;
    POINT filled, empty;
  } cases[] = {
      {0, {5, 10}, {95, 10}},
      {1, {95, 10}, {5, 10}},
      {2, {50, 18}, {50, 2}},
      {3, {50, 2}, {50, 18}},
  };
  for (const Case& c : cases) {
    SendMessage(bar, P3DM_SETDIRECTION, static_cast<WPARAM>(c.dir), 1);
    Image img = bar->Grab();
    EXPECT_NE(At(img, c.filled.x, c.filled.y), back) << c.dir;
    EXPECT_EQ(At(img, c.empty.x, c.empty.y), back) << c.dir;
  }
  // 30 % of 100 pixels: the edge between x 29 and 30.
  SendMessage(bar, P3DM_SETDIRECTION, 0, 1);
  Image img = bar->Grab();
  // Row 10 is the vertical middle of the 20-pixel bar, away from any edge shading.
  EXPECT_NE(At(img, 29, 10), back);
  EXPECT_EQ(At(img, 30, 10), back);
  // No maximum: an empty bar.
  SendMessage(bar, P3DM_SETRANGE, 0, 0);
  // With a range of 0, the explicit redraw leaves even column 1 in the background colour.
  SendMessage(bar, P3DM_REDRAW, 0, 0);
  EXPECT_EQ(At(bar->Grab(), 1, 10), back);
}

// Blue is the text colour over the filled part and yellow the text colour over the empty part; at
// 50 of 100 the fill covers x 0 to 99, so blue may only appear left of x 100 and yellow only right
// of it.
TEST_F(BarTest, PercentTextChangesColourAtTheBarEdge) {
  HWND bar = Make(200, 20);
  SendMessage(bar, P3DM_SETRANGE, 100, 0);
  SendMessage(bar, P3DM_SETBACKCOLOR, RGB(0, 0, 0), 0);
  SendMessage(bar, P3DM_SETSCHEME, 0, 0);
  SendMessage(bar, P3DM_SETBARTEXTCOLOR, RGB(0, 0, 255), 0);
  SendMessage(bar, P3DM_SETBACKTEXTCOLOR, RGB(255, 255, 0), 0);
  SendMessage(bar, P3DM_SETTEXTMODE, 0, 1);
  SendMessage(bar, P3DM_BUILDBAR, 0, 0);
  SendMessage(bar, P3DM_SETPOS, 50, 1);
  Image img = bar->Grab();
  int blueLeft = 0, blueRight = 0, yellowLeft = 0, yellowRight = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 200; ++x) {
      const COLORREF c = At(img, x, y);
      // Loose thresholds accept smoothed text pixels near the pure colours.
      const bool blue = GetBValue(c) > 200 && GetRValue(c) < 60 && GetGValue(c) < 60;
      const bool yellow = GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 60;
      (x < 100 ? blueLeft : blueRight) += blue;
      (x < 100 ? yellowLeft : yellowRight) += yellow;
    }
  EXPECT_GT(blueLeft, 0);
  EXPECT_GT(yellowRight, 0);
  EXPECT_EQ(blueRight, 0);
  EXPECT_EQ(yellowLeft, 0);

  // Text off again: no yellow anywhere.
  SendMessage(bar, P3DM_SETTEXTMODE, 1, 0);
  SendMessage(bar, P3DM_REDRAW, 0, 0);
  img = bar->Grab();
  // With text off and a black background, every pixel of the empty right half must be exactly
  // black.
  int yellow = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 100; x < 200; ++x) yellow += At(img, x, y) != RGB(0, 0, 0);
  EXPECT_EQ(yellow, 0);
}

// A 1000-character bar text, a null back text, a 90-degree angle, then direction 17 and angle
// -7000 must all draw without failing; only the grab height is checked.
TEST_F(BarTest, OwnTextsRotatedTextAndBadInput) {
  HWND bar = Make(40, 120);
  SendMessage(bar, P3DM_SETRANGE, 10, 0);
  SendMessage(bar, P3DM_SETBACKCOLOR, RGB(0, 0, 0), 0);
  SendMessage(bar, P3DM_SETTEXTMODE, 0, 2);
  const std::string huge(1000, 'T');
  SendMessage(bar, P3DM_SETBARTEXT, reinterpret_cast<WPARAM>(huge.c_str()), 0);
  SendMessage(bar, P3DM_SETBACKTEXT, 0, 0);  // no text at all
  SendMessage(bar, P3DM_SETDIRECTION, 2, 0);
  SendMessage(bar, P3DM_SETTEXTANGLE, 90, 1);
  SendMessage(bar, P3DM_SETPOS, 5, 1);
  Image img = bar->Grab();
  EXPECT_EQ(img.Height(), 120);
  SendMessage(bar, P3DM_SETDIRECTION, 17, 1);
  SendMessage(bar, P3DM_SETTEXTANGLE, static_cast<WPARAM>(-7000), 1);
  bar->Grab();

  // A bar of zero size still counts steps: building it and stepping once gives position 1.
  HWND flat = Make(0, 0);
  SendMessage(flat, P3DM_SETRANGE, 10, 0);
  SendMessage(flat, P3DM_BUILDBAR, 0, 1);
  SendMessage(flat, P3DM_STEPUP, 0, 0);
  EXPECT_EQ(SendMessage(flat, P3DM_GETPOS, 0, 0), 1);
  flat->Destroy();
  // Queries on the destroyed handle return 0.
  EXPECT_EQ(SendMessage(flat, P3DM_GETPOS, 0, 0), 0);
}

}  // namespace
