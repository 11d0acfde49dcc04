// The rounded button and the progress bar as a screen reader reads them
// (through Qt's accessibility API), the events they raise, and the focus
// ring of the rounded button measured in pixels in light and dark palettes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "controls/control_host.h"
#include "controls/control_util.h"
#include "controls/progress_bar.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "platform/accessible.h"
#include "platform/sys_colors.h"
#include "platform/test_input.h"
#include "platform/window_host.h"

using namespace platform;
using namespace mirt;
using namespace mirt_test;

namespace {

// Asks Qt for the accessibility interface of the widget hosting the control, which is what a
// screen reader reads.
QAccessibleInterface* Acc(HWND w) { return QAccessible::queryAccessibleInterface(w->host()); }
std::string Utf8(const QString& s) { return s.toStdString(); }

// Function-local statics let Record, a plain function installed as the hook, reach them without
// captures; SetUp clears both before each test.
std::vector<std::pair<QAccessible::Event, QObject*>>& Events() {
  static std::vector<std::pair<QAccessible::Event, QObject*>> e;
  return e;
}
std::vector<QVariant>& Values() {
  static std::vector<QVariant> v;
  return v;
}
// Keeps the type and source of every event, and for ValueChanged also the announced value, so a
// test can check what was announced and not only that something was.
void Record(QAccessibleEvent* ev) {
  Events().emplace_back(ev->type(), ev->object());
  if (ev->type() == QAccessible::ValueChanged)
    Values().push_back(static_cast<QAccessibleValueChangeEvent*>(ev)->value());
}
// Counts events of one type raised by the given control's host widget; events from other controls
// are ignored.
int Count(QAccessible::Event type, HWND w) {
  int n = 0;
  for (const auto& [t, o] : Events())
    if (t == type && o == w->host()) ++n;
  return n;
}

class AccessibleControlsTest : public ::testing::Test {
 protected:
  // The hook goes in after the vectors are cleared, so each test sees only its own controls'
  // events.
  void SetUp() override {
    host = MakeHost(&log);
    Events().clear();
    Values().clear();
    SetAccessibleEventHookForTest(&Record);
  }
  // The hook is removed before the host is dropped, so events raised during teardown are not
  // recorded and the next test starts without a hook.
  void TearDown() override {
    SetAccessibleEventHookForTest(nullptr);
    DropHost(host);
  }
  HostLog log;
  HWND host = nullptr;
};

TEST_F(AccessibleControlsTest, RoundedButtonReadsAsAPushButtonOrAStatusText) {
  HWND find = MakeRRButton(host, 301, "&Find", 10, 10, 80, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, "FINDFM2S",
                           "FINDFM1S", false);
  HWND search =
      MakeRRButton(host, 302, " &Search", 100, 10, 80, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, "", "", false);
  HWND status = CreateRRButton(host, 303, "1234 bytes, 2 replies", 10, 40, 200, 20, WS_CHILD | WS_VISIBLE, 0, false);
  SendMessage(status, RBM_SETFIXEDSTATE, 1, 0);
  SetToolTip(find, " Find topics containing the search text ");

  QAccessibleInterface* a = Acc(find);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::PushButton);
  // The name drops the mnemonic's '&' and a leading blank as in " &Search"; the description is the
  // tooltip with its outer blanks trimmed.
  EXPECT_EQ(Utf8(a->text(QAccessible::Name)), "Find");
  EXPECT_EQ(Utf8(a->text(QAccessible::Description)), "Find topics containing the search text");
  EXPECT_EQ(Utf8(Acc(search)->text(QAccessible::Name)), "Search");
  ASSERT_NE(a->actionInterface(), nullptr);
  const QString press = QAccessibleActionInterface::pressAction();
  EXPECT_TRUE(a->actionInterface()->actionNames().contains(press));
  // The '&' before F gives the press action the key binding Alt+F.
  EXPECT_EQ(a->actionInterface()->keyBindingsForAction(press), QStringList{"Alt+F"});
  EXPECT_TRUE(a->state().focusable);
  EXPECT_FALSE(a->state().focused);
  EXPECT_FALSE(a->state().pressed);
  EXPECT_FALSE(a->state().defaultButton);
  HWND okButton =
      MakeRRButton(host, IDOK, "&Ok", 100, 40, 80, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, "", "", false);
  // A button with the id IDOK reads as the default button; the Find button does not.
  EXPECT_TRUE(Acc(okButton)->state().defaultButton);

