// Dialogs: dialog units, the modal run and its key routing.
#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/test_input.h"

using namespace platform;

namespace {

TEST(DialogUnitsTest, ConvertBothWaysWithRounding) {
  DialogUnits u{6, 13};
  EXPECT_EQ(DluToPixelsX(396, u), 594);
  EXPECT_EQ(DluToPixelsY(260, u), 423);  // 422.5 rounds up as MulDiv does
  EXPECT_EQ(PixelsToDluX(594, u), 396);
  EXPECT_EQ(PixelsToDluY(423, u), 260);
  EXPECT_EQ(MapDialogRect(RECT{2, 2, 107, 158}, u), (RECT{3, 3, 161, 257}));
}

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
                                  if (m == WM_INITDIALOG) PostMessage(w, WM_COMMAND, IDOK, 0);
                                  if (m == WM_COMMAND && LOWORD(wp) == IDOK) {
                                    EndDialog(w, 7);
                                    return 1;
                                  }
                                  return 0;
                                });
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(RunModal(dlg), 7);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], WM_INITDIALOG);
  EXPECT_EQ(seen[1], WM_SIZE);
  EXPECT_FALSE(IsWindow(dlg));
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
                                    SetKeyStateForTest(VK_SHIFT, false);
                                    TranslateDialogKey(w, VK_F2, true);
                                    SetKeyStateForTest(VK_SHIFT, true);
                                    TranslateDialogKey(w, VK_F2, true);
                                    SetKeyStateForTest(VK_SHIFT, false);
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
  std::vector<ACCEL> acc = {{FVIRTKEY, VK_F2, 2071}, {FVIRTKEY | FSHIFT, VK_F2, 2072}};
  EXPECT_EQ(RunModal(dlg, acc), IDCANCEL);
  EXPECT_EQ(commands, (std::vector<WORD>{2071, 2072, IDCANCEL}));
}

TEST(MessageBoxTest, TheSeamAnswersAndSeesTheCall) {
  MessageBoxCall seen{};
  SetMessageBoxHandler([&](const MessageBoxCall& c) {
    seen = c;
    return IDYES;
  });
  EXPECT_EQ(MessageBox(nullptr, "Abort the search?", "MIRT", MB_YESNO | MB_ICONQUESTION), IDYES);
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(seen.text, "Abort the search?");
  EXPECT_EQ(seen.type, MB_YESNO | MB_ICONQUESTION);
}

}  // namespace
