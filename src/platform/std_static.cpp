// The label (STATIC): its text, drawn with the dialog's font and colours.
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

// The label's procedure. It paints the window text on the button-face colour, wrapped at word
// breaks and aligned by the low two style bits.
LRESULT std_controls_impl::StaticProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      Surface& dc = w->BeginPaint();
      const RECT r = w->ClientRect();
      dc.FillRect(r, GetSysColor(COLOR_BTNFACE));
      dc.SelectFont(w->GetFont().IsNull() ? Font::Stock(ANSI_VAR_FONT) : w->GetFont());
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
      RECT tr = r;
      // Any value of the low two bits other than SS_CENTER or SS_RIGHT, including 3, falls back to
      // left alignment.
      UINT align = (w->Style() & 3) == SS_CENTER ? DT_CENTER : (w->Style() & 3) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      dc.DrawText(w->Text(), tr, DT_WORDBREAK | align);
      w->EndPaint();
      return 0;
    }
    // Reports the background as erased; WM_PAINT fills the whole client itself.
    case WM_ERASEBKGND: return 1;
    // Lets DefWindowProc store the text, then repaints because the label shows it. Returns 1
    // whatever DefWindowProc answered.
    case WM_SETTEXT:
      DefWindowProc(w, msg, wp, lp);
      w->Invalidate(nullptr, false);
      return 1;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace platform
