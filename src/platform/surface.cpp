// A Surface: the drawing a window, a memory bitmap or a printer page gets:
// its state (font, pen, brush, colours, mix mode, clip, origin), figures,
// edges and frames, and copies between surfaces. Text is in surface_text.cpp,
// fonts and images in font.cpp and image.cpp.
#include "platform/surface.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"

namespace platform {

// ---------------------------------------------------------------- surfaces

QPainter& Surface::Impl::P() {
  // A print job's painter, when set, is used instead of the surface's own.
  if (jobPainter) return *jobPainter;
  // The surface's own painter is made on the first drawing call and translated by the viewport
  // origin. The stored clip is in surface coordinates, so it is shifted back by the origin that
  // the translation adds. Antialiasing stays off for figures and on for text.
  if (!painter) {
    // A printer page outside its job draws into its scratch pixel.
    painter.emplace(target ? target : owned.get());
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->translate(origin.x, origin.y);
    if (clip) painter->setClipRect(ToQRect(*clip).translated(-origin.x, -origin.y));
  }
  return *painter;
}

// Ends and drops the own painter, so the next P() builds a fresh one with the current origin and
// clip. The job painter is left alone.
void Surface::Impl::End() {
  if (painter) {
    painter->end();
    painter.reset();
  }
}

namespace {

// Maps three mix modes to Qt raster operations; every other mode draws with SourceOver. R2_BLACK
// and R2_WHITE are handled through the pen colour in PenColorFor.
QPainter::CompositionMode ModeFor(int rop2) {
  switch (rop2) {
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

QColor PenColorFor(int rop2, COLORREF c) {
  if (rop2 == R2_BLACK) return Qt::black;
  if (rop2 == R2_WHITE) return Qt::white;
  return ToQColor(c);
}

}  // namespace

// A memory surface that owns a back-store image of the given size and draws into it.
Surface::Surface(int width, int height) : impl_(std::make_unique<Impl>()) {
  impl_->owned = std::make_unique<QImage>(MakeBackStore(QSize(width, height)));
  impl_->target = impl_->owned.get();
}

Surface::Surface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Ends the own painter while the image it draws on still exists.
Surface::~Surface() {
  if (impl_) impl_->End();
}

int Surface::Width() const {
  // Reports the image target's device-independent width, rounded; without a target, it reports the
  // stored device width.
  return impl_->target ? qRound(impl_->target->deviceIndependentSize().width()) : impl_->deviceWidth;
}
int Surface::Height() const {
  return impl_->target ? qRound(impl_->target->deviceIndependentSize().height()) : impl_->deviceHeight;
}
int Surface::LogPixelsX() const { return impl_->dpiX; }
int Surface::LogPixelsY() const { return impl_->dpiY; }

// Each selector stores the new object and returns the previous one, so a caller can restore it.
// The font is read at drawing time; a null font reads back as SystemFont through CurrentFont.
Font Surface::SelectFont(const Font& f) {
  Font old = impl_->font;
  impl_->font = f;
  return old;
}
const Font& Surface::CurrentFont() const { return impl_->font.IsNull() ? SystemFont() : impl_->font; }
Pen Surface::SelectPen(const Pen& p) {
  Pen old = impl_->pen;
  impl_->pen = p;
  return old;
}
Brush Surface::SelectBrush(const Brush& b) {
  Brush old = impl_->brush;
  impl_->brush = b;
  return old;
}
// std::swap leaves the previous value in c, which is returned.
COLORREF Surface::SetTextColor(COLORREF c) {
  std::swap(c, impl_->textColor);
  return c;
}
COLORREF Surface::SetBkColor(COLORREF c) {
  std::swap(c, impl_->bkColor);
  return c;
}
int Surface::SetBkMode(int mode) {
  std::swap(mode, impl_->bkMode);
  return mode;
}
int Surface::SetROP2(int mode) {
  std::swap(mode, impl_->rop2);
  return mode;
}

// Stores the clip for painters made later and applies it at once to whichever painter is live; a
// null r turns clipping off.
void Surface::SetClipRect(const RECT* r) {
  if (r)
    impl_->clip = *r;
  else
    impl_->clip.reset();
  QPainter* p = impl_->jobPainter ? impl_->jobPainter : impl_->painter ? &*impl_->painter : nullptr;
  if (p) {
    if (r)
      p->setClipRect(ToQRect(*r).translated(-impl_->origin.x, -impl_->origin.y));
    else
      p->setClipping(false);
  }
}

// Stores the bounding rectangle as the clip and sets the rounded path on the painter, creating the
// painter if needed. The ellipse sizes are halved into radii, and negative sizes become 0.
void Surface::SetClipRoundRect(const RECT& r, int ew, int eh) {
  impl_->clip = r;
  QPainter& p = impl_->P();
  QPainterPath path;
  path.addRoundedRect(QRectF(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1), std::max(0, ew) / 2.0,
                      std::max(0, eh) / 2.0);
  p.setClipPath(path.translated(-impl_->origin.x, -impl_->origin.y));
}

// Ends the painter so the next drawing call rebuilds it with the new translation; returns the
// previous origin.
POINT Surface::SetViewportOrg(int x, int y) {
  POINT old = impl_->origin;
  impl_->End();
  impl_->origin = POINT{x, y};
  return old;
}

void Surface::FillRect(const RECT& r, COLORREF color) {
  if (r.IsEmpty()) return;
  QPainter& p = impl_->P();
  // Source mode writes the colour as is, alpha included, instead of blending. The mode is put back
  // because every drawing call shares this painter.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(ToQRect(r), ToQColor(color));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Surface::FillRect(const RECT& r, const Brush& b) {
  // A null brush fills nothing.
  if (!b.null) FillRect(r, b.color);
}

// Four one-pixel fills along the inner edges of r.
void Surface::FrameRect(const RECT& r, COLORREF color) {
  if (r.IsEmpty()) return;
  FillRect(RECT{r.left, r.top, r.right, r.top + 1}, color);
  FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
  FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, color);
  FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, color);
}

void Surface::InvertRect(const RECT& r) {
  if (r.IsEmpty()) return;
  QPainter& p = impl_->P();
  // Inverts every pixel inside r; NotDestination ignores the black source colour.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.fillRect(ToQRect(r), Qt::black);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

namespace {

// The pen and brush a closed figure is drawn with, under the mix mode.
void SetupFigure(Surface::Impl& s, QPainter& p, bool withBrush) {
  // Pens of width 1 or less are cosmetic, so they stay one pixel at any scale. PS_NULL gives no
  // outline, and the brush is set only when asked for and not null.
  p.setCompositionMode(ModeFor(s.rop2));
  if (s.pen.style == PS_NULL) {
    p.setPen(Qt::NoPen);
  } else {
    QPen pen(PenColorFor(s.rop2, s.pen.color));
    pen.setWidth(std::max(1, s.pen.width));
    if (s.pen.width <= 1) pen.setCosmetic(true);
    pen.setJoinStyle(Qt::MiterJoin);
    if (s.pen.style == PS_DASH) pen.setStyle(Qt::DashLine);
    if (s.pen.style == PS_DOT) pen.setStyle(Qt::DotLine);
    p.setPen(pen);
  }
  if (withBrush && !s.brush.null)
    p.setBrush(ToQColor(s.brush.color));
  else
    p.setBrush(Qt::NoBrush);
}

}  // namespace

void Surface::Rectangle(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  QPainter& p = impl_->P();
  SetupFigure(*impl_, p, true);
  if (impl_->pen.style == PS_NULL) {
    // Without a pen the figure is one pixel smaller on the right and bottom.
    p.fillRect(QRect(left, top, right - left - 1, bottom - top - 1),
               impl_->brush.null ? QBrush() : QBrush(ToQColor(impl_->brush.color)));
  } else {
    // Qt outlines a QRect over width+1 pixels, hence the -1 sizes here, in RoundRect and in
    // Ellipse. This keeps the outline within right-1 and bottom-1.
    p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
  }
  // Restores the normal mode that SetupFigure changed.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Surface::RoundRect(int left, int top, int right, int bottom, int ew, int eh) {
  if (right <= left || bottom <= top) return;
  QPainter& p = impl_->P();
  SetupFigure(*impl_, p, true);
  QRectF r(left, top, right - left - 1, bottom - top - 1);
  // ew and eh are ellipse sizes, halved into radii in absolute pixels.
  p.drawRoundedRect(r, ew / 2.0, eh / 2.0, Qt::AbsoluteSize);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Surface::Ellipse(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  QPainter& p = impl_->P();
  SetupFigure(*impl_, p, true);
  p.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Surface::Polygon(const std::vector<POINT>& points) {
  // Fewer than two points draws nothing.
  if (points.size() < 2) return;
  QPainter& p = impl_->P();
  SetupFigure(*impl_, p, true);
  QPolygon poly;
  for (const POINT& pt : points) poly << QPoint(pt.x, pt.y);
  p.drawPolygon(poly);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Built from MoveTo and LineTo, so each segment leaves out its end point and the current position
// ends at the last point.
void Surface::Polyline(const std::vector<POINT>& points) {
  if (points.empty()) return;
  MoveTo(points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].x, points[i].y);
}

void Surface::MoveTo(int x, int y) { impl_->current = POINT{x, y}; }

// The current position moves even when the pen is null and nothing is drawn.
void Surface::LineTo(int x, int y) {
  POINT from = impl_->current;
  impl_->current = POINT{x, y};
  if (impl_->pen.style == PS_NULL) return;
  QPainter& p = impl_->P();
  SetupFigure(*impl_, p, false);
  // A thin solid line that is horizontal or vertical becomes one fill, from the start up to one
  // short of the end. For example, (2,5) to (6,5) fills x 2 to 5, and (6,5) to (2,5) fills x 3 to
  // 6.
  if (impl_->pen.width <= 1 && impl_->pen.style == PS_SOLID && (from.x == x || from.y == y)) {
    // Straight lines (grid lines, frames) as one span without the end point.
    const QColor colour = PenColorFor(impl_->rop2, impl_->pen.color);
    // A zero-length line matches neither branch and draws nothing.
    if (from.y == y && from.x != x)
      p.fillRect(from.x < x ? QRect(from.x, y, x - from.x, 1) : QRect(x + 1, y, from.x - x, 1), colour);
    else if (from.x == x && from.y != y)
      p.fillRect(from.y < y ? QRect(x, from.y, 1, y - from.y) : QRect(x, y + 1, 1, from.y - y), colour);
  } else if (impl_->pen.width <= 1 && impl_->pen.style == PS_SOLID) {
    // Bresenham without the end point, as GDI draws a line.
    QVector<QPoint> pts;
    // Collects points until the end point is reached; the end point itself is never pushed. For
    // example, (0,0) to (3,1) gives (0,0), (1,0) and (2,1).
    int x0 = from.x, y0 = from.y;
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    while (!(x0 == x && y0 == y)) {
      pts.push_back(QPoint(x0, y0));
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
    if (!pts.isEmpty()) p.drawPoints(pts.constData(), static_cast<int>(pts.size()));
  } else {
    // Wide, dashed and dotted pens use Qt's line drawing with the pen from SetupFigure.
    p.drawLine(QPoint(from.x, from.y), QPoint(x, y));
  }
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Source mode replaces the pixel, including its alpha.
void Surface::SetPixel(int x, int y, COLORREF c) {
  QPainter& p = impl_->P();
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(QRect(x, y, 1, 1), ToQColor(c));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Returns 0xFFFFFFFF without an image target or outside it. Logical coordinates are shifted by the
// origin and scaled by the device pixel ratio; for example, ratio 2 with x 3 and origin 0 reads
// device column 6.
COLORREF Surface::GetPixel(int x, int y) const {
  if (!impl_->target) return 0xFFFFFFFF;
  const qreal dpr = impl_->target->devicePixelRatio();
  // The top-left device pixel of the logical one: one-pixel lines are drawn
  // one device pixel wide there.
  const int px = qFloor((x + impl_->origin.x) * dpr), py = qFloor((y + impl_->origin.y) * dpr);
  if (!impl_->target->valid(px, py)) return 0xFFFFFFFF;
  return FromQColor(QColor(impl_->target->pixel(px, py)));
}

void Surface::DrawFocusRect(const RECT& r) {
  if (r.IsEmpty()) return;
  // A dotted frame that inverts every other pixel, so drawing it twice
  // removes it again.
  QPainter& p = impl_->P();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  QVector<QPoint> pts;
  for (int x = r.left; x < r.right; x += 2) {
    pts << QPoint(x, r.top);
  }
  // The bottom row's start and the right column's start depend on the parity of the height and the
  // width. The left and right columns cover only the rows between the top and bottom rows.
  for (int x = r.left + ((r.bottom - 1 - r.top) & 1); x < r.right; x += 2) pts << QPoint(x, r.bottom - 1);
  for (int y = r.top + 2; y < r.bottom - 1; y += 2) pts << QPoint(r.left, y);
  for (int y = r.top + 1 + ((r.right - 1 - r.left) & 1); y < r.bottom - 1; y += 2) pts << QPoint(r.right - 1, y);
  p.setPen(Qt::black);
  p.drawPoints(pts.constData(), static_cast<int>(pts.size()));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Draws a two-pixel bevel: the outer colours on the outermost ring and the inner colours one pixel
// in. The top-left lines stop one pixel short, so the bottom-right colours own those corners.
// Rectangles under 2x2 get nothing, and the inner ring needs at least 4x4.
void PaintEdge(QPainter& p, const RECT& r, const QColor& outerTopLeft, const QColor& innerTopLeft,
               const QColor& outerBottomRight, const QColor& innerBottomRight) {
  if (r.Width() < 2 || r.Height() < 2) return;
  auto hline = [&](int x0, int x1, int y, const QColor& c) { p.fillRect(QRect(x0, y, x1 - x0, 1), c); };
  auto vline = [&](int x, int y0, int y1, const QColor& c) { p.fillRect(QRect(x, y0, 1, y1 - y0), c); };
  hline(r.left, r.right - 1, r.top, outerTopLeft);
  vline(r.left, r.top, r.bottom - 1, outerTopLeft);
  hline(r.left, r.right, r.bottom - 1, outerBottomRight);
  vline(r.right - 1, r.top, r.bottom, outerBottomRight);
  if (r.Width() >= 4 && r.Height() >= 4) {
    hline(r.left + 1, r.right - 2, r.top + 1, innerTopLeft);
    vline(r.left + 1, r.top + 1, r.bottom - 2, innerTopLeft);
    hline(r.left + 1, r.right - 1, r.bottom - 2, innerBottomRight);
    vline(r.right - 2, r.top + 1, r.bottom - 1, innerBottomRight);
  }
}

namespace {
const QColor kEdgeShadow(128, 128, 128), kEdgeDark(64, 64, 64), kEdgeLight(227, 227, 227), kEdgeWhite(255, 255, 255);
}  // namespace

// A sunken edge puts shadow and dark on the top-left and white and light on the bottom-right;
// DrawEdgeRaised puts the light shades on the top-left instead.
void PaintSunkenEdge(QPainter& p, const RECT& r) { PaintEdge(p, r, kEdgeShadow, kEdgeDark, kEdgeWhite, kEdgeLight); }

void Surface::DrawEdgeSunken(const RECT& r) {
  QPainter& p = impl_->P();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  PaintSunkenEdge(p, r);
}

void Surface::DrawEdgeRaised(const RECT& r) {
  QPainter& p = impl_->P();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  PaintEdge(p, r, kEdgeLight, kEdgeWhite, kEdgeDark, kEdgeShadow);
}

// A DFC_BUTTON is drawn as a check box when its low byte has no bits other than DFCS_BUTTONCHECK
// and DFCS_BUTTONPUSH is not set. Anything else becomes a plain face with a raised edge, or a
// sunken one under DFCS_PUSHED.
void Surface::DrawFrameControl(const RECT& r, UINT type, UINT state) {
  if (r.IsEmpty()) return;
  if (type == DFC_BUTTON && (state & 0x00FF & ~DFCS_BUTTONCHECK) == 0 && !(state & DFCS_BUTTONPUSH)) {
    // A check box: sunken frame, white (or grey when inactive) well, tick.
    FillRect(r, (state & DFCS_INACTIVE) ? RGB(212, 208, 200) : RGB(255, 255, 255));
    if (state & DFCS_FLAT)
      FrameRect(r, RGB(128, 128, 128));
    else
      DrawEdgeSunken(r);
    if (state & DFCS_CHECKED) {
      QPainter& p = impl_->P();
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      QPen pen((state & DFCS_INACTIVE) ? QColor(128, 128, 128) : QColor(0, 0, 0));
      pen.setWidth(1);
      pen.setCosmetic(true);
      p.setPen(pen);
      // Each pass draws down from (cx-3, cy-1+t) to (cx-1, cy+1+t), then up to (cx+3, cy-3+t). For
      // example, a 13x13 well at the origin has cx 6 and cy 6, so the first pass runs (3,5),
      // (5,7), (9,3).
      int w = r.Width(), h = r.Height();
      int cx = r.left + w / 2, cy = r.top + h / 2;
      // Three-pixel-thick tick centred in the well.
      for (int t = 0; t < 3; ++t) {
        p.drawLine(QPoint(cx - 3, cy - 1 + t), QPoint(cx - 1, cy + 1 + t));
        p.drawLine(QPoint(cx - 1, cy + 1 + t), QPoint(cx + 3, cy - 3 + t));
      }
    }
    return;
  }
  FillRect(r, RGB(212, 208, 200));
  if (state & DFCS_PUSHED)
    DrawEdgeSunken(r);
  else
    DrawEdgeRaised(r);
}

// ---------------------------------------------------------------- pictures

void Surface::DrawImage(int x, int y, const Image& img, int width, int height, bool disabled) {
  if (img.IsNull()) return;
  QPainter& p = impl_->P();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QImage q = img.impl()->image;
  // A width or height of 0 or less means the image's own size.
  if (width <= 0) width = img.Width();
  if (height <= 0) height = img.Height();
  if (disabled) {
    QImage g = q.convertToFormat(QImage::Format_ARGB32);
    for (int yy = 0; yy < g.height(); ++yy)
      for (int xx = 0; xx < g.width(); ++xx) {
        QRgb c = g.pixel(xx, yy);
        // Pulls each pixel's grey level two-thirds of the way toward 160 and keeps its alpha. For
        // example, black becomes 106 and white becomes 191.
        int v = (qGray(c) + 2 * 160) / 3;
        g.setPixel(xx, yy, qRgba(v, v, v, qAlpha(c)));
      }
    q = g;
  }
  // Smooth only when the picture is resized: at its own size (on any screen)
  // each of its pixels stays a crisp block, as patterns and pixel art need.
  p.setRenderHint(QPainter::SmoothPixmapTransform, width != img.Width() || height != img.Height());
  p.drawImage(QRect(x, y, width, height), q);
}

// Copies a width-by-height block from src at (sx, sy), shifted by src's origin. SRCINVERT XORs it
// onto the destination, DSTINVERT inverts the destination without reading src, and any other rop
// copies in Source mode. An empty size or a source without an image target does nothing.
void Surface::BitBlt(int x, int y, int width, int height, const Surface& src, int sx, int sy, DWORD rop) {
  if (width <= 0 || height <= 0 || !src.impl_->target) return;
  QPainter& p = impl_->P();
  if (rop == SRCINVERT)
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  else if (rop == DSTINVERT) {
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(QRect(x, y, width, height), Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return;
  } else
    p.setCompositionMode(QPainter::CompositionMode_Source);
  const QImage& from = *src.impl_->target;
  p.drawImage(QRect(x, y, width, height), from,
              DeviceRect(from, QRect(sx + src.impl_->origin.x, sy + src.impl_->origin.y, width, height)));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Shifts the pixels inside r by (dx, dy) in place, working on the raw bits in device pixels, with
// offsets scaled by the pixel ratio. Pixels that the shift uncovers keep their old contents.
void Surface::ScrollDC(int dx, int dy, const RECT& r) {
  if (!impl_->target) return;
  QImage& img = *impl_->target;
  const qreal dpr = img.devicePixelRatio();
  const QRect area = DeviceRect(img, QRect(r.left + impl_->origin.x, r.top + impl_->origin.y, r.Width(), r.Height()))
                         .intersected(img.rect());
  if (area.isEmpty() || (dx == 0 && dy == 0)) return;
  dx = qRound(dx * dpr);
  dy = qRound(dy * dpr);
  // The painter is ended first: touching the bits may not detach under it.
  impl_->End();
  // The destination is the shifted area clipped to the area, and the source is the same rectangle
  // shifted back. For example, rows 0 to 99 with dy 10 give destination rows 10 to 99 and source
  // rows 0 to 89.
  const QRect dst = area.translated(dx, dy).intersected(area);
  if (dst.isEmpty()) return;
  const QRect src = dst.translated(-dx, -dy);
  const int bpp = img.depth() / 8;
  const qsizetype rowBytes = static_cast<qsizetype>(dst.width()) * bpp;
  uchar* bits = img.bits();
  const qsizetype bpl = img.bytesPerLine();
  auto row = [&](int y, int x) { return bits + y * bpl + static_cast<qsizetype>(x) * bpp; };
  // Moving down, rows are copied bottom-up, so no source row is overwritten before it is read;
  // memmove handles overlap within a row.
  if (dy > 0) {
    for (int i = dst.height() - 1; i >= 0; --i)
      std::memmove(row(dst.top() + i, dst.left()), row(src.top() + i, src.left()), rowBytes);
  } else {
    for (int i = 0; i < dst.height(); ++i)
      std::memmove(row(dst.top() + i, dst.left()), row(src.top() + i, src.left()), rowBytes);
  }
}

Image Surface::Snapshot() const {
  // Without an image target the result is a 1x1 image with pixel value 0; otherwise it holds
  // QImage::copy of the target.
  Image img = Image::FromPixels(1, 1, {0});
  if (!impl_->target) return img;
  const_cast<Image::Impl*>(img.impl())->image = impl_->target->copy();
  return img;
}

}  // namespace platform
