#include "platform/sys_colors.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include "platform/qt_bridge.h"

namespace platform {

COLORREF GetSysColor(int index) {
  const QPalette pal = QApplication::palette();
  auto c = [&](QPalette::ColorGroup g, QPalette::ColorRole r) { return FromQColor(pal.color(g, r)); };
  const auto A = QPalette::Active;
  switch (index) {
    case COLOR_WINDOW: return c(A, QPalette::Base);
    case COLOR_WINDOWTEXT: return c(A, QPalette::Text);
    case COLOR_BTNFACE: case COLOR_MENU: case COLOR_SCROLLBAR: return c(A, QPalette::Button);
    case COLOR_BTNTEXT: case COLOR_MENUTEXT: return c(A, QPalette::ButtonText);
    case COLOR_BTNSHADOW: return c(A, QPalette::Mid);
    case COLOR_BTNHIGHLIGHT: return c(A, QPalette::Light);
    case COLOR_3DDKSHADOW: return c(A, QPalette::Shadow);
    case COLOR_3DLIGHT: return c(A, QPalette::Midlight);
    case COLOR_HIGHLIGHT: return c(A, QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return c(A, QPalette::HighlightedText);
    case COLOR_GRAYTEXT: return c(QPalette::Disabled, QPalette::Text);
    case COLOR_INFOBK: return c(A, QPalette::ToolTipBase);
    case COLOR_INFOTEXT: return c(A, QPalette::ToolTipText);
    case COLOR_HOTLIGHT: return c(A, QPalette::Link);
    case COLOR_ACTIVECAPTION: return c(A, QPalette::Highlight);
    case COLOR_CAPTIONTEXT: return c(A, QPalette::HighlightedText);
    case COLOR_INACTIVECAPTION: return c(QPalette::Inactive, QPalette::Highlight);
    case COLOR_INACTIVECAPTIONTEXT: return c(QPalette::Inactive, QPalette::HighlightedText);
    case COLOR_APPWORKSPACE: case COLOR_BACKGROUND: return c(A, QPalette::Dark);
    case COLOR_WINDOWFRAME: case COLOR_ACTIVEBORDER: case COLOR_INACTIVEBORDER: return c(A, QPalette::Window);
    default: return c(A, QPalette::Window);
  }
}

bool IsDarkColor(COLORREF c) {
  return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c) < 128 * 1000;
}

void UseDarkPaletteForTest(bool dark) {
  if (!dark) {
    QApplication::setPalette(QApplication::style()->standardPalette());
    return;
  }
  QPalette p;
  const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Light, QColor(90, 90, 90));
  p.setColor(QPalette::Midlight, QColor(70, 70, 70));
  p.setColor(QPalette::Mid, QColor(40, 40, 40));
  p.setColor(QPalette::Dark, QColor(25, 25, 25));
  p.setColor(QPalette::Shadow, QColor(10, 10, 10));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Link, QColor(90, 160, 255));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  QApplication::setPalette(p);
}

}  // namespace platform
