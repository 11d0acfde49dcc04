// Conversions between the program's Win32-shaped values and Qt's. Internal to
// the platform layer.
#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtMath>
#include <algorithm>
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

// Device pixels per logical pixel of the screen (1, 1.25, 1.5, 2 ...). The
// program lays out and draws in logical pixels; its back stores and memory
// bitmaps hold device pixels, so text and lines come out at the screen's
// resolution instead of being scaled up.
inline qreal DevicePixelRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

// A back store or memory bitmap of a logical size, white, at the screen's
// resolution.
inline QImage MakeBackStore(QSize logical) {
  const qreal dpr = DevicePixelRatio();
  QImage img(std::max(1, qCeil(logical.width() * dpr)), std::max(1, qCeil(logical.height() * dpr)),
             QImage::Format_RGB32);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::white);
  return img;
}

// The device pixels behind a logical rectangle of an image.
inline QRect DeviceRect(const QImage& img, const QRect& logical) {
  const qreal dpr = img.devicePixelRatio();
  if (dpr == 1.0) return logical;
  const int l = qFloor(logical.left() * dpr), t = qFloor(logical.top() * dpr);
  return QRect(l, t, qCeil((logical.left() + logical.width()) * dpr) - l,
               qCeil((logical.top() + logical.height()) * dpr) - t);
}

}  // namespace platform
