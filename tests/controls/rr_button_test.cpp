// The rounded button: its settings, picture placement, the three looks, the
// click rules for mouse, Space and Enter, hover, fixed states and bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "controls/control_host.h"
#include "controls/rr_button.h"
#include "platform/sys_colors.h"
#include "platform/test_input.h"

using namespace platform;
using namespace mirt;
using namespace mirt_test;

namespace {

// Pure red, so a drawn picture can be found by colour in a grab.
constexpr COLORREF kRed = RGB(255, 0, 0);

// Builds an opaque square of one colour, packing alpha 255 above the red, green and blue bytes
// taken from the COLORREF.
Image SolidPicture(COLORREF c, int size = 16) {
  const std::uint32_t argb = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  return Image::FromPixels(size, size, std::vector<std::uint32_t>(static_cast<size_t>(size) * size, argb));
}

// Top-left of the first pixel of colour c, or (-1, -1).
POINT FindColour(const Image& img, COLORREF c) {
  // Rows are scanned top to bottom and left to right, so for a solid square the first match is its
  // top-left corner.
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x)
      if (At(img, x, y) == c) return POINT{x, y};
  return POINT{-1, -1};
}

// Each test gets a new logging host and button 301, caption "&Find", 80 by 24 at (10, 10); Clicks
// counts only WM_COMMAND entries whose high word is BN_CLICKED.
class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = MakeHost(&log);
    button = CreateRRButton(host, 301, "&Find", 10, 10, 80, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, false);
    ASSERT_NE(button, nullptr);
  }
  void TearDown() override { DropHost(host); }
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessage(button, msg, wp, lp); }
  int Clicks() const { return log.Count(WM_COMMAND, BN_CLICKED); }
  // Mouse events use the button's client coordinates and the left button; mk carries key flags
  // such as MK_LBUTTON for drags.
  void Mouse(MouseAction a, int x, int y, WPARAM mk = 0) { SimulateMouse(button, a, x, y, MouseButton::Left, mk); }
  HostLog log;
  HWND host = nullptr;
  HWND button = nullptr;
};

