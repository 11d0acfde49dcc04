// Images: loaded from the program's resources or a file, or made from pixels.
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

Image::Image() = default;

// Looks under ":/images/" for the name with each extension in turn (.png, .ico, .bmp, .cur), and
// the first that loads wins. On a dense screen the "@2x" file is tried before the plain one. When
// nothing loads, the Image stays null.
Image Image::Load(const std::string& name) {
  Image img;
  // On a high-density screen the picture drawn at twice the size, when there
  // is one, so that it stays sharp.
  const bool dense = DevicePixelRatio() > 1.0;
  for (const char* ext : {".png", ".ico", ".bmp", ".cur"}) {
    const QString base = QStringLiteral(":/images/") + ToQString(name);
    QImage q;
    if (dense) q = QImage(base + QStringLiteral("@2x") + QString::fromLatin1(ext));
    if (!q.isNull()) {
      // A ratio of 2 makes Width and Height report the logical size, so a 64×64 "@2x" picture
      // reports 32×32.
      q.setDevicePixelRatio(2.0);
    } else {
      q = QImage(base + QString::fromLatin1(ext));
    }
    if (!q.isNull()) {
      img.impl_ = std::make_shared<Impl>();
      img.impl_->image = q.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      break;
    }
  }
  return img;
}

Image Image::LoadFile(const std::string& path) {
  Image img;
  // The path is decoded in the local 8-bit encoding.
  QImage q(QString::fromLocal8Bit(path.c_str()));
  if (q.isNull()) return img;
  img.impl_ = std::make_shared<Impl>();
  img.impl_->image = q.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return img;
}

Image Image::FromPixels(int width, int height, const std::vector<std::uint32_t>& argb) {
  Image img;
  // Pixels are read row-major at y*width+x. A zero or negative size, or fewer than width*height
  // values, gives a null Image. Any extra values are ignored.
  if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * height) return img;
  img.impl_ = std::make_shared<Impl>();
  img.impl_->image = QImage(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) img.impl_->image.setPixel(x, y, argb[static_cast<size_t>(y) * width + x]);
  // Pixels are set as straight ARGB and then converted, so every Image holds premultiplied data.
  img.impl_->image = img.impl_->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return img;
}

bool Image::IsNull() const { return !impl_ || impl_->image.isNull(); }
int Image::Width() const { return impl_ ? qRound(impl_->image.deviceIndependentSize().width()) : 0; }
int Image::Height() const { return impl_ ? qRound(impl_->image.deviceIndependentSize().height()) : 0; }
std::uint32_t Image::Pixel(int x, int y) const {
  if (!impl_) return 0;
  const qreal dpr = impl_->image.devicePixelRatio();
  // Logical coordinates are scaled to device pixels and floored; at ratio 2, (3,1) reads device
  // pixel (6,2).
  return DevicePixel(qFloor(x * dpr), qFloor(y * dpr));
}
double Image::DeviceScale() const { return impl_ ? impl_->image.devicePixelRatio() : 1.0; }
int Image::DeviceWidth() const { return impl_ ? impl_->image.width() : 0; }
int Image::DeviceHeight() const { return impl_ ? impl_->image.height() : 0; }
std::uint32_t Image::DevicePixel(int x, int y) const {
  // Out-of-range or null reads give 0 rather than failing.
  if (!impl_ || !impl_->image.valid(x, y)) return 0;
  return impl_->image.pixel(x, y);
}
bool Image::SavePng(const std::string& path) const {
  // False when the image is null or the save fails.
  return impl_ && impl_->image.save(QString::fromStdString(path), "PNG");
}

}  // namespace platform
