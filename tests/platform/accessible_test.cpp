// What assistive technology reads of our windows through Qt's accessibility
// API: the standard controls' and dialogs' descriptions, a window that
// describes itself and its virtual children, the events, and Ctrl+Tab out of
// a control that keeps Tab for itself.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <functional>
#include <set>

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/test_input.h"
#include "platform/window_host.h"

using namespace platform;

namespace {

// The interface belongs to the Qt widget that hosts the window, not to the handle itself.
QAccessibleInterface* Acc(HWND w) { return QAccessible::queryAccessibleInterface(w->host()); }

// toStdString yields UTF-8, so names compare as UTF-8 bytes.
std::string Utf8(const QString& s) { return s.toStdString(); }

// Records every accessibility event for the length of a test.
struct EventLog {
  struct Entry {
    QAccessible::Event type;
    QObject* object;
    int child;
    QVariant value;
  };
  // A function-local static, so the plain-function Handler can reach it without an object.
  static std::vector<Entry>& Entries() {
    static std::vector<Entry> e;
    return e;
  }
  static void Handler(QAccessibleEvent* ev) {
    QVariant value;
    // Only a ValueChanged event carries a value, so only it is cast to read one.
    if (ev->type() == QAccessible::ValueChanged) value = static_cast<QAccessibleValueChangeEvent*>(ev)->value();
    Entries().push_back({ev->type(), ev->object(), ev->child(), value});
  }
  // Earlier entries are cleared so each EventLog counts only its own test's events.
  EventLog() {
    Entries().clear();
    SetAccessibleEventHookForTest(&EventLog::Handler);
  }
  // The hook is removed on destruction so later tests fire into nothing.
  ~EventLog() { SetAccessibleEventHookForTest(nullptr); }
  // A child of -1 matches events for the window and for any of its children.
  int Count(QAccessible::Event type, HWND w, int child = -1) const {
    int n = 0;
    for (const Entry& e : Entries())
      if (e.type == type && e.object == w->host() && (child < 0 || e.child == child)) ++n;
    return n;
  }
};

// A control that describes itself: a "gauge" with a value and three
// pressable segments as virtual children; it keeps Tab as its own key.
struct Gauge {
  int value = 30;
  std::vector<int> pressed;
  std::vector<UINT> keys;
};
// GaugeProc is a plain window procedure with no context pointer, so it reaches the test's Gauge
// through this pointer, which SetUp sets and TearDown clears.
Gauge* gGauge = nullptr;

LRESULT GaugeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETACCINFO: {
      auto* info = reinterpret_cast<AccInfo*>(lp);
      // A wp of 0 asks about the window itself, and 1 to 3 ask about a virtual segment.
      if (wp == 0) {
        info->role = AccRole::ProgressBar;
        info->name = "Level";
        info->value = std::to_string(gGauge->value) + "%";
        info->hasRange = true;
        info->current = gGauge->value;
        info->maximum = 100;
        info->childCount = 3;
      } else {
        *info = AccInfo();
        info->role = AccRole::PushButton;
        // The name is in Windows-1252, and the reader receives it converted to UTF-8.
        info->name = "Segment \xE9" + std::to_string(wp);  // e acute in Windows-1252
        info->actions = ACC_ACTION_PRESS;
      }
      // Returning 1 tells the caller the window answered.
      return 1;
    }
    case WM_ACCDOACTION:
      // Only a press on a segment is handled. The zero-based segment index is stored, so wp 2
      // records 1, and 0 means not handled.
      if (wp > 0 && lp == ACC_ACTION_PRESS) {
        gGauge->pressed.push_back(static_cast<int>(wp) - 1);
        return 1;
      }
      return 0;
    // Asking for Tab and all keys makes Tab reach the control instead of moving focus.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTTAB;
    case WM_KEYDOWN:
    // Recording each key message lets a test tell whether a key reached the control.
    case WM_CHAR: gGauge->keys.push_back(msg); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

LRESULT PlainProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

class AccessibleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStandardControls();
    RegisterWindowClass("ACCGAUGE", GaugeProc);
    RegisterWindowClass("ACCTOP", PlainProc);
    gGauge = &gauge;
    // The owner frame's caption becomes its accessible name.
    owner = CreateWindowEx(0, "ACCTOP", "MIRT v09.06.10", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0);
    // The caption is Windows-1252, and the dialog row expects it as UTF-8.
    dlg = CreateDialogWindow("Options \xE0 la carte", DS_MODALFRAME, 0, 0, 200, 120, owner,
                             [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const DWORD child = WS_CHILD | WS_VISIBLE;
    ok = CreateWindowEx(0, "BUTTON", "&Apply", child | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 5, 60, 20, dlg, IDOK);
    wrap = CreateWindowEx(0, "BUTTON", "&Wrap lines", child | WS_TABSTOP | BS_AUTOCHECKBOX, 5, 30, 90, 20, dlg, 10);
    group = CreateWindowEx(0, "BUTTON", "Viewer", child | BS_GROUPBOX, 100, 5, 90, 60, dlg, 11);
    label = CreateWindowEx(0, "STATIC", "&Font:", child, 5, 55, 40, 14, dlg, 12);
    list = CreateWindowEx(0, "LISTBOX", "", child | WS_TABSTOP | LBS_NOTIFY, 5, 70, 80, 40, dlg, 13);
    combo = CreateWindowEx(0, "COMBOBOX", "", child | WS_TABSTOP | CBS_DROPDOWNLIST, 100, 70, 80, 60, dlg, 14);
    for (const char* t : {"Courier New", "Liberation Mono", "DejaVu Sans Mono"}) {
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    // The list selects index 1 and the combo index 2, which the later value and selection checks
    // rely on.
    SendMessage(list, LB_SETCURSEL, 1, 0);
    SendMessage(combo, CB_SETCURSEL, 2, 0);
    SendMessage(wrap, BM_SETCHECK, BST_CHECKED, 0);
    SetToolTipText(ok, "Apply the changes");
  }
  // The dialog goes before its owner. DoEvents then drains queued work, such as deferred actions,
  // before the next test.
  void TearDown() override {
    if (IsWindow(dlg)) dlg->Destroy();
    if (IsWindow(owner)) owner->Destroy();
    gGauge = nullptr;
    DoEvents();
  }
  Gauge gauge;
  HWND owner = nullptr, dlg = nullptr, ok = nullptr, wrap = nullptr, group = nullptr, label = nullptr, list = nullptr,
       combo = nullptr;
};

TEST_F(AccessibleTest, StandardControlsAndTheDialogDescribeThemselves) {
  // A static frame that holds controls, as the main window's grid frame.
  HWND holder = CreateWindowEx(WS_EX_CONTROLPARENT, "STATIC", "", WS_CHILD | WS_VISIBLE, 100, 90, 90, 25, dlg, 15);
  HWND inner = CreateWindowEx(0, "BUTTON", "&Sort", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 2, 2, 40, 20, holder, 16);
  // The dialog is shown so the focus call that follows can give ok the focused state.
  dlg->Show(SW_SHOW);
  ok->SetFocus();
  struct Row {
    const char* what;
    HWND w;
    QAccessible::Role role;
    std::string name;
    std::set<std::string> states;  // among focused, focusable, checked, checkable, default, disabled, readonly
    std::set<std::string> actions;
  };
  // Qt's own action names are used, so the sets compare against the exact strings a reader sees.
  const std::string press = Utf8(QAccessibleActionInterface::pressAction());
  const std::string toggle = Utf8(QAccessibleActionInterface::toggleAction());
  const std::string focus = Utf8(QAccessibleActionInterface::setFocusAction());
  const std::vector<Row> rows = {
      {"frame", owner, QAccessible::Window, "MIRT v09.06.10", {}, {}},
      {"dialog", dlg, QAccessible::Dialog, "Options \xC3\xA0 la carte", {}, {}},
      {"default push button",
       ok,
       QAccessible::PushButton,
       "Apply",
       {"focused", "focusable", "default"},
       {press, focus}},
      {"check box", wrap, QAccessible::CheckBox, "Wrap lines", {"focusable", "checked", "checkable"}, {toggle, focus}},
      {"group box", group, QAccessible::Grouping, "Viewer", {}, {}},
      {"label", label, QAccessible::StaticText, "Font:", {"readonly"}, {}},
      {"list box", list, QAccessible::List, "", {"focusable"}, {focus}},
      {"combo box", combo, QAccessible::ComboBox, "", {"focusable"}, {focus}},
      {"static frame holding controls", holder, QAccessible::Pane, "", {}, {}},
      {"button in the frame", inner, QAccessible::PushButton, "Sort", {"focusable"}, {press, focus}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    QAccessibleInterface* a = Acc(r.w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), r.role);
    EXPECT_EQ(Utf8(a->text(QAccessible::Name)), r.name);
    const QAccessible::State s = a->state();
    std::set<std::string> states;
    if (s.focused) states.insert("focused");
    if (s.focusable) states.insert("focusable");
    if (s.checked) states.insert("checked");
    if (s.checkable) states.insert("checkable");
    if (s.defaultButton) states.insert("default");
    if (s.disabled) states.insert("disabled");
    if (s.readOnly) states.insert("readonly");
    EXPECT_EQ(states, r.states);
    std::set<std::string> actions;
    if (QAccessibleActionInterface* act = a->actionInterface())
      for (const QString& n : act->actionNames()) actions.insert(Utf8(n));
    EXPECT_EQ(actions, r.actions);
  }
  // The controls hang under their dialog in the tree.
  for (HWND c : {ok, wrap, list, combo}) {
    // Each control is both a child of its dialog and found among the dialog's children.
    EXPECT_EQ(Acc(c)->parent(), Acc(dlg));
    EXPECT_GE(Acc(dlg)->indexOfChild(Acc(c)), 0);
  }
  // A control inside the holding frame hangs under that frame, not under the dialog.
  EXPECT_EQ(Acc(inner)->parent(), Acc(holder));
  EXPECT_EQ(Utf8(Acc(ok)->text(QAccessible::Description)), "Apply the changes");
  // The "&A" mnemonic in "&Apply" becomes the press action's key binding.
  EXPECT_EQ(Utf8(Acc(ok)->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()).join(",")),
            "Alt+A");
  // The combo box's value is the text of its current selection, index 2.
  EXPECT_EQ(Utf8(Acc(combo)->text(QAccessible::Value)), "DejaVu Sans Mono");

  // The list's items are its children, the current one selected.
  QAccessibleInterface* l = Acc(list);
  std::vector<std::string> names;
  int selected = -1;
  for (int i = 0; i < l->childCount(); ++i) {
    QAccessibleInterface* c = l->child(i);
    // Children that are not list items are skipped, so other children do not shift the item count.
    if (!c || c->role() != QAccessible::ListItem) continue;
    EXPECT_EQ(l->indexOfChild(c), i);
    if (c->state().selected) selected = static_cast<int>(names.size());
    names.push_back(Utf8(c->text(QAccessible::Name)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Courier New", "Liberation Mono", "DejaVu Sans Mono"}));
  EXPECT_EQ(selected, 1);
  // Each item lies on the screen where the list box puts it.
  for (int k = 0; k < 3; ++k) {
    RECT r;
    ASSERT_GT(SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r)), 0);
    const POINT p = list->ClientToScreen(POINT{r.left, r.top});
    // The items are the list's last three children, so item k sits at childCount() - 3 + k.
    EXPECT_EQ(l->child(l->childCount() - 3 + k)->rect(), QRect(p.x, p.y, r.Width(), r.Height())) << k;
  }

  // A disabled window reads as disabled, and so do its children.
  dlg->Enable(false);
  EXPECT_TRUE(Acc(wrap)->state().disabled);
  dlg->Enable(true);
}

// A reader's action runs once its call has returned (a press may open a
// modal dialog that would hold the call), then as a click does.
TEST_F(AccessibleTest, ActionsPressAndToggleAsAClickDoes) {
  Acc(wrap)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  // The toggle is queued, so the check is unchanged until the event loop runs.
  EXPECT_EQ(SendMessage(wrap, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED)) << "not inside the call";
  DoEvents();
  EXPECT_EQ(SendMessage(wrap, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_FALSE(Acc(wrap)->state().checked);
  Acc(wrap)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  DoEvents();
  EXPECT_TRUE(Acc(wrap)->state().checked);

  QAccessibleInterface* l = Acc(list);
  QAccessibleInterface* last = l->child(l->childCount() - 1);
  ASSERT_NE(last, nullptr);
  // Pressing the last item selects it, index 2.
  last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  DoEvents();
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);

  // A window gone before the action's turn is left alone.
  Acc(ok)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  dlg->Destroy();
  DoEvents();
  EXPECT_FALSE(IsWindow(ok));
}

TEST_F(AccessibleTest, AWindowThatAnswersDescribesItselfItsValueAndItsChildren) {
  HWND g = CreateWindowEx(0, "ACCGAUGE", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 30, 90, 20, dlg, 20);
  QAccessibleInterface* a = Acc(g);
  EXPECT_EQ(a->role(), QAccessible::ProgressBar);
  EXPECT_EQ(Utf8(a->text(QAccessible::Name)), "Level");
  EXPECT_EQ(Utf8(a->text(QAccessible::Value)), "30%");
  ASSERT_NE(a->valueInterface(), nullptr);
  EXPECT_EQ(a->valueInterface()->currentValue().toInt(), 30);
  EXPECT_EQ(a->valueInterface()->maximumValue().toInt(), 100);
  EXPECT_EQ(a->valueInterface()->minimumValue().toInt(), 0);
  // A window without a range offers no value interface.
  EXPECT_EQ(Acc(ok)->valueInterface(), nullptr);

  // The three virtual segments follow any real children, so the first segment is at real.
  const int real = a->childCount() - 3;
  ASSERT_GE(real, 0);
  QAccessibleInterface* second = a->child(real + 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->role(), QAccessible::PushButton);
  // The second segment answers with wp 2, hence the "2" in its name.
  EXPECT_EQ(Utf8(second->text(QAccessible::Name)),
            "Segment \xC3\xA9"
            "2");
  EXPECT_EQ(second->parent(), a);
  // Asking twice for the same child returns the same cached interface.
  EXPECT_EQ(a->child(real + 1), second);  // the same interface each time
  // The press is queued, so nothing is recorded until DoEvents, and then GaugeProc stores index 1.
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(gauge.pressed.empty());
  DoEvents();
  EXPECT_EQ(gauge.pressed, std::vector<int>{1});
  // real + 3 is past the last segment, real + 2, so there is no child there.
  EXPECT_EQ(a->child(real + 3), nullptr);
}

// Only a window that answers WM_GETACCTABLE reads as a table; a list box or
// a window with virtual children does not, nor do its children read as cells.
TEST_F(AccessibleTest, OnlyAWindowThatAnswersAsATableOffersTheTableInterface) {
  HWND g = CreateWindowEx(0, "ACCGAUGE", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 30, 90, 20, dlg, 20);
  AccTable t;
  // rows starts non-zero to show that a failed GetAccTable resets it.
  t.rows = 7;
  EXPECT_FALSE(GetAccTable(g, &t));
  EXPECT_EQ(t.rows, 0);
  EXPECT_FALSE(GetAccTable(list, &t));
  EXPECT_EQ(Acc(g)->tableInterface(), nullptr);
  EXPECT_EQ(Acc(list)->tableInterface(), nullptr);
  QAccessibleInterface* segment = Acc(g)->child(Acc(g)->childCount() - 1);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->tableCellInterface(), nullptr);
  EventLog log;
  // TableReset is still sent as TableModelChanged even for a window with no table interface.
  NotifyAccessibleEvent(g, AccEvent::TableReset);
  EXPECT_EQ(log.Count(QAccessible::TableModelChanged, g), 1);
}

TEST_F(AccessibleTest, FocusValueStateAndDialogOpeningAreAnnounced) {
  HWND g = CreateWindowEx(0, "ACCGAUGE", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 30, 90, 20, dlg, 20);
  EventLog log;
  ok->SetFocus();
  wrap->SetFocus();
  // Each SetFocus produces exactly one focus event for the window it focuses.
  EXPECT_EQ(log.Count(QAccessible::Focus, ok), 1);
  EXPECT_EQ(log.Count(QAccessible::Focus, wrap), 1);

  gauge.value = 42;
  NotifyAccessibleEvent(g, AccEvent::ValueChanged);
  ASSERT_EQ(log.Count(QAccessible::ValueChanged, g), 1);
  // The value is read from the gauge when the event is sent, so it shows the new 42.
  EXPECT_EQ(EventLog::Entries().back().value.toInt(), 42);

  SendMessage(wrap, BM_CLICK, 0, 0);
  // A click toggles the check box and is announced as one state change.
  EXPECT_EQ(log.Count(QAccessible::StateChanged, wrap), 1);

  // Moving in the list announces the new item as selected and focused.
  list->SetFocus();
  SimulateKey(list, VK_DOWN, true, 0);
  // VK_DOWN moves the selection from 1 to 2, the last child, and both events name that child
  // index.
  const int item = Acc(list)->childCount() - 1;  // the last of three, after the move from 1 to 2
  EXPECT_EQ(log.Count(QAccessible::Focus, list, item), 1);
  EXPECT_EQ(log.Count(QAccessible::Selection, list, item), 1);

  // The timer fires inside RunModal's own loop, and ending the dialog there makes RunModal return
  // IDOK.
  QTimer::singleShot(0, [this]() {
    // While the dialog runs its owner is disabled, the dialog is not.
    EXPECT_TRUE(Acc(owner)->state().disabled);
    EXPECT_FALSE(Acc(ok)->state().disabled);
    EndDialog(dlg, IDOK);
  });
  EXPECT_EQ(RunModal(dlg), IDOK);
  EXPECT_EQ(log.Count(QAccessible::DialogStart, dlg), 1);
}

// A message box reads as a dialog (or alert) with its caption, its text as
// a label and its buttons by name.
TEST_F(AccessibleTest, MessageBoxesReadWithTheirCaptionTextAndButtons) {
  owner->Show(SW_SHOW);
  struct Seen {
    QAccessible::Role role = QAccessible::NoRole;
    std::string title, text;
    std::set<std::string> buttons;
  } seen;
  // MessageBox blocks, so the check runs from a timer on the modal loop. A failed ASSERT there
  // only leaves the lambda.
  QTimer::singleShot(0, [&seen]() {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(a, nullptr);
    seen.role = a->role();
    seen.title = Utf8(a->text(QAccessible::Name));
    // The walk stops at depth 4. Non-empty static texts are concatenated, and push button names
    // are collected.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* n, int depth) {
      if (!n || depth > 4) return;
      if (n->role() == QAccessible::StaticText && !n->text(QAccessible::Name).isEmpty())
        seen.text += Utf8(n->text(QAccessible::Name));
      if (n->role() == QAccessible::PushButton) seen.buttons.insert(Utf8(n->text(QAccessible::Name)));
      for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
    };
    walk(a, 0);
    // Escape closes the box so MessageBox returns and the test goes on.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &esc);
  });
  MessageBox(owner, "Abort the search?", "MIRT v09.06.10", MB_YESNO | MB_ICONQUESTION);
  EXPECT_TRUE(seen.role == QAccessible::Dialog || seen.role == QAccessible::AlertMessage) << seen.role;
  EXPECT_EQ(seen.title, "MIRT v09.06.10");
  EXPECT_EQ(seen.text, "Abort the search?");
  EXPECT_EQ(seen.buttons, (std::set<std::string>{"Yes", "No"}));
}

TEST_F(AccessibleTest, CtrlTabLeavesAControlThatKeepsTabAndCtrlShiftTabComesBack) {
  HWND g = CreateWindowEx(0, "ACCGAUGE", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 30, 90, 20, dlg, 20);
  HWND after = CreateWindowEx(0, "BUTTON", "After", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 90, 60, 20, dlg, 21);
  dlg->Show(SW_SHOW);
  DoEvents();
  g->SetFocus();
  // Tab is the control's own key.
  SimulateKey(g, VK_TAB, true, 0, "\t");
  EXPECT_EQ(GetFocus(), g);
  EXPECT_FALSE(gauge.keys.empty());
  gauge.keys.clear();

  // Ctrl+Tab moves focus to the next tab stop, "after", without reaching the control.
  SimulateKey(g, VK_TAB, true, MK_CONTROL);
  EXPECT_EQ(GetFocus(), after);
  EXPECT_TRUE(gauge.keys.empty()) << "Ctrl+Tab reached the control";
  SimulateKey(after, VK_TAB, true, MK_CONTROL | MK_SHIFT);
  EXPECT_EQ(GetFocus(), g);
  // Tab order follows creation order (ok, wrap, list, combo, gauge, after), so Ctrl+Shift+Tab from
  // the gauge goes back to combo.
  SimulateKey(g, VK_TAB, true, MK_CONTROL | MK_SHIFT);
  EXPECT_EQ(GetFocus(), combo);
  EXPECT_TRUE(gauge.keys.empty());
}

TEST(AccessibleNames, MnemonicsBecomeNamesAndShortcuts) {
  const struct {
    const char* text;
    const char* name;
    const char* shortcut;
  } cases[] = {
      {"&Find", "Find", "Alt+F"},      {"E&xit", "Exit", "Alt+X"},
      {" &Search", "Search", "Alt+S"}, {"Fish && &Chips", "Fish & Chips", "Alt+C"},
      {"Plain", "Plain", ""},          {"Trailing&", "Trailing", ""},
  };
  // "&&" gives a literal "&", and the letter after a single "&" is uppercased into the shortcut.
  // Leading spaces are trimmed, and a trailing "&" gives no shortcut.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AccNameFromText(c.text), c.name);
    EXPECT_EQ(AccShortcutFromText(c.text), c.shortcut);
  }
}

}  // namespace
