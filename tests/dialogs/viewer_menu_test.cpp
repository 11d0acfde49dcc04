// The viewer's context menu: its entries and greying for each state, and a
// menu opened on a real viewer whose chosen entry reaches the viewer's
// parent as the command the shortcut sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/favorites.h"
#include "controls/topic_grid.h"
#include "dialogs/command_ids.h"
#include "dialogs/viewer_menu.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/popup_menu.h"
#include "platform/test_input.h"
#include "viewer/control/viewer.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace mirt;

namespace {

// "label" for each entry, "-" for a separator, with "(grey)" appended to a
// greyed one.
std::vector<std::string> Describe(const PopupMenu& m) {
  std::vector<std::string> out;
  for (const MenuEntry& e : m.Entries()) {
    if (e.separator)
      out.push_back("-");
    else
      out.push_back(std::to_string(e.id) + " " + e.label + (e.grayed ? " (grey)" : ""));
  }
  return out;
}

}  // namespace

TEST(ViewerMenu, EntriesOfAnEmptyViewer) {
  ViewerMenuState st;
  // The undo and redo texts are used as given. The expected labels show three blanks and the
  // shortcut appended after them.
  st.undoText = "  Nothing to Undo";
  st.redoText = "  Nothing to Redo";
  st.selectedForum = 1;
  // Without text, only Select All is enabled. Entry 2058 "Copy all" stands where a selection would
  // put 2057 "Copy selection".
  EXPECT_EQ(Describe(BuildViewerMenu(st)), (std::vector<std::string>{
                                               "2054   Nothing to Undo   \tCtrl + Z (grey)",
                                               "2055   Nothing to Redo   \tCtrl + Y (grey)",
                                               "-",
                                               "2056 Cu&t\tCtrl + X (grey)",
                                               "2058 &Copy all\tCtrl + C (grey)",
                                               "2060 Paste\tCtrl + V (grey)",
                                               "2059 Delete\tDelete (grey)",
                                               "-",
                                               "2076 Launch Link\tCtrl + L (grey)",
                                               "-",
                                               "2075 Print All\tCtrl + P (grey)",
                                               "-",
                                               "2064 Delete Favorite\tCtrl + D (grey)",
                                               "2063 Add to Favorites\tCtrl + B (grey)",
                                               "-",
                                               "2062 Select All\tCtrl + A",
                                               "-",
                                               "2080 Previous hit\tShift + F3 (grey)",
                                               "2081 Next matching topic\tCtrl + F3 (grey)",
                                               "2082 Previous matching topic\tCtrl + Shift + F3 (grey)",
                                           }));
}

TEST(ViewerMenu, EntriesWithTextSelectionUndoAndAFavorite) {
  ViewerMenuState st;
  st.undoText = "Undo  Paste";
  st.redoText = "Redo  Typing";
  st.canUndo = st.canRedo = true;
  st.hasText = st.hasSelection = st.clipboardHasText = true;
  st.selectedForum = 4;
  // Forum 4 with a line in the favorites index enables Delete Favorite and greys Add to Favorites,
  // as in the first row of the next test's table.
  st.favoritesHaveLine = true;
  st.hasHits = true;
  EXPECT_EQ(Describe(BuildViewerMenu(st)), (std::vector<std::string>{
                                               "2054 Undo  Paste   \tCtrl + Z",
                                               "2055 Redo  Typing   \tCtrl + Y",
                                               "-",
                                               "2056 Cu&t\tCtrl + X",
                                               "2057 &Copy selection\tCtrl + C",
                                               "2060 Paste\tCtrl + V",
                                               "2059 Delete\tDelete",
                                               "-",
                                               "2076 Launch Link\tCtrl + L",
                                               "-",
                                               "2075 Print selection\tCtrl + P",
                                               "-",
                                               "2064 Delete Favorite\tCtrl + D",
                                               "2063 Add to Favorites\tCtrl + B (grey)",
                                               "-",
                                               "2062 Select All\tCtrl + A",
                                               "-",
                                               "2080 Previous hit\tShift + F3",
                                               "2081 Next matching topic\tCtrl + F3",
                                               "2082 Previous matching topic\tCtrl + Shift + F3",
                                           }));
}

