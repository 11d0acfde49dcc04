// Standard controls: owner-drawn list box, check box, combo box, and input
// that passes through a subclassed control's procedure.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/document_view.h"
#include "platform/std_controls.h"
#include "platform/test_input.h"

using namespace platform;

namespace {

// Records what the parent window receives: a copy of each WM_DRAWITEM struct, and the control id
// and notification code of each WM_COMMAND.
struct Parent {
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<std::pair<WORD, WORD>> commands;  // id, code
};
Parent* gParent = nullptr;

// Messages are recorded only while gParent is set, which is from SetUp until TearDown. WM_DRAWITEM
// returns 1 without going to DefWindowProc, while WM_COMMAND is still passed on.
LRESULT ParentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (gParent && msg == WM_DRAWITEM) {
    gParent->drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    return 1;
  }
  if (gParent && msg == WM_COMMAND) gParent->commands.emplace_back(LOWORD(wp), HIWORD(wp));
  return DefWindowProc(w, msg, wp, lp);
}

// SetUp registers the standard controls and a parent class, then shows a top-level parent.
// TearDown destroys that parent before clearing gParent, then runs DoEvents for whatever is still
// queued.
class StdControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStandardControls();
    RegisterWindowClass("TESTPARENT", ParentProc);
    gParent = &parent;
    top = CreateWindowEx(0, "TESTPARENT", "p", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, 0);
    top->Show(SW_SHOW);
  }
  void TearDown() override {
    top->Destroy();
    gParent = nullptr;
    DoEvents();
  }
  // An editable combo box like the search box, and the text of its edit part.
  HWND EditableCombo() {
    // The height of 180 covers the dropped list. Id 1056 is the id this combo reports to its
    // parent.
    return CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_TABSTOP, 10, 10, 200, 180, top,
                          1056);
  }
  static std::string EditText(HWND combo) {
    // The buffer is zeroed and 64 bytes long; WM_GETTEXT cuts longer text to fit it.
    char buf[64] = {};
    SendMessage(combo, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return std::string(buf);
  }

  Parent parent;
  HWND top = nullptr;
};

TEST_F(StdControlsTest, OwnerDrawnListAsksItsParentToDrawEachItem) {
  HWND list = CreateWindowEx(WS_EX_CLIENTEDGE, "LISTBOX", "",
                             WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 2, 2, 160, 200, top, 1044);
  ASSERT_NE(list, nullptr);
  for (const char* t : {"Bug Reports and Suggestions", "Character Stories and Bios", "General Discussion", "Favorites"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  // Item 2 gets data -1 so the draw struct for that row can be checked to carry it.
  SendMessage(list, LB_SETITEMDATA, 2, -1);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(ListBoxText(list, 1), "Character Stories and Bios");
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), -1);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), -1);

  SendMessage(list, LB_SETCURSEL, 1, 0);
  parent.drawn.clear();
  // Update paints at once, so each of the four items gets one WM_DRAWITEM, in order. Only row 1 is
  // marked selected, and each row starts where the previous row ends.
  list->Update();
  ASSERT_EQ(parent.drawn.size(), 4u);
  EXPECT_EQ(parent.drawn[1].itemID, 1);
  EXPECT_TRUE(parent.drawn[1].itemState & ODS_SELECTED);
  EXPECT_FALSE(parent.drawn[0].itemState & ODS_SELECTED);
  EXPECT_EQ(parent.drawn[2].itemData, -1);
  EXPECT_EQ(parent.drawn[1].rcItem.top, parent.drawn[0].rcItem.bottom);

  // Keys move the selection; a click selects the row under the mouse.
  SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);
  // VK_DOWN moves the selection from row 1 to row 2, and VK_END then moves it to the last row, 3.
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  SendMessage(list, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
  RECT r0{};
  SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  // The press lands two pixels below the top of row 0, so it selects row 0.
  SimulateMouse(list, MouseAction::Press, 30, r0.top + 2, MouseButton::Left, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
  // There are only four items, so index 9 gives LB_ERR.
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 9, 0), LB_ERR);
}