  QAccessibleInterface* s = Acc(status);
  // After RBM_SETFIXEDSTATE the button reads as a status text: role StatusBar, not focusable and
  // without a press action.
  EXPECT_EQ(s->role(), QAccessible::StatusBar);
  EXPECT_EQ(Utf8(s->text(QAccessible::Name)), "1234 bytes, 2 replies");
  EXPECT_FALSE(s->state().focusable);
  EXPECT_FALSE(s->actionInterface() && s->actionInterface()->actionNames().contains(press));

  // The press action clicks as BM_CLICK does; a disabled button does not click.
  a->actionInterface()->doAction(press);
  EXPECT_EQ(log.Count(WM_COMMAND, BN_CLICKED), 0) << "the click waits for the reader's call to return";
  DoEvents();
  EXPECT_EQ(log.Count(WM_COMMAND, BN_CLICKED), 1);
  find->Enable(false);
  EXPECT_TRUE(a->state().disabled);
  // A disabled button ignores the press action, so the count stays 1 after the events are pumped.
  a->actionInterface()->doAction(press);
  DoEvents();
  EXPECT_EQ(log.Count(WM_COMMAND, BN_CLICKED), 1);
  find->Enable(true);
  if (s->actionInterface()) s->actionInterface()->doAction(press);
  DoEvents();
  // The status text does not click either.
  EXPECT_EQ(log.Count(WM_COMMAND, BN_CLICKED), 1);

  // Focus and the pressed look of Space are read and announced.
  // (The pumps above let the host's activation move the focus already.)
  search->SetFocus();
  const int focusEvents = Count(QAccessible::Focus, find);
  // Focus was moved to the Search button first, so this SetFocus is a real change and raises
  // exactly one Focus event.
  find->SetFocus();
  EXPECT_TRUE(a->state().focused);
  EXPECT_EQ(Count(QAccessible::Focus, find), focusEvents + 1);
  // Space down shows the pressed look and Space up clears it; each change raises a StateChanged,
  // two in all, and the release clicks, making the click count 2.
  SendMessage(find, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(a->state().pressed);
  SendMessage(find, WM_KEYUP, VK_SPACE, 0);
  EXPECT_FALSE(a->state().pressed);
  EXPECT_EQ(Count(QAccessible::StateChanged, find), 2);
  EXPECT_EQ(log.Count(WM_COMMAND, BN_CLICKED), 2);
}

TEST_F(AccessibleControlsTest, ProgressBarReadsItsValueAndAnnouncesChanges) {
  HWND bar = CreatePGBar3D(host, 40, "", 5, 12, 190, 15, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, false);
  // The maximum comes in wParam, giving a range of 0 to 100.
  SendMessage(bar, P3DM_SETRANGE, 100, 0);
  SendMessage(bar, P3DM_BUILDBAR, 0, 1);
  QAccessibleInterface* a = Acc(bar);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::ProgressBar);
  ASSERT_NE(a->valueInterface(), nullptr);
  EXPECT_EQ(a->valueInterface()->minimumValue().toInt(), 0);
  EXPECT_EQ(a->valueInterface()->maximumValue().toInt(), 100);