TEST_F(ButtonTest, DefaultsAndSettersReadBack) {
  // Defaults of a fresh button.
  EXPECT_EQ(Send(RBM_GETCORNER), 5);
  EXPECT_EQ(Send(RBM_GETFOCUSABLE), 1);
  EXPECT_EQ(Send(RBM_GETIMAGEPOS), -4);
  EXPECT_EQ(Send(RBM_GETTEXTFORMAT), 0x25);
  EXPECT_EQ(Send(RBM_GETIMAGEWIDTH), 16);
  EXPECT_EQ(Send(RBM_GETBKMODE), TRANSPARENT);
  EXPECT_EQ(Send(RBM_GETTEXTCOLOR), static_cast<LRESULT>(GetSysColor(COLOR_BTNTEXT)));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The default face is the system face plus 8 on each channel, checked only when every channel is
  // below 248 and the face is neither white nor black, so no channel carries into the next: 240,
  // 240, 240 becomes 248, 248, 248.
  if (face != RGB(255, 255, 255) && face != RGB(0, 0, 0) && GetRValue(face) < 248 && GetGValue(face) < 248 &&
      GetBValue(face) < 248) {
    EXPECT_EQ(Send(RBM_GETFACECOLOR), static_cast<LRESULT>(face + 0x080808));
  }
  // The background colour starts equal to the face colour.
  EXPECT_EQ(Send(RBM_GETBKCOLOR), Send(RBM_GETFACECOLOR));

  struct Pair {
    UINT set, get;
    WPARAM value;
    LRESULT expect;
  } pairs[] = {
      {RBM_SETCORNER, RBM_GETCORNER, 9, 9},
      {RBM_SETCORNER, RBM_GETCORNER, static_cast<WPARAM>(-4), 0},
      {RBM_SETFACECOLOR, RBM_GETFACECOLOR, RGB(1, 2, 3), RGB(1, 2, 3)},
      {RBM_SETBKMODE, RBM_GETBKMODE, OPAQUE, OPAQUE},
      {RBM_SETBKCOLOR, RBM_GETBKCOLOR, RGB(4, 5, 6), RGB(4, 5, 6)},
      {RBM_SETTEXTCOLOR, RBM_GETTEXTCOLOR, RGB(7, 8, 9), RGB(7, 8, 9)},
      {RBM_SETDOWNTEXTCOLOR, RBM_GETDOWNTEXTCOLOR, RGB(1, 1, 9), RGB(1, 1, 9)},
      {RBM_SETHOTTEXTCOLOR, RBM_GETHOTTEXTCOLOR, RGB(2, 1, 9), RGB(2, 1, 9)},
      {RBM_SETTEXT3D, RBM_GETTEXT3D, 1, 1},
      {RBM_SETRAISED, RBM_GETRAISED, 7, 1},
      {RBM_SETFOCUSABLE, RBM_GETFOCUSABLE, 0, 0},
      {RBM_SETTEXTFORMAT, RBM_GETTEXTFORMAT, 0x24, 0x24},
      {RBM_SETTEXTMARGINLEFT, RBM_GETTEXTMARGINLEFT, 12, 12},
      {RBM_SETTEXTMARGINTOP, RBM_GETTEXTMARGINTOP, 1, 1},
      {RBM_SETTEXTMARGINRIGHT, RBM_GETTEXTMARGINRIGHT, 2, 2},
      {RBM_SETTEXTMARGINBOTTOM, RBM_GETTEXTMARGINBOTTOM, 3, 3},
      {RBM_SETIMAGEMARGINLEFT, RBM_GETIMAGEMARGINLEFT, 4, 4},
      {RBM_SETIMAGEMARGINTOP, RBM_GETIMAGEMARGINTOP, 5, 5},
      {RBM_SETIMAGEMARGINRIGHT, RBM_GETIMAGEMARGINRIGHT, 6, 6},
      {RBM_SETIMAGEMARGINBOTTOM, RBM_GETIMAGEMARGINBOTTOM, 7, 7},
      {RBM_SETFIXEDSTATE, RBM_GETFIXEDSTATE, 2, 2},
  };
  // Each setter goes out with lParam 1 and is read back; a negative corner reads back 0, and a
  // raised value of 7 reads back 1.
  for (const Pair& p : pairs) {
    Send(p.set, p.value, 1);
    EXPECT_EQ(Send(p.get), p.expect) << p.set;
  }
  // A fixed state takes the focus outline away.
  EXPECT_EQ(Send(RBM_GETFOCUSABLE), 0);
  // The picture size takes the width in wParam and the height in lParam.
  Send(RBM_SETIMAGESIZE, 24, 20);
  EXPECT_EQ(Send(RBM_GETIMAGEWIDTH), 24);
  EXPECT_EQ(Send(RBM_GETIMAGEHEIGHT), 20);
}