TEST(ViewerMenu, FavoriteEntriesFollowTheSelectedTopicAndTheFavoritesIndex) {
  // Entries 13 and 14 (Delete Favorite, Add to Favorites) for each state.
  struct Case {
    bool text;
    int forum;
    bool favoritesLine;
    bool deleteGrey, addGrey;
  } cases[] = {
      {true, 4, true, false, true}, {true, 4, false, true, true}, {false, 4, true, true, true},
      {true, 2, true, true, false}, {false, 2, true, true, true}, {true, 0, false, true, false},
  };
  for (const Case& k : cases) {
    ViewerMenuState st;
    st.hasText = k.text;
    st.selectedForum = k.forum;
    st.favoritesHaveLine = k.favoritesLine;
    const auto menu = BuildViewerMenu(st);
    const std::vector<MenuEntry>& e = menu.Entries();
    // Twenty entries, separators included: indexes 12 and 13 are the 13th and 14th entries, Delete
    // Favorite and Add to Favorites.
    ASSERT_EQ(e.size(), 20u);
    EXPECT_EQ(e[12].grayed, k.deleteGrey) << k.text << " " << k.forum << " " << k.favoritesLine;
    EXPECT_EQ(e[13].grayed, k.addGrey) << k.text << " " << k.forum << " " << k.favoritesLine;
  }
  // Copy all and Print All grey without text; with a selection their
  // replacements never are.
  ViewerMenuState text;
  text.hasText = true;
  // Index 4 is the copy entry and index 10 the print entry, counted from zero with separators
  // included.
  EXPECT_FALSE(BuildViewerMenu(text).Entries()[4].grayed);
  EXPECT_FALSE(BuildViewerMenu(text).Entries()[10].grayed);
}

// A real viewer and grid under a parent that records the commands it gets.
class ViewerMenuWindowTest : public ::testing::Test {
 protected:
  // ParentProc is a plain function with no fixture to reach, so the commands live in a
  // function-local static. SetUp clears it so that tests do not see each other's commands.
  static std::vector<int>& Commands() {
    static std::vector<int> c;
    return c;
  }
  static LRESULT ParentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // Only commands with a zero lParam are kept. Notifications that carry a control's handle in
    // lParam are left out.
    if (msg == WM_COMMAND && lp == 0) Commands().push_back(LOWORD(wp));
    return DefWindowProc(w, msg, wp, lp);
  }
  void SetUp() override {
    dir = testsupport::MakeTestFolder("mirt-viewermenu");
    Commands().clear();
    RegisterWindowClass("MENUTESTPARENT", ParentProc, 0, COLOR_BTNFACE + 1);
    parent = CreateWindowEx(0, "MENUTESTPARENT", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, 0);
    parent->Show(SW_SHOW);
    InitEDM32EDITClass();
    viewer = CreateEdm32edit(parent, 1074, 0, 100, 600, 300, WS_CHILD | WS_VISIBLE, 0, false);
    grid = CreateVList32(parent, 1064, 0, 0, 600, 90, false);
    // The last field, 2 or 4, is read by the test as the topic's forum, so row 1 is the favorite.
    records = {"Topic\tann\tMarch 05, 2002\t0\t1\t10\t2", "Kept\tbob\tMay 01, 2001\t0\t1\t10\t4"};
    SendMessage(grid, VLM_SETLIST, reinterpret_cast<WPARAM>(records.data()), 1);
    SendMessage(grid, VLM_UPDATE, 0, 0);
    source.viewer = viewer;
    source.grid = grid;
    source.favoritesFolder = dir.string() + "/";
    // Rows other than 0 and 1, such as -1 when nothing is selected, get an empty record.
    source.recordOfRow = [this](int row) { return row >= 0 && row < 2 ? records[static_cast<size_t>(row)] : ""; };
    // The seam records each menu call and answers with choice, so no real menu opens and the test
    // picks the command.
    SetPopupMenuHandler([this](const PopupMenuCall& call) {
      calls.push_back(call);
      return choice;
    });
  }
  void TearDown() override {
    SetPopupMenuHandler(nullptr);
    if (IsWindow(parent)) parent->Destroy();
    DoEvents();
    fs::remove_all(dir);
  }
  // Only the most recent call is read, so each check sees the menu just shown.
  std::set<UINT> Greyed() const {
    std::set<UINT> g;
    for (const MenuEntry& e : calls.back().entries)
      if (!e.separator && e.grayed) g.insert(e.id);
    return g;
  }

  fs::path dir;
  HWND parent = nullptr, viewer = nullptr, grid = nullptr;
  std::vector<std::string> records;
  ViewerMenuSource source;
  std::vector<PopupMenuCall> calls;
  UINT choice = 0;
};