  // Each step gives the value expected after one message and whether a ValueChanged follows: a
  // repeated 42 and a step up at the maximum change nothing and stay silent, and 150 is clamped to
  // 100.
  struct Step {
    UINT msg;
    WPARAM wp;
    int value;
    bool announced;
  } steps[] = {
      {P3DM_STEPUP, 0, 1, true},     {P3DM_SETPOS, 42, 42, true},  {P3DM_SETPOS, 42, 42, false},
      {P3DM_SETPOS, 150, 100, true}, {P3DM_STEPUP, 0, 100, false}, {P3DM_STEPDOWN, 0, 99, true},
  };
  int announced = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.value);
    SendMessage(bar, s.msg, s.wp, 1);
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), s.value);
    // The value text is the position followed by "%", for example "42%".
    EXPECT_EQ(Utf8(a->text(QAccessible::Value)), std::to_string(s.value) + "%");
    if (s.announced) ++announced;
    // ASSERT stops at the first step whose count is wrong, so later steps don't report follow-on
    // failures.
    ASSERT_EQ(Count(QAccessible::ValueChanged, bar), announced);
    if (s.announced) {
      // The announced value is the new, clamped position: 100 for the SETPOS of 150.
      EXPECT_EQ(Values().back().toInt(), s.value);
    }
  }
}

// The ring is measured where it crosses the middle of the top edge and of
// the left edge: on a flat button the pale line of the old mark stays
// outermost and the ring lies two pixels in; on a raised one (the sort
// headers) it lies inside the raised edge and the old darker mark.
TEST_F(AccessibleControlsTest, FocusedRoundedButtonShowsARingThatStandsOutInLightAndDarkPalettes) {
  for (bool dark : {false, true}) {
    for (bool raised : {false, true}) {
      SCOPED_TRACE(std::string(dark ? "dark" : "light") + (raised ? " raised" : " flat"));
      UseDarkPaletteForTest(dark);
      // A fresh pair of buttons is made for each of the four combinations, and both are destroyed
      // at the end of the pass.
      HWND b = MakeRRButton(host, 310, "&Find", 10, 10, 80, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, "", "", false);
      HWND other =
          MakeRRButton(host, 311, "&Info", 100, 10, 80, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, "", "", false);
      if (raised) SendMessage(b, RBM_SETRAISED, 1, 0);
      // Focus goes to the other button first, so the first grab shows b without the focus.
      other->SetFocus();
      SendMessage(b, RBM_REDRAW, 0, 0);
      const Image unfocused = b->Grab();
      b->SetFocus();
      SendMessage(b, RBM_REDRAW, 0, 0);
      const Image focused = b->Grab();
      if (const char* dir = std::getenv("MIRT_SCREENSHOT_DIR"))
        focused.SavePng(std::string(dir) + "/focus_" + (dark ? "dark" : "light") + (raised ? "_raised" : "") + ".png");

      // The ring lies 2 pixels in on a flat button and 3 on a raised one; mid is the middle column
      // of the top edge.
      const int mid = focused.Width() / 2, inset = raised ? 3 : 2;
      const COLORREF face = At(focused, 6, focused.Height() / 2);
      // The pixel at x = 6, mid height, lies inside the ring on the face; the colour from
      // RBM_GETFACECOLOR is compared on its low 24 bits.
      EXPECT_EQ(face, static_cast<COLORREF>(SendMessage(b, RBM_GETFACECOLOR, 0, 0)) & 0xFFFFFF);
      if (!raised) {
        EXPECT_EQ(At(focused, mid, 0), GetSysColor(COLOR_INFOBK)) << "the pale mark stays";
      }
      const COLORREF ring = At(focused, mid, inset);
      // The ring is two pixels thick at the top, and the left edge at mid height shows the same
      // colour.
      EXPECT_EQ(At(focused, mid, inset + 1), ring);
      EXPECT_EQ(At(focused, inset, focused.Height() / 2), ring);
      EXPECT_EQ(ring, FocusMarkColour(face));
      // The ring must reach 3:1 against both the face and the window's button face, so it stands
      // out on either side.
      EXPECT_GE(ContrastRatio(ring, face), 3.0);
      EXPECT_GE(ContrastRatio(ring, GetSysColor(COLOR_BTNFACE)), 3.0) << "against the window around the button";
      const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
      // When the highlight already reaches 3:1 against the face the ring is the highlight itself;
      // otherwise it is adjusted, and the 4.5 bound checks it moved no further than needed.
      if (ContrastRatio(highlight, face) >= 3.0) {
        EXPECT_EQ(ring, highlight);
      } else {  // the highlight's hue, moved away from the face just enough
        EXPECT_GT(GetBValue(ring), GetRValue(ring)) << "the dark palette's highlight is blue";
        EXPECT_LT(ContrastRatio(ring, face), 4.5);
      }
      // Without the focus there is no ring.
      EXPECT_EQ(At(unfocused, mid, inset), face);
      EXPECT_EQ(At(unfocused, mid, inset + 1), face);
      b->Destroy();
      other->Destroy();
    }
  }
  // The palette returns to light so later tests draw in the default colours.
  UseDarkPaletteForTest(false);
}

