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

namespace {

constexpr int kDefaultClientW = 396;
constexpr int kDefaultClientH = 260;

HWND MakeControl(HWND dlg, DWORD exStyle, const char* cls, const std::string& text, DWORD style, int x, int y, int w,
                 int h, int id) {
  const DialogUnits u = GetWindowDialogUnits(dlg);
  const RECT r = MapDialogRect(RECT{x, y, x + w, y + h}, u);
  return CreateWindowEx(exStyle, cls, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.Width(), r.Height(), dlg,
                        id);
}

// The accelerator table of the main window's modal run.
std::vector<ACCEL> MainAccelerators() {
  return {
      {FVIRTKEY | FCONTROL, 'A', IDM_SELECTALL},
      {FVIRTKEY | FCONTROL, 'C', IDM_COPYALL},
      {FVIRTKEY | FCONTROL, 'G', IDM_GRIDLINES},
      {FVIRTKEY | FCONTROL, 'H', IDM_SYNTAXCOLOR},
      {FVIRTKEY | FCONTROL, 'V', IDM_PASTE},
      {FVIRTKEY | FCONTROL, 'X', IDM_CUT},
      {FVIRTKEY | FCONTROL, 'Y', IDM_REDO},
      {FVIRTKEY | FCONTROL, 'W', IDM_WORDWRAP},
      {FVIRTKEY | FCONTROL, 'Z', IDM_UNDO},
      {FVIRTKEY, VK_F1, IDM_HELPWORD},
      {FVIRTKEY, VK_F2, IDM_NEXTREPLY},
      {FVIRTKEY | FSHIFT, VK_F2, IDM_PREVREPLY},
      {FVIRTKEY, VK_F3, IDM_FINDTEXT},
      {FVIRTKEY, VK_F5, IDC_FIND},
      {FVIRTKEY | FSHIFT, VK_F3, IDM_FINDPREV},
      {FVIRTKEY | FCONTROL, VK_F3, IDM_NEXTHITTOPIC},
      {FVIRTKEY | FCONTROL | FSHIFT, VK_F3, IDM_PREVHITTOPIC},
      {FVIRTKEY | FCONTROL, 'B', IDM_ADDFAVORITE},
      {FVIRTKEY | FCONTROL, 'D', IDM_DELFAVORITE},
      {FVIRTKEY | FCONTROL, 'P', IDM_PRINT},
      {FVIRTKEY | FCONTROL, 'L', IDM_LAUNCHLINK},
  };
}

}  // namespace

Placement MainWindowPlacement(const Settings& s, int baseX, int baseY, int workLeft, int workTop, int workRight,
                              int workBottom) {
  const DialogUnits u{baseX, baseY};
  const int workW = std::max(1, workRight - workLeft), workH = std::max(1, workBottom - workTop);
  Placement p;
  if (s.x == 0) {
    p.centred = true;
    p.clientW = DluToPixelsX(kDefaultClientW, u);
    p.clientH = DluToPixelsY(kDefaultClientH, u);
  } else {
    // A size that is no size at all falls back to the default one.
    p.clientW = DluToPixelsX(s.w > 0 ? std::min(s.w, 100000) : kDefaultClientW, u);
    p.clientH = DluToPixelsY(s.h > 0 ? std::min(s.h, 100000) : kDefaultClientH, u);
    p.x = DluToPixelsX(std::clamp(s.x, -100000, 100000), u);
    p.y = DluToPixelsY(std::clamp(s.y, -100000, 100000), u);
  }
  p.clientW = std::min(p.clientW, workW);
  p.clientH = std::min(p.clientH, workH);
  if (p.centred) {
    p.x = workLeft + (workW - p.clientW) / 2;
    p.y = workTop + (workH - p.clientH) / 2;
  } else {
    // Kept on the screen, whatever the file says.
    p.x = std::clamp(p.x, workLeft, workRight - p.clientW);
    p.y = std::clamp(p.y, workTop, workBottom - p.clientH);
  }
  return p;
}

void StoreWindowSettings(HWND mainWindow, const std::vector<int>& listedForums, Settings& s) {
  if (!IsWindow(mainWindow)) return;
  if (mainWindow->IsZoomed()) {
    s.showState = 3;
  } else if (mainWindow->IsIconic()) {
    s.showState = 2;
  } else {
    s.showState = 1;
    const DialogUnits u = GetWindowDialogUnits(mainWindow);
    const RECT wr = mainWindow->WindowRect();
    const RECT cr = mainWindow->ClientRect();
    s.x = PixelsToDluX(wr.left, u);
    s.y = PixelsToDluY(wr.top, u);
    s.w = PixelsToDluX(cr.right, u);
    s.h = PixelsToDluY(cr.bottom, u);
  }
  if (HWND list = mainWindow->GetDlgItem(IDC_FORUMLIST)) {
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (size_t i = 0; i < listedForums.size() && static_cast<LRESULT>(i) < count; ++i)
      s.SetForumMark(listedForums[i], static_cast<int>(SendMessage(list, LB_GETITEMDATA, i, 0)));
  }
  if (HWND box = mainWindow->GetDlgItem(IDC_SEARCHTEXT)) {
    s.searchHistory.clear();
    const LRESULT n = SendMessage(box, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) s.searchHistory.push_back(ComboBoxText(box, i));
  }
}

