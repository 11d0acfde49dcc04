// The boundary between the topic grid and the viewer: dragged with the mouse,
// moved with Ctrl+Shift+Up/Down, kept in mirt.ini across runs, and a bad
// stored value gives the standard layout. Also: the window's place and size
// come back exactly, on a high-density screen too (the suite runs once more
// at 200% on a large screen).
#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/std_control_messages.h"
#include "platform/test_input.h"
#include "platform/window_host.h"

#include "main_window_harness.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr int kGrid = 1064, kFrame = 1065, kViewer = 1074, kForumList = 1044, kBack = 2072, kStatus = 300;
constexpr int kTopics = 80;

// A forum of kTopics topics as FORUM1.IDX and .DAT.
void WriteForum(const fs::path& dir) {
  std::string idx, dat;
  for (int k = 0; k < kTopics; ++k) {
    const std::string subject = "Topic " + std::to_string(k);
    const std::string text = "Topic: http://forum.invalid/t/" + std::to_string(k) + "\n\nSubject: " + subject +
                             "\nAuthor:  someone, member\nDate:    March 05, 2002 03:45 PM\n\nBody " +
                             std::to_string(k) + "\n";
    idx += subject + "\tsomeone\tMarch 05, 2002 03:45 PM\t" + std::to_string(k) + "\t" +
           std::to_string(dat.size() + 1) + "\t" + std::to_string(text.size()) + "\n";
    dat += text;
  }
  std::ofstream(dir / "FORUM1.IDX", std::ios::binary) << idx;
  std::ofstream(dir / "FORUM1.DAT", std::ios::binary) << dat;
}