// The selected row of a grid without the focus: its text must read at 4.5:1
// against the row in both palettes, the row staying the desktop's grey; with
// the focus the row keeps the highlight colour. Measured in the painted
// pixels: the band that differs from the unselected grid is the row.
TEST_F(AccessibleControlsTest, UnfocusedSelectedRowTextReadsInLightAndDarkPalettes) {
  std::vector<std::string> rows;
  for (int i = 0; i < 3; ++i)
    rows.push_back("Wide topic WWW " + std::to_string(i) + "\tMMM author\tMarch 05, 2002 03:45 PM\t0\t1\t10\t2");
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    UseDarkPaletteForTest(dark);
    HWND grid = CreateVList32(host, 1064, 0, 0, 436, 83, false);
    HWND other = MakeRRButton(host, 311, "&Info", 0, 90, 80, 24, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, "", "", false);
    // VLM_SETLIST takes the row array and the last index, so 2 means three rows; the following
    // SETCURSEL of -1 starts with nothing selected.
    SendMessage(grid, VLM_SETLIST, reinterpret_cast<WPARAM>(rows.data()), 2);
    SendMessage(grid, VLM_SETCURSEL, static_cast<WPARAM>(-1), 0);
    other->SetFocus();
    SendMessage(grid, VLM_UPDATE, 0, 0);
    const Image plain = grid->Grab();
    // Selecting row 1 while the other button holds the focus gives the unfocused selection look.
    SendMessage(grid, VLM_SETCURSEL, 1, 1);
    const Image unfocused = grid->Grab();
    grid->SetFocus();
    SendMessage(grid, VLM_UPDATE, 0, 0);
    const Image focused = grid->Grab();
    if (const char* dir = std::getenv("MIRT_SCREENSHOT_DIR"))
      unfocused.SavePng(std::string(dir) + "/grid_unfocused_" + (dark ? "dark" : "light") + ".png");

    // The rows of pixels that the selection changed, without its outline.
    int top = -1, bottom = -1;
    // Any pixel differing between the plain and unfocused grabs puts its row in the band; the
    // break moves on after the first difference, since one is enough.
    for (int y = 0; y < plain.Height(); ++y)
      for (int x = 0; x < plain.Width(); ++x)
        if (At(plain, x, y) != At(unfocused, x, y)) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    ASSERT_GE(top, 0);
    // The band must be more than 6 rows high, so the range top + 2 to bottom - 2 still holds
    // pixels once the outline is skipped.
    ASSERT_GT(bottom - top, 6);
    // The row's colour is its most common pixel; its text the pixel that
    // stands out most from it.
    auto measure = [&](const Image& img, COLORREF* row, COLORREF* text) {
      std::map<COLORREF, int> counts;
      // The 2-pixel margins and x starting at 4 leave out the selection outline; only the left
      // half of the grid is counted.
      for (int y = top + 2; y <= bottom - 2; ++y)
        for (int x = 4; x < img.Width() / 2; ++x) ++counts[At(img, x, y)];
      *row =
          std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
      *text = *row;
      for (const auto& [c, n] : counts)
        if (ContrastRatio(c, *row) > ContrastRatio(*text, *row)) *text = c;
    };
    COLORREF row = 0, text = 0;
    measure(unfocused, &row, &text);
    // The unfocused selection must show white text at 4.5:1 or more on a grey no lighter than
    // COLOR_BTNSHADOW.
    EXPECT_EQ(text, RGB(255, 255, 255));
    EXPECT_GE(ContrastRatio(text, row), 4.5) << std::hex << row;
    EXPECT_EQ(GetRValue(row), GetGValue(row)) << "still a grey";
    EXPECT_EQ(GetGValue(row), GetBValue(row)) << "still a grey";
    EXPECT_LE(GetGValue(row), GetGValue(GetSysColor(COLOR_BTNSHADOW))) << "the shadow grey or darker";
    measure(focused, &row, &text);
    // With the focus the row's most common colour is the highlight.
    EXPECT_EQ(row, GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF) << "with the focus the look is unchanged";
    grid->Destroy();
    other->Destroy();
  }
  UseDarkPaletteForTest(false);
}