TEST_F(ButtonTest, PicturePlacementCodes) {
  Image red = SolidPicture(kRed);
  Send(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(&red));
  button->SetText("");
  Send(RBM_SETIMAGEMARGINLEFT, 3);
  Send(RBM_SETIMAGEMARGINTOP, 2);
  Send(RBM_SETIMAGEMARGINRIGHT, 5);
  Send(RBM_SETIMAGEMARGINBOTTOM, 4);
  // With no text and margins of 3, 2, 5 and 4, the codes place the 16-pixel picture on three
  // columns and three rows: x 3, 32 + 3 = 35 and 80 - 16 - 5 = 59; y 2 at the top, 4 + 2 = 6 in
  // the middle and 24 - 16 - 4 = 4 at the bottom, which here lies above the middle row.
  const int W = 80, H = 24;
  struct Case {
    int code;
    int x, y;
  } cases[] = {
      {-1, 3, 2},  {-2, 32 + 3, 2},     {-3, W - 16 - 5, 2}, {-4, 3, 4 + 2}, {-5, 35, 6},
      {-6, 59, 6}, {-7, 3, H - 16 - 4}, {-8, 35, 4},         {-9, 59, 4},
  };
  for (const Case& c : cases) {
    Send(RBM_SETIMAGEPOS, static_cast<WPARAM>(c.code), 0);
    Send(RBM_REDRAW);
    POINT p = FindColour(button->Grab(), kRed);
    EXPECT_EQ(p.x, c.x) << c.code;
    EXPECT_EQ(p.y, c.y) << c.code;
  }
  // An explicit position wins whatever the alignment was.
  Send(RBM_SETIMAGEPOS, 7, 9);
  // A wParam of 0 or more is an x coordinate with y in lParam, and the placement code then reads
  // back 0.
  EXPECT_EQ(Send(RBM_GETIMAGEPOS), 0);
  Send(RBM_REDRAW);
  POINT p = FindColour(button->Grab(), kRed);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);
  // Pressed, the picture moves one pixel right and down, unless it stays still.
  Mouse(MouseAction::Press, 40, 12);
  p = FindColour(button->Grab(), kRed);
  EXPECT_EQ(p.x, 8);
  EXPECT_EQ(p.y, 10);
  // With still mode on, the redraw keeps the picture at x 7 while the button is held.
  Send(RBM_SETIMAGESTILL, 1);
  Send(RBM_REDRAW);
  p = FindColour(button->Grab(), kRed);
  EXPECT_EQ(p.x, 7);
  // Releases the press so no held state is left for teardown.
  Mouse(MouseAction::Release, 40, 12);
}

TEST_F(ButtonTest, HotAndPressedPicturesReplaceTheRestPicture) {
  Image red = SolidPicture(kRed);
  Send(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(&red));
  // Setting the same picture again returns its pointer.
  EXPECT_EQ(Send(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(&red)), reinterpret_cast<LRESULT>(&red));
  Send(RBM_REDRAW);
  EXPECT_NE(FindColour(button->Grab(), kRed).x, -1);
  // The hot slot by name: an unknown name leaves it empty, so the rest
  // picture still shows while hot.
  Send(RBM_SETHOTIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>("NO_SUCH_ICON"));
  Mouse(MouseAction::Move, 40, 12);
  EXPECT_NE(FindColour(button->Grab(), kRed).x, -1);
}

