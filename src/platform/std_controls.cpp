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

namespace platform {

namespace {

LRESULT Notify(HWND w, WORD code) {
  if (!w->Parent()) return 0;
  return SendMessage(w->Parent(), WM_COMMAND, MAKEWPARAM(w->Id(), code), HandleToParam(w));
}

std::string CopyText(LPARAM lp) { return lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string(); }

LRESULT CopyOut(const std::string& s, LPARAM lp) {
  if (!lp) return static_cast<LRESULT>(s.size());
  char* out = reinterpret_cast<char*>(lp);
  std::copy(s.begin(), s.end(), out);
  out[s.size()] = 0;
  return static_cast<LRESULT>(s.size());
}

// ---------------------------------------------------------------- list box

struct ListItem {
  std::string text;
  LPARAM data = 0;
};

struct ListState {
  std::vector<ListItem> items;
  int cur = -1;
  int top = 0;
  int itemHeight = 16;
};

ListState* LS(HWND w) { return static_cast<ListState*>(w->UserData()); }

// A control's state record goes when its window is destroyed and its last
// running message has returned: a notification may make the parent destroy
// the control in the middle of the control's own message.
template <class State>
void OwnState(HWND w, State* st) {
  w->SetOwnedUserData(st, [](void* p) { delete static_cast<State*>(p); });
}

int VisibleRows(HWND w) {
  ListState* s = LS(w);
  return std::max(1, w->ClientRect().bottom / std::max(1, s->itemHeight));
}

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
  s->top = std::clamp(s->top, 0, std::max(0, count - VisibleRows(w)));
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(0, count - 1);
  si.nPage = static_cast<UINT>(VisibleRows(w));
  si.nPos = s->top;
  w->SetScrollInfo(SB_VERT, si);
}

void ScrollListTo(HWND w, int top) {
  ListState* s = LS(w);
  const int old = s->top;
  s->top = top;
  SyncListScroll(w);
  if (s->top != old) w->Invalidate(nullptr, false);
}

void SetCurrent(HWND w, int i, bool notify) {
  ListState* s = LS(w);
  if (s->items.empty()) return;
  i = std::clamp(i, 0, static_cast<int>(s->items.size()) - 1);
  if (i == s->cur) return;
  s->cur = i;
  if (i < s->top) s->top = i;
  if (i >= s->top + VisibleRows(w)) s->top = i - VisibleRows(w) + 1;
  SyncListScroll(w);
  w->Invalidate(nullptr, false);
  NotifyAccessibleEvent(w, AccEvent::SelectionChanged, i + 1);
  if (w->HasFocus()) NotifyAccessibleEvent(w, AccEvent::Focus, i + 1);
  if (notify && (w->Style() & LBS_NOTIFY)) Notify(w, LBN_SELCHANGE);
}

void PaintList(HWND w) {
  ListState* s = LS(w);
  Surface& dc = w->BeginPaint();
  const RECT client = w->ClientRect();
  dc.FillRect(client, GetSysColor(COLOR_WINDOW));
  const bool owner = (w->Style() & LBS_OWNERDRAWFIXED) != 0;
  const bool focused = w->HasFocus();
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
      RECT tr{r.left + 2, r.top, r.right, r.bottom};
      dc.DrawText(s->items[static_cast<size_t>(i)].text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (sel && focused) dc.DrawFocusRect(r);
    }
  }
  w->EndPaint();
}

int ItemAt(HWND w, int y) {
  ListState* s = LS(w);
  if (y < 0) return -1;
  int i = s->top + y / std::max(1, s->itemHeight);
  return i < static_cast<int>(s->items.size()) ? i : -1;
}