TEST_F(ViewerMenuWindowTest, NoMenuWithoutASelectedTopic) {
  SendMessage(grid, VLM_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // With no row selected, ShowViewerMenu returns false before the menu seam is reached.
  EXPECT_FALSE(ShowViewerMenu(source, POINT{10, 10}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(ViewerMenuWindowTest, ReflectsTheViewerAndSendsTheChosenCommandToTheParent) {
  ASSERT_TRUE(SetEdm32editText(viewer, "Topic: http://x.invalid/1\r\nsome words here"));
  SendMessage(grid, VLM_SETCURSEL, 0, 0);
  SetClipboardText("");
  choice = IDM_SELECTALL;
  ASSERT_TRUE(ShowViewerMenu(source, POINT{120, 140}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].at.x, 120);
  EXPECT_EQ(calls[0].at.y, 140);
  EXPECT_EQ(calls[0].owner, viewer);
  EXPECT_EQ(calls[0].flags, TPM_LEFTALIGN | TPM_RIGHTBUTTON);
  // Text, no selection, nothing to undo, a topic of forum 2, no favorites.
  EXPECT_EQ(Greyed(), (std::set<UINT>{IDM_UNDO, IDM_REDO, IDM_CUT, IDM_DELETE, IDM_DELFAVORITE, IDM_FINDPREV,
                                      IDM_NEXTHITTOPIC, IDM_PREVHITTOPIC}));
  EXPECT_EQ(calls[0].entries[4].label, "&Copy all\tCtrl + C");
  EXPECT_EQ(calls[0].entries[0].label, "  Nothing to Undo   \tCtrl + Z");
  // The choice is posted: it arrives once the menu is gone, through the
  // viewer, at the parent.
  EXPECT_TRUE(Commands().empty());
  DoEvents();
  EXPECT_EQ(Commands(), (std::vector<int>{IDM_SELECTALL}));

  // With a selection, an undo step and a favorite selected whose index has a line.
  SendMessage(viewer, EM_SETSEL, 0, 5);
  SendMessage(viewer, WM_CLEAR, 0, 0);
  SendMessage(viewer, EM_SETSEL, 0, 4);
  SetClipboardText("clip");
  // The favorites index gets a line matching row 1's record, so Delete Favorite is enabled for
  // that row.
  testsupport::WriteAll(dir / "Forum4.idx", "Kept\tbob\tMay 01, 2001\t0\t1\t10\r\n");
  SendMessage(grid, VLM_SETCURSEL, 1, 0);
  choice = IDM_ADDFAVORITE;  // greyed for a favorite: choosing it does nothing
  ASSERT_TRUE(ShowViewerMenu(source, POINT{0, 0}));
  EXPECT_EQ(Greyed(), (std::set<UINT>{IDM_REDO, IDM_ADDFAVORITE, IDM_FINDPREV, IDM_NEXTHITTOPIC, IDM_PREVHITTOPIC}));
  EXPECT_EQ(calls.back().entries[0].label, "Undo  Delete   \tCtrl + Z");
  EXPECT_EQ(calls.back().entries[4].label, "&Copy selection\tCtrl + C");
  EXPECT_EQ(calls.back().entries[10].label, "Print selection\tCtrl + P");
  DoEvents();
  // The greyed choice posted nothing: only the earlier Select All is recorded.
  EXPECT_EQ(Commands(), (std::vector<int>{IDM_SELECTALL}));
}

TEST(PopupMenu, RendersForScreenshots) {
  PopupMenu m;
  m.AppendItem(1, "&First\tCtrl + F", false);
  m.AppendSeparator();
  m.AppendItem(2, "Second\tDelete", true);
  const Image img = m.Render();
  // Lower bounds only: two items and a separator give an image wider than 60 and taller than 30
  // pixels.
  EXPECT_GT(img.Width(), 60);
  EXPECT_GT(img.Height(), 30);
}

// The real menu, not the seam: keys in the open menu skip greyed entries
// and separators, Enter posts the entry's command, Esc chooses nothing.
class RealPopupMenuTest : public ::testing::Test {
 protected:
  // OwnerProc is a plain window procedure, so the keys, commands and menu flag are function-local
  // statics that it and the fixture share.
  static std::vector<int>& Keys() {
    static std::vector<int> k;
    return k;
  }
  static std::vector<int>& Commands() {
    static std::vector<int> c;
    return c;
  }
  static bool& MenuSeen() {
    static bool seen = false;
    return seen;
  }
  // A timer of the owner fires while the menu runs its own loop and types
  // the keys into it.
  static LRESULT OwnerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
      // The timer is killed first, so the keys are typed into the menu only once.
      w->KillTimer(1);
      MenuSeen() = true;
      for (int vk : Keys())
        if (!SimulateKeyInOpenMenu(vk)) MenuSeen() = false;
      return 0;
    }
    if (msg == WM_COMMAND) Commands().push_back(LOWORD(wp));
    return DefWindowProc(w, msg, wp, lp);
  }
  void SetUp() override {
    Commands().clear();
    MenuSeen() = false;
    RegisterWindowClass("REALMENUOWNER", OwnerProc);
    owner = CreateWindowEx(0, "REALMENUOWNER", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0);
    owner->Show(SW_SHOW);
    menu.AppendItem(11, "&Greyed\tCtrl + G", true);
    menu.AppendSeparator();
    menu.AppendItem(12, "Second\tCtrl + S", false);
    menu.AppendItem(13, "Third\tCtrl + T", false);
  }
  void TearDown() override {
    if (IsWindow(owner)) owner->Destroy();
    DoEvents();
  }
  // The 10 ms timer fires inside Track's own loop, where the owner types the keys. DoEvents then
  // delivers any command the menu posted.
  int TrackWith(std::vector<int> keys, UINT flags = 0) {
    Keys() = std::move(keys);
    owner->SetTimer(1, 10);
    const int r = menu.Track(flags, 40, 40, owner);
    DoEvents();
    return r;
  }
  HWND owner = nullptr;
  PopupMenu menu;
};

TEST_F(RealPopupMenuTest, KeysChooseOnlyEnabledEntries) {
  // The first Down skips the greyed entry 11 and the separator and lands on 12. Return posts 12,
  // and Track returns a non-zero value.
  EXPECT_NE(TrackWith({VK_DOWN, VK_RETURN}), 0);
  EXPECT_TRUE(MenuSeen());
  EXPECT_EQ(Commands(), (std::vector<int>{12}));

  // A second Down moves on to 13. With TPM_RETURNCMD the id comes back from Track instead of being
  // posted.
  EXPECT_EQ(TrackWith({VK_DOWN, VK_DOWN, VK_RETURN}, TPM_RETURNCMD), 13);
  EXPECT_EQ(Commands(), (std::vector<int>{12}));  // returned, not posted

  EXPECT_EQ(TrackWith({VK_ESCAPE}), 0);
  EXPECT_TRUE(MenuSeen());
  EXPECT_EQ(Commands(), (std::vector<int>{12}));
}
