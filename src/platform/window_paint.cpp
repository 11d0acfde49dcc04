// Painting: a window draws into its back store through a Surface (GetDC,
// BeginPaint), WM_ERASEBKGND and WM_PAINT run when the host widget paints,
// and the host shows the back store with its border and the caret.
#include <QPainter>
#include <functional>

#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"
#include "platform/sys_colors.h"
#include "platform/window_host.h"
#include "platform/window_state.h"

namespace platform {

using namespace window_state;

// The image is rebuilt only when the client size changed and no Surface is open, because an open
// Surface points at back. Old pixels are copied to the top-left corner, so growing from 100x50 to
// 120x60 keeps them and adds a strip on the right and the bottom.
QImage& Window::Host::BackStore() {
  if (backSize == lastClient || dcDepth > 0) return back;
  QImage fresh = MakeBackStore(lastClient);
  if (!back.isNull()) {
    QPainter p(&fresh);
    p.drawImage(0, 0, back);
  }
  back = fresh;
  backSize = lastClient;
  return back;
}

// WM_ERASEBKGND gets the open Surface in wParam before WM_PAINT. The region is cleared afterwards
// as well, so a WM_PAINT handler that never calls BeginPaint leaves nothing pending.
void Window::Host::FlushPaint() {
  if (!win || invalid.isEmpty()) return;
  if (eraseNeeded) {
    eraseNeeded = false;
    Surface& s = OpenDC();
    SendMessage(win, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&s), 0);
    if (win) CloseDC();
  }
  if (win) SendMessage(win, WM_PAINT, 0, 0);
  invalid = QRegion();
}

Surface& Window::Host::OpenDC() {
  if (dcDepth == 0) BackStore();  // at the client's size before anything draws
  // Nested opens share one Surface, built on the outermost open with the window's font at that
  // time.
  if (dcDepth++ == 0 || !dc) {
    auto impl = std::make_unique<Surface::Impl>();
    impl->target = &back;
    if (win) impl->font = win->font_;
    dc = std::make_unique<Surface>(std::move(impl));
  }
  return *dc;
}

// Only the last close drops the Surface and schedules a repaint, which shows what was drawn.
void Window::Host::CloseDC() {
  if (dcDepth > 0 && --dcDepth == 0) {
    dc.reset();
    update();
  }
}

// Pending painting runs first, so the shown image is current. When both bars are shown, the square
// where they meet is filled with the button colour. The caret inverts pixels, clipped to the
// client area, while the host has focus and the blink is on.
void Window::Host::paintEvent(QPaintEvent*) {
  FlushPaint();
  if (!win) return;
  QPainter p(this);
  const int in = Inset();
  if (in == 2) {
    PaintSunkenEdge(p, FromQRect(rect()));
  } else if (in == 1) {
    p.setPen(QColor(0, 0, 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  const QRect c = ClientArea();
  const QImage& back = BackStore();
  p.drawImage(c, back, DeviceRect(back, QRect(QPoint(0, 0), c.size())));
  if (barShown[SB_VERT] && barShown[SB_HORZ]) {
    p.fillRect(QRect(c.right() + 1, c.bottom() + 1, kScrollBarSize, kScrollBarSize),
               ToQColor(GetSysColor(COLOR_BTNFACE)));
  }
  const CaretInfo& caret = R().caret;
  if (caret.owner == win && caret.showCount > 0 && R().caretBlinkOn && hasFocus()) {
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(QRect(c.left() + caret.pos.x, c.top() + caret.pos.y, std::max(1, caret.width), std::max(1, caret.height))
                   .intersected(c),
               Qt::black);
  }
}

// r is in client coordinates and is clipped to the client area, and a rectangle entirely outside
// it adds nothing. A null r on an empty client area still marks one pixel, so WM_PAINT runs.
void Window::Invalidate(const RECT* r, bool erase) {
  if (!host_) return;
  QRect c(QPoint(0, 0), host_->ClientArea().size());
  QRect area = r ? ToQRect(*r).intersected(c) : c;
  if (area.isEmpty() && r) return;
  host_->invalid += area.isEmpty() ? QRect(0, 0, 1, 1) : area;
  if (erase) host_->eraseNeeded = true;
  host_->update();
}

void Window::Validate() {
  if (host_) {
    host_->invalid = QRegion();
    host_->eraseNeeded = false;
  }
}

bool Window::HasInvalidArea() const { return host_ && !host_->invalid.isEmpty(); }

void Window::Update() {
  // A window that is not on the screen is not painted; its invalid area
  // waits for the first paint after it is shown.
  if (host_ && host_->isVisible()) host_->FlushPaint();
}

// The caller gets the bounding box of the invalid area, which is then cleared. EndPaint must
// follow to close the Surface.
Surface& Window::BeginPaint(RECT* paintRect) {
  Surface& s = host_->OpenDC();
  if (paintRect) *paintRect = FromQRect(host_->invalid.boundingRect());
  host_->invalid = QRegion();
  return s;
}

void Window::EndPaint() { host_->CloseDC(); }

Surface& Window::GetDC() { return host_->OpenDC(); }
void Window::ReleaseDC() { host_->CloseDC(); }

// Without a host the result is a 1x1 image. With children, each descendant's pending paint runs
// first; the whole host is then rendered and cropped to the client area.
Image Window::Grab(bool includeChildren) {
  Image img = Image::FromPixels(1, 1, {0});
  if (!host_) return img;
  host_->FlushPaint();
  auto* impl = const_cast<Image::Impl*>(img.impl());
  if (!includeChildren) {
    const QImage& back = host_->BackStore();
    impl->image = back.copy(DeviceRect(back, QRect(QPoint(0, 0), host_->ClientArea().size())));
    return img;
  }
  // Children paint through Qt; let pending paints run, then render.
  std::function<void(HWND)> flush = [&](HWND w) {
    if (w->host()) w->host()->FlushPaint();
    for (HWND c : w->Children()) flush(c);
  };
  flush(this);
  QImage whole = MakeBackStore(host_->size());
  host_->render(&whole);
  impl->image = whole.copy(DeviceRect(whole, host_->ClientArea()));
  return img;
}

}  // namespace platform
