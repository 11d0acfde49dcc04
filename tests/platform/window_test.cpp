// Windows: creation, message delivery and packing, subclassing, painting
// through the back store, timers, focus, scroll bars and destruction.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/application.h"
#include "platform/test_input.h"
#include "platform/window.h"

using namespace platform;

namespace {

// msgs[i] and params[i] describe the same message, in the order the messages arrived; Has searches
// linearly.
struct Log {
  std::vector<UINT> msgs;
  std::vector<std::pair<WPARAM, LPARAM>> params;
  bool Has(UINT m) const { return std::find(msgs.begin(), msgs.end(), m) != msgs.end(); }
};

// This is a global because LoggingProc is a plain function registered with the class and cannot
// capture the fixture; it is null between tests so late messages are not recorded.
Log* gLog = nullptr;

// Logs every message, paints a fixed picture (RGB(10, 20, 30) background with a red block at
// columns 2 to 4 and rows 3 to 5), refuses creation when lpCreateParams is 1, and passes
// everything else to DefWindowProc.
LRESULT LoggingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (gLog) {
    gLog->msgs.push_back(msg);
    gLog->params.emplace_back(wp, lp);
  }
  if (msg == WM_PAINT) {
    Surface& s = w->BeginPaint();
    s.FillRect(w->ClientRect(), RGB(10, 20, 30));
    s.FillRect(RECT{2, 3, 5, 6}, RGB(200, 0, 0));
    w->EndPaint();
    return 0;
  }
  // Returning -1 from WM_CREATE makes CreateWindowEx return null.
  if (msg == WM_CREATE && reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams == reinterpret_cast<void*>(1)) return -1;
  return DefWindowProc(w, msg, wp, lp);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CS_DBLCLKS is what makes a simulated double click arrive as WM_LBUTTONDBLCLK.
    RegisterWindowClass("TESTWIN", LoggingProc, CS_DBLCLKS);
    gLog = &log;
    // Without WS_VISIBLE the top window starts hidden, which the painting tests depend on.
    top = CreateWindowEx(0, "TESTWIN", "top", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, 0);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override {
    // Some tests destroy top themselves, hence the check; DoEvents then runs the loop, where
    // destroyed windows are freed, before the next test.
    if (IsWindow(top)) top->Destroy();
    gLog = nullptr;
    DoEvents();
  }
  Log log;
  HWND top = nullptr;
};

TEST_F(WindowTest, CreationSendsCreateThenSizeWithClientSize) {
  // Clearing the log drops the messages from creating top, so index 0 is the child's first
  // message.
  log = {};
  HWND child = CreateWindowEx(WS_EX_CLIENTEDGE, "TESTWIN", "", WS_CHILD | WS_VISIBLE, 5, 6, 104, 54, top, 77);
  ASSERT_NE(child, nullptr);
  ASSERT_GE(log.msgs.size(), 2u);
  EXPECT_EQ(log.msgs[0], WM_CREATE);
  EXPECT_EQ(log.msgs[1], WM_SIZE);
  // The client edge takes two pixels on each side.
  EXPECT_EQ(log.params[1].second, MAKELPARAM(100, 50));
  EXPECT_EQ(child->ClientRect(), (RECT{0, 0, 100, 50}));
  // The rect in the parent keeps the outer size: 5 + 104 = 109 and 6 + 54 = 60.
  EXPECT_EQ(child->RectInParent(), (RECT{5, 6, 109, 60}));
  EXPECT_EQ(top->GetDlgItem(77), child);
}

TEST_F(WindowTest, CreateFailsWhenCreateReturnsMinusOneOrClassUnknown) {
  // The first call fails through WM_CREATE returning -1 and the second through the unknown class;
  // neither leaves a child under top.
  EXPECT_EQ(CreateWindowEx(0, "TESTWIN", "", WS_CHILD, 0, 0, 10, 10, top, 1, reinterpret_cast<void*>(1)), nullptr);
  EXPECT_EQ(CreateWindowEx(0, "NOSUCHCLASS", "", WS_CHILD, 0, 0, 10, 10, top, 1), nullptr);
  EXPECT_TRUE(top->Children().empty());
}

