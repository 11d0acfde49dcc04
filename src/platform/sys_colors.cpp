/*
 * Maps Win32 system colour indexes onto the running Qt application palette, so classic-style
 * drawing follows the desktop theme. The palette is read again on each call, so a theme change
 * shows up in the next paint. Most indexes come from the Active colour group; grey text and
 * inactive captions use the Disabled and Inactive groups. Any index not listed gets the palette's
 * window colour. IsDarkColor decides from weighted brightness whether a colour reads as dark.
 */
#include "platform/sys_colors.h"

#include <QApplication>
#include <QPalette>

#include "platform/qt_bridge.h"

namespace platform {

COLORREF GetSysColor(int index) {
  const QPalette pal = QApplication::palette();
  auto c = [&](QPalette::ColorGroup g, QPalette::ColorRole r) { return FromQColor(pal.color(g, r)); };
  const auto A = QPalette::Active;
  switch (index) {
    case COLOR_WINDOW: return c(A, QPalette::Base);
    case COLOR_WINDOWTEXT: return c(A, QPalette::Text);
    case COLOR_BTNFACE:
    case COLOR_MENU:
    case COLOR_SCROLLBAR: return c(A, QPalette::Button);
    case COLOR_BTNTEXT:
    case COLOR_MENUTEXT: return c(A, QPalette::ButtonText);
    case COLOR_BTNSHADOW: return c(A, QPalette::Mid);
    case COLOR_BTNHIGHLIGHT: return c(A, QPalette::Light);
    case COLOR_3DDKSHADOW: return c(A, QPalette::Shadow);
    case COLOR_3DLIGHT: return c(A, QPalette::Midlight);
    case COLOR_HIGHLIGHT: return c(A, QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return c(A, QPalette::HighlightedText);
    // Grey text is the palette's text colour from the Disabled group.
    case COLOR_GRAYTEXT: return c(QPalette::Disabled, QPalette::Text);
    case COLOR_INFOBK: return c(A, QPalette::ToolTipBase);
    case COLOR_INFOTEXT: return c(A, QPalette::ToolTipText);
    case COLOR_HOTLIGHT: return c(A, QPalette::Link);
    case COLOR_ACTIVECAPTION: return c(A, QPalette::Highlight);
    case COLOR_CAPTIONTEXT: return c(A, QPalette::HighlightedText);
    case COLOR_INACTIVECAPTION: return c(QPalette::Inactive, QPalette::Highlight);
    case COLOR_INACTIVECAPTIONTEXT: return c(QPalette::Inactive, QPalette::HighlightedText);
    case COLOR_APPWORKSPACE:
    case COLOR_BACKGROUND: return c(A, QPalette::Dark);
    case COLOR_WINDOWFRAME:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER: return c(A, QPalette::Window);
    default: return c(A, QPalette::Window);
  }
}

// Brightness uses the weights 0.299, 0.587 and 0.114, scaled by 1000, against 128. Pure red gives
// 76245, below 128000, so it is dark; pure green gives 149685, so it is light.
bool IsDarkColor(COLORREF c) { return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c) < 128 * 1000; }

}  // namespace platform
