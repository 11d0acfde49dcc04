// Dialogs: dialog units, the modal run and its key routing.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/test_input.h"
#include "platform/window_host.h"

using namespace platform;

namespace {

// With base units 6 and 13, X converts by baseX/4 and Y by baseY/8: 396 * 6 / 4 = 594 and back 594
// * 4 / 6 = 396.
TEST(DialogUnitsTest, ConvertBothWaysWithRounding) {
  DialogUnits u{6, 13};
  EXPECT_EQ(DluToPixelsX(396, u), 594);
  EXPECT_EQ(DluToPixelsY(260, u), 423);  // 422.5 rounds up as MulDiv does
  EXPECT_EQ(PixelsToDluX(594, u), 396);
  EXPECT_EQ(PixelsToDluY(423, u), 260);
  // Each edge is mapped on its own and rounded: 2 * 6 / 4 = 3, 2 * 13 / 8 = 3.25 gives 3, 107 * 6
  // / 4 = 160.5 gives 161, 158 * 13 / 8 = 256.75 gives 257.
  EXPECT_EQ(MapDialogRect(RECT{2, 2, 107, 158}, u), (RECT{3, 3, 161, 257}));
}

// The base units come from the dialog font's metrics, so the checks only bound them to a range
// rather than fix exact values.
TEST(DialogUnitsTest, DialogFontGivesPlausibleBaseUnits) {
  DialogUnits u = GetDialogUnits(DialogFont());
  EXPECT_GE(u.baseX, 5);
  EXPECT_LE(u.baseX, 8);
  EXPECT_GE(u.baseY, 11);
  EXPECT_LE(u.baseY, 16);
}

TEST(DialogTest, ModalRunGetsInitDialogThenSizeAndEndsWithTheResult) {
  std::vector<UINT> seen;
  HWND dlg = CreateDialogWindow("t", WS_OVERLAPPEDWINDOW, 10, 10, 100, 50, nullptr,
                                [&](HWND w, UINT m, WPARAM wp, LPARAM) -> LRESULT {
                                  if (m == WM_INITDIALOG || m == WM_SIZE) seen.push_back(m);
                                  // The command is posted, not sent, so it is handled by
                                  // RunModal's loop; the test then expects WM_SIZE as the second
                                  // recorded message, ahead of the IDOK that ends the run.
                                  if (m == WM_INITDIALOG) PostMessage(w, WM_COMMAND, IDOK, 0);
                                  if (m == WM_COMMAND && LOWORD(wp) == IDOK) {
                                    EndDialog(w, 7);
                                    return 1;
                                  }
                                  return 0;
                                });
  ASSERT_NE(dlg, nullptr);
  // RunModal returns the value that was passed to EndDialog, here 7.
  EXPECT_EQ(RunModal(dlg), 7);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], WM_INITDIALOG);
  EXPECT_EQ(seen[1], WM_SIZE);
  // Once the modal run ends, the dialog window no longer exists.
  EXPECT_FALSE(IsWindow(dlg));
}