TEST_F(WindowTest, ClassNamesIgnoreCase) {
  EXPECT_NE(CreateWindowEx(0, "testwin", "", WS_CHILD, 0, 0, 10, 10, top, 1), nullptr);
}

TEST_F(WindowTest, SubclassingReplacesAndChainsTheProcedure) {
  std::vector<UINT> seen;
  // The lambda captures previous by reference, so it reads the procedure that SetProc returned
  // once the assignment is complete.
  WindowProc previous = top->SetProc([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    seen.push_back(m);
    // Answering here means WM_USER + 5 never reaches LoggingProc, while other messages are chained
    // to it.
    if (m == WM_USER + 5) return 42;
    return CallWindowProc(previous, w, m, wp, lp);
  });
  log = {};
  EXPECT_EQ(SendMessage(top, WM_USER + 5, 0, 0), 42);
  SendMessage(top, WM_USER + 6, 0, 0);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 5, WM_USER + 6}));
  EXPECT_FALSE(log.Has(WM_USER + 5));
  EXPECT_TRUE(log.Has(WM_USER + 6));
  // Restoring the procedure before returning matters because the lambda refers to seen and
  // previous on this stack frame.
  top->SetProc(previous);
}

TEST_F(WindowTest, ApplicationActivationReachesTopLevelWindowsOnly) {
  HWND child = CreateWindowEx(0, "TESTWIN", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 7);
  ASSERT_NE(child, nullptr);
  std::vector<std::pair<HWND, WPARAM>> seen;
  WindowProc previous = child->SetProc([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_ACTIVATEAPP) seen.emplace_back(w, wp);
    return CallWindowProc(previous, w, m, wp, lp);
  });
  log = {};
  NotifyApplicationActive(false);
  // Deactivating and then activating gives top WM_ACTIVATEAPP with wParam 0 and then 1; the
  // child's procedure must see none.
  NotifyApplicationActive(true);
  std::vector<WPARAM> topSaw;
  for (size_t i = 0; i < log.msgs.size(); ++i)
    if (log.msgs[i] == WM_ACTIVATEAPP) topSaw.push_back(log.params[i].first);
  EXPECT_EQ(topSaw, (std::vector<WPARAM>{0, 1}));
  EXPECT_TRUE(seen.empty());
  child->SetProc(previous);
}

TEST_F(WindowTest, PostedMessagesRunFromTheEventLoop) {
  log = {};
  // A posted message is only queued: it is logged only after DoEvents runs the loop.
  EXPECT_TRUE(PostMessage(top, WM_USER + 9, 3, 4));
  EXPECT_FALSE(log.Has(WM_USER + 9));
  DoEvents();
  EXPECT_TRUE(log.Has(WM_USER + 9));
}

TEST_F(WindowTest, HiddenWindowsPaintOnlyOnceShown) {
  top->Invalidate();
  log = {};
  // The window is still hidden, so even with an invalid region Update sends no WM_PAINT.
  top->Update();
  EXPECT_FALSE(log.Has(WM_PAINT));
  top->Show(SW_SHOW);
  top->Update();
  EXPECT_TRUE(log.Has(WM_PAINT));
}

TEST_F(WindowTest, PaintGoesToTheBackStoreAndGrabShowsIt) {
  top->Invalidate();
  // Grab returns the painted back store even for the hidden window. With the top byte masked off,
  // 0x0A141E is RGB(10, 20, 30) and 0xC80000 is RGB(200, 0, 0) from LoggingProc.
  Image img = top->Grab();
  ASSERT_FALSE(img.IsNull());
  EXPECT_EQ(img.Pixel(0, 0) & 0xFFFFFF, 0x0A141Eu);
  EXPECT_EQ(img.Pixel(2, 3) & 0xFFFFFF, 0xC80000u);
  // (4, 5) is the last pixel of RECT{2, 3, 5, 6}.
  EXPECT_EQ(img.Pixel(4, 5) & 0xFFFFFF, 0xC80000u);
  EXPECT_EQ(img.Pixel(5, 5) & 0xFFFFFF, 0x0A141Eu);  // right edge excluded
}

