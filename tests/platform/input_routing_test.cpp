// Input routing as the dialog manager does it: a disabled window and its
// children take no keys or clicks, a modal dialog or message box holds the
// focus while it is up and gives it back, and WM_GETDLGCODE is asked with
// the message about to be delivered.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/test_input.h"

using namespace platform;

namespace {

struct Seen {
  HWND w;
  UINT msg;
  WPARAM wp;
};

std::vector<Seen>& Log() {
  static std::vector<Seen> log;
  return log;
}

// A focusable child that records its input and answers WM_GETDLGCODE as
// told; it also keeps the message that came with the question.
LRESULT (*gDlgCode)(WPARAM, LPARAM) = nullptr;
MSG gAsked{};
bool gAskedWithMessage = false;

LRESULT ProbeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Log().push_back({w, msg, wp}); return 0;
    case WM_GETDLGCODE:
      gAskedWithMessage = lp != 0;
      if (lp) gAsked = *reinterpret_cast<const MSG*>(lp);
      return gDlgCode ? gDlgCode(wp, lp) : 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

int Count(HWND w, UINT msg) {
  int n = 0;
  for (const Seen& s : Log()) n += s.w == w && s.msg == msg ? 1 : 0;
  return n;
}

class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStandardControls();
    RegisterWindowClass("ROUTINGPROBE", ProbeProc, 0, COLOR_WINDOW + 1);
    Log().clear();
    gDlgCode = nullptr;
    gAskedWithMessage = false;
    SetKeyStateForTest(VK_SHIFT, false);
    SetKeyStateForTest(VK_CONTROL, false);
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    DoEvents();
  }

  // Runs a dialog with one probe child and the accelerator Ctrl+G = 2070;
  // script runs inside its modal run. Returns the commands it received.
  std::vector<WORD> RunOwner(const std::function<void(HWND dlg, HWND probe)>& script) {
    std::vector<WORD> commands;
    HWND probe = nullptr;
    HWND dlg = CreateDialogWindow("owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 120, nullptr,
                                  [&](HWND w, UINT m, WPARAM wp, LPARAM) -> LRESULT {
                                    if (m == WM_INITDIALOG) {
                                      PostMessage(w, WM_USER + 7, 0, 0);
                                      return 1;
                                    }
                                    if (m == WM_USER + 7) {
                                      for (int i = 0; i < 5; ++i) DoEvents();
                                      script(w, probe);
                                      if (IsWindow(w)) EndDialog(w, IDOK);
                                      return 1;
                                    }
                                    if (m == WM_COMMAND) {
                                      commands.push_back(LOWORD(wp));
                                      if (LOWORD(wp) == IDCANCEL) EndDialog(w, IDCANCEL);
                                      return 1;
                                    }
                                    return 0;
                                  });
    EXPECT_NE(dlg, nullptr);
    probe = CreateWindowEx(0, "ROUTINGPROBE", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 80, 40, dlg, 100);
    CreateWindowEx(0, "ROUTINGPROBE", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 10, 80, 40, dlg, 101);
    probe->SetFocus();
    RunModal(dlg, {{FVIRTKEY | FCONTROL, 'G', 2070}});
    return commands;
  }

  static void Press(HWND w, int vk, WPARAM mk = 0, const std::string& text = "") {
    SimulateKey(w, vk, true, mk, text);
    SimulateKey(w, vk, false, mk, text);
    DoEvents();
  }
  static void Click(HWND w) {
    SimulateMouse(w, MouseAction::Press, 5, 5, MouseButton::Left, MK_LBUTTON);
    SimulateMouse(w, MouseAction::Release, 5, 5, MouseButton::Left, 0);
    DoEvents();
  }
};

TEST_F(RoutingTest, ADisabledWindowAndItsChildrenTakeNoKeysOrClicks) {
  const std::vector<WORD> commands = RunOwner([&](HWND dlg, HWND probe) {
    // Enabled, the keys arrive: Ctrl+G as its command, a letter at the probe.
    Press(probe, 'G', MK_CONTROL);
    Press(probe, 'A', 0, "a");
    ASSERT_EQ(Count(probe, WM_CHAR), 1);

    dlg->Enable(false);
    Log().clear();
    Press(probe, VK_ESCAPE);
    Press(probe, VK_RETURN);
    Press(probe, 'G', MK_CONTROL);
    Press(probe, 'A', 0, "a");
    Press(probe, VK_TAB);
    Press(dlg, VK_ESCAPE);  // the dialog itself, as without a focus window
    Click(probe);
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_EQ(Count(probe, WM_KEYDOWN), 0);
    EXPECT_EQ(Count(probe, WM_CHAR), 0);
    EXPECT_EQ(Count(probe, WM_LBUTTONDOWN), 0);

    dlg->Enable(true);
    probe->SetFocus();
    Press(probe, VK_ESCAPE);
  });
  EXPECT_EQ(commands, (std::vector<WORD>{2070, IDCANCEL}));
}