GridHeaderLayout LayoutGridHeaders(int gridClientWidth) {
  GridHeaderLayout g;
  g.unit = gridClientWidth / 6;
  g.topicWidth = 3 * g.unit + 4;
  g.nameX = 3 * g.unit + 4;
  g.nameWidth = g.unit;
  g.dateX = 4 * g.unit + 4;
  g.dateWidth = g.unit;
  g.forumX = 5 * g.unit + 4;
  return g;
}

std::string ControlText(HWND w) {
  const LRESULT n = SendMessage(w, WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  SendMessage(w, WM_GETTEXT, out.size(), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<size_t>(n));
  return out;
}

void SetControlText(HWND w, const std::string& text) {
  SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// ------------------------------------------------------------------ layout

void MainWindow::LayoutGrid() {
  HWND list = grid.Hwnd();
  if (!IsWindow(gridFrame) || !IsWindow(list)) return;
  const RECT r = gridFrame->ClientRect();
  list->Move(0, 16, r.right, std::max(0, r.bottom - 16), true);
  const GridHeaderLayout g = LayoutGridHeaders(list->ClientRect().right);
  headers[0]->Move(0, 0, g.topicWidth, 16, true);
  headers[1]->Move(g.nameX, 0, g.nameWidth, 16, true);
  headers[2]->Move(g.dateX, 0, g.dateWidth, 16, true);
  headers[3]->Move(g.forumX, 0, std::max(0, r.right - g.forumX), 16, true);
}

void MainWindow::LayoutMain() {
  if (!IsWindow(dlg) || !IsWindow(gridFrame)) return;
  const DialogUnits u = GetWindowDialogUnits(dlg);
  Surface& dc = grid.Hwnd()->GetDC();
  const int tmHeight = dc.GetTextMetrics().tmHeight;
  const bool screen96 = dc.LogPixelsY() == 96;
  grid.Hwnd()->ReleaseDC();
  const int h = screen96 ? 6 * tmHeight + 2 : 6 * tmHeight - 4;
  const RECT frameRect = gridFrame->RectInParent();
  if (!screen96) {
    // Other resolutions: the frame goes right under the search text box.
    const RECT sr = searchText->RectInParent();
    gridFrame->Move(sr.left, sr.bottom + 4, frameRect.Width(), frameRect.Height(), true);
  }
  const RECT wr = dlg->WindowRect();
  const double outerDlu = wr.Width() * 4.0 / u.baseX;
  const double frameLeftDlu = gridFrame->RectInParent().left * 4.0 / u.baseX;
  const int frameW = std::max(0, static_cast<int>(std::nearbyint(1.48 * (outerDlu - frameLeftDlu))));
  int frameH = 133 + PixelsToDluY(h, u);
  const RECT fr = gridFrame->RectInParent();
  // Fonts whose dialog units come out smaller than the layout was made for
  // would push the frame over the button row; it stops above it.
  if (IsWindow(prevButton)) frameH = std::min(frameH, std::max(0, prevButton->RectInParent().top - 3 - fr.top));
  gridFrame->Move(fr.left, fr.top, frameW, frameH, true);
  if (HWND v = viewer.Hwnd()) {
    const RECT vr = v->WindowRect();
    v->SetPos(0, 0, wr.Width() - 4, std::max(0, wr.bottom - vr.top - 2), SWP_NOMOVE | SWP_NOZORDER);
  }
}

// ------------------------------------------------------------------ forum list

int MainWindow::ForumOfItem(int64_t item) const {
  return item >= 0 && static_cast<size_t>(item) < forumOrder.size() ? forumOrder[static_cast<size_t>(item)] : 0;
}

void MainWindow::FillForumLists() {
  // What the lists show now survives the refill.
  Settings& s = app_.settings;
  for (size_t i = 0; i < forumOrder.size() && IsWindow(forumList); ++i)
    s.SetForumMark(forumOrder[i], static_cast<int>(SendMessage(forumList, LB_GETITEMDATA, i, 0)));
  const int selectedForum = IsWindow(forumList) ? ForumOfItem(SendMessage(forumList, LB_GETCURSEL, 0, 0)) : 0;
  int selectedScope = kAllMarkedForums;
  if (IsWindow(searchScope)) {
    const LRESULT sel = SendMessage(searchScope, CB_GETCURSEL, 0, 0);
    if (sel > 0) selectedScope = static_cast<int>(SendMessage(searchScope, CB_GETITEMDATA, sel, 0));
  }

  forumNames = ForumNames::Load(app_.programFolder);
  forumOrder = MessageForums(app_.programFolder);
  forumOrder.push_back(kFavoritesForum);
  if (IsWindow(forumList)) {
    SendMessage(forumList, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < forumOrder.size(); ++i) {
      const int n = forumOrder[i];
      SendMessage(forumList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(forumNames.Name(n).c_str()));
      SendMessage(forumList, LB_SETITEMDATA, i, s.ForumMark(n));
      if (n == selectedForum) SendMessage(forumList, LB_SETCURSEL, i, 0);
    }
  }
  if (IsWindow(searchScope)) {
    SendMessage(searchScope, CB_RESETCONTENT, 0, 0);
    auto add = [this](const std::string& text, int scope) {
      const LRESULT at = SendMessage(searchScope, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      if (at >= 0) SendMessage(searchScope, CB_SETITEMDATA, at, scope);
    };
    add("in All marked forums", kAllMarkedForums);
    for (int n : forumOrder) add("in " + forumNames.Name(n), n);
    add("in Search results", kSearchResults);
    LRESULT select = 0;
    for (LRESULT i = SendMessage(searchScope, CB_GETCOUNT, 0, 0); i-- > 0;)
      if (SendMessage(searchScope, CB_GETITEMDATA, i, 0) == selectedScope) select = i;
    SendMessage(searchScope, CB_SETCURSEL, select, 0);
  }
  if (grid.Hwnd()) {
    std::vector<std::string> names;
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
    dc.FillRect(r, GetSysColor(COLOR_INFOBK));
    dc.SetBkColor(GetSysColor(COLOR_INFOBK));
    dc.SetBkMode(OPAQUE);
    dc.SetTextColor(GetSysColor(selected ? COLOR_WINDOWTEXT : COLOR_INFOTEXT));
    dc.SelectFont(Font::Stock(ANSI_VAR_FONT));
    dc.TextOut(18, r.top + 2, ListBoxText(di.hwndItem, di.itemID));
    if (selected) dc.InvertRect(RECT{16, r.top, r.right, r.bottom});
    const Pen old = dc.SelectPen(Pen{PS_SOLID, 1, RGB(239, 239, 239)});
    dc.MoveTo(0, r.top);
    dc.LineTo(r.right, r.top);
    dc.SelectPen(old);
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
    SendMessage(w, LB_SETITEMDATA, item, ~data);
    RECT r;
    if (SendMessage(w, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r)) > 0) w->Invalidate(&r, false);
    w->Update();
    NotifyAccessibleEvent(w, AccEvent::StateChanged, item + 1);
  };
  auto itemAt = [w](LPARAM point) -> int {
    const LRESULT hit = SendMessage(w, LB_ITEMFROMPOINT, 0, point);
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
        toggle(static_cast<int>(SendMessage(w, LB_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wp > 32) {
        const int forum = ForumOfItem(SendMessage(w, LB_GETCURSEL, 0, 0));
        if (forum > 0) LoadForum(forum);
      }
      break;
    case WM_LBUTTONDOWN:
      if (wp == MK_LBUTTON && inCheckColumn(lp)) {
        toggle(itemAt(lp));
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (wp != MK_LBUTTON) return 0;
      break;
    case WM_LBUTTONUP:
      if (wp == 0 && !inCheckColumn(lp)) {
        const int forum = ForumOfItem(SendMessage(w, LB_GETCURSEL, 0, 0));
        if (forum > 0) LoadForum(forum);
      }
      break;
    default: break;
  }
  return CallSaved(w, msg, wp, lp);
}

// ------------------------------------------------------------------ topic list

void MainWindow::SetListed(TopicList&& list) {
  // The grid must not paint from the list being replaced (it may be the
  // search's results, about to be moved from).
  grid.Clear();
  app_.topicList = std::move(list);
  app_.lastIndex = static_cast<int>(app_.topicList.lastIndex());
}

void MainWindow::ShowListInGrid() {
  grid.SetList(app_.topicList, app_.lastIndex);
  grid.Refresh();
}

void MainWindow::SetTopicHeader(const std::string& text) {
  SetControlText(headers[0], text);
  SendMessage(headers[0], RBM_REDRAW, 0, 0);
}

void MainWindow::ResetSortArrow() {
  if (sortedHeader) {
    SendMessage(sortedHeader, RBM_SETIMAGE, 0, 0);
    SendMessage(sortedHeader, RBM_REDRAW, 0, 0);
  }
  sortedHeader = headers[2];
}

std::string MainWindow::SelectedRecord() const {
  const int sel = grid.Selection();
  if (sel < 0 || sel > app_.lastIndex || static_cast<size_t>(sel) >= app_.topicList.size()) return "";
  return std::string(app_.topicList[static_cast<size_t>(sel)]);
}

int64_t MainWindow::LoadForum(int n) {
  SetWaitCursor(true);
  resultsListed = false;
  viewer.ClearHitWords();
  sort.ForumLoaded();
  // A change of the favorites that a crash cut short is completed first.
  if (n == kFavoritesForum) PrepareFavorites(app_.favoritesFolder);
  PrepareForum(app_.programFolder, n);  // so is a killed import's
  NoteListedForums(n);
  TopicList list;
  LoadTopicIndex(ForumFolder(app_.programFolder, app_.favoritesFolder, n), n, list);
  SetListed(std::move(list));
  ResetSortArrow();
  if (app_.lastIndex >= 0) {
    ShowListInGrid();
    viewer.Clear();
    SetControlText(status, "");
    SendMessage(status, RBM_REDRAW, 0, 0);
    LayoutGrid();
    SetTopicHeader(std::to_string(app_.lastIndex + 1) + " &Topic(s)");
    SetWaitCursor(false);
  } else {
    SetWaitCursor(false);
    SetTopicHeader("&Topic(s)");
    ShowListInGrid();
  }
  return app_.lastIndex;
}

void MainWindow::NoteListedForums(int forum) {
  listedForum = forum;
  for (int n : forumOrder)
    listedStamps[static_cast<size_t>(n)] = TakeForumStamp(ForumFolder(app_.programFolder, app_.favoritesFolder, n), n);
}

bool MainWindow::FollowChangedForum(std::string& record) {
  const int forum = RecordForum(record);
  if (!IsForumNumber(forum)) return true;
  const std::string& folder = ForumFolder(app_.programFolder, app_.favoritesFolder, forum);
  if (TakeForumStamp(folder, forum) == listedStamps[static_cast<size_t>(forum)]) return true;
  // The same record in the new index is the best match (a topic listed twice
  // stays itself); else the first with the same subject, author and date.
  auto find = [&record](const TopicList& list) {
    int64_t same = -1;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == record) return static_cast<int64_t>(i);
      if (same < 0 && SameTopic(list[i], record)) same = static_cast<int64_t>(i);
    }
    return same;
  };
  const bool forumListed = !resultsListed && listedForum == forum;
  int64_t found = -1;
  if (forumListed) {
    // Read again, as a click on the forum would: new topics show up too.
    LoadForum(forum);
    found = find(app_.topicList);
    if (found >= 0) {
      record = std::string(app_.topicList[static_cast<size_t>(found)]);
      grid.SetSelection(found);
      grid.SetTopIndex(TopIndexFor(found));
      grid.Refresh();
    }
  } else {
    if (forum == kFavoritesForum) PrepareFavorites(app_.favoritesFolder);
    TopicList current;
    LoadTopicIndex(folder, forum, current);
    found = find(current);
    if (found >= 0) record = std::string(current[static_cast<size_t>(found)]);
  }
  if (found >= 0) return true;
  viewer.Clear();
  topicStatus.clear();
  SetControlText(status, "");
  SendMessage(status, RBM_REDRAW, 0, 0);
  MessageBox(dlg,
             forumListed ? "This forum was changed by another program and has been read again.\r\n"
                           "The selected topic is no longer in it."
                         : "This forum was changed by another program.\r\n"
                           "The selected topic is no longer in it. Please, search again.",
             app_.windowTitle, MB_ICONEXCLAMATION);
  return false;
}

void MainWindow::ShowSelectedTopic() {
  if (grid.Selection() < 0) return;
  std::string record = SelectedRecord();
  if (record.empty() || !FollowChangedForum(record)) return;
  DoEvents();
  std::string text;
  switch (LoadTopicText(app_.programFolder, record, text, app_.favoritesFolder)) {
    case TopicTextResult::kStoreMissing:
      topicStatus.clear();
      SetControlText(status, "");
      SendMessage(status, RBM_REDRAW, 0, 0);
      MessageBox(dlg, "This forum could not be opened.\r\nPlease, select another forum.", "Sorry!", MB_ICONEXCLAMATION);
      return;
    case TopicTextResult::kUnreadable: return;
    case TopicTextResult::kTooLarge: MessageBox(dlg, kTooLargeText, "Sorry!", MB_ICONEXCLAMATION); return;
    case TopicTextResult::kShown: break;
  }
  try {
    viewer.ShowText(text);
  } catch (const std::bad_alloc&) {
    // The viewer could not take it all: show nothing rather than a part.
    text.clear();
    text.shrink_to_fit();
    viewer.Clear();
    MessageBox(dlg, kTooLargeText, "Sorry!", MB_ICONEXCLAMATION);
    return;
  }
  findTextButton->Enable(true);
  SendMessage(findTextButton, RBM_REDRAW, 0, 0);
  topicStatus = TopicStatusText(text);
  topicLength = static_cast<int64_t>(text.size());
  topicReplies = CountReplies(text);
  ShowTopicStatus();
}

void MainWindow::SortTopics(HWND header) {
  SetWaitCursor(true);
  if (sortedHeader) {
    SendMessage(sortedHeader, RBM_SETIMAGE, 0, 0);
    SendMessage(sortedHeader, RBM_REDRAW, 0, 0);
  }
  const bool ascending = sort.TakeDirection();
  SendMessage(header, RBM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ascending ? "ARRWUP2S" : "ARRWDN2S"));
  SendMessage(header, RBM_REDRAW, 0, 0);
  sortedHeader = header;
  grid.Hwnd()->SetFocus();
  SortHeader column = SortHeader::kTopic;
  if (header == headers[1]) column = SortHeader::kName;
  if (header == headers[2]) column = SortHeader::kDate;
  if (header == headers[3]) column = SortHeader::kForum;
  const int sel = grid.Selection();
  TopicList list = std::move(app_.topicList);
  const int64_t q = mirt::SortTopics(list, column, ascending, sel, &forumNames);
  SetListed(std::move(list));
  grid.SetList(app_.topicList, app_.lastIndex);
  if (q >= 0) {
    grid.SetSelection(q);
    grid.SetTopIndex(TopIndexFor(q));
  } else {
    grid.SetSelection(-2);
    grid.SetTopIndex(-4);
  }
  grid.Refresh();
  SetWaitCursor(false);
}

// ------------------------------------------------------------------ building

void MainWindow::Subclass(HWND control, WindowProc proc) {
  if (!IsWindow(control)) return;
  savedProcs[control] = control->SetProc(std::move(proc));
}

LRESULT MainWindow::CallSaved(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = savedProcs.find(w);
  if (it == savedProcs.end()) return DefWindowProc(w, msg, wp, lp);
  return CallWindowProc(it->second, w, msg, wp, lp);
}

void MainWindow::CreateControls() {
  RegisterStandardControls();
  InitRRButtonClass();
  const Settings& s = app_.settings;
  forumList = MakeControl(dlg, WS_EX_CLIENTEDGE, "LISTBOX", "",
                          LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_TABSTOP | WS_VSCROLL, 2, 2, 107, 158, IDC_FORUMLIST);
  searchText =
      MakeControl(dlg, 0, "COMBOBOX", "",
                  CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_DISABLENOSCROLL | WS_VSCROLL | WS_TABSTOP | WS_CLIPCHILDREN, 113,
                  17, 150, 120, IDC_SEARCHTEXT);
  const DWORD listStyle = CBS_DROPDOWNLIST | WS_TABSTOP | WS_CLIPCHILDREN;
  searchMode = MakeControl(dlg, 0, "COMBOBOX", "", listStyle, 113, 2, 70, 90, IDC_SEARCHMODE);
  for (const char* t : {"Find all words", "Find any word", "Find exact match"})
    SendMessage(searchMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(searchMode, CB_SETCURSEL, 0, 0);
  MakeControl(dlg, 0, "STATIC", "in", SS_LEFT, 187, 4, 10, 10, -1);
  searchField = MakeControl(dlg, 0, "COMBOBOX", "", listStyle, 198, 2, 65, 90, IDC_SEARCHFIELD);
  for (const char* t : {"Entire message", "Subject only", "Author only"})
    SendMessage(searchField, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(searchField, CB_SETCURSEL, 0, 0);
  for (const std::string& h : s.searchHistory)
    SendMessage(searchText, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(h.c_str()));
  if (SendMessage(searchText, CB_GETCOUNT, 0, 0) > 0) SendMessage(searchText, CB_SETCURSEL, 0, 0);
  searchScope = MakeControl(dlg, 0, "COMBOBOX", "", listStyle, 269, 2, 126, 175, IDC_SEARCHSCOPE);

  const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  findButton = MakeRRButton(dlg, IDC_FIND, "&Find", 269, 17, 40, 14, buttonStyle, 0, "FINDFM2S", "FINDFM1S", true);
  infoButton = MakeRRButton(dlg, IDC_INFO, "&Info", 312, 17, 40, 14, buttonStyle, 0, "HELP2S", "HELP1S", true);
  exitButton = MakeRRButton(dlg, IDC_EXIT, "E&xit", 355, 17, 40, 14, buttonStyle, 0, "EXIT2S", "EXIT1S", true);
  SendMessage(findButton, RBM_SETIMAGEMARGINTOP, static_cast<WPARAM>(-1), 0);
  SendMessage(infoButton, RBM_SETIMAGEMARGINTOP, static_cast<WPARAM>(-1), 0);

  const RECT sr = searchText->RectInParent();
  gridFrame = CreateWindowEx(WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE, sr.left,
                             sr.bottom + 4, 438, 98, dlg, IDC_GRIDFRAME);
  const struct {
    int id;
    const char* text;
    int x, y, w, h;
  } headerTable[4] = {{IDC_HDRTOPIC, "&Topic(s)", -1, -1, 224, 20},
                      {IDC_HDRNAME, "Na&me", 219, -2, 77, 20},
                      {IDC_HDRDATE, "&Date", 293, -2, 74, 20},
                      {IDC_HDRFORUM, "F&orum", 364, -2, 72, 20}};
  for (int i = 0; i < 4; ++i) {
    const auto& t = headerTable[i];
    headers[i] = CreateRRButton(gridFrame, t.id, t.text, t.x, t.y, t.w, t.h, WS_CHILD | WS_VISIBLE, 0, false);
    SendMessage(headers[i], RBM_SETFACECOLOR, GetSysColor(COLOR_BTNFACE), 0);
    SendMessage(headers[i], RBM_SETCORNER, 0, 0);
    SendMessage(headers[i], RBM_SETRAISED, 1, 0);
    SendMessage(headers[i], RBM_SETIMAGEPOS, static_cast<WPARAM>(-3), 0);
    SendMessage(headers[i], RBM_SETIMAGEMARGINRIGHT, 2, 0);
    SendMessage(headers[i], RBM_SETIMAGEMARGINTOP, 0, 0);
  }
  sortedHeader = headers[2];
  grid.Create(gridFrame, IDC_TOPICGRID, 0, 16, 436, 83);
  // The forums with their marks, the scopes, the grid's forum names.
  FillForumLists();
  grid.SetColumnHeaders({headers[0], headers[1], headers[2], headers[3]});

  status = CreateRRButton(dlg, IDC_STATUS, "", 3, 155, 104, 13, buttonStyle, 0, true);
  SendMessage(status, RBM_SETFIXEDSTATE, 1, 0);
  SendMessage(status, RBM_SETTEXT3D, 1, 0);
  prevButton =
      MakeRRButton(dlg, IDM_PREVREPLY, "&Back", 114, 155, 38, 14, buttonStyle, 0, "PREVBM2S", "PREVBM1S", true);
  nextButton =
      MakeRRButton(dlg, IDM_NEXTREPLY, "&Next", 154, 155, 38, 14, buttonStyle, 0, "NEXTBM2S", "NEXTBM1S", true);
  findTextButton =
      MakeRRButton(dlg, IDM_FINDTEXT, " &Search", 194, 155, 48, 14, buttonStyle, 0, "FINDTX2S", "FINDTX1S", true);
  configButton = MakeRRButton(dlg, IDC_CONFIG, " &Cfg", 244, 155, 35, 14, buttonStyle, 0, "TOOL2S", "TOOL1S", true);
  wordWrapBox =
      MakeControl(dlg, 0, "BUTTON", "&Word wrap ", BS_AUTOCHECKBOX | WS_TABSTOP, 282, 156, 48, 12, IDM_WORDWRAP);
  SendMessage(wordWrapBox, BM_SETCHECK, s.wordWrap ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::EndMainWindow() { EndDialog(dlg, IDCANCEL); }

void MainWindow::OpenViewerMenu(POINT screenPoint) {
  HWND v = viewer.Hwnd();
  if (!v) return;
  ViewerMenuSource source;
  source.viewer = v;
  source.grid = grid.Hwnd();
  source.favoritesFolder = app_.favoritesFolder;
  source.recordOfRow = [this](int row) -> std::string {
    if (row < 0 || row > app_.lastIndex || static_cast<size_t>(row) >= app_.topicList.size()) return "";
    return std::string(app_.topicList[static_cast<size_t>(row)]);
  };
  ShowViewerMenu(source, screenPoint);
  // The chosen command is on its way (posted); it finds the viewer focused.
  if (IsWindow(v)) v->SetFocus();
}

void MainWindow::Run() {
  DialogProc proc = [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT { return Proc(w, msg, wp, lp); };
  const Settings& s = app_.settings;
  dlg = CreateDialogWindow(app_.windowTitle, WS_OVERLAPPEDWINDOW | DS_SETFONT | DS_SETFOREGROUND | DS_3DLOOK, 0, 0,
                           kDefaultClientW, kDefaultClientH, nullptr, proc);
  if (!dlg) return;
  {
    const DialogUnits u = GetWindowDialogUnits(dlg);
    const RECT work = GetWorkArea();
    const Placement p = MainWindowPlacement(s, u.baseX, u.baseY, work.left, work.top, work.right, work.bottom);
    dlg->SetClientSize(p.clientW, p.clientH);
    const RECT wr = dlg->WindowRect();
    dlg->Move(p.x, p.y, wr.Width(), wr.Height(), false);
  }
  CreateControls();
  if (!viewer.Create(dlg, IDC_VIEWER, -2, 172, 426, 168) && ViewerLink::Available()) {
    MessageBox(nullptr, "Initiation failed!", "", MB_TASKMODAL | MB_SETFOREGROUND);
    dlg->Destroy();
    return;
  }
  viewer.Configure(syntaxColor, s.wordWrap, s.keywordCase, s.gridLines);

  const std::pair<HWND, const char*> tips[] = {
      {forumList, " List forum messages + mark/unmark forums to search in."},
      {findButton, " Search in Forums "},
      {infoButton, " Program information and brief help... "},
      {exitButton, " Close the program "},
      {prevButton, " Goto previous reply  (Shift+F2) "},
      {nextButton, " Goto next reply  (F2) "},
      {findTextButton, " Search in text  (F3) "},
      {configButton, " Program configuration... "},
      {wordWrapBox, " Editor wordwrap on/off  (Ctrl+W) "},
      {headers[0], " Sort by Topic "},
      {headers[1], " Sort by Name "},
      {headers[2], " Sort by Date "},
      {headers[3], " Sort by Forum "},
  };
  for (const auto& [control, text] : tips) SetToolTip(control, text);
  SetToolTipsActive(s.toolTips != 0);

  const Image icon = Image::Load("DUDOZO");
  if (!icon.IsNull()) dlg->SetIcon(icon);
  if (options_.created) options_.created(dlg);

  InstallSubclasses();

  if (s.showState >= 1 && s.showState <= 3) dlg->Show(s.showState);
  if (s.showState != 2) {
    LayoutMain();
    LayoutGrid();
    searchText->SetFocus();
    SendMessage(searchText, CB_SETEDITSEL, 0, MAKELPARAM(100, 100));
  }

  RunModal(dlg, MainAccelerators(), SW_SHOW);
}

// Subclassing: the behaviour the program adds to its controls.
void MainWindow::InstallSubclasses() {
  // The search boxes have no label of their own: a screen reader gets their
  // names from here (the platform has already described the combo box).
  auto named = [](UINT msg, WPARAM wp, LPARAM lp, const char* name) {
    if (msg != WM_GETACCINFO || wp != 0) return false;
    reinterpret_cast<AccInfo*>(lp)->name = name;
    return true;
  };
  auto startOnEnterUp = [this, named](const char* name) {
    return [this, named, name](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (named(msg, wp, lp, name)) return 1;
      if (msg == WM_KEYUP && wp == static_cast<WPARAM>(VK_RETURN)) StartSearch();
      return CallSaved(w, msg, wp, lp);
    };
  };
  Subclass(searchMode, startOnEnterUp("Search mode"));
  Subclass(searchField, startOnEnterUp("Search in"));
  Subclass(searchScope, [this, named](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    return named(msg, wp, lp, "Search scope") ? 1 : CallSaved(w, msg, wp, lp);
  });
  Subclass(searchText, [this, named](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (named(msg, wp, lp, "Search for")) return 1;
    if (msg == CB_GETDROPPEDSTATE && GetKeyState(VK_RETURN) < 0) StartSearch();
    return CallSaved(w, msg, wp, lp);
  });
  Subclass(forumList, [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) { return ForumListProc(w, msg, wp, lp); });
  Subclass(gridFrame, [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_COMMAND) {
      HWND from = HandleFromParam(lp);
      const bool isHeader = std::find(headers.begin(), headers.end(), from) != headers.end();
      if (HIWORD(wp) == 0 && isHeader && app_.lastIndex >= 1 && !searching) SortTopics(from);
      return 0;
    }
    return CallSaved(w, msg, wp, lp);
  });
  Subclass(grid.Hwnd(), [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    switch (msg) {
      case WM_KEYUP:
        if (wp >= 33 && wp <= 40) {
          ShowSelectedTopic();
          return 0;
        }
        if (wp == static_cast<WPARAM>(VK_ESCAPE)) {
          EndMainWindow();
          return 0;
        }
        break;
      case WM_KEYDOWN:
        if (wp == static_cast<WPARAM>(VK_TAB) && GetKeyState(VK_SHIFT) >= 0) {
          prevButton->SetFocus();
          return 0;
        }
        break;
      case WM_LBUTTONUP: {
        ShowSelectedTopic();
        break;
      }
      case WM_ACCSELECTROW: {
        // A screen reader choosing a row is a click on it: its topic shows.
        const LRESULT selected = CallSaved(w, msg, wp, lp);
        if (selected) ShowSelectedTopic();
        return selected;
      }
      case WM_COMMAND:
        if (HIWORD(wp) != 0) return 0;
        if (LOWORD(wp) == IDCANCEL) EndMainWindow();
        return 0;
      default: break;
    }
    return CallSaved(w, msg, wp, lp);
  });
  if (HWND v = viewer.Hwnd()) {
    // The context menu replaces the viewer's own right-click handling. The
    // keyboard opens it too (the context-menu key, Shift+F10), at the caret.
    Subclass(v, [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_RBUTTONDOWN) {
        OpenViewerMenu(w->ClientToScreen(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
        return 0;
      }
      if ((msg == WM_KEYDOWN && wp == static_cast<WPARAM>(VK_APPS)) ||
          (msg == WM_SYSKEYDOWN && wp == static_cast<WPARAM>(VK_F10) && GetKeyState(VK_SHIFT) < 0)) {
        const CaretInfo& caret = GetCaretInfo();
        const POINT at = caret.owner == w ? POINT{caret.pos.x, caret.pos.y + caret.height} : POINT{4, 4};
        OpenViewerMenu(w->ClientToScreen(at));
        return 0;
      }
      return CallSaved(w, msg, wp, lp);
    });
  }
}

LRESULT MainWindow::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      const Font ansiVar = Font::Stock(ANSI_VAR_FONT);
      if (!ansiVar.IsNull())
        for (HWND h : headers) SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(&ansiVar), 0);
      grid.Refresh();
      Settings& s = app_.settings;
      if (s.fontName.empty()) s.fontName = "Courier New";
      if (s.fontSize == 0) s.fontSize = 9;
      viewer.SetFont(s.fontName, s.fontSize);
      if (options_.started) PostMessage(w, kMainStarted, 0, 0);
      if (!app_.pendingImports.empty()) PostMessage(w, kMainImportRequested, 0, 0);
      DoEvents();
      return 1;
    }
    case kMainImportRequested: RunPendingImports(); return 1;
    case WM_TIMER:
      if (wp != kImportRetryTimer) return 0;
      w->KillTimer(kImportRetryTimer);
      RunPendingImports();
      return 1;
    case kMainStarted:
      // Showing the window runs pending messages before the modal loop has
      // its key routing in place; a few rounds later it certainly has.
      if (!options_.started) return 1;
      if (wp < 3 || (!w->IsVisible() && wp < 100)) {
        PostMessage(w, kMainStarted, wp + 1, 0);
      } else {
        options_.started(w);
      }
      return 1;
    case WM_PAINT:
      if (options_.firstPainted) {
        auto painted = std::move(options_.firstPainted);
        options_.firstPainted = nullptr;
        painted();
      }
      if (options_.quitAfterFirstPaint) {
        options_.quitAfterFirstPaint = false;
        PostMessage(w, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED) {
        LayoutMain();
        if (HWND v = viewer.Hwnd()) {
          const int top = v->RectInParent().top;
          v->SetPos(0, 0, LOWORD(static_cast<std::uintptr_t>(lp)) + 4,
                    std::max(0, HIWORD(static_cast<std::uintptr_t>(lp)) - top + 2), SWP_NOMOVE | SWP_NOZORDER);
        }
        LayoutGrid();
      }
      return 0;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      if (wp == static_cast<WPARAM>(IDC_FORUMLIST) && IsWindow(forumList)) {
        SendMessage(forumList, msg, wp, lp);
        return 1;
      }
      return 0;
    case WM_COMMAND: OnCommand(LOWORD(wp), HIWORD(wp)); return 1;
    case WM_ACTIVATEAPP:
      if (!wp) {
        savedFocus = GetFocus();
      } else {
        HWND to = IsWindow(savedFocus) ? savedFocus : searchText;
        savedFocus = nullptr;
        if (IsWindow(to)) to->SetFocus();
      }
      return 0;
    case WM_DESTROY: {
      StoreWindowSettings(w, forumOrder, app_.settings);
      WriteSettings(app_.settingsPath, app_.settings);
      for (auto& [control, previous] : savedProcs)
        if (IsWindow(control)) control->SetProc(previous);
      savedProcs.clear();
      return 1;
    }
    default: return 0;
  }
}

void RunMainWindow(AppState& app, const MainWindowOptions& options) {
  MainWindow window(app, options);
  window.Run();
}

}  // namespace mirt
