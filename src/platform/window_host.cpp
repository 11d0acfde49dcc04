// The QWidget behind every window as a frame: its client area inside the
// border and the scroll bars, resizing, and the window-level Qt events
// (close, minimise and maximise, activation, the mouse leaving) as messages.
#include "platform/window_host.h"

#include <QCloseEvent>
#include <algorithm>

#include "platform/window_state.h"

namespace platform {

using namespace window_state;

// ---------------------------------------------------------------- host widget

Window::Host::Host(Window* w, QWidget* parent) : QWidget(parent), win(w) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  // Composed characters and input methods deliver their text to the window
  // with the focus, as characters.
  setAttribute(Qt::WA_InputMethodEnabled);
}

Window::Host::~Host() {
  Window* w = win;
  win = nullptr;
  if (w) {
    // Torn down without Destroy (the application is ending).
    R().live.erase(w->Serial());
    w->host_ = nullptr;
    delete w;
  }
}

int Window::Host::Inset() const {
  if (!win) return 0;
  if (win->exStyle_ & WS_EX_CLIENTEDGE) return 2;
  if (win->style_ & WS_BORDER) return 1;
  return 0;
}

QRect Window::Host::ClientArea() const {
  int in = Inset();
  int w = width() - 2 * in - (barShown[SB_VERT] ? kScrollBarSize : 0);
  int h = height() - 2 * in - (barShown[SB_HORZ] ? kScrollBarSize : 0);
  return QRect(in, in, std::max(0, w), std::max(0, h));
}

void Window::Host::Relayout() {
  QRect c = ClientArea();
  if (bars[SB_VERT]) {
    bars[SB_VERT]->setVisible(barShown[SB_VERT]);
    bars[SB_VERT]->setGeometry(c.right() + 1, c.top(), kScrollBarSize, c.height());
  }
  if (bars[SB_HORZ]) {
    bars[SB_HORZ]->setVisible(barShown[SB_HORZ]);
    bars[SB_HORZ]->setGeometry(c.left(), c.bottom() + 1, c.width(), kScrollBarSize);
  }
}

void Window::Host::ResizeWindow(QSize size) {
  if (fixedFrame)
    setFixedSize(size);
  else
    resize(size);
}

void Window::Host::OnResized() {
  if (!win) return;
  Relayout();
  QSize c = ClientArea().size();
  if (c == lastClient) return;
  lastClient = c;
  WPARAM kind = SIZE_RESTORED;
  if (!win->parent_ || !(win->style_ & WS_CHILD)) {
    if (isMinimized())
      kind = SIZE_MINIMIZED;
    else if (isMaximized())
      kind = SIZE_MAXIMIZED;
  }
  win->Invalidate(nullptr, true);
  SendMessage(win, WM_SIZE, kind, MAKELPARAM(c.width(), c.height()));
}

void Window::Host::resizeEvent(QResizeEvent*) { OnResized(); }

void Window::Host::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (win) SendMessage(win, WM_CLOSE, 0, 0);
}

void Window::Host::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange && win && isWindow()) {
    QSize c = ClientArea().size();
    WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(win, WM_SIZE, kind, MAKELPARAM(c.width(), c.height()));
  } else if (e->type() == QEvent::ActivationChange && win && isWindow()) {
    SendMessage(win, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
  }
  QWidget::changeEvent(e);
}

void Window::Host::leaveEvent(QEvent*) {
  if (win) SendMessage(win, WM_MOUSELEAVE, 0, 0);
}

}  // namespace platform