// A list box with WS_VSCROLL shows a scroll bar while its items do not fit
// (an archive may hold up to 98 forums); the bar scrolls the rows, and the
// selection moved by keys keeps bar and rows together.
TEST_F(StdControlsTest, ListWithAScrollBarShowsItOnlyWhenTheItemsDoNotFit) {
  HWND list = CreateWindowEx(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS | WS_VSCROLL, 2, 2,
                             160, 100, top, 1044);
  ASSERT_NE(list, nullptr);
  auto add = [&](int count) {
    for (int i = 0; i < count; ++i)
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Forum " + std::to_string(i)).c_str()));
  };
  auto barPos = [&] {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    list->GetScrollInfo(SB_VERT, si);
    return si.nPos;
  };
  // The rows that fit are the client height divided by the item height. For example, a client of
  // 96 pixels with items of 16 pixels gives 6 rows, and exactly that many items shows no bar.
  const int rows = static_cast<int>(list->ClientRect().bottom / SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  add(rows);
  EXPECT_FALSE(list->IsScrollBarVisible(SB_VERT)) << rows << " rows fit";
  add(30);
  const int count = rows + 30;
  ASSERT_TRUE(list->IsScrollBarVisible(SB_VERT));
  // visible is the page size. It gives the step for page down and makes count - visible the
  // highest top index that still fills the view.
  const int visible = static_cast<int>(list->ClientRect().bottom / SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wp;
    int top;
  } cases[] = {
      {"line down", WM_VSCROLL, SB_LINEDOWN, 1},
      {"page down", WM_VSCROLL, SB_PAGEDOWN, 1 + visible},
      {"thumb", WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 7},
      {"line up", WM_VSCROLL, SB_LINEUP, 6},
      {"bottom", WM_VSCROLL, SB_BOTTOM, count - visible},
      {"past the bottom", WM_VSCROLL, SB_LINEDOWN, count - visible},
      {"top", WM_VSCROLL, SB_TOP, 0},
      {"past the top", WM_VSCROLL, SB_PAGEUP, 0},
      {"End key", WM_KEYDOWN, VK_END, count - visible},
      {"Home key", WM_KEYDOWN, VK_HOME, 0},
  };
  // Each step must leave the list's top index and the bar's position equal.
  for (const Case& c : cases) {
    SendMessage(list, c.msg, c.wp, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), c.top) << c.what;
    EXPECT_EQ(barPos(), c.top) << c.what;
  }
  // Emptying the list must hide the bar again.
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(list->IsScrollBarVisible(SB_VERT));
}

TEST_F(StdControlsTest, AutoCheckBoxTogglesAndTellsItsParent) {
  // Id 2068 is the id expected in the BN_CLICKED notification; the ampersand in the caption marks
  // a mnemonic letter.
  HWND cb = CreateWindowEx(0, "BUTTON", "&Word wrap ", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 80,
                           20, top, 2068);
  SendMessage(cb, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessage(cb, BM_GETCHECK, 0, 0), 1);
  // A press and release inside the box toggle it from checked to unchecked and send the parent
  // exactly one BN_CLICKED.
  SimulateMouse(cb, MouseAction::Press, 5, 5, MouseButton::Left, 0);
  SimulateMouse(cb, MouseAction::Release, 5, 5, MouseButton::Left, 0);
  EXPECT_EQ(SendMessage(cb, BM_GETCHECK, 0, 0), 0);
  ASSERT_EQ(parent.commands.size(), 1u);
  EXPECT_EQ(parent.commands[0], (std::pair<WORD, WORD>{2068, BN_CLICKED}));
  // Released outside: no click.
  SimulateMouse(cb, MouseAction::Press, 5, 5, MouseButton::Left, 0);
  // A release at x 300, outside the 80-pixel box, leaves both the check state and the command
  // count as they were.
  SimulateMouse(cb, MouseAction::Release, 300, 5, MouseButton::Left, 0);
  EXPECT_EQ(SendMessage(cb, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(parent.commands.size(), 1u);
}

TEST_F(StdControlsTest, EditableComboKeepsItsTextListAndHeight) {
  HWND combo = EditableCombo();
  ASSERT_NE(combo, nullptr);
  // The control was created 180 pixels high, but that height belongs to its dropped list.
  EXPECT_LT(combo->RectInParent().Height(), 40);  // the list's height is not the control's
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first search"));
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second"));
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 2);
  // Adding strings fills only the list and leaves the edit part empty.
  EXPECT_EQ(SendMessage(combo, WM_GETTEXTLENGTH, 0, 0), 0);
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  char buf[64];
  SendMessage(combo, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "first search");
  // The match ignores case, so "SECOND" finds "second". Starting at -1 searches the whole list.
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("SECOND")), 1);
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("none")), CB_ERR);
  SendMessage(combo, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(ComboBoxText(combo, 0), "second");
  SendMessage(combo, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "first search");  // the edit part keeps what it showed
  // E9 is e acute in Windows-1252; a byte in the code page goes in and comes back unchanged.
  SendMessage(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("caf\xE9"));
  SendMessage(combo, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "caf\xE9");
}