// The frame a window's style asks for: an owned window is a dialog of its
// owner's; without a sizing border the user cannot resize it (the program
// still can) and it has only the title bar buttons of its style.
TEST(DialogTest, FramesFollowTheStyle) {
  const auto noProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  HWND owner = CreateDialogWindow("main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, noProc);
  HWND dlg = CreateDialogWindow("dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 100, 50,
                                owner, noProc);
  HWND status = CreateDialogWindow("status", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 100, 50, owner, noProc);
  ASSERT_TRUE(owner && dlg && status);

  const QWidget* main = owner->host();
  EXPECT_EQ(main->windowType(), Qt::Window);
  // An overlapped window has a sizing border, so its minimum and maximum sizes differ.
  EXPECT_NE(main->minimumSize(), main->maximumSize());

  const QWidget* d = dlg->host();
  EXPECT_EQ(d->windowType(), Qt::Dialog);
  EXPECT_EQ(d->parentWidget(), main);
  const Qt::WindowFlags f = d->windowFlags();
  EXPECT_TRUE(f & Qt::CustomizeWindowHint);
  EXPECT_TRUE(f & Qt::WindowTitleHint);
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // Without a sizing border, the minimum and maximum are pinned to the current size.
  EXPECT_EQ(d->minimumSize(), d->size());
  EXPECT_EQ(d->maximumSize(), d->size());
  // Resized by the program, it keeps the new size fixed.
  dlg->SetClientSize(240, 130);
  EXPECT_EQ(dlg->ClientRect(), (RECT{0, 0, 240, 130}));
  EXPECT_EQ(d->minimumSize(), d->size());
  EXPECT_EQ(d->maximumSize(), d->size());
  const RECT r = dlg->WindowRect();
  // Growing the outer rectangle by 40 x 20 grows the client rectangle by the same amount: 240 + 40
  // = 280 and 130 + 20 = 150. The pinned size follows the new size.
  dlg->Move(r.left, r.top, r.Width() + 40, r.Height() + 20);
  EXPECT_EQ(dlg->ClientRect(), (RECT{0, 0, 280, 150}));
  EXPECT_EQ(d->minimumSize(), d->size());
  EXPECT_EQ(d->maximumSize(), d->size());

  // No WS_SYSMENU, no close box.
  EXPECT_FALSE(status->host()->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(status->host()->windowFlags() & Qt::WindowTitleHint);

  status->Destroy();
  dlg->Destroy();
  owner->Destroy();
  // The event loop runs once more after the three destroys, before the next test.
  DoEvents();
}

TEST(DialogTest, KeyRoutingTranslatesAcceleratorsWithModifiers) {
  std::vector<WORD> commands;
  HWND dlg = CreateDialogWindow("t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr,
                                [&](HWND w, UINT m, WPARAM wp, LPARAM) -> LRESULT {
                                  if (m == WM_INITDIALOG) {
                                    PostMessage(w, WM_USER, 0, 0);
                                    return 1;
                                  }
                                  if (m == WM_USER) {
                                    // The faked Shift state decides which accelerator matches.
                                    // Without Shift, F2 gives 2071; with Shift, it gives 2072.
                                    SetKeyStateForTest(VK_SHIFT, false);
                                    TranslateDialogKey(w, VK_F2, true);
                                    SetKeyStateForTest(VK_SHIFT, true);
                                    TranslateDialogKey(w, VK_F2, true);
                                    SetKeyStateForTest(VK_SHIFT, false);
                                    // Esc is not in the table, so the dialog turns it into
                                    // IDCANCEL, and that ends the run.
                                    TranslateDialogKey(w, VK_ESCAPE, true);
                                    return 1;
                                  }
                                  if (m == WM_COMMAND) {
                                    commands.push_back(LOWORD(wp));
                                    if (LOWORD(wp) == IDCANCEL) EndDialog(w, IDCANCEL);
                                    return 1;
                                  }
                                  return 0;
                                });
  // Each entry is {flags, key, command}; FSHIFT requires Shift to be held for the match.
  std::vector<ACCEL> acc = {{FVIRTKEY, VK_F2, 2071}, {FVIRTKEY | FSHIFT, VK_F2, 2072}};
  EXPECT_EQ(RunModal(dlg, acc), IDCANCEL);
  EXPECT_EQ(commands, (std::vector<WORD>{2071, 2072, IDCANCEL}));
}

TEST(MessageBoxTest, TheSeamAnswersAndSeesTheCall) {
  MessageBoxCall seen{};
  // The handler stands in for the real box: it records the call and its return value becomes
  // MessageBox's result.
  SetMessageBoxHandler([&](const MessageBoxCall& c) {
    seen = c;
    return IDYES;
  });
  EXPECT_EQ(MessageBox(nullptr, "Abort the search?", "MIRT", MB_YESNO | MB_ICONQUESTION), IDYES);
  // The handler is cleared before the checks, so later tests never reach this one.
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(seen.text, "Abort the search?");
  EXPECT_EQ(seen.type, MB_YESNO | MB_ICONQUESTION);
}

}  // namespace
