// Buttons (BUTTON): push buttons, check boxes, radio buttons and group
// boxes, drawn as the system draws them.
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

// Kept as the window's user data: check is what BM_GETCHECK returns (clicks store 0 or 1,
// BM_SETCHECK any int), and pressed is true from a left press until its release, while the button
// draws sunken.
struct ButtonState {
  int check = 0;
  bool pressed = false;
};

ButtonState* BS(HWND w) { return static_cast<ButtonState*>(w->UserData()); }

// These styles are the ones PaintButton lays out as a 13-pixel box with the label to its right.
bool IsCheckBox(HWND w) {
  DWORD t = w->Style() & BS_TYPEMASK;
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

// The whole client area is filled with the button face first, because WM_ERASEBKGND is answered
// without erasing; text then draws transparent over that fill.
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
    // The frame starts half a text line down, so the caption's line crosses its top edge.
    RECT frame{r.left, r.top + tm.tmHeight / 2, r.right, r.bottom};
    dc.FrameRect(frame, GetSysColor(COLOR_BTNSHADOW));
    RECT tr{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
    RECT calc = tr;
    dc.DrawText(w->Text(), calc, DT_SINGLELINE | DT_CALCRECT);
    // The caption's measured width, plus 2 pixels on each side, is refilled with the face colour
    // to cut a gap in the frame line behind the text.
    RECT gap{tr.left - 2, tr.top, calc.right + 2, tr.bottom};
    dc.FillRect(gap, GetSysColor(COLOR_BTNFACE));
    dc.DrawText(w->Text(), tr, DT_SINGLELINE);
  } else if (IsCheckBox(w)) {
    const int box = 13;
    // This centres the box vertically; a 21-pixel-high client gives top 4, so the box spans rows 4
    // to 17.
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
      // The focus rectangle hugs the measured label, centred like the DT_VCENTER text, one pixel
      // out on each side and clipped at the client's right edge; text 15 high in a 21-high client
      // gives rows 2 to 19.
      RECT fr{tr.left - 1, (r.Height() - h) / 2 - 1, std::min(r.right, calc.right + 2), (r.Height() + h) / 2 + 1};
      dc.DrawFocusRect(fr);
    }
  } else {
    if (s->pressed)
      dc.DrawEdgeSunken(r);
    else
      dc.DrawEdgeRaised(r);
    RECT tr = r;
    // The label moves one pixel down and right while pressed, so it shifts with the sunken edge.
    if (s->pressed) {
      tr.left += 1;
      tr.top += 1;
    }
    dc.DrawText(w->Text(), tr, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (w->HasFocus()) dc.DrawFocusRect(RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
  }
  w->EndPaint();
}

// Auto check boxes toggle between 0 and 1, and auto radio buttons become 1. Other styles keep
// their check. Each click repaints and sends BN_CLICKED, but only the two auto styles raise the
// accessibility state event.
void ClickButton(HWND w) {
  ButtonState* s = BS(w);
  const DWORD type = w->Style() & BS_TYPEMASK;
  if (type == BS_AUTOCHECKBOX) s->check = s->check ? 0 : 1;
  if (type == BS_AUTORADIOBUTTON) s->check = 1;
  w->Invalidate(nullptr, false);
  if (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON) NotifyAccessibleEvent(w, AccEvent::StateChanged);
  Notify(w, BN_CLICKED);
}

}  // namespace

LRESULT std_controls_impl::ButtonProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ButtonState* s = BS(w);
  switch (msg) {
    // The state exists from WM_CREATE on, and the cases below that read s rely on it.
    case WM_CREATE: OwnState(w, new ButtonState()); return 0;
    case WM_PAINT: PaintButton(w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT:
      // Default handling stores the new text before the repaint shows it; returning 1 reports
      // success.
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
      // Capture makes the release come here even when the pointer has left the button, so pressed
      // is always cleared.
      w->SetCapture();
      s->pressed = true;
      w->Invalidate(nullptr, false);
      return 0;
    case WM_LBUTTONUP: {
      const bool was = s->pressed;
      s->pressed = false;
      if (GetCapture() == w) ReleaseCapture();
      w->Invalidate(nullptr, false);
      // A click counts only when the press began on this button and the release lands inside its
      // client area, so dragging off before releasing cancels it.
      if (was && w->ClientRect().Contains(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))) ClickButton(w);
      return 0;
    }
    case WM_KEYUP:
      // Space clicks on key release; its key press falls through to DefWindowProc.
      if (wp == VK_SPACE) ClickButton(w);
      return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace platform