// Text that is typed or pasted and holds any character outside Windows-1252 is refused whole, with
// one beep. Accepted text is stored as Windows-1252 bytes.
TEST_F(StdControlsTest, EditableComboRefusesCharactersTheCodePageLacks) {
  HWND combo = EditableCombo();
  ASSERT_NE(combo, nullptr);
  combo->SetFocus();
  auto text = [&] { return EditText(combo); };
  SendMessage(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("crash"));
  // The caret sits at the end of "crash", offset 5, so accepted text is appended.
  SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(5, 5));
  struct Case {
    const char* utf8;
    bool paste;
    const char* want;  // Windows-1252; "" = refused, the box unchanged
  };
  const Case cases[] = {
      {"\xF0\x9F\x98\x80", false, ""},              // an emoji typed
      {" \xF0\x9F\x98\x80 x", true, ""},            // pasted among other text
      {"\xD0\x96", false, ""},                      // Cyrillic
      {"\xC3\xA9", false, "crash\xE9"},             // e acute is in the code page
      {" \xE2\x82\xAC?", true, "crash\xE9 \x80?"},  // so are the euro sign and "?"
  };
  // shown carries the expected text from case to case, since accepted text stays. After e acute
  // the box holds "crash\xE9", and the later paste appends " \x80?" to that.
  std::string shown = text();
  for (const Case& c : cases) {
    const int beeps = BeepCount();
    if (c.paste) {
      PutUnicodeOnClipboard(c.utf8);
      SendMessage(combo, WM_PASTE, 0, 0);
    } else {
      SimulateUnicodeText(combo, c.utf8);
    }
    // DoEvents lets queued input and the beep happen before the text is checked.
    DoEvents();
    const bool refused = *c.want == 0;
    if (!refused) shown = c.want;
    EXPECT_EQ(text(), shown) << c.utf8;
    EXPECT_EQ(BeepCount(), beeps + (refused ? 1 : 0)) << c.utf8;
  }
}

// The selection sets the scope of each step: copy 0–6, cut 6–15, paste at 0, undo of the paste,
// and clear of 0–3 without touching the clipboard.
TEST_F(StdControlsTest, EditableComboCutsCopiesPastesAndUndoesItsSelection) {
  HWND combo = EditableCombo();
  ASSERT_NE(combo, nullptr);
  auto text = [&] { return EditText(combo); };
  SendMessage(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("needle haystack"));
  SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, 6));
  // WM_COPY returns 1 when the combo has an edit part; the drop-down list below returns 0.
  EXPECT_EQ(SendMessage(combo, WM_COPY, 0, 0), 1);
  EXPECT_EQ(GetClipboardText(), "needle");
  EXPECT_EQ(text(), "needle haystack");
  SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(6, 15));
  SendMessage(combo, WM_CUT, 0, 0);
  EXPECT_EQ(GetClipboardText(), " haystack");
  EXPECT_EQ(text(), "needle");
  SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, 0));
  SendMessage(combo, WM_PASTE, 0, 0);
  // The caret is at 0, so the pasted " haystack" goes before "needle".
  EXPECT_EQ(text(), " haystackneedle");
  SendMessage(combo, WM_UNDO, 0, 0);
  // Undo reverts only the last change, the paste, which leaves "needle".
  EXPECT_EQ(text(), "needle");
  SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, 3));
  SendMessage(combo, WM_CLEAR, 0, 0);
  EXPECT_EQ(text(), "dle");
  // A drop-down list has no edit part: nothing happens.
  HWND list = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 40, 200, 180, top, 1054);
  // A drop-down list has no text to copy, so WM_COPY returns 0.
  EXPECT_EQ(SendMessage(list, WM_COPY, 0, 0), 0);
}

