// The list box (LISTBOX): owner-drawn rows with item data, one current
// row, scrolled by whole rows.
#include "platform/std_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QValidator>
#include <algorithm>
#include <unordered_map>

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/codepage.h"
#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"
#include "platform/sys_colors.h"
#include "platform/window_host.h"
#include "platform/std_controls_impl.h"

namespace platform {

using namespace std_controls_impl;

namespace {

// One row. The text is kept when the box has strings or is not owner-drawn. Otherwise the LPARAM
// given to LB_ADDSTRING or LB_INSERTSTRING is stored as the item data.
struct ListItem {
  std::string text;
  LPARAM data = 0;
};

// Per-window state, created on WM_CREATE and owned through OwnState. cur is -1 when no row is
// current, and top is the index of the first visible row. itemHeight is in pixels; WM_CREATE
// replaces it with the font height plus 3, or with the parent's WM_MEASUREITEM answer.
struct ListState {
  std::vector<ListItem> items;
  int cur = -1;
  int top = 0;
  int itemHeight = 16;
};

ListState* LS(HWND w) { return static_cast<ListState*>(w->UserData()); }

// Whole rows that fit in the client height; a partial row is not counted. The result is at least
// 1, so paging and clamping never work with zero. For example, a 100-pixel-high box with 16-pixel
// rows gives 6.
int VisibleRows(HWND w) {
  ListState* s = LS(w);
  return std::max(1, w->ClientRect().bottom / std::max(1, s->itemHeight));
}

// Row rectangles are relative to the scroll position, so rows above top get a negative y. For
// example, with top 3 and 16-pixel rows, row 5 spans y 32 to 48.
RECT ItemRect(HWND w, int i) {
  ListState* s = LS(w);
  const int y = (i - s->top) * s->itemHeight;
  return RECT{0, y, w->ClientRect().right, y + s->itemHeight};
}

// A list box with WS_VSCROLL shows a scroll bar while its items do not all fit.
void SyncListScroll(HWND w) {
  ListState* s = LS(w);
  if (!(w->Style() & WS_VSCROLL)) return;
  const int count = static_cast<int>(s->items.size());
  // Keeps the last page full. For example, with 10 items and 6 visible rows, top is at most 4.
  s->top = std::clamp(s->top, 0, std::max(0, count - VisibleRows(w)));
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // The range is 0 to count-1 and the page is the visible row count, so the thumb spans the
  // visible fraction. nMax is 0 for an empty box as well.
  si.nMax = std::max(0, count - 1);
  si.nPage = static_cast<UINT>(VisibleRows(w));
  si.nPos = s->top;
  w->SetScrollInfo(SB_VERT, si);
}

// Sets top, then lets SyncListScroll clamp it. It repaints only if the clamped position differs,
// so scrolling past either end changes nothing.
void ScrollListTo(HWND w, int top) {
  ListState* s = LS(w);
  const int old = s->top;
  s->top = top;
  SyncListScroll(w);
  if (s->top != old) w->Invalidate(nullptr, false);
}

// Makes row i, clamped into range, current and scrolls it into view. A row above the top becomes
// the top; a row below the last visible one becomes the last. An empty list or an unchanged row
// does nothing. Accessibility events use one-based child ids (i + 1). The parent hears
// LBN_SELCHANGE only when notify is set and the style has LBS_NOTIFY; LB_SETCURSEL passes false,
// while mouse and keys pass true.
void SetCurrent(HWND w, int i, bool notify) {
  ListState* s = LS(w);
  if (s->items.empty()) return;
  i = std::clamp(i, 0, static_cast<int>(s->items.size()) - 1);
  if (i == s->cur) return;
  s->cur = i;
  if (i < s->top) s->top = i;
  // For example, with top 0, 6 visible rows and i 8, top becomes 3, so rows 3 to 8 show.
  if (i >= s->top + VisibleRows(w)) s->top = i - VisibleRows(w) + 1;
  SyncListScroll(w);
  w->Invalidate(nullptr, false);
  NotifyAccessibleEvent(w, AccEvent::SelectionChanged, i + 1);
  if (w->HasFocus()) NotifyAccessibleEvent(w, AccEvent::Focus, i + 1);
  if (notify && (w->Style() & LBS_NOTIFY)) Notify(w, LBN_SELCHANGE);
}

// Paints rows from top until a row starts below the client area. An owner-drawn box sends the
// parent WM_DRAWITEM with ODA_DRAWENTIRE for each row. For the current row, when the box has
// focus, it sends a second WM_DRAWITEM with ODA_FOCUS. A plain box draws the text itself, with
// highlight colours and a focus rectangle.
void PaintList(HWND w) {
  ListState* s = LS(w);
  Surface& dc = w->BeginPaint();
  const RECT client = w->ClientRect();
  // Filling the whole client first clears the space below the last row; WM_ERASEBKGND leaves the
  // background to this fill.
  dc.FillRect(client, GetSysColor(COLOR_WINDOW));
  const bool owner = (w->Style() & LBS_OWNERDRAWFIXED) != 0;
  const bool focused = w->HasFocus();
  // Falls back to the stock variable font when no font has been set.
  dc.SelectFont(w->GetFont().IsNull() ? Font::Stock(ANSI_VAR_FONT) : w->GetFont());
  for (int i = s->top; i < static_cast<int>(s->items.size()); ++i) {
    RECT r = ItemRect(w, i);
    if (r.top >= client.bottom) break;
    const bool sel = i == s->cur;
    if (owner) {
      DRAWITEMSTRUCT di;
      di.CtlType = ODT_LISTBOX;
      di.CtlID = static_cast<UINT>(w->Id());
      di.itemID = i;
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = (sel ? ODS_SELECTED : 0) | (sel && focused ? ODS_FOCUS : 0);
      di.hwndItem = w;
      di.hDC = &dc;
      di.rcItem = r;
      di.itemData = s->items[static_cast<size_t>(i)].data;
      if (w->Parent())
        SendMessage(w->Parent(), WM_DRAWITEM, static_cast<WPARAM>(w->Id()), reinterpret_cast<LPARAM>(&di));
      if (sel && focused && w->Parent()) {
        di.itemAction = ODA_FOCUS;
        SendMessage(w->Parent(), WM_DRAWITEM, static_cast<WPARAM>(w->Id()), reinterpret_cast<LPARAM>(&di));
      }
    } else {
      dc.FillRect(r, GetSysColor(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextColor(GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      // Indents the text two pixels from the row's left edge.
      RECT tr{r.left + 2, r.top, r.right, r.bottom};
      dc.DrawText(s->items[static_cast<size_t>(i)].text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (sel && focused) dc.DrawFocusRect(r);
    }
  }
  w->EndPaint();
}

// Returns the row under client y, or -1 above the client area or past the last item. For example,
// y 40 with top 2 and 16-pixel rows is row 4.
int ItemAt(HWND w, int y) {
  ListState* s = LS(w);
  if (y < 0) return -1;
  int i = s->top + y / std::max(1, s->itemHeight);
  return i < static_cast<int>(s->items.size()) ? i : -1;
}

}  // namespace

// The list box's window procedure; messages it does not handle go to DefWindowProc.
LRESULT std_controls_impl::ListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ListState* s = LS(w);
  switch (msg) {
    case WM_CREATE: {
      auto* st = new ListState();
      OwnState(w, st);
      // The default row height comes from the stock font, 3 pixels taller than its text. An
      // owner-drawn box with a parent lets WM_MEASUREITEM replace it, and keeps the default if the
      // parent answers 0.
      const TEXTMETRIC tm = Font::Stock(ANSI_VAR_FONT).Metrics();
      st->itemHeight = tm.tmHeight + 3;
      if ((w->Style() & LBS_OWNERDRAWFIXED) && w->Parent()) {
        MEASUREITEMSTRUCT mi;
        mi.CtlType = ODT_LISTBOX;
        mi.CtlID = static_cast<UINT>(w->Id());
        mi.itemHeight = static_cast<UINT>(st->itemHeight);
        SendMessage(w->Parent(), WM_MEASUREITEM, static_cast<WPARAM>(w->Id()), reinterpret_cast<LPARAM>(&mi));
        if (mi.itemHeight > 0) st->itemHeight = static_cast<int>(mi.itemHeight);
      }
      return 0;
    }
    case WM_PAINT: PaintList(w); return 0;
    // Reports the background as erased; PaintList fills the whole client itself.
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS:
    // Repaints so the focus rectangle, or ODS_FOCUS, follows the focus.
    case WM_KILLFOCUS: w->Invalidate(nullptr, false); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      ListItem item;
      // Text is copied unless the box is owner-drawn without LBS_HASSTRINGS; in that case lp
      // itself is stored as the item data.
      if (w->Style() & (LBS_HASSTRINGS) || !(w->Style() & LBS_OWNERDRAWFIXED))
        item.text = CopyText(lp);
      else
        item.data = lp;
      // LB_ADDSTRING, a negative index and an index past the end all append; otherwise the item
      // goes in at wp. Returns the index the item went to.
      int at = msg == LB_ADDSTRING || static_cast<int>(wp) < 0 || wp > s->items.size()
                   ? static_cast<int>(s->items.size())
                   : static_cast<int>(wp);
      s->items.insert(s->items.begin() + at, item);
      SyncListScroll(w);
      w->Invalidate(nullptr, false);
      return at;
    }
    case LB_DELETESTRING:
      if (wp >= s->items.size()) return LB_ERR;
      s->items.erase(s->items.begin() + static_cast<std::ptrdiff_t>(wp));
      // The current row is dropped to -1 only if it now lies past the end. After deleting a row
      // above cur, cur points at the item that followed it. Returns the remaining count.
      if (s->cur >= static_cast<int>(s->items.size())) s->cur = -1;
      SyncListScroll(w);
      w->Invalidate(nullptr, false);
      return static_cast<LRESULT>(s->items.size());
    case LB_RESETCONTENT:
      s->items.clear();
      s->cur = -1;
      s->top = 0;
      SyncListScroll(w);
      w->Invalidate(nullptr, false);
      return 0;
    case LB_SETCURSEL:
      // An out-of-range index, including -1, clears the selection and returns LB_ERR. An index in
      // range selects that row without LBN_SELCHANGE.
      if (static_cast<int>(wp) < 0 || wp >= s->items.size()) {
        s->cur = -1;
        w->Invalidate(nullptr, false);
        return LB_ERR;
      }
      SetCurrent(w, static_cast<int>(wp), false);
      return s->cur;
    case LB_GETCURSEL: return s->cur;
    case LB_GETTEXT:
      if (wp >= s->items.size()) return LB_ERR;
      // With a null lp only the length is returned; otherwise the caller's buffer needs
      // LB_GETTEXTLEN + 1 bytes.
      return CopyOut(s->items[wp].text, lp);
    case LB_GETTEXTLEN: return wp < s->items.size() ? static_cast<LRESULT>(s->items[wp].text.size()) : LB_ERR;
    case LB_GETCOUNT: return static_cast<LRESULT>(s->items.size());
    case LB_GETTOPINDEX: return s->top;
    case LB_GETITEMRECT:
      if (wp >= s->items.size() || !lp) return LB_ERR;
      *reinterpret_cast<RECT*>(lp) = ItemRect(w, static_cast<int>(wp));
      return 1;
    case LB_GETITEMDATA: return wp < s->items.size() ? s->items[wp].data : LB_ERR;
    case LB_SETITEMDATA:
      if (wp >= s->items.size()) return LB_ERR;
      s->items[wp].data = lp;
      return 0;
    case LB_SETITEMHEIGHT:
      // The new height comes from the low word of lp and is at least 1; wp is not read.
      s->itemHeight = std::max(1, static_cast<int>(LOWORD(static_cast<WPARAM>(lp))));
      SyncListScroll(w);
      w->Invalidate(nullptr, false);
      return 0;
    case LB_GETITEMHEIGHT: return s->itemHeight;
    case LB_ITEMFROMPOINT: {
      int i = ItemAt(w, GET_Y_LPARAM(lp));
      // Packs the row into the low word, with 0 in the high word. A point past the rows returns
      // the item count with 1 in the high word.
      return i < 0 ? MAKELPARAM(static_cast<int>(s->items.size()), 1) : MAKELPARAM(i, 0);
    }
    case WM_LBUTTONDOWN: {
      // Takes focus before selecting, so SetCurrent also sends its focus event.
      w->SetFocus();
      int i = ItemAt(w, GET_Y_LPARAM(lp));
      if (i >= 0) SetCurrent(w, i, true);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (w->Style() & LBS_NOTIFY) Notify(w, LBN_DBLCLK);
      return 0;
    case WM_MOUSEWHEEL: {
      // Scrolls three rows per wheel notch, downward for a negative delta; for example, delta -120
      // gives 3 rows. Integer division truncates, so a delta smaller than WHEEL_DELTA scrolls
      // nothing.
      int rows = -GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 3;
      s->top = std::clamp(s->top + rows, 0, std::max(0, static_cast<int>(s->items.size()) - VisibleRows(w)));
      SyncListScroll(w);
      w->Invalidate(nullptr, false);
      return 0;
    }
    case WM_VSCROLL: {
      const int page = VisibleRows(w);
      switch (LOWORD(wp)) {
        case SB_LINEUP: ScrollListTo(w, s->top - 1); break;
        case SB_LINEDOWN: ScrollListTo(w, s->top + 1); break;
        case SB_PAGEUP: ScrollListTo(w, s->top - page); break;
        case SB_PAGEDOWN: ScrollListTo(w, s->top + page); break;
        case SB_THUMBPOSITION:
        // The thumb position comes from the high word of wp and is clamped by ScrollListTo.
        case SB_THUMBTRACK: ScrollListTo(w, HIWORD(wp)); break;
        case SB_TOP: ScrollListTo(w, 0); break;
        // Asks for the item count; the clamp in SyncListScroll turns it into the last full page.
        case SB_BOTTOM: ScrollListTo(w, static_cast<int>(s->items.size())); break;
        default: break;
      }
      return 0;
    }
    // Re-clamps the scroll position against the new height before default handling.
    case WM_SIZE: SyncListScroll(w); return DefWindowProc(w, msg, wp, lp);
    case WM_KEYDOWN: {
      const int n = static_cast<int>(s->items.size());
      if (n == 0) return 0;
      // With no current row, Up and Down both select row 0. Page Up and Page Down move one row
      // less than a page, so the old row stays in view. SetCurrent clamps at either end.
      int cur = s->cur < 0 ? 0 : s->cur;
      switch (static_cast<int>(wp)) {
        case VK_UP: SetCurrent(w, s->cur < 0 ? 0 : cur - 1, true); break;
        case VK_DOWN: SetCurrent(w, s->cur < 0 ? 0 : cur + 1, true); break;
        case VK_HOME: SetCurrent(w, 0, true); break;
        case VK_END: SetCurrent(w, n - 1, true); break;
        case VK_PRIOR: SetCurrent(w, cur - VisibleRows(w) + 1, true); break;
        case VK_NEXT: SetCurrent(w, cur + VisibleRows(w) - 1, true); break;
        default: break;
      }
      return 0;
    }
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace platform