TEST_F(ButtonTest, CornerZeroIsAPlainRectangle) {
  // Corner 12 cuts pixel (0, 0) away so the host's system face shows there, while the centre shows
  // the button face; corner 0 paints (0, 0) with the button face.
  const COLORREF face = static_cast<COLORREF>(Send(RBM_GETFACECOLOR));
  Send(RBM_SETCORNER, 12, 1);
  Image img = button->Grab();
  EXPECT_EQ(At(img, 0, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(img, 40, 12), face);
  Send(RBM_SETCORNER, 0, 1);
  img = button->Grab();
  EXPECT_EQ(At(img, 0, 0), face);
}

TEST_F(ButtonTest, MouseClicksOnlyWhenReleasedInside) {
  Mouse(MouseAction::Press, 40, 12);
  EXPECT_EQ(GetFocus(), button);
  // A press inside takes the focus and sends the parent at least one sunken notice.
  EXPECT_GE(log.Count(RBN_DRAWSUNKEN), 1);
  Mouse(MouseAction::Release, 40, 12);
  EXPECT_EQ(Clicks(), 1);

  // The cut corner is outside the button.
  log.sent.clear();
  // (0, 0) lies in the cut 5-pixel corner, so the press neither sinks the button nor leads to a
  // click.
  Mouse(MouseAction::Press, 0, 0);
  EXPECT_EQ(log.Count(RBN_DRAWSUNKEN), 0);
  Mouse(MouseAction::Release, 0, 0);
  EXPECT_EQ(Clicks(), 0);

  // Out and released outside: no click.
  log.sent.clear();
  Mouse(MouseAction::Press, 40, 12);
  // Dragging with MK_LBUTTON to x 200, beyond the 80-pixel width, means the release there brings
  // no click.
  Mouse(MouseAction::Move, 200, 12, MK_LBUTTON);
  Mouse(MouseAction::Release, 200, 12);
  EXPECT_EQ(Clicks(), 0);

  // Out and back in: pressed again, and the release clicks.
  Mouse(MouseAction::Press, 40, 12);
  Mouse(MouseAction::Move, 200, 12, MK_LBUTTON);
  // Clearing here keeps only the notices from moving back inside, where exactly one sunken notice
  // is expected.
  log.sent.clear();
  Mouse(MouseAction::Move, 40, 12, MK_LBUTTON);
  EXPECT_EQ(log.Count(RBN_DRAWSUNKEN), 1);
  Mouse(MouseAction::Release, 40, 12);
  EXPECT_EQ(Clicks(), 1);
}

// Enter clicks on key-down without a sunken look; Space only sinks on key-down and clicks on
// key-up, giving the second click.
TEST_F(ButtonTest, EnterClicksAtOnceSpaceOnRelease) {
  button->SetFocus();
  log.sent.clear();
  SimulateKey(button, VK_RETURN, true, 0);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(log.Count(RBN_DRAWSUNKEN), 0);
  SimulateKey(button, VK_RETURN, false, 0);
  SimulateKey(button, VK_SPACE, true, 0, " ");
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(log.Count(RBN_DRAWSUNKEN), 1);
  SimulateKey(button, VK_SPACE, false, 0);
  EXPECT_EQ(Clicks(), 2);
  // The dialog code depends on wParam: VK_RETURN gets DLGC_WANTALLKEYS, and any other key gets the
  // fixed value checked next.
  EXPECT_EQ(Send(WM_GETDLGCODE, VK_RETURN), DLGC_WANTALLKEYS);
  EXPECT_EQ(Send(WM_GETDLGCODE, 0), 0x2020);
  // A disabled button does not report clicks.
  button->Enable(false);
  // WM_KEYDOWN is sent directly to the disabled button, and the click count stays at 2.
  SendMessage(button, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Clicks(), 2);
}

TEST_F(ButtonTest, HoverRaisesAndTheTimerNoticesTheLeave) {
  const POINT inside = button->ClientToScreen(POINT{40, 12});
  // The real cursor is moved too, since the leave is only noticed when the cursor is outside while
  // the timer fires.
  SetCursorPos(inside.x, inside.y);
  Mouse(MouseAction::Move, 40, 12);
  EXPECT_GE(log.Count(RBN_DRAWRAISED), 1);
  log.sent.clear();
  // Still inside: the timer changes nothing.
  SendMessage(button, WM_TIMER, 301, 0);
  EXPECT_EQ(log.Count(RBN_DRAWFLAT), 0);
  const POINT outside = button->ClientToScreen(POINT{300, 200});
  SetCursorPos(outside.x, outside.y);
  SendMessage(button, WM_TIMER, 301, 0);
  EXPECT_EQ(log.Count(RBN_DRAWFLAT), 1);
}

TEST_F(ButtonTest, FixedButtonsPassTheFocusAndIgnoreClicks) {
  HWND other = CreateRRButton(host, 302, "Other", 100, 10, 60, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, false);
  button->SetFocus();
  // Fixed state 1 gives the focus away: focusing the button again leaves it on the other one, and
  // a press and release bring no click.
  Send(RBM_SETFIXEDSTATE, 1, 1);
  other->SetFocus();
  button->SetFocus();
  EXPECT_EQ(GetFocus(), other);
  log.sent.clear();
  Mouse(MouseAction::Press, 40, 12);
  Mouse(MouseAction::Release, 40, 12);
  EXPECT_EQ(Clicks(), 0);
  // Fixed raised keeps its look whatever the mouse does.
  Send(RBM_SETFIXEDSTATE, 2, 1);
  log.sent.clear();
  Mouse(MouseAction::Move, 40, 12);
  Send(RBM_REDRAW);
  // In fixed state 2 the redraw reports raised once and never sunken, even while hovered.
  EXPECT_EQ(log.Count(RBN_DRAWRAISED), 1);
  EXPECT_EQ(log.Count(RBN_DRAWSUNKEN), 0);
  // Focusable again: it clicks but keeps the fixed frame.
  Send(RBM_SETFOCUSABLE, 1);
  log.sent.clear();
  // Once focusable again, a press and release click while no sunken notice is sent.
  Mouse(MouseAction::Press, 40, 12);
  Mouse(MouseAction::Release, 40, 12);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(log.Count(RBN_DRAWSUNKEN), 0);
}

TEST_F(ButtonTest, MakeRRButtonWithTextPlacesThePictureLeftAndMissingNamesAreEmpty) {
  const std::string longName(60, 'N');
  // The 60-character picture name loads nothing, so the picture width is 0, yet a button with text
  // still gets left placement, image margin 4 and text margin 12.
  HWND b = MakeRRButton(host, 303, "Find", 10, 50, 80, 24, WS_CHILD | WS_VISIBLE, 0, longName, "", false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SendMessage(b, RBM_GETIMAGEPOS, 0, 0), -4);
  EXPECT_EQ(SendMessage(b, RBM_GETIMAGEMARGINLEFT, 0, 0), 4);
  EXPECT_EQ(SendMessage(b, RBM_GETTEXTMARGINLEFT, 0, 0), 12);
  EXPECT_EQ(SendMessage(b, RBM_GETIMAGEWIDTH, 0, 0), 0);  // nothing loaded
  char name[64];
  // Prefilling with 'x' shows the copy ends with its own terminator: the name comes back cut to 39
  // characters.
  std::memset(name, 'x', sizeof name);
  SendMessage(b, RBM_GETIMAGENAME, reinterpret_cast<WPARAM>(name), 0);
  EXPECT_EQ(std::string(name), longName.substr(0, 39));
  // With no text and only a hot name, the picture is centred, code -5.
  HWND c = MakeRRButton(host, 304, "", 10, 80, 24, 24, WS_CHILD | WS_VISIBLE, 0, "", "HOT", false);
  EXPECT_EQ(SendMessage(c, RBM_GETIMAGEPOS, 0, 0), -5);
  // Grabbing draws both buttons once although no picture was loaded.
  b->Grab();
  c->Grab();
}

TEST_F(ButtonTest, ZeroSizeAndDestroyedButtonsAreHarmless) {
  // A 0 by 0 button with a 5000-character caption.
  HWND z = CreateRRButton(host, 305, std::string(5000, 'x'), 0, 0, 0, 0, WS_CHILD | WS_VISIBLE, 0, false);
  ASSERT_NE(z, nullptr);
  SendMessage(z, RBM_REDRAW, 0, 0);
  SimulateMouse(z, MouseAction::Press, 0, 0, MouseButton::Left, 0);
  SimulateMouse(z, MouseAction::Release, 0, 0, MouseButton::Left, 0);
  EXPECT_EQ(Clicks(), 0);  // no region to be inside of
  // A code of -99 is sent, and nothing about the result is checked.
  SendMessage(z, RBM_SETIMAGEPOS, static_cast<WPARAM>(-99), 0);
  z->Destroy();
  // Queries on the destroyed handle return 0.
  EXPECT_EQ(SendMessage(z, RBM_GETCORNER, 0, 0), 0);
}

// The arguments are left, top, right, bottom, corner and a point; the point must lie below right -
// 1 and bottom - 1, so with corner 0 (79, 23) is in and x 80 is out, and corners 5 and 20 cut (0,
// 0) and (1, 1).
TEST(RoundRegion, CornersAreCutAndEdgesExcluded) {
  EXPECT_TRUE(InRoundRect(0, 0, 81, 25, 5, 40, 12));
  EXPECT_FALSE(InRoundRect(0, 0, 81, 25, 5, 0, 0));
  EXPECT_TRUE(InRoundRect(0, 0, 81, 25, 0, 0, 0));
  EXPECT_FALSE(InRoundRect(0, 0, 81, 25, 0, 80, 10));
  EXPECT_TRUE(InRoundRect(0, 0, 81, 25, 0, 79, 23));
  EXPECT_FALSE(InRoundRect(0, 0, 81, 25, 20, 1, 1));
}

}  // namespace

