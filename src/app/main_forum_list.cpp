// The forum list: its entries in the order of the forums' names, their
// drawing with the marks, and its mouse and keyboard handling.
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include "app/main_window_impl.h"
#include "app/settings.h"
#include "archive/favorites.h"
#include "archive/forum_numbers.h"
#include "archive/forum_preparation.h"
#include "archive/message_text.h"
#include "archive/topic_record.h"
#include "controls/cell_text.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "dialogs/viewer_menu.h"
#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/sys_colors.h"

namespace mirt {

using namespace platform;

// Maps a list box item to its forum number through forumOrder. An index outside the order, such as
// the -1 that LB_GETCURSEL returns when nothing is selected, gives 0, and callers load no forum
// for 0.
int MainWindow::ForumOfItem(int64_t item) const {
  return item >= 0 && static_cast<size_t>(item) < forumOrder.size() ? forumOrder[static_cast<size_t>(item)] : 0;
}

void MainWindow::FillForumLists() {
  // What the lists show now survives the refill.
  Settings& s = app_.settings;
  for (size_t i = 0; i < forumOrder.size() && IsWindow(forumList); ++i)
    s.SetForumMark(forumOrder[i], static_cast<int>(SendMessage(forumList, LB_GETITEMDATA, i, 0)));
  // The selection is read while forumOrder still holds the old order, because ForumOfItem looks up
  // the item there.
  const int selectedForum = IsWindow(forumList) ? ForumOfItem(SendMessage(forumList, LB_GETCURSEL, 0, 0)) : 0;
  int selectedScope = kAllMarkedForums;
  if (IsWindow(searchScope)) {
    const LRESULT sel = SendMessage(searchScope, CB_GETCURSEL, 0, 0);
    // Item 0 is "All marked forums", which the default already covers. The test sel > 0 also skips
    // CB_ERR (-1) when nothing is chosen.
    if (sel > 0) selectedScope = static_cast<int>(SendMessage(searchScope, CB_GETITEMDATA, sel, 0));
  }

  forumNames = ForumNames::Load(app_.programFolder);
  forumOrder = MessageForums(app_.programFolder);
  // The favorites forum always comes last, after the forums MessageForums finds.
  forumOrder.push_back(kFavoritesForum);
  if (IsWindow(forumList)) {
    SendMessage(forumList, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < forumOrder.size(); ++i) {
      const int n = forumOrder[i];
      SendMessage(forumList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(forumNames.Name(n).c_str()));
      SendMessage(forumList, LB_SETITEMDATA, i, s.ForumMark(n));
      // The selection follows the forum number, not the position, so a forum that moved stays
      // selected. A forum that is gone leaves nothing selected.
      if (n == selectedForum) SendMessage(forumList, LB_SETCURSEL, i, 0);
    }
  }
  if (IsWindow(searchScope)) {
    SendMessage(searchScope, CB_RESETCONTENT, 0, 0);
    // Each scope item carries kAllMarkedForums, a forum number or kSearchResults as its data.
    auto add = [this](const std::string& text, int scope) {
      const LRESULT at = SendMessage(searchScope, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      if (at >= 0) SendMessage(searchScope, CB_SETITEMDATA, at, scope);
    };
    add("in All marked forums", kAllMarkedForums);
    for (int n : forumOrder) add("in " + forumNames.Name(n), n);
    add("in Search results", kSearchResults);
    LRESULT select = 0;
    // Counting down, every match overwrites select, so the lowest matching index wins. With no
    // match the first item, "All marked forums", is chosen.
    for (LRESULT i = SendMessage(searchScope, CB_GETCOUNT, 0, 0); i-- > 0;)
      if (SendMessage(searchScope, CB_GETITEMDATA, i, 0) == selectedScope) select = i;
    SendMessage(searchScope, CB_SETCURSEL, select, 0);
  }
  if (grid.Hwnd()) {
    std::vector<std::string> names;
    // names[n - 1] holds forum n's name, for every number up to kMaxForum, listed or not.
    for (int n = 1; n <= kMaxForum; ++n) names.push_back(forumNames.Name(n));
    grid.SetForumNames(names);
  }
}

void MainWindow::DrawForumItem(const void* p) {
  const auto& di = *static_cast<const DRAWITEMSTRUCT*>(p);
  if (di.itemID < 0 || !di.hDC) return;
  Surface& dc = *di.hDC;
  const RECT r = di.rcItem;
  if (di.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const bool selected = (di.itemState & ODS_SELECTED) != 0;
    // Both the text and the check box sit on the info-tip background. A selected item is inverted
    // from x 16 onward, so the check column at 2–15 stays as drawn.
    dc.FillRect(r, GetSysColor(COLOR_INFOBK));
    dc.SetBkColor(GetSysColor(COLOR_INFOBK));
    dc.SetBkMode(OPAQUE);
    dc.SetTextColor(GetSysColor(selected ? COLOR_WINDOWTEXT : COLOR_INFOTEXT));
    dc.SelectFont(Font::Stock(ANSI_VAR_FONT));
    dc.TextOut(18, r.top + 2, ListBoxText(di.hwndItem, di.itemID));
    if (selected) dc.InvertRect(RECT{16, r.top, r.right, r.bottom});
    // A light line along each item's top separates it from the one above.
    const Pen old = dc.SelectPen(Pen{PS_SOLID, 1, RGB(239, 239, 239)});
    dc.MoveTo(0, r.top);
    dc.LineTo(r.right, r.top);
    dc.SelectPen(old);
    // Any nonzero item data draws as checked; toggle turns 0 into -1 and -1 back into 0.
    const bool marked = di.itemData != 0;
    dc.DrawFrameControl(RECT{2, r.top + 2, 15, r.bottom - 1}, DFC_BUTTON,
                        DFCS_BUTTONCHECK | (marked ? DFCS_CHECKED : 0));
  } else if (di.itemAction & ODA_FOCUS) {
    dc.DrawFocusRect(r);
  }
}

LRESULT MainWindow::ForumListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto toggle = [w](int item) {
    if (item < 0 || item >= SendMessage(w, LB_GETCOUNT, 0, 0)) return;
    const LRESULT data = SendMessage(w, LB_GETITEMDATA, item, 0);
    // ~data flips 0 to -1 and -1 to 0.
    SendMessage(w, LB_SETITEMDATA, item, ~data);
    RECT r;
    if (SendMessage(w, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r)) > 0) w->Invalidate(&r, false);
    w->Update();
    // Accessible child ids count from 1, so item 0 is child 1.
    NotifyAccessibleEvent(w, AccEvent::StateChanged, item + 1);
  };
  auto itemAt = [w](LPARAM point) -> int {
    const LRESULT hit = SendMessage(w, LB_ITEMFROMPOINT, 0, point);
    // A nonzero high word means the point lies outside the client area; -1 makes toggle do
    // nothing.
    return HIWORD(static_cast<std::uintptr_t>(hit)) ? -1 : LOWORD(static_cast<std::uintptr_t>(hit));
  };
  auto inCheckColumn = [](LPARAM point) {
    const int x = GET_X_LPARAM(point);
    return x >= 2 && x <= 15;
  };
  switch (msg) {
    case WM_DRAWITEM: DrawForumItem(reinterpret_cast<const void*>(lp)); return 1;
    case WM_GETACCINFO:
      if (wp == 0) {
        reinterpret_cast<AccInfo*>(lp)->name = "Forums";
        return 1;
      }
      // The items read as the check boxes they look like; the list box has
      // already filled in the name and the selection.
      if (wp > 0 && static_cast<LRESULT>(wp) <= SendMessage(w, LB_GETCOUNT, 0, 0)) {
        auto* info = reinterpret_cast<AccInfo*>(lp);
        info->role = AccRole::CheckBox;
        info->states |= ACC_CHECKABLE;
        // wp is the 1-based child id, and wp - 1 is its item.
        if (SendMessage(w, LB_GETITEMDATA, wp - 1, 0) != 0) info->states |= ACC_CHECKED;
        info->actions |= ACC_ACTION_TOGGLE;
        return 1;
      }
      break;
    case WM_ACCDOACTION:
      if (wp > 0 && (static_cast<uint32_t>(lp) & ACC_ACTION_TOGGLE)) {
        toggle(static_cast<int>(wp) - 1);
        return 1;
      }
      break;
    case WM_KEYDOWN:
      if (wp == static_cast<WPARAM>(VK_SPACE)) {
        // Space toggles the selected item, and returning 0 keeps the key from the saved procedure.
        toggle(static_cast<int>(SendMessage(w, LB_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    case WM_KEYUP:
      // Keys coded above VK_SPACE load the forum on key up, after the list box has moved the
      // selection on key down.
      if (wp > 32) {
        const int forum = ForumOfItem(SendMessage(w, LB_GETCURSEL, 0, 0));
        if (forum > 0) LoadForum(forum);
      }
      break;
    case WM_LBUTTONDOWN:
      // Only a plain left click, with no other key or button held, in the check column toggles. It
      // is not passed on, so the selection stays.
      if (wp == MK_LBUTTON && inCheckColumn(lp)) {
        toggle(itemAt(lp));
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      // Moves without exactly the left button are swallowed; a drag with it reaches the list box.
      if (wp != MK_LBUTTON) return 0;
      break;
    case WM_LBUTTONUP:
      // Releasing the button outside the check column loads the selected forum.
      if (wp == 0 && !inCheckColumn(lp)) {
        const int forum = ForumOfItem(SendMessage(w, LB_GETCURSEL, 0, 0));
        if (forum > 0) LoadForum(forum);
      }
      break;
    default: break;
  }
  return CallSaved(w, msg, wp, lp);
}

}  // namespace mirt
