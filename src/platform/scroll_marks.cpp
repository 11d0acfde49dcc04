// Marks on a window's scroll-bar track (the viewer shows its hit lines there)
// and a picture of the bar for tests and screenshots.
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"
#include "platform/window_host.h"

namespace platform {

void MarkedScrollBar::paintEvent(QPaintEvent* e) {
  QScrollBar::paintEvent(e);
  const std::vector<int>& marks = host_->barMarks[bar_];
  if (marks.empty()) return;
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, this);
  const bool vertical = orientation() == Qt::Vertical;
  const int length = vertical ? groove.height() : groove.width();
  if (length <= 0) return;
  const SCROLLINFO& si = host_->info[bar_];
  const long long span = std::max<long long>(1, static_cast<long long>(si.nMax) - si.nMin + 1);
  // Two pixels, so that one mark reads at any length; marks that land on the
  // same pixels are drawn once.
  const int thick = std::min(2, length);
  QPainter p(this);
  const QColor colour = ToQColor(host_->barMarkColour[bar_]);
  int drawnAt = -1;
  for (int pos : marks) {
    const long long rel = std::clamp<long long>(static_cast<long long>(pos) - si.nMin, 0, span - 1);
    const int at = std::min(static_cast<int>(rel * length / span), length - thick);
    if (at == drawnAt) continue;
    drawnAt = at;
    if (vertical)
      p.fillRect(QRect(groove.left(), groove.top() + at, groove.width(), thick), colour);
    else
      p.fillRect(QRect(groove.left() + at, groove.top(), thick, groove.height()), colour);
  }
}

void Window::SetScrollMarks(int bar, std::vector<int> positions, COLORREF colour) {
  if (!host_ || (bar != SB_HORZ && bar != SB_VERT)) return;
  std::sort(positions.begin(), positions.end());
  if (positions == host_->barMarks[bar] && colour == host_->barMarkColour[bar]) return;
  host_->barMarks[bar] = std::move(positions);
  host_->barMarkColour[bar] = colour;
  if (host_->bars[bar]) host_->bars[bar]->update();
}

Image Window::GrabScrollBar(int bar) {
  Image img;
  if (!host_ || (bar != SB_HORZ && bar != SB_VERT) || !host_->bars[bar] || !host_->barShown[bar]) return img;
  QScrollBar* sb = host_->bars[bar];
  QImage shot(sb->size(), QImage::Format_RGB32);
  shot.fill(Qt::white);
  sb->render(&shot);
  img = Image::FromPixels(1, 1, {0});
  const_cast<Image::Impl*>(img.impl())->image = shot;
  return img;
}

}  // namespace platform
