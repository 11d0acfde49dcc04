// Internal parts of Surface, Font and Image shared inside the platform layer.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <array>
#include <memory>
#include <optional>

#include "platform/codepage.h"
#include "platform/surface.h"

namespace platform {

struct Font::Impl {
  std::string face;
  int height = 0;
  int weight = FW_DONTCARE;
  bool italic = false;
  bool underline = false;
  QFont qfont;
  std::unique_ptr<QFontMetrics> metrics;
  // Advance of each byte, measured the first time it is asked for: most
  // fonts only ever draw a few dozen characters, and measuring all 256
  // loads every glyph.
  mutable std::array<int, 256> widths;
  int Width(unsigned char c) const {
    int& w = widths[c];
    if (w < 0) w = metrics->horizontalAdvance(QChar(static_cast<char16_t>(AnsiToCodePoint(c))));
    return w;
  }
  TEXTMETRIC tm;
  // Glyphs of the 256 code page characters, looked up on first use, so that
  // a text is drawn as one glyph run at the measured advances.
  mutable bool glyphsLooked = false;
  mutable QRawFont raw;
  mutable std::array<quint32, 256> glyphs{};
};

struct Image::Impl {
  QImage image;
};

struct Surface::Impl {
  // A memory surface owns its pixels; a window surface draws into the
  // window's back store.
  std::unique_ptr<QImage> owned;
  QImage* target = nullptr;
  std::optional<QPainter> painter;
  // A printer page: drawing goes through the print job's painter, which
  // lives from the start of the job to its end, and the size and resolution
  // are the printer's. No pixels can be read back; drawing outside a job
  // lands in `owned`, a scratch pixel.
  QPainter* jobPainter = nullptr;
  int deviceWidth = 0, deviceHeight = 0;
  int dpiX = 96, dpiY = 96;
  Font font;
  Pen pen;
  Brush brush = Brush::Solid(RGB(255, 255, 255));
  COLORREF textColor = 0;
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  POINT current;
  POINT origin;
  std::optional<RECT> clip;

  QPainter& P();
  void End();
};

// A two-pixel 3-D edge inside r: the outer and inner lines of the top and
// left sides in one pair of colours, the bottom and right in the other.
// Sunken and raised edges, and a window's client edge, differ only in the
// colours.
void PaintEdge(QPainter& p, const RECT& r, const QColor& outerTopLeft, const QColor& innerTopLeft,
               const QColor& outerBottomRight, const QColor& innerBottomRight);
void PaintSunkenEdge(QPainter& p, const RECT& r);

// The default font of a fresh surface (the system font in Win32 terms).
const Font& SystemFont();

}  // namespace platform
