// Conversions between the program's Win32-shaped values and Qt's. Internal to
// the platform layer.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <string>

#include "platform/codepage.h"
#include "platform/win_types.h"

namespace platform {

inline QString ToQString(const std::string& ansi) {
  QString s;
  s.reserve(static_cast<int>(ansi.size()));
  for (unsigned char c : ansi) s.append(QChar(static_cast<char16_t>(AnsiToCodePoint(c))));
  return s;
}

inline std::string FromQString(const QString& s) {
  std::string out;
  out.reserve(static_cast<size_t>(s.size()));
  for (QChar ch : s) out += static_cast<char>(CodePointToAnsi(ch.unicode()));
  return out;
}

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline RECT FromQRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace platform