// The search box keeps its history in its list. What the user types is the
// text, letter for letter: the list never completes it, and filling the list
// while the user types neither changes the text nor moves the caret.
TEST_F(StdControlsTest, EditableComboTakesTypedTextLetterForLetter) {
  HWND combo = EditableCombo();
  ASSERT_NE(combo, nullptr);
  auto text = [&] { return EditText(combo); };
  // Each character is a press and a release. Letters use their upper-case virtual-key code and a
  // blank uses VK_SPACE, while the character itself goes as the key's text.
  auto type = [&](const std::string& s) {
    for (char c : s) {
      const int vk = c == ' ' ? VK_SPACE : std::toupper(static_cast<unsigned char>(c));
      SimulateKey(combo, vk, true, 0, std::string(1, c));
      SimulateKey(combo, vk, false, 0, std::string(1, c));
    }
  };
  for (const char* h : {"kernel panic", "Kernel oops", "crash"})
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(h));
  combo->SetFocus();
  DoEvents();
  struct Case {
    const char* typed;
  };
  // The cases cover a prefix of a history entry, the same prefix in capitals, a whole entry, an
  // entry with one more letter, and no match. Each time the box must hold exactly what was typed.
  const Case cases[] = {{"kern"}, {"kernel"}, {"KERN"}, {"cr"}, {"kernel panic"}, {"kernel panics"}, {"x"}};
  for (const Case& c : cases) {
    SendMessage(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    type(c.typed);
    EXPECT_EQ(text(), c.typed);
    // CB_GETEDITSEL packs the start in the low word and the end in the high word. For "kern" both
    // are 4, a caret with nothing selected.
    EXPECT_EQ(SendMessage(combo, CB_GETEDITSEL, 0, 0), MAKELPARAM(std::strlen(c.typed), std::strlen(c.typed)))
        << c.typed << ": nothing is selected after the caret";
  }

  // The list filled while the user types: into an empty list (which would
  // show its first item) and with the caret inside the text.
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  // "ke" is typed into an empty list, and then an item is added under it.
  type("ke");
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("kernel panic"));
  type("n");
  // After "n" the text is "ken", and Left puts the caret at offset 2. The "r" typed later lands
  // there, giving the "kern" checked below.
  SimulateKey(combo, VK_LEFT, true, 0);
  SimulateKey(combo, VK_LEFT, false, 0);
  // Inserting "crash" at 0 moves "kernel panic" to index 1, and deleting index 1 removes it. This
  // leaves one item, as the count check shows.
  SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("crash"));
  SendMessage(combo, CB_DELETESTRING, 1, 0);
  type("r");
  EXPECT_EQ(text(), "kern");
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 1);

  // The history is there to be chosen from the list.
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("kernel panic"));
  // The combo is not sorted, so the added entry is at index 1. Choosing it puts its whole text
  // into the edit part.
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(text(), "kernel panic");
}

// SetProc returns the procedure it replaces. The new one forwards every message it does not
// swallow to that procedure through CallWindowProc.
TEST_F(StdControlsTest, SubclassSeesTypedKeysAndDecidesWhetherTheyPass) {
  HWND combo = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 200, 90,
                              top, 1054);
  for (const char* t : {"Find all words", "Find any word", "Find exact match"})
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  int enterUps = 0;
  bool swallowDown = false;
  // The lambda captures previous by reference, so its forwarding reaches the procedure that
  // SetProc returned.
  WindowProc previous = combo->SetProc([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_KEYUP && wp == VK_RETURN) ++enterUps;
    if (m == WM_KEYDOWN && wp == VK_DOWN && swallowDown) return 0;
    return CallWindowProc(previous, w, m, wp, lp);
  });
  combo->SetFocus();
  DoEvents();
  // Only a key release is simulated; the subclass counts the WM_KEYUP for Enter.
  SimulateKey(combo, VK_RETURN, false, 0);
  EXPECT_EQ(enterUps, 1);
  swallowDown = true;
  SimulateKey(combo, VK_DOWN, true, 0);
  // The subclass returned 0 without forwarding, so the selection stays at 0.
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);  // consumed by the subclass
  swallowDown = false;
  SimulateKey(combo, VK_DOWN, true, 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);  // passed on to the box
  // The earlier procedure is put back before enterUps, swallowDown and previous, which the lambda
  // refers to, go out of scope.
  combo->SetProc(previous);
}