LRESULT ListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ListState* s = LS(w);
  switch (msg) {
    case WM_CREATE: {
      auto* st = new ListState();
      OwnState(w, st);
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
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: w->Invalidate(nullptr, false); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      ListItem item;
      if (w->Style() & (LBS_HASSTRINGS) || !(w->Style() & LBS_OWNERDRAWFIXED))
        item.text = CopyText(lp);
      else
        item.data = lp;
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
      s->itemHeight = std::max(1, static_cast<int>(LOWORD(static_cast<WPARAM>(lp))));
      SyncListScroll(w);
      w->Invalidate(nullptr, false);
      return 0;
    case LB_GETITEMHEIGHT: return s->itemHeight;
    case LB_ITEMFROMPOINT: {
      int i = ItemAt(w, GET_Y_LPARAM(lp));
      return i < 0 ? MAKELPARAM(static_cast<int>(s->items.size()), 1) : MAKELPARAM(i, 0);
    }
    case WM_LBUTTONDOWN: {
      w->SetFocus();
      int i = ItemAt(w, GET_Y_LPARAM(lp));
      if (i >= 0) SetCurrent(w, i, true);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (w->Style() & LBS_NOTIFY) Notify(w, LBN_DBLCLK);
      return 0;
    case WM_MOUSEWHEEL: {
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
        case SB_THUMBTRACK: ScrollListTo(w, HIWORD(wp)); break;
        case SB_TOP: ScrollListTo(w, 0); break;
        case SB_BOTTOM: ScrollListTo(w, static_cast<int>(s->items.size())); break;
        default: break;
      }
      return 0;
    }
    case WM_SIZE: SyncListScroll(w); return DefWindowProc(w, msg, wp, lp);
    case WM_KEYDOWN: {
      const int n = static_cast<int>(s->items.size());
      if (n == 0) return 0;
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

// ---------------------------------------------------------------- button

struct ButtonState {
  int check = 0;
  bool pressed = false;
};

ButtonState* BS(HWND w) { return static_cast<ButtonState*>(w->UserData()); }

bool IsCheckBox(HWND w) {
  DWORD t = w->Style() & BS_TYPEMASK;
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

void PaintButton(HWND w) {
  ButtonState* s = BS(w);
  Surface& dc = w->BeginPaint();
  const RECT r = w->ClientRect();
  dc.FillRect(r, GetSysColor(COLOR_BTNFACE));
  dc.SelectFont(w->GetFont().IsNull() ? Font::Stock(ANSI_VAR_FONT) : w->GetFont());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(w->IsEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  const DWORD type = w->Style() & BS_TYPEMASK;
  if (type == BS_GROUPBOX) {
    const TEXTMETRIC tm = dc.GetTextMetrics();
    RECT frame{r.left, r.top + tm.tmHeight / 2, r.right, r.bottom};
    dc.FrameRect(frame, GetSysColor(COLOR_BTNSHADOW));
    RECT tr{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
    RECT calc = tr;
    dc.DrawText(w->Text(), calc, DT_SINGLELINE | DT_CALCRECT);
    RECT gap{tr.left - 2, tr.top, calc.right + 2, tr.bottom};
    dc.FillRect(gap, GetSysColor(COLOR_BTNFACE));
    dc.DrawText(w->Text(), tr, DT_SINGLELINE);
  } else if (IsCheckBox(w)) {
    const int box = 13;
    const int top = (r.Height() - box) / 2;
    RECT br{0, top, box, top + box};
    dc.DrawFrameControl(br, DFC_BUTTON,
                        DFCS_BUTTONCHECK | (s->check ? DFCS_CHECKED : 0) | (w->IsEnabled() ? 0 : DFCS_INACTIVE));
    RECT tr{box + 4, 0, r.right, r.bottom};
    dc.DrawText(w->Text(), tr, DT_SINGLELINE | DT_VCENTER);
    if (w->HasFocus()) {
      RECT calc = tr;
      dc.DrawText(w->Text(), calc, DT_SINGLELINE | DT_CALCRECT);
      const int h = calc.bottom - calc.top;
      RECT fr{tr.left - 1, (r.Height() - h) / 2 - 1, std::min(r.right, calc.right + 2), (r.Height() + h) / 2 + 1};
      dc.DrawFocusRect(fr);
    }
  } else {
    if (s->pressed)
      dc.DrawEdgeSunken(r);
    else
      dc.DrawEdgeRaised(r);
    RECT tr = r;
    if (s->pressed) {
      tr.left += 1;
      tr.top += 1;
    }
    dc.DrawText(w->Text(), tr, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (w->HasFocus()) dc.DrawFocusRect(RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
  }
  w->EndPaint();
}

void ClickButton(HWND w) {
  ButtonState* s = BS(w);
  const DWORD type = w->Style() & BS_TYPEMASK;
  if (type == BS_AUTOCHECKBOX) s->check = s->check ? 0 : 1;
  if (type == BS_AUTORADIOBUTTON) s->check = 1;
  w->Invalidate(nullptr, false);
  if (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON) NotifyAccessibleEvent(w, AccEvent::StateChanged);
  Notify(w, BN_CLICKED);
}

LRESULT ButtonProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ButtonState* s = BS(w);
  switch (msg) {
    case WM_CREATE: OwnState(w, new ButtonState()); return 0;
    case WM_PAINT: PaintButton(w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT:
      DefWindowProc(w, msg, wp, lp);
      w->Invalidate(nullptr, false);
      return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: w->Invalidate(nullptr, false); return 0;
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK:
      s->check = static_cast<int>(wp);
      w->Invalidate(nullptr, false);
      NotifyAccessibleEvent(w, AccEvent::StateChanged);
      return 0;
    case BM_CLICK: ClickButton(w); return 0;
    case WM_LBUTTONDOWN:
      w->SetFocus();
      w->SetCapture();
      s->pressed = true;
      w->Invalidate(nullptr, false);
      return 0;
    case WM_LBUTTONUP: {
      const bool was = s->pressed;
      s->pressed = false;
      if (GetCapture() == w) ReleaseCapture();
      w->Invalidate(nullptr, false);
      if (was && w->ClientRect().Contains(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))) ClickButton(w);
      return 0;
    }
    case WM_KEYUP:
      if (wp == VK_SPACE) ClickButton(w);
      return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

// ---------------------------------------------------------------- static

LRESULT StaticProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      Surface& dc = w->BeginPaint();
      const RECT r = w->ClientRect();
      dc.FillRect(r, GetSysColor(COLOR_BTNFACE));
      dc.SelectFont(w->GetFont().IsNull() ? Font::Stock(ANSI_VAR_FONT) : w->GetFont());
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
      RECT tr = r;
      UINT align = (w->Style() & 3) == SS_CENTER ? DT_CENTER : (w->Style() & 3) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      dc.DrawText(w->Text(), tr, DT_WORDBREAK | align);
      w->EndPaint();
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT:
      DefWindowProc(w, msg, wp, lp);
      w->Invalidate(nullptr, false);
      return 1;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

// ---------------------------------------------------------------- combo box

// Asks the combo box's parent to draw one item (WM_DRAWITEM) into a memory
// surface and shows the result at r.
void OwnerDrawComboItem(HWND w, QPainter& p, const QRect& r, int item, UINT state, LPARAM data) {
  if (!IsWindow(w) || !w->Parent() || r.width() <= 0 || r.height() <= 0) return;
  Surface dc(r.width(), r.height());
  dc.FillRect(RECT{0, 0, r.width(), r.height()}, GetSysColor(COLOR_WINDOW));
  DRAWITEMSTRUCT di;
  di.CtlType = ODT_COMBOBOX;
  di.CtlID = static_cast<UINT>(w->Id());
  di.itemID = item;
  di.itemAction = ODA_DRAWENTIRE;
  di.itemState = state;
  di.hwndItem = w;
  di.hDC = &dc;
  di.rcItem = RECT{0, 0, r.width(), r.height()};
  di.itemData = data;
  SendMessage(w->Parent(), WM_DRAWITEM, static_cast<WPARAM>(w->Id()), reinterpret_cast<LPARAM>(&di));
  dc.impl()->End();
  p.drawImage(r.topLeft(), *dc.impl()->owned);
}

// The drop-down list's items of an owner-drawn combo box.
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  OwnerDrawDelegate(HWND w, QObject* parent) : QStyledItemDelegate(parent), w_(w) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const bool selected = (opt.state & (QStyle::State_Selected | QStyle::State_MouseOver)) != 0;
    OwnerDrawComboItem(w_, *p, opt.rect, index.row(), selected ? ODS_SELECTED : 0,
                       SendMessage(w_, CB_GETITEMDATA, static_cast<WPARAM>(index.row()), 0));
  }
  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // The items take the height of the program's 11-point sample text.
    return QSize(QStyledItemDelegate::sizeHint(opt, index).width(), 20);
  }

 private:
  HWND w_;
};

// The native box; an owner-drawn one lets its parent draw the closed box's
// current item too (as the edit part, ODS_COMBOBOXEDIT).
class NativeCombo : public QComboBox {
 public:
  NativeCombo(HWND w, bool ownerDraw, QWidget* parent) : QComboBox(parent), w_(w), ownerDraw_(ownerDraw) {
    if (ownerDraw_) setItemDelegate(new OwnerDrawDelegate(w, this));
  }

 protected:
  // A reader that meets the box itself (it has the keyboard focus) hears the
  // name the window gives (WM_GETACCINFO), not only the current item.
  void showEvent(QShowEvent* e) override {
    TakeAccessibleName();
    QComboBox::showEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    TakeAccessibleName();
    QComboBox::focusInEvent(e);
  }
  void paintEvent(QPaintEvent* e) override {
    if (!ownerDraw_) {
      QComboBox::paintEvent(e);
      return;
    }
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0) {
      const UINT state = ODS_COMBOBOXEDIT | (hasFocus() ? ODS_SELECTED | ODS_FOCUS : 0);
      OwnerDrawComboItem(w_, p, field, currentIndex(), state,
                         SendMessage(w_, CB_GETITEMDATA, static_cast<WPARAM>(currentIndex()), 0));
    }
  }

 private:
  void TakeAccessibleName() {
    if (!IsWindow(w_)) return;
    const QString name = ToQString(GetAccInfo(w_).name);
    if (name != accessibleName()) setAccessibleName(name);
  }

  HWND w_;
  bool ownerDraw_;
};

// The native combo box inside a COMBOBOX window, and the Qt input that is
// being offered to the window's procedure right now.
struct ComboState {
  QComboBox* box = nullptr;
  std::vector<LPARAM> data;
  bool* passToNative = nullptr;
  bool dropped = false;
};

ComboState* CS(HWND w) { return static_cast<ComboState*>(w->UserData()); }

// Offers a Qt input event on the native box to the window's procedure as
// messages; the event reaches the box only when the procedure chain lets it
// pass down to the control's own handling.
class ComboInput : public QObject {
 public:
  explicit ComboInput(HWND w) : w_(w) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (!IsWindow(w_) || !CS(w_)) return false;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        NoteModifiers(ke->modifiers());
        int vk = VirtualKeyFromQt(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
        if (!vk) return false;
        NoteKey(vk, e->type() == QEvent::KeyPress);
        msg = e->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
        wp = static_cast<WPARAM>(vk);
        lp = e->type() == QEvent::KeyPress ? 1 : static_cast<LPARAM>(0xC0000001u);
        break;
      }
      case QEvent::FocusIn:
        if (GetFocus() != w_) w_->SetFocus();
        return false;
      default: return false;
    }
    bool pass = false;
    ComboState* st = CS(w_);
    bool* outer = st->passToNative;
    st->passToNative = &pass;
    SendMessage(w_, msg, wp, lp);
    if (IsWindow(w_) && CS(w_)) CS(w_)->passToNative = outer;
    return !pass;
  }

 private:
  HWND w_;
};

// Program text is Windows-1252. A character the code page lacks (an emoji,
// most scripts) could only be handed on as a stand-in, and a search for "?"
// finds what the user never typed, so typing or pasting one is refused with
// a beep and the edit stays as it was.
class AnsiOnlyValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    for (char32_t cp : input.toUcs4()) {
      if (cp != U'?' && CodePointToAnsi(cp) == '?') {
        MessageBeep(0);
        return Invalid;
      }
    }
    return Acceptable;
  }
};

// Changing the list never changes what the edit part shows, nor where its
// caret and selection are: the box would show the first item added to an
// empty list, and a reset text puts the caret at its end, so that letters
// typed next would land elsewhere.
class EditPartKept {
 public:
  explicit EditPartKept(QLineEdit* edit) : edit_(edit) {
    if (!edit_) return;
    text_ = edit_->text();
    cursor_ = edit_->cursorPosition();
    if (edit_->hasSelectedText()) {
      selStart_ = edit_->selectionStart();
      selLength_ = static_cast<int>(edit_->selectedText().size());
    }
  }
  ~EditPartKept() {
    if (!edit_ || edit_->text() == text_) return;
    edit_->setText(text_);
    if (selLength_ > 0 && cursor_ == selStart_)
      edit_->setSelection(selStart_ + selLength_, -selLength_);
    else if (selLength_ > 0)
      edit_->setSelection(selStart_, selLength_);
    else
      edit_->setCursorPosition(cursor_);
  }
  EditPartKept(const EditPartKept&) = delete;
  EditPartKept& operator=(const EditPartKept&) = delete;

 private:
  QLineEdit* edit_;
  QString text_;
  int cursor_ = 0;
  int selStart_ = 0;
  int selLength_ = 0;
};

LRESULT ComboProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ComboState* s = CS(w);
  switch (msg) {
    case WM_CREATE: {
      auto* st = new ComboState();
      OwnState(w, st);
      const DWORD type = w->Style() & 3;
      st->box = new NativeCombo(w, (w->Style() & CBS_OWNERDRAWFIXED) != 0, w->host());
      st->box->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
      st->box->setInsertPolicy(QComboBox::NoInsert);
      // What the user types is the text, letter for letter: an editable box
      // would otherwise complete it inline from its list (and Enter would
      // take the completion). The list is offered in the drop-down only.
      if (st->box->isEditable()) st->box->setCompleter(nullptr);
      st->box->setMaxVisibleItems(12);
      st->box->setFont(Font::Stock(ANSI_VAR_FONT).impl()->qfont);
      if (st->box->lineEdit()) {
        st->box->lineEdit()->setFont(Font::Stock(ANSI_VAR_FONT).impl()->qfont);
        st->box->lineEdit()->setValidator(new AnsiOnlyValidator(st->box->lineEdit()));
      }
      // The box sits inside the window's frame (a client edge), which adds
      // to the box's own height rather than squeezing it.
      w->host()->fixedHeight = std::max(21, st->box->sizeHint().height()) + 2 * w->host()->Inset();
      w->host()->setFocusProxy(st->box);
      st->box->setFocusPolicy((w->Style() & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
      auto* filter = new ComboInput(w);
      filter->setParent(st->box);
      st->box->installEventFilter(filter);
      if (st->box->lineEdit()) st->box->lineEdit()->installEventFilter(filter);
      QObject::connect(st->box, QOverload<int>::of(&QComboBox::activated), st->box, [w](int) {
        if (IsWindow(w)) {
          Notify(w, CBN_SELCHANGE);
          if (IsWindow(w)) Notify(w, CBN_SELENDOK);
        }
      });
      if (st->box->lineEdit())
        QObject::connect(st->box->lineEdit(), &QLineEdit::textEdited, st->box, [w](const QString&) {
          if (IsWindow(w)) Notify(w, CBN_EDITCHANGE);
        });
      st->box->show();
      return 0;
    }
    case WM_SIZE:
      if (s && s->box) s->box->setGeometry(w->host()->ClientArea());
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      DefWindowProc(w, msg, wp, lp);
      if (wp && s && s->box) s->box->setFont(reinterpret_cast<const Font*>(wp)->impl()->qfont);
      return 0;
    case WM_SETFOCUS:
      if (s && s->box && !s->box->hasFocus()) s->box->setFocus(Qt::OtherFocusReason);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      // The control's own handling: let the native box have the key.
      if (s && s->passToNative) {
        *s->passToNative = true;
      } else if (s && s->box) {
        // Sent by the program rather than typed: hand it to the box.
        QWidget* target = s->box->lineEdit() ? static_cast<QWidget*>(s->box->lineEdit()) : s->box;
        if (msg == WM_CHAR) {
          QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, ToQString(std::string(1, static_cast<char>(wp))));
          QApplication::sendEvent(target, &ev);
        }
      }
      return 0;
    case WM_SETTEXT:
      DefWindowProc(w, msg, wp, lp);
      if (s && s->box) {
        if (s->box->lineEdit())
          s->box->lineEdit()->setText(ToQString(CopyText(lp)));
        else
          s->box->setCurrentIndex(s->box->findText(ToQString(CopyText(lp)), Qt::MatchFixedString));
      }
      return 1;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      std::string t = s && s->box ? FromQString(s->box->currentText()) : std::string();
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      if (wp == 0 || !lp) return 0;
      t.resize(std::min(t.size(), static_cast<size_t>(wp) - 1));
      return CopyOut(t, lp);
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      int at = msg == CB_ADDSTRING || static_cast<int>(wp) < 0 || static_cast<int>(wp) > s->box->count()
                   ? s->box->count()
                   : static_cast<int>(wp);
      QString text = ToQString(CopyText(lp));
      if (msg == CB_ADDSTRING && (w->Style() & CBS_SORT)) {
        // A sorted box puts the item before the first one that sorts after
        // it, ignoring case; equal items keep the order they came in.
        at = 0;
        while (at < s->box->count() && s->box->itemText(at).compare(text, Qt::CaseInsensitive) <= 0) ++at;
      }
      const EditPartKept keep(s->box->lineEdit());
      s->box->insertItem(at, text);
      s->data.insert(s->data.begin() + at, 0);
      return at;
    }
    case CB_DELETESTRING: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= s->box->count()) return CB_ERR;
      const EditPartKept keep(s->box->lineEdit());
      s->box->removeItem(i);
      s->data.erase(s->data.begin() + i);
      return s->box->count();
    }
    case CB_RESETCONTENT:
      s->box->clear();
      s->data.clear();
      return 0;
    case CB_GETCOUNT: return s->box->count();
    case CB_GETCURSEL: return s->box->currentIndex();
    case CB_SETCURSEL: {
      const int i = static_cast<int>(wp);
      if (i < 0 || i >= s->box->count()) {
        s->box->setCurrentIndex(-1);
        if (s->box->lineEdit()) s->box->lineEdit()->clear();
        return CB_ERR;
      }
      s->box->setCurrentIndex(i);
      if (s->box->lineEdit()) s->box->lineEdit()->setText(s->box->itemText(i));
      return i;
    }
    case CB_GETLBTEXT:
      if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= s->box->count()) return CB_ERR;
      return CopyOut(FromQString(s->box->itemText(static_cast<int>(wp))), lp);
    case CB_GETLBTEXTLEN:
      if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= s->box->count()) return CB_ERR;
      return static_cast<LRESULT>(FromQString(s->box->itemText(static_cast<int>(wp))).size());
    case CB_FINDSTRINGEXACT: {
      const QString want = ToQString(CopyText(lp));
      const int n = s->box->count();
      const int start = static_cast<int>(wp) < -1 || static_cast<int>(wp) >= n ? -1 : static_cast<int>(wp);
      for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        if (s->box->itemText(i).compare(want, Qt::CaseInsensitive) == 0) return i;
      }
      return CB_ERR;
    }
    case CB_SELECTSTRING: {
      LRESULT i = ComboProc(w, CB_FINDSTRINGEXACT, wp, lp);
      if (i != CB_ERR) ComboProc(w, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return i;
    }
    case CB_GETITEMDATA: return static_cast<int>(wp) >= 0 && wp < s->data.size() ? s->data[wp] : CB_ERR;
    case CB_SETITEMDATA:
      if (static_cast<int>(wp) < 0 || wp >= s->data.size()) return CB_ERR;
      s->data[wp] = lp;
      return 0;
    case CB_SETEDITSEL:
      if (s->box->lineEdit()) {
        const int len = s->box->lineEdit()->text().size();
        int start = static_cast<short>(LOWORD(static_cast<WPARAM>(lp)));
        int end = static_cast<short>(HIWORD(static_cast<WPARAM>(lp)));
        if (start < 0) {
          s->box->lineEdit()->deselect();
          return 1;
        }
        if (end < 0 || end > len) end = len;
        start = std::min(start, len);
        if (start == end)
          s->box->lineEdit()->setCursorPosition(end);
        else
          s->box->lineEdit()->setSelection(start, end - start);
        return 1;
      }
      return CB_ERR;
    case CB_GETEDITSEL: {
      if (!s->box->lineEdit()) return CB_ERR;
      QLineEdit* le = s->box->lineEdit();
      int a = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
      int b = le->hasSelectedText() ? le->selectionEnd() : le->cursorPosition();
      return MAKELPARAM(a, b);
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
      // The editing commands of an editable box act on its edit part.
      if (QLineEdit* le = s->box->lineEdit()) {
        if (msg == WM_CUT) le->cut();
        if (msg == WM_COPY) le->copy();
        if (msg == WM_PASTE) le->paste();
        if (msg == WM_CLEAR) le->del();
        if (msg == WM_UNDO) le->undo();
        return 1;
      }
      return 0;
    case CB_SHOWDROPDOWN:
      if (wp)
        s->box->showPopup();
      else
        s->box->hidePopup();
      return 1;
    case CB_GETDROPPEDSTATE: return s->box->view() && s->box->view()->isVisible() ? 1 : 0;
    case CB_LIMITTEXT:
      if (s->box->lineEdit()) s->box->lineEdit()->setMaxLength(wp ? static_cast<int>(wp) : 32767);
      return 1;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

// ---------------------------------------------------------------- tooltips

bool gToolTips = true;

// A window that keeps its own tooltip switch carries it as this property;
// the others follow the program-wide switch.
constexpr const char* kOwnToolTips = "mirtOwnToolTips";

bool ToolTipsOnFor(const QObject* obj) {
  for (const QObject* o = obj; o; o = o->parent()) {
    const QVariant v = o->property(kOwnToolTips);
    if (v.isValid()) return v.toBool();
  }
  return gToolTips;
}

class ToolTipGate : public QObject {
 public:
  bool eventFilter(QObject* obj, QEvent* e) override { return e->type() == QEvent::ToolTip && !ToolTipsOnFor(obj); }
};

}  // namespace

void RegisterStandardControls() {
  if (IsClassRegistered("LISTBOX")) return;
  RegisterWindowClass("LISTBOX", ListProc, CS_DBLCLKS, 0);
  RegisterWindowClass("BUTTON", ButtonProc, 0, 0);
  RegisterWindowClass("STATIC", StaticProc, 0, 0);
  RegisterWindowClass("COMBOBOX", ComboProc, 0, 0);
  static ToolTipGate gate;
  qApp->installEventFilter(&gate);
}

std::string ListBoxText(HWND listBox, int i) {
  LRESULT n = SendMessage(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  SendMessage(listBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string ComboBoxText(HWND comboBox, int i) {
  LRESULT n = SendMessage(comboBox, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  SendMessage(comboBox, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<size_t>(n));
  return out;
}

void SetToolTipText(HWND control, const std::string& text) {
  if (IsWindow(control) && control->host()) control->host()->setToolTip(ToQString(text));
}

std::string GetToolTipText(HWND control) {
  return IsWindow(control) && control->host() ? FromQString(control->host()->toolTip()) : std::string();
}

void SetToolTipsActive(bool on) { gToolTips = on; }
bool ToolTipsActive() { return gToolTips; }

void SetWindowToolTipsActive(HWND window, bool on) {
  if (IsWindow(window) && window->host()) window->host()->setProperty(kOwnToolTips, on);
}

bool ToolTipShows(HWND control) {
  return IsWindow(control) && control->host() && !control->host()->toolTip().isEmpty() &&
         ToolTipsOnFor(control->host());
}

}  // namespace platform