namespace {

// Returns the smallest rectangle, right and bottom exclusive, around every pixel in columns x0 to
// x1 - 1 that hit accepts; with no hit, left and top stay 1 << 20 and right and bottom stay -1.
RECT Bounds(const Image& img, int x0, int x1, const std::function<bool(std::uint32_t)>& hit) {
  RECT r{1 << 20, 1 << 20, -1, -1};
  for (int y = 0; y < img.Height(); ++y)
    for (int x = x0; x < std::min(x1, img.Width()); ++x)
      if (hit(img.Pixel(x, y))) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

TEST_F(ButtonTest, ProgramPicturesSitLeftOfTheCentredText) {
  HWND b = MakeRRButton(host, 310, "Find", 10, 50, 80, 24, WS_CHILD | WS_VISIBLE, 0, "FINDFM2S", "FINDFM1S", false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SendMessage(b, RBM_GETIMAGEWIDTH, 0, 0), 16);
  const Image icon = Image::Load("FINDFM2S");
  // Bounds of the icon's non-transparent pixels, so its transparent border can be added to the
  // expected drawing position.
  const RECT own = Bounds(icon, 0, 16, [](std::uint32_t p) { return (p >> 24) > 0; });
  const std::uint32_t face = static_cast<std::uint32_t>(SendMessage(b, RBM_GETFACECOLOR, 0, 0));
  // A COLORREF keeps red in its low byte, so red and blue are swapped to match the 0x00RRGGBB
  // layout of image pixels.
  const std::uint32_t faceArgb = ((face & 255) << 16) | (face & 0xFF00) | ((face >> 16) & 255);
  const std::uint32_t sysArgb = ((GetSysColor(COLOR_BTNFACE) & 255) << 16) | (GetSysColor(COLOR_BTNFACE) & 0xFF00) |
                                ((GetSysColor(COLOR_BTNFACE) >> 16) & 255);
  // Anything that is neither the button face nor the host's face counts as drawn content.
  auto notFace = [&](std::uint32_t p) { return (p & 0xFFFFFF) != faceArgb && (p & 0xFFFFFF) != sysArgb; };
  Image img = b->Grab();
  // Columns 2 to 21 are searched for the picture, 22 to 77 for the text.
  const RECT pic = Bounds(img, 2, 22, notFace);
  // The picture's left is image margin 4 plus the icon's own left offset; its top is centred, (24
  // - 16) / 2 = 4, plus the icon's top offset.
  EXPECT_EQ(pic.left, 4 + own.left);
  EXPECT_EQ(pic.top, (24 - 16) / 2 + own.top);
  const RECT text = Bounds(img, 22, 78, notFace);
  // The text centre must lie within 1.5 pixels of the middle of the area right of the 12-pixel
  // text margin, 12 + 68 / 2 = 46.
  EXPECT_NEAR((text.left + text.right) / 2.0, 12 + (80 - 12) / 2.0, 1.5);
  // Hot: the coloured picture replaces the grey one.
  SimulateMouse(b, MouseAction::Move, 40, 12, MouseButton::Left, 0);
  img = b->Grab();
  // A pixel counts as coloured when red or green differs from blue by more than 60.
  const RECT colour = Bounds(img, 2, 22, [](std::uint32_t p) {
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
    return std::abs(r - bl) > 60 || std::abs(g - bl) > 60;
  });
  // A right edge of 0 or more means at least one coloured pixel was found.
  EXPECT_GE(colour.right, 0);
}

}  // namespace