TEST_F(StdControlsTest, ToolTipsFollowTheActiveSwitch) {
  HWND b = CreateWindowEx(0, "BUTTON", "x", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top, 5);
  // The text is kept as given, blanks included.
  SetToolTipText(b, " Close the program ");
  EXPECT_EQ(GetToolTipText(b), " Close the program ");
  SetToolTipsActive(false);
  EXPECT_FALSE(ToolTipsActive());
  // The global switch is turned back on so later tests start with tool tips active.
  SetToolTipsActive(true);
}

TEST_F(StdControlsTest, SortedOwnerDrawnComboSortsIgnoringCaseAndLetsItsParentDraw) {
  HWND combo = CreateWindowEx(0, "COMBOBOX", "",
                              WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT,
                              2, 2, 160, 120, top, 857);
  ASSERT_NE(combo, nullptr);
  // The order compares text without regard to case. The blank before 8 and 9 sorts before the "1"
  // of "10", and "b face" stays ahead of "B face" because it was added first.
  for (const char* t : {"b face", "A face", "c face", "10", " 9", " 8", "B face"})
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  std::vector<std::string> items;
  for (int i = 0; i < SendMessage(combo, CB_GETCOUNT, 0, 0); ++i) items.push_back(ComboBoxText(combo, i));
  // Two-character numbers run in numeric order; equal texts keep their order.
  EXPECT_EQ(items, (std::vector<std::string>{" 8", " 9", "10", "A face", "b face", "B face", "c face"}));
  SendMessage(combo, CB_SETCURSEL, 3, 0);
  parent.drawn.clear();
  // Painting the parent makes the combo ask for its edit part to be drawn. The last draw request
  // is for the selected item, index 3, "A face".
  top->Grab(true);
  ASSERT_FALSE(parent.drawn.empty());
  const DRAWITEMSTRUCT& di = parent.drawn.back();
  EXPECT_EQ(di.CtlType, ODT_COMBOBOX);
  // 857 is the id given to CreateWindowEx.
  EXPECT_EQ(di.CtlID, 857u);
  EXPECT_EQ(di.itemID, 3);
  EXPECT_NE(di.itemState & ODS_COMBOBOXEDIT, 0u);
  EXPECT_EQ(di.hwndItem, combo);
}

// A combo box with a client edge (the font list) shows the whole sunken
// frame around its box: nothing of the box covers a side of it, and the box
// keeps its own height inside.
TEST_F(StdControlsTest, ComboWithAClientEdgeShowsItsWholeSunkenFrame) {
  const struct {
    DWORD style;
  } cases[] = {{CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS}, {CBS_DROPDOWNLIST}, {CBS_DROPDOWN}};
  for (const auto& c : cases) {
    HWND combo = CreateWindowEx(WS_EX_CLIENTEDGE, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | c.style | WS_TABSTOP, 20, 20,
                                180, 120, top, 857);
    ASSERT_NE(combo, nullptr);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Courier New"));
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    const RECT r = combo->RectInParent();
    // The box inside the frame must be at least 21 pixels high.
    EXPECT_GE(combo->ClientRect().Height(), 21) << c.style;
    const Image shot = top->Grab(true);
    // The mask drops the top byte of each pixel and keeps only red, green and blue.
    const auto rgb = [&](int x, int y) { return shot.Pixel(x, y) & 0xFFFFFFu; };
    // The outer ring is shadow on top and left and white on bottom and right. The inner ring, one
    // pixel in, is dark on top and left and light on bottom and right.
    const uint32_t shadow = 0x808080, dark = 0x404040, white = 0xFFFFFF, light = 0xE3E3E3;
    int wrong = 0;
    // The top and left edges stop one pixel short, so the top-right and bottom-left corners are
    // checked as white. The inner ring leaves out its corners in the same way.
    for (int x = r.left; x < r.right - 1; ++x) wrong += rgb(x, r.top) != shadow;
    for (int y = r.top; y < r.bottom - 1; ++y) wrong += rgb(r.left, y) != shadow;
    for (int x = r.left; x < r.right; ++x) wrong += rgb(x, r.bottom - 1) != white;
    for (int y = r.top; y < r.bottom; ++y) wrong += rgb(r.right - 1, y) != white;
    for (int x = r.left + 1; x < r.right - 2; ++x) wrong += rgb(x, r.top + 1) != dark;
    for (int y = r.top + 1; y < r.bottom - 2; ++y) wrong += rgb(r.left + 1, y) != dark;
    for (int x = r.left + 1; x < r.right - 1; ++x) wrong += rgb(x, r.bottom - 2) != light;
    for (int y = r.top + 1; y < r.bottom - 1; ++y) wrong += rgb(r.right - 2, y) != light;
    // wrong counts every checked pixel whose colour differs from the one expected for its edge.
    EXPECT_EQ(wrong, 0) << "frame pixels that are not the frame's, style " << c.style;
    combo->Destroy();
  }
}