// Where the parts of the window stand, to compare two layouts.
struct Layout {
  RECT frame, grid, viewer, forumList, back, status;
  bool operator==(const Layout& o) const {
    auto same = [](const RECT& a, const RECT& b) {
      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    return same(frame, o.frame) && same(grid, o.grid) && same(viewer, o.viewer) && same(forumList, o.forumList) &&
           same(back, o.back) && same(status, o.status);
  }
};

void PrintTo(const Layout& l, std::ostream* os) {
  for (const RECT& r : {l.frame, l.grid, l.viewer, l.forumList, l.back, l.status})
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ") ";
}

class PaneLayoutTest : public MainWindowHarness {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTestFolder("mirt-pane");
    WriteForum(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void Run(const std::function<void(HWND)>& script) {
    app = mirt::MakeAppState(dir.string());
    mirt::ReadSettings(app.settingsPath, app.settings);
    RunWindow(script);
  }
  void ChooseForum() {
    RECT r;
    SendMessage(Item(kForumList), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    SimulateMouse(Item(kForumList), MouseAction::Press, 60, (r.top + r.bottom) / 2, MouseButton::Left, MK_LBUTTON);
    SimulateMouse(Item(kForumList), MouseAction::Release, 60, (r.top + r.bottom) / 2, MouseButton::Left, 0);
    Pump();
  }
  // The grid's row height as the grid itself reports a row's place.
  int RowHeight() {
    const AccInfo cell = GetAccInfo(Item(kGrid), 1);
    EXPECT_TRUE(cell.hasRect);
    return cell.rect.Height();
  }
  // The rows the grid shows whole: the rows it does not report as scrolled
  // away, checked against its client height.
  int ShownRows() {
    HWND grid = Item(kGrid);
    const int columns = GetAccInfo(grid, 0).childCount / kTopics;
    int shown = 0;
    for (int row = 0; row < kTopics; ++row)
      if (!(GetAccInfo(grid, row * columns + 1).states & ACC_OFFSCREEN)) ++shown;
    return shown;
  }
  Layout Now() {
    return {Item(kFrame)->RectInParent(),  Item(kGrid)->RectInParent(), Item(kViewer)->RectInParent(),
            Item(kForumList)->RectInParent(), Item(kBack)->RectInParent(), Item(kStatus)->RectInParent()};
  }
  // A point on the band between the grid's frame and the viewer that no
  // control covers: below the frame, right of the word-wrap box.
  POINT BandPoint() {
    const RECT frame = Item(kFrame)->RectInParent();
    const RECT viewer = Item(kViewer)->RectInParent();
    return {main->ClientRect().right - 3, (frame.bottom + viewer.top) / 2};
  }
  void Drag(POINT from, int dy) {
    SimulateMouse(main, MouseAction::Move, from.x, from.y, MouseButton::None, 0);
    SimulateMouse(main, MouseAction::Press, from.x, from.y, MouseButton::Left, MK_LBUTTON);
    // In steps, as a hand moves it: the layout follows each.
    for (int i = 1; i <= 4; ++i)
      SimulateMouse(main, MouseAction::Move, from.x, from.y + dy * i / 4, MouseButton::None, MK_LBUTTON);
    SimulateMouse(main, MouseAction::Release, from.x, from.y + dy, MouseButton::Left, 0);
    Pump();
  }
  void Key(HWND w, int vk, WPARAM mk) {
    SimulateKey(w, vk, true, mk);
    SimulateKey(w, vk, false, mk);
    Pump();
  }
  std::string IniText() { return testsupport::ReadAll(dir / "mirt.ini"); }
  void SetIniKey(const std::string& line) {
    std::string ini = IniText();
    const size_t at = ini.find("[Program]\r\n");
    ASSERT_NE(at, std::string::npos);
    ini.insert(at + 11, line + "\r\n");
    testsupport::WriteAll(dir / "mirt.ini", ini);
  }
  // Checks what a layout with the grid rows high must hold.
  void ExpectWholeRowsAndAttachedViewer(const Layout& before, const Layout& after) {
    const int rowHeight = RowHeight();
    EXPECT_EQ(Item(kGrid)->ClientRect().Height() % rowHeight, 0);
    EXPECT_EQ(ShownRows(), Item(kGrid)->ClientRect().Height() / rowHeight);
    // What lies below the grid moved with it, the forum list grew as much and
    // the viewer still reaches the bottom.
    const int moved = after.frame.bottom - before.frame.bottom;
    EXPECT_EQ(after.viewer.top - before.viewer.top, moved);
    EXPECT_EQ(after.back.top - before.back.top, moved);
    EXPECT_EQ(after.status.top - before.status.top, moved);
    EXPECT_EQ(after.forumList.Height() - before.forumList.Height(), moved);
    EXPECT_EQ(after.viewer.bottom, main->ClientRect().bottom + 2);
  }

  fs::path dir;
};

TEST_F(PaneLayoutTest, DraggingTheBoundaryMovesItByWholeRowsWithinItsLimits) {
  int rowsAfterDrag = 0;
  Run([&](HWND w) {
    w->SetClientSize(700, 560);
    Pump();
    ChooseForum();
    Shot(w, "pane-before-drag");
    const Layout before = Now();
    const int rowHeight = RowHeight();
    const int rowsBefore = Item(kGrid)->ClientRect().Height() / rowHeight;

    // The resize cursor over the band, the arrow off it.
    const POINT band = BandPoint();
    SimulateMouse(w, MouseAction::Move, band.x, band.y, MouseButton::None, 0);
    EXPECT_EQ(w->host()->cursor().shape(), Qt::SizeVerCursor);
    SimulateMouse(w, MouseAction::Move, band.x, before.frame.top - 2, MouseButton::None, 0);
    EXPECT_EQ(w->host()->cursor().shape(), Qt::ArrowCursor);

    // Three rows down: the grid grows by three rows, to within half a row
    // (the standard layout may end in part of a row), and shows whole rows.
    const int heightBefore = Item(kGrid)->ClientRect().Height();
    Drag(band, 3 * rowHeight);
    EXPECT_LE(std::abs(Item(kGrid)->ClientRect().Height() - (heightBefore + 3 * rowHeight)), rowHeight / 2);
    EXPECT_GE(ShownRows(), rowsBefore + 3);
    EXPECT_EQ(GetCapture(), nullptr);
    ExpectWholeRowsAndAttachedViewer(before, Now());
    Shot(w, "pane-after-drag");
    rowsAfterDrag = ShownRows();

    // Far up: the grid keeps two rows. Far down: the viewer keeps 60 pixels.
    Drag(BandPoint(), -2000);
    EXPECT_EQ(ShownRows(), 2);
    ExpectWholeRowsAndAttachedViewer(before, Now());
    Drag(BandPoint(), 2000);
    EXPECT_GE(Item(kViewer)->RectInParent().Height(), 60);
    EXPECT_LT(Item(kViewer)->RectInParent().Height(), 60 + rowHeight);
    ExpectWholeRowsAndAttachedViewer(before, Now());

    // A press above the band drags nothing.
    const Layout held = Now();
    Drag(POINT{band.x, before.frame.top - 2}, 3 * rowHeight);
    EXPECT_TRUE(Now() == held);
    Drag(BandPoint(), -(ShownRows() - rowsAfterDrag) * rowHeight);
    EXPECT_EQ(ShownRows(), rowsAfterDrag);
  });
  EXPECT_NE(IniText().find("GridRows=" + std::to_string(rowsAfterDrag) + "\r\n"), std::string::npos) << IniText();

  // The next run opens with the same rows, and a resized window keeps them.
  Run([&](HWND w) {
    ChooseForum();
    EXPECT_EQ(ShownRows(), rowsAfterDrag);
    w->SetClientSize(760, 640);
    Pump();
    EXPECT_EQ(ShownRows(), rowsAfterDrag);
    EXPECT_EQ(Item(kViewer)->RectInParent().bottom, w->ClientRect().bottom + 2);
  });
}

TEST_F(PaneLayoutTest, CtrlShiftUpAndDownMoveTheBoundaryARowAtATime) {
  int rows = 0;
  Run([&](HWND w) {
    w->SetClientSize(700, 560);
    Pump();
    ChooseForum();
    const Layout before = Now();
    const int rowsBefore = Item(kGrid)->ClientRect().Height() / RowHeight();
    HWND grid = Item(kGrid);
    grid->SetFocus();
    Key(grid, VK_DOWN, MK_CONTROL | MK_SHIFT);
    Key(grid, VK_DOWN, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(ShownRows(), rowsBefore + 2);
    ExpectWholeRowsAndAttachedViewer(before, Now());
    // From the viewer too, and the focus stays where it was.
    Item(kViewer)->SetFocus();
    Key(Item(kViewer), VK_UP, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(ShownRows(), rowsBefore + 1);
    EXPECT_EQ(GetFocus(), Item(kViewer));
    rows = ShownRows();
  });
  EXPECT_NE(IniText().find("GridRows=" + std::to_string(rows) + "\r\n"), std::string::npos) << IniText();
}

TEST_F(PaneLayoutTest, AMissingOrBadGridRowsGivesTheStandardLayout) {
  // No key at all: the standard layout, and the file gets no GridRows. (The
  // first run only places the window: a first start lays it out before it
  // has its frame.)
  Run([&](HWND) {});
  Layout standard{};
  Run([&](HWND) { standard = Now(); });
  EXPECT_EQ(IniText().find("GridRows"), std::string::npos);
  const std::string ini = IniText();
  for (const char* value : {"0", "1", "-4", "501", "99999999999", "many", ""}) {
    testsupport::WriteAll(dir / "mirt.ini", ini);
    SetIniKey(std::string("GridRows=") + value);
    mirt::Settings s;
    mirt::ReadSettings((dir / "mirt.ini").string(), s);
    EXPECT_EQ(s.gridRows, 0) << value;
    Run([&](HWND) { EXPECT_EQ(Now(), standard) << value; });
  }
  // A good value is a layout of its own.
  testsupport::WriteAll(dir / "mirt.ini", ini);
  SetIniKey("GridRows=3");
  Run([&](HWND) {
    ChooseForum();
    EXPECT_EQ(ShownRows(), 3);
  });
}

TEST_F(PaneLayoutTest, ALargeWindowComesBackWhereAndAsLargeAsItWas) {
  const RECT work = GetWorkArea();
  const DialogUnits u = GetDialogUnits(DialogFont());
  // Most of the work area, away from its corner: larger than the standard size.
  const int wantW = work.Width() * 3 / 4, wantH = work.Height() * 3 / 4;
  ASSERT_GT(wantW, DluToPixelsX(396, u)) << "the screen is too small for this test";
  mirt::Settings first;
  Run([&](HWND w) {
    w->SetClientSize(wantW, wantH);
    const RECT wr = w->WindowRect();
    w->Move(work.left + 37, work.top + 29, wr.Width(), wr.Height(), false);
    Pump();
  });
  mirt::ReadSettings(app.settingsPath, first);
  ASSERT_EQ(first.showState, 1);
  RECT placed{}, client{};
  Run([&](HWND w) {
    placed = w->WindowRect();
    client = w->ClientRect();
  });
  EXPECT_EQ(placed.left, DluToPixelsX(first.x, u));
  EXPECT_EQ(placed.top, DluToPixelsY(first.y, u));
  EXPECT_EQ(client.right, DluToPixelsX(first.w, u));
  EXPECT_EQ(client.bottom, DluToPixelsY(first.h, u));
  // Within the rounding of dialog units to pixels of what was set.
  EXPECT_NEAR(placed.left, work.left + 37, u.baseX / 4 + 1);
  EXPECT_NEAR(placed.top, work.top + 29, u.baseY / 8 + 1);
  EXPECT_NEAR(client.right, wantW, u.baseX / 4 + 1);
  EXPECT_NEAR(client.bottom, wantH, u.baseY / 8 + 1);
  // And a third run stores exactly what the second read.
  mirt::Settings second;
  mirt::ReadSettings(app.settingsPath, second);
  EXPECT_EQ(second.x, first.x);
  EXPECT_EQ(second.y, first.y);
  EXPECT_EQ(second.w, first.w);
  EXPECT_EQ(second.h, first.h);
}

}  // namespace
