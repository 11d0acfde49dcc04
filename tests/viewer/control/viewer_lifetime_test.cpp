// A viewer destroyed by its owner while it still handles the input that made
// the owner do it (Escape in the stand-alone viewer, whose frame closes on
// the viewer's IDCANCEL). The input's handling must end without touching
// the freed viewer. This file also builds into viewer_control_asan_tests,
// with the viewer control and the window layer under AddressSanitizer, where
// any such use aborts the run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/application.h"
#include "platform/test_input.h"
#include "platform/window.h"
#include "viewer/control/viewer.h"

namespace {

using namespace platform;
using namespace mirt;

// Which message of the viewer makes its owner destroy itself, and the viewer
// with it; counted when it comes.
std::function<bool(UINT, WPARAM, LPARAM)> gClosesOn;
int gClosed = 0;

LRESULT OwnerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (gClosesOn && gClosesOn(msg, wp, lp)) {
    ++gClosed;
    w->Destroy();
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

bool IsNotify(UINT msg, LPARAM lp, UINT code) {
  return msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == code;
}

TEST(ViewerLifetimeTest, AnOwnerThatDestroysTheViewerDuringItsInputEndsItSafely) {
  struct Case {
    const char* what;
    std::function<bool(UINT, WPARAM, LPARAM)> closesOn;
    std::function<void(HWND)> input;
  };
  const Case cases[] = {
      {"Escape typed (IDCANCEL)",
       [](UINT m, WPARAM wp, LPARAM) { return m == WM_COMMAND && LOWORD(wp) == IDCANCEL; },
       [](HWND v) {
         SimulateKey(v, VK_ESCAPE, true, 0, "\x1b");
         SimulateKey(v, VK_ESCAPE, false, 0, "\x1b");
       }},
      {"Down moves the caret (status change)",
       [](UINT m, WPARAM, LPARAM) { return m == EDN_STATUSCHANGE; },
       [](HWND v) {
         SimulateKey(v, VK_DOWN, true, 0);
         SimulateKey(v, VK_DOWN, false, 0);
       }},
      {"a character typed (status change)",
       [](UINT m, WPARAM, LPARAM) { return m == EDN_STATUSCHANGE; },
       [](HWND v) { SimulateKey(v, 'X', true, 0, "x"); }},
      {"a click (NM_CLICK)",
       [](UINT m, WPARAM, LPARAM lp) { return IsNotify(m, lp, NM_CLICK); },
       [](HWND v) {
         SimulateMouse(v, MouseAction::Press, 60, 8, MouseButton::Left, MK_LBUTTON);
         SimulateMouse(v, MouseAction::Release, 60, 8, MouseButton::Left, 0);
       }},
      {"a right click (NM_RCLICK)",
       [](UINT m, WPARAM, LPARAM lp) { return IsNotify(m, lp, NM_RCLICK); },
       [](HWND v) { SimulateMouse(v, MouseAction::Press, 60, 8, MouseButton::Right, MK_RBUTTON); }},
  };
  RegisterWindowClass("VIEWERLIFETIMEOWNER", OwnerProc, 0, COLOR_WINDOW + 1);
  for (const Case& c : cases) {
    gClosesOn = nullptr;
    gClosed = 0;
    HWND owner = CreateWindowEx(0, "VIEWERLIFETIMEOWNER", "owner", WS_OVERLAPPEDWINDOW, 40, 40, 500, 300, nullptr, 0);
    ASSERT_NE(owner, nullptr);
    owner->SetClientSize(500, 300);
    HWND viewer = CreateEdm32edit(owner, 1074, 0, 0, 500, 300,
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, false);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(SetEdm32editText(viewer, "first line\r\nsecond line\r\nthird line"));
    owner->Show(SW_SHOW);
    viewer->SetFocus();
    DoEvents();
    gClosesOn = c.closesOn;
    c.input(viewer);
    EXPECT_EQ(gClosed, 1) << c.what;
    EXPECT_FALSE(IsWindow(viewer)) << c.what;
    EXPECT_FALSE(IsWindow(owner)) << c.what;
    EXPECT_NE(GetFocus(), viewer) << c.what;
    EXPECT_NE(GetCapture(), viewer) << c.what;
    EXPECT_NE(GetCaretInfo().owner, viewer) << c.what;
    gClosesOn = nullptr;
    DoEvents();  // the windows' objects go now
  }
}

}  // namespace