// The grid reads as a four-column table of the rows it shows; a list shown
// is announced as new rows, a moved selection once, and cells past the end of
// a shorter list stop being valid.
TEST_F(AccessibleControlsTest, TopicGridReadsAsATableOfItsRows) {
  HWND grid = CreateVList32(host, 1064, 0, 16, 436, 83, false);
  ASSERT_NE(grid, nullptr);
  QAccessibleInterface* a = Acc(grid);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Table);
  QAccessibleTableInterface* table = a->tableInterface();
  ASSERT_NE(table, nullptr);
  // An empty grid still has four columns, but no cells and no row that can be selected.
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(table->columnCount(), 4);
  EXPECT_EQ(table->cellAt(0, 0), nullptr);
  EXPECT_TRUE(table->selectedRows().isEmpty());
  EXPECT_FALSE(table->selectRow(0));

  std::vector<std::string> rows;
  for (int i = 0; i < 3; ++i)
    rows.push_back("Topic " + std::to_string(i) + "\tauthor " + std::to_string(i) +
                   "\tMarch 05, 2002 03:45 PM\t0\t1\t10\t" + std::to_string(i + 2));
  SendMessage(grid, VLM_SETLIST, reinterpret_cast<WPARAM>(rows.data()), 2);
  SendMessage(grid, VLM_UPDATE, 0, 0);
  // Showing a list raises one TableModelChanged; cell (2, 1) then reads the third record's author.
  EXPECT_EQ(Count(QAccessible::TableModelChanged, grid), 1);
  EXPECT_EQ(table->rowCount(), 3);
  QAccessibleInterface* last = table->cellAt(2, 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Utf8(last->text(QAccessible::Name)), "author 2");
  // Every cell's name equals the text GridCellText gives for that row and column.
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(Utf8(table->cellAt(2, c)->text(QAccessible::Name)), GridCellText(grid, 2, static_cast<GridColumn>(c)));

  SendMessage(grid, VLM_SETCURSEL, 1, 1);
  // Selecting the same row twice raises the Selection event only once.
  SendMessage(grid, VLM_SETCURSEL, 1, 1);
  EXPECT_EQ(Count(QAccessible::Selection, grid), 1);
  EXPECT_EQ(table->selectedRows(), QList<int>{1});
  // selectRow moves the grid's selection, reported by VLM_GETCURSEL, marks the cell fetched
  // earlier as selected and raises a second Selection event.
  EXPECT_TRUE(table->selectRow(2));
  EXPECT_EQ(SendMessage(grid, VLM_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(last->tableCellInterface()->isSelected());
  EXPECT_EQ(Count(QAccessible::Selection, grid), 2);

  // Last index 0 leaves one row; the cell kept from row 2 turns invalid while row 0's cell stays
  // valid.
  SendMessage(grid, VLM_SETLIST, reinterpret_cast<WPARAM>(rows.data()), 0);
  SendMessage(grid, VLM_UPDATE, 0, 0);
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_FALSE(last->isValid());
  EXPECT_TRUE(table->cellAt(0, 0)->isValid());
}

// A cell's rectangle is where its text is painted: the topic's blue ink in
// the first column's, the name's red in the second's; rows scrolled away
// lie outside the window and read as off-screen.
TEST_F(AccessibleControlsTest, GridCellsLieWhereTheirTextIsPainted) {
  HWND grid = CreateVList32(host, 1064, 0, 16, 436, 83, false);
  std::vector<std::string> rows;
  for (int i = 0; i < 20; ++i)
    rows.push_back("Topic WWW " + std::to_string(i) + "\tMMM author\tMarch 05, 2002 03:45 PM\t0\t1\t10\t2");
  SendMessage(grid, VLM_SETLIST, reinterpret_cast<WPARAM>(rows.data()), 19);
  SendMessage(grid, VLM_UPDATE, 0, 0);
  QAccessibleTableInterface* table = Acc(grid)->tableInterface();
  ASSERT_NE(table, nullptr);
  // Converts a cell's screen rectangle to client coordinates so it can be compared with pixels of
  // a grab.
  auto client = [&](int r, int c) {
    const QRect q = table->cellAt(r, c)->rect();
    const POINT p = grid->ScreenToClient(POINT{q.x(), q.y()});
    return RECT{p.x, p.y, p.x + q.width(), p.y + q.height()};
  };
  for (int top : {0, 5}) {
    SCOPED_TRACE("top row " + std::to_string(top));
    SendMessage(grid, VLM_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    SendMessage(grid, VLM_UPDATE, 0, 0);
    const Image img = grid->Grab();
    // Counts pixels, within the image's bounds, that are strongly blue (blue above 150, red below
    // 100) or strongly red (the reverse).
    auto ink = [&](const RECT& r, bool blue) {
      int n = 0;
      for (int y = std::max(r.top, 0); y < std::min(r.bottom, img.Height()); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, img.Width()); ++x) {
          const COLORREF c = At(img, x, y);
          if (blue ? (GetBValue(c) > 150 && GetRValue(c) < 100) : (GetRValue(c) > 150 && GetBValue(c) < 100)) ++n;
        }
      return n;
    };
    // The first visible row starts at client y 0 whichever row is on top.
    EXPECT_EQ(client(top, 0).top, 0);
    for (int r = top; r < top + 3; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      EXPECT_GT(ink(client(r, 0), true), 0);
      EXPECT_EQ(ink(client(r, 0), false), 0);
      EXPECT_GT(ink(client(r, 1), false), 0);
      EXPECT_EQ(ink(client(r, 1), true), 0);
      // Columns touch with no gap, each row begins where the one above ends, and the last column
      // reaches the client's right edge.
      for (int c = 0; c + 1 < 4; ++c) EXPECT_EQ(client(r, c).right, client(r, c + 1).left);
      EXPECT_EQ(client(r + 1, 0).top, client(r, 0).bottom);
      EXPECT_EQ(client(r, 3).right, grid->ClientRect().right);
      EXPECT_FALSE(table->cellAt(r, 2)->state().offscreen);
    }
    // Row top + 10 lies below the window and reads as off-screen.
    EXPECT_TRUE(table->cellAt(top + 10, 0)->state().offscreen);
    EXPECT_GE(client(top + 10, 0).top, grid->ClientRect().bottom);
    if (top > 0) {
      EXPECT_TRUE(table->cellAt(0, 0)->state().offscreen);
      // With row 5 on top, row 0 ends at or above client y 0.
      EXPECT_LT(client(0, 0).bottom, 1);
    }
  }
}

TEST(ContrastRatio, FollowsTheRelativeLuminanceFormula) {
  // The ratio is (L1 + 0.05) / (L2 + 0.05) with the lighter luminance on top, so argument order
  // doesn't matter. Red has luminance 0.2126: 1.05 / 0.2626 = 4.0; blue, at 0.0722, against black:
  // 0.1222 / 0.05 = 2.44.
  const struct {
    COLORREF a, b;
    double ratio;
  } cases[] = {
      {RGB(0, 0, 0), RGB(255, 255, 255), 21.0},       {RGB(255, 255, 255), RGB(0, 0, 0), 21.0},
      {RGB(119, 119, 119), RGB(255, 255, 255), 4.48}, {RGB(255, 0, 0), RGB(255, 255, 255), 4.0},
      {RGB(0, 0, 255), RGB(0, 0, 0), 2.44},           {RGB(128, 128, 128), RGB(128, 128, 128), 1.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a << " " << c.b;
}

}  // namespace