TEST_F(WindowTest, DrawingThroughGetDcOutsidePaintStays) {
  top->Show(SW_SHOW);
  top->Invalidate();
  // Painting first leaves nothing invalid, so no later WM_PAINT covers the green square drawn
  // through GetDC.
  top->Update();
  Surface& s = top->GetDC();
  s.FillRect(RECT{50, 50, 60, 60}, RGB(0, 255, 0));
  top->ReleaseDC();
  EXPECT_EQ(top->Grab().Pixel(55, 55) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(WindowTest, TimersDeliverWmTimerWithTheirId) {
  // Timer 22 fires every 5; the loop runs until a WM_TIMER is logged or 2000 has passed. KillTimer
  // comes before the asserts so a failed assert cannot leave the timer running.
  top->SetTimer(22, 5);
  log = {};
  RunEventLoopUntil([&] { return log.Has(WM_TIMER); }, 2000);
  top->KillTimer(22);
  ASSERT_TRUE(log.Has(WM_TIMER));
  for (size_t i = 0; i < log.msgs.size(); ++i)
    if (log.msgs[i] == WM_TIMER) {
      EXPECT_EQ(log.params[i].first, 22u);
    }
}

TEST_F(WindowTest, FocusMovesWithKillAndSetFocus) {
  HWND a = CreateWindowEx(0, "TESTWIN", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 1);
  HWND b = CreateWindowEx(0, "TESTWIN", "", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top, 2);
  a->SetFocus();
  EXPECT_EQ(GetFocus(), a);
  log = {};
  b->SetFocus();
  EXPECT_EQ(GetFocus(), b);
  // Moving the focus sends WM_KILLFOCUS to the old window before WM_SETFOCUS to the new one, and
  // nothing else.
  EXPECT_EQ(log.msgs, (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
}

TEST_F(WindowTest, FocusMessagesCarryTheOtherWindowsHandle) {
  HWND a = CreateWindowEx(0, "TESTWIN", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 1);
  HWND b = CreateWindowEx(0, "TESTWIN", "", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top, 2);
  a->SetFocus();
  log = {};
  b->SetFocus();
  ASSERT_EQ(log.params.size(), 2u);
  // HandleFromParam turns the wParam back into a handle: the window losing focus is told the new
  // owner, and the window gaining it is told the old one.
  EXPECT_EQ(HandleFromParam(static_cast<intptr_t>(log.params[0].first)), b);  // WM_KILLFOCUS to a
  EXPECT_EQ(HandleFromParam(static_cast<intptr_t>(log.params[1].first)), a);  // WM_SETFOCUS to b
}

// A window created where a destroyed one lived must not answer to the old
// handle: a kept handle (the saved focus, a sorted header) would otherwise
// reach a stranger.
TEST_F(WindowTest, AHandleKeptPastItsWindowNeverNamesALaterWindowAtTheSameAddress) {
  // A destroyed window's memory is freed from the event loop.
  auto destroy = [](HWND w) {
    w->Destroy();
    // A predicate that is always false with a timeout of 1 just runs the loop briefly, long enough
    // for the destroyed window to be freed.
    RunEventLoopUntil([] { return false; }, 1);
  };
  // Destroy and create until a new window lives where a destroyed one did.
  std::map<Window*, HWND> gone;
  HWND old = nullptr, reused = nullptr;
  // gone maps each freed address to its handle; the loop stops at the first new window whose
  // address is already in the map, or after 500 rounds.
  for (int i = 0; i < 500 && !reused; ++i) {
    HWND w = CreateWindowEx(0, "TESTWIN", "new", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 7);
    ASSERT_TRUE(IsWindow(w));
    auto same = gone.find(w.get());
    if (same != gone.end()) {
      old = same->second;
      reused = w;
    } else {
      gone.emplace(w.get(), w);
      destroy(w);
    }
  }
  ASSERT_TRUE(reused) << "no window came back at a freed address";
  EXPECT_EQ(old.get(), reused.get());
  EXPECT_FALSE(IsWindow(old));
  // Both handles hold the same address yet compare unequal, so a handle carries more than the
  // pointer.
  EXPECT_NE(old, reused);
  // A handle that went through a parameter and back still resolves only while its own window
  // lives.
  EXPECT_FALSE(HandleFromParam(HandleToParam(old)));
  EXPECT_EQ(HandleFromParam(HandleToParam(reused)), reused);
  log = {};
  // A message sent to the stale handle returns 0 and reaches no procedure, so the window now at
  // that address keeps the text "new".
  EXPECT_EQ(SendMessage(old, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_FALSE(log.Has(WM_SETTEXT));
  EXPECT_EQ(reused->Text(), "new");
  EXPECT_FALSE(PostMessage(old, WM_USER, 0, 0));
}

TEST_F(WindowTest, ScrollInfoClampsThePositionAndHidesAnUnneededBar) {
  HWND w = CreateWindowEx(0, "TESTWIN", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100, top, 3);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 500;
  // Range 0 to 99 with page 10 allows positions up to 99 - 10 + 1 = 90, so 500 is clamped to 90,
  // and the visible bar takes 17 pixels of the width.
  EXPECT_EQ(w->SetScrollInfo(SB_VERT, si), 90);
  EXPECT_TRUE(w->IsScrollBarVisible(SB_VERT));
  EXPECT_EQ(w->ClientRect().right, 100 - 17);
  si.nMax = 5;
  si.nPos = 0;
  // A range of 0 to 5 fits in a page of 10, so the bar is hidden and the client area gets the full
  // 100 back.
  w->SetScrollInfo(SB_VERT, si);
  EXPECT_FALSE(w->IsScrollBarVisible(SB_VERT));
  EXPECT_EQ(w->ClientRect().right, 100);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
  // SIF_DISABLENOSCROLL keeps the bar shown even though nothing needs scrolling.
  w->SetScrollInfo(SB_VERT, si);
  EXPECT_TRUE(w->IsScrollBarVisible(SB_VERT));
}

TEST_F(WindowTest, DestroyReachesChildrenAndInvalidatesHandles) {
  HWND child = CreateWindowEx(0, "TESTWIN", "", WS_CHILD, 0, 0, 10, 10, top, 1);
  log = {};
  top->Destroy();
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  // The child, although never shown, is destroyed with its parent: one WM_DESTROY each.
  EXPECT_EQ(std::count(log.msgs.begin(), log.msgs.end(), WM_DESTROY), 2);
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(child, WM_USER, 0, 0));
}

TEST_F(WindowTest, CloseBoxSendsWmCloseAndDefaultDestroys) {
  top->Show(SW_SHOW);
  DoEvents();
  log = {};
  // LoggingProc leaves WM_CLOSE to DefWindowProc, which destroys the window; TearDown then skips
  // Destroy because IsWindow is false.
  SimulateCloseBox(top);
  EXPECT_TRUE(log.Has(WM_CLOSE));
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(WindowTest, QtInputArrivesAsPackedMessages) {
  HWND w = CreateWindowEx(WS_EX_CLIENTEDGE, "TESTWIN", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, 4);
  top->Show(SW_SHOW);
  DoEvents();
  log = {};
  SimulateMouse(w, MouseAction::Press, 10, 20, MouseButton::Left, MK_SHIFT);
  SimulateMouse(w, MouseAction::Release, 10, 20, MouseButton::Left, 0);
  SimulateMouse(w, MouseAction::DoubleClick, 11, 21, MouseButton::Left, 0);
  ASSERT_GE(log.msgs.size(), 3u);
  EXPECT_EQ(log.msgs[0], WM_LBUTTONDOWN);
  // wParam combines the pressed button with the held modifier, and lParam packs client x 10 and y
  // 20.
  EXPECT_EQ(log.params[0].first, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(log.params[0].second, MAKELPARAM(10, 20));
  EXPECT_EQ(log.msgs[1], WM_LBUTTONUP);
  EXPECT_EQ(log.msgs[2], WM_LBUTTONDBLCLK);  // the class asked for double clicks

  log = {};
  // A key press with text gives WM_KEYDOWN followed by WM_CHAR; a release or a press without text
  // gives only the key message, so four messages in all.
  SimulateKey(w, 'A', true, 0, "a");
  SimulateKey(w, 'A', false, 0);
  SimulateKey(w, VK_F2, true, MK_SHIFT);
  ASSERT_EQ(log.msgs.size(), 4u);
  EXPECT_EQ(log.msgs[0], WM_KEYDOWN);
  EXPECT_EQ(log.params[0].first, static_cast<WPARAM>('A'));
  EXPECT_EQ(log.msgs[1], WM_CHAR);
  EXPECT_EQ(log.params[1].first, static_cast<WPARAM>('a'));
  EXPECT_EQ(log.msgs[2], WM_KEYUP);
  EXPECT_EQ(log.msgs[3], WM_KEYDOWN);
  EXPECT_EQ(log.params[3].first, static_cast<WPARAM>(VK_F2));
  // A negative GetKeyState means the key is down, as in Win32; the last simulated key held Shift.
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);

  log = {};
  SimulateKey(w, 0xE9, true, 0, "\xE9");  // é typed arrives as its Windows-1252 byte
  ASSERT_FALSE(log.msgs.empty());
  EXPECT_EQ(log.msgs.back(), WM_CHAR);
  EXPECT_EQ(log.params.back().first, 0xE9u);
}

TEST(PackingTest, LparamCoordinatesAreSigned16Bit) {
  // Each coordinate keeps its low 16 bits and reads back sign-extended: -5 survives, and 70000
  // becomes 70000 - 65536 = 4464.
  LPARAM lp = MAKELPARAM(-5, 70000);
  EXPECT_EQ(GET_X_LPARAM(lp), -5);
  EXPECT_EQ(GET_Y_LPARAM(lp), static_cast<short>(70000 & 0xFFFF));
  // The scroll code goes in the low word and the position in the high word; 300 fits in 16 bits.
  EXPECT_EQ(LOWORD(MAKEWPARAM(SB_THUMBTRACK, 300)), SB_THUMBTRACK);
  EXPECT_EQ(HIWORD(MAKEWPARAM(SB_THUMBTRACK, 300)), 300);
}

}  // namespace

TEST(CursorTest, SetCursorPosMovesThePointer) {
  SetCursorPos(123, 45);
  EXPECT_EQ(GetCursorPos().x, 123);
  EXPECT_EQ(GetCursorPos().y, 45);
}

TEST_F(WindowTest, DraggingTheThumbReportsThe32BitTrackPosition) {
  HWND child = CreateWindowEx(0, "TESTWIN", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100, top, 5);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // A maximum of 199999 cannot fit in the 16-bit position of WM_VSCROLL, so the full track
  // position has to be read through GetScrollInfo.
  si.nMax = 199999;
  si.nPage = 10;
  child->SetScrollInfo(SB_VERT, si);
  log = {};
  SimulateScrollThumb(child, SB_VERT, 70000, true);
  ASSERT_TRUE(log.Has(WM_VSCROLL));
  const auto it = std::find(log.msgs.begin(), log.msgs.end(), WM_VSCROLL);
  // The first WM_VSCROLL found is the drag report, and its low word is SB_THUMBTRACK.
  EXPECT_EQ(LOWORD(log.params[static_cast<size_t>(it - log.msgs.begin())].first), SB_THUMBTRACK);
  SCROLLINFO got;
  got.fMask = SIF_TRACKPOS;
  child->GetScrollInfo(SB_VERT, got);
  EXPECT_EQ(got.nTrackPos, 70000);
  // Let go: the release reports the position as well.
  bool released = false;
  // Any WM_VSCROLL whose low word is SB_THUMBPOSITION counts as the release report.
  for (size_t i = 0; i < log.msgs.size(); ++i)
    if (log.msgs[i] == WM_VSCROLL && LOWORD(log.params[i].first) == SB_THUMBPOSITION) released = true;
  EXPECT_TRUE(released);
}