// The document view wraps every line: code lines and words longer than the
// view too, so the document never needs to scroll sideways.
TEST_F(StdControlsTest, DocumentViewNeverScrollsSideways) {
  // The view has a vertical bar only; the cases check that it never needs one across.
  RegisterDocumentView();
  HWND view = CreateWindowEx(WS_EX_CLIENTEDGE, kDocumentViewClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 300,
                             200, top, 1734);
  ASSERT_NE(view, nullptr);
  const std::string longLine = "mirt-search show 3 0                # topic 0 of forum 3 as the viewer shows it";
  // The cases are words of 20 letters, a fenced code block, an indented code line, a long link,
  // and long inline code.
  const std::string cases[] = {
      "Plain words that wrap as they always did, " + std::string(20, 'a') + " " + std::string(20, 'b'),
      "```\n" + longLine + "\n" + longLine + longLine + "\n```\n",
      "    " + longLine + "\n",
      "A link: <https://forums.example.org/" + std::string(120, 'x') + ">",
      "`" + std::string(150, 'c') + "`",
  };
  for (const std::string& markdown : cases) {
    SetDocumentMarkdown(view, markdown);
    DoEvents();
    // An overhang of 0 means nothing runs past the view's width.
    EXPECT_EQ(DocumentOverhang(view), 0) << markdown.substr(0, 40);
    // Wrapped on the screen only: the text itself keeps its lines.
    if (markdown.find(longLine) != std::string::npos) {
      // The plain text must still hold the long line whole, since wrapping is only on the screen.
      EXPECT_NE(DocumentPlainText(view).find(longLine), std::string::npos);
    }
  }
  view->Destroy();
}

// a sits in top, while b and untipped sit in another top-level window that has its own tool-tip
// switch.
TEST_F(StdControlsTest, AWindowsOwnToolTipSwitchLeavesTheOthersAlone) {
  HWND a = CreateWindowEx(0, "BUTTON", "a", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top, 5);
  HWND other = CreateWindowEx(0, "TESTPARENT", "q", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0);
  HWND b = CreateWindowEx(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, other, 6);
  HWND untipped = CreateWindowEx(0, "BUTTON", "c", WS_CHILD | WS_VISIBLE, 0, 20, 20, 20, other, 7);
  SetToolTipText(a, " a ");
  SetToolTipText(b, " b ");
  SetToolTipsActive(true);
  SetWindowToolTipsActive(other, false);
  // With tool tips on globally and off for other, only a shows.
  EXPECT_TRUE(ToolTipShows(a));
  EXPECT_FALSE(ToolTipShows(b));
  SetToolTipsActive(false);
  SetWindowToolTipsActive(other, true);
  // The reverse also holds: with tool tips off globally and on for other, only b shows. A window's
  // own switch decides for the controls in that window.
  EXPECT_FALSE(ToolTipShows(a));
  EXPECT_TRUE(ToolTipShows(b));
  // untipped was never given text, so it shows nothing whatever the switches say.
  EXPECT_FALSE(ToolTipShows(untipped));  // nothing to show
  // The global switch is turned back on before other is destroyed.
  SetToolTipsActive(true);
  other->Destroy();
}

}  // namespace