TEST_F(RoutingTest, AModalDialogTakesTheFocusAndGivesItBack) {
  std::vector<WORD> inner;
  bool ownerDisabledMeanwhile = false, focusInside = false, clickReached = false;
  const std::vector<WORD> outer = RunOwner([&](HWND owner, HWND probe) {
    ASSERT_EQ(GetFocus(), probe);
    HWND button = nullptr;
    HWND d = CreateDialogWindow("modal", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 120, 60, owner,
                                [&](HWND w, UINT m, WPARAM wp, LPARAM) -> LRESULT {
                                  if (m == WM_INITDIALOG) {
                                    PostMessage(w, WM_USER + 8, 0, 0);
                                    return 1;
                                  }
                                  if (m == WM_USER + 8) {
                                    for (int i = 0; i < 5; ++i) DoEvents();
                                    ownerDisabledMeanwhile = !owner->IsEnabled();
                                    focusInside = GetFocus() == button;
                                    // Keys at the owner's windows do nothing now.
                                    Press(probe, 'G', MK_CONTROL);
                                    Press(probe, VK_ESCAPE);
                                    Press(owner, VK_ESCAPE);
                                    // The dialog's own button takes a click.
                                    Click(button);
                                    clickReached = !inner.empty() && inner.back() == 5;
                                    // Esc at the dialog's focus cancels the dialog only.
                                    Press(button, VK_ESCAPE);
                                    return 1;
                                  }
                                  if (m == WM_COMMAND) {
                                    inner.push_back(LOWORD(wp));
                                    if (LOWORD(wp) == IDCANCEL) EndDialog(w, IDCANCEL);
                                    return 1;
                                  }
                                  return 0;
                                });
    button =
        CreateWindowEx(0, "BUTTON", "&Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 10, 60, 20, d, 5);
    Log().clear();
    EXPECT_EQ(RunModal(d), IDCANCEL);
    EXPECT_EQ(GetFocus(), probe);  // back where it was
    EXPECT_TRUE(owner->IsEnabled());
    EXPECT_EQ(Count(probe, WM_KEYDOWN), 0);
  });
  EXPECT_TRUE(ownerDisabledMeanwhile);
  EXPECT_TRUE(focusInside);
  EXPECT_TRUE(clickReached);
  EXPECT_EQ(inner, (std::vector<WORD>{5, IDCANCEL}));
  EXPECT_TRUE(outer.empty());  // neither Ctrl+G nor Esc reached the owner
}

// Where nothing keeps the dialog in front (no window manager, or a click
// on the owner), the desktop gives the keyboard back to the held owner: its
// keys belong to the dialog, not to the owner and not to nobody.
TEST_F(RoutingTest, KeysTheDesktopSendsToAHeldActiveOwnerGoToItsDialog) {
  std::vector<WORD> inner;
  bool ownerActive = false, dialogActiveAgain = false;
  const std::vector<WORD> outer = RunOwner([&](HWND owner, HWND probe) {
    HWND d = CreateDialogWindow("modal", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 120, 60, owner,
                                [&](HWND w, UINT m, WPARAM wp, LPARAM) -> LRESULT {
                                  if (m == WM_INITDIALOG) {
                                    PostMessage(w, WM_USER + 8, 0, 0);
                                    return 1;
                                  }
                                  if (m == WM_USER + 8) {
                                    for (int i = 0; i < 5; ++i) DoEvents();
                                    // The desktop activates the owner; what it types there goes
                                    // to the dialog, which takes the keyboard back.
                                    owner->BringToFront();
                                    for (int i = 0; i < 5; ++i) DoEvents();
                                    ownerActive = GetActiveWindow() == owner;
                                    Press(probe, 'A', 0, "a");
                                    dialogActiveAgain = GetActiveWindow() == w;
                                    owner->BringToFront();
                                    for (int i = 0; i < 5; ++i) DoEvents();
                                    Press(probe, VK_ESCAPE);
                                    // A dialog the Esc did not reach ends here.
                                    if (inner.empty()) EndDialog(w, -7);
                                    return 1;
                                  }
                                  if (m == WM_COMMAND) {
                                    inner.push_back(LOWORD(wp));
                                    if (LOWORD(wp) == IDCANCEL) EndDialog(w, IDCANCEL);
                                    return 1;
                                  }
                                  return 0;
                                });
    CreateWindowEx(0, "BUTTON", "&Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 10, 60, 20, d, 5);
    Log().clear();
    EXPECT_EQ(RunModal(d), IDCANCEL);
    EXPECT_EQ(Count(probe, WM_KEYDOWN), 0);
    EXPECT_EQ(Count(probe, WM_CHAR), 0);
  });
  EXPECT_TRUE(ownerActive);
  EXPECT_TRUE(dialogActiveAgain);
  EXPECT_EQ(inner, (std::vector<WORD>{IDCANCEL}));
  EXPECT_TRUE(outer.empty());
}

TEST_F(RoutingTest, AMessageBoxHoldsItsOwnerAndGivesTheFocusBack) {
  bool ownerEnabledDuringBox = true;
  HWND focusDuringBox = nullptr;
  RunOwner([&](HWND owner, HWND probe) {
    SetMessageBoxHandler([&](const MessageBoxCall&) {
      ownerEnabledDuringBox = owner->IsEnabled();
      focusDuringBox = GetFocus();
      return IDNO;
    });
    EXPECT_EQ(MessageBox(probe, "Sure?", "t", MB_YESNO), IDNO);
    EXPECT_TRUE(owner->IsEnabled());
    EXPECT_EQ(GetFocus(), probe);
  });
  EXPECT_FALSE(ownerEnabledDuringBox);
  EXPECT_EQ(focusDuringBox, nullptr);
}

TEST_F(RoutingTest, AltWithAMnemonicClicksItsButtonOrFocusesAfterItsLabel) {
  HWND second = nullptr;
  const std::vector<WORD> commands = RunOwner([&](HWND dlg, HWND probe) {
    CreateWindowEx(0, "BUTTON", "&Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 60, 60, 20, dlg, 5);
    CreateWindowEx(0, "STATIC", "&Name:", WS_CHILD | WS_VISIBLE, 80, 60, 40, 20, dlg, -1);
    second = CreateWindowEx(0, "ROUTINGPROBE", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 120, 60, 40, 20, dlg, 102);
    gDlgCode = [](WPARAM, LPARAM lp) -> LRESULT { return lp ? DLGC_WANTALLKEYS : 0; };
    probe->SetFocus();
    // Even a control that wants every key lets Alt with a mnemonic pass.
    SimulateKey(probe, 'G', true, 0, "g", true);
    SimulateKey(probe, 'G', false, 0, "g", true);
    DoEvents();
    SimulateKey(GetFocus(), 'N', true, 0, "n", true);
    SimulateKey(GetFocus(), 'N', false, 0, "n", true);
    DoEvents();
    EXPECT_EQ(GetFocus(), second);
    // No control marks Q: nothing happens.
    SimulateKey(GetFocus(), 'Q', true, 0, "q", true);
    DoEvents();
    EXPECT_EQ(GetFocus(), second);
  });
  EXPECT_EQ(commands, (std::vector<WORD>{5}));
}

TEST_F(RoutingTest, DialogCodeIsAskedWithTheMessageAboutToBeDelivered) {
  struct Case {
    int vk;
    WPARAM mk;
    LRESULT (*code)(WPARAM, LPARAM);
    bool keyReachesProbe;  // else the dialog acts on it
  } cases[] = {
      // Wants every key only when it sees the message, as the viewer does.
      {VK_TAB, 0, [](WPARAM, LPARAM lp) -> LRESULT { return lp ? DLGC_WANTALLKEYS : 0; }, true},
      {VK_TAB, MK_SHIFT, [](WPARAM, LPARAM lp) -> LRESULT { return lp ? DLGC_WANTALLKEYS : 0; }, true},
      {VK_ESCAPE, 0, [](WPARAM, LPARAM lp) -> LRESULT { return lp ? DLGC_WANTALLKEYS : 0; }, true},
      {VK_TAB, 0, [](WPARAM, LPARAM) -> LRESULT { return DLGC_WANTTAB; }, true},
      {VK_TAB, 0, [](WPARAM, LPARAM) -> LRESULT { return 0; }, false},
      {VK_ESCAPE, 0, [](WPARAM, LPARAM) -> LRESULT { return 0; }, false},
  };
  for (const Case& c : cases) {
    Log().clear();
    gDlgCode = c.code;
    gAskedWithMessage = false;
    HWND probeSeen = nullptr;
    const std::vector<WORD> commands = RunOwner([&](HWND dlg, HWND probe) {
      probeSeen = probe;
      probe->SetFocus();
      Press(probe, c.vk, c.mk, c.vk == VK_TAB ? "\t" : "");
      if (IsWindow(dlg)) {
        // Tab that the probe did not want moved the focus on.
        if (c.vk == VK_TAB && !c.keyReachesProbe) {
          EXPECT_NE(GetFocus(), probe);
        }
        if (c.keyReachesProbe) {
          EXPECT_EQ(GetFocus(), probe);
        }
      }
    });
    const std::string what = "vk " + std::to_string(c.vk) + " mk " + std::to_string(c.mk);
    EXPECT_TRUE(gAskedWithMessage) << what;
    EXPECT_EQ(gAsked.hwnd, probeSeen) << what;
    EXPECT_EQ(gAsked.message, WM_KEYDOWN) << what;
    EXPECT_EQ(gAsked.wParam, static_cast<WPARAM>(c.vk)) << what;
    EXPECT_EQ(Count(probeSeen, WM_KEYDOWN) > 0, c.keyReachesProbe) << what;
    if (c.vk == VK_ESCAPE) {
      EXPECT_EQ(commands.empty(), c.keyReachesProbe) << what;
    }
  }
}

}  // namespace
