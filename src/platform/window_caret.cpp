// The caret: one per program, owned by the window that made it last, shown
// while its show count is above zero and blinking; the host widget draws it
// (window_paint.cpp).
#include <QApplication>
#include <QTimer>

#include "platform/window_host.h"
#include "platform/window_state.h"

namespace platform {

using namespace window_state;

void window_state::UpdateCaretHost() {
  const CaretInfo& c = R().caret;
  if (c.owner && IsWindow(c.owner) && c.owner->host()) c.owner->host()->update();
}

const CaretInfo& GetCaretInfo() { return R().caret; }

void Window::CreateCaret(int width, int height) {
  if (!IsWindow(this)) return;  // destroyed, finishing a message
  Registry& r = R();
  if (r.caret.owner && r.caret.owner != this) UpdateCaretHost();
  r.caret = CaretInfo{this, width, height, POINT{0, 0}, 0};
  if (!r.blink) {
    r.blink = new QTimer(qApp);
    QObject::connect(r.blink, &QTimer::timeout, []() {
      R().caretBlinkOn = !R().caretBlinkOn;
      UpdateCaretHost();
    });
    r.blink->start(530);
  }
}

void Window::SetCaretPos(int x, int y) {
  if (R().caret.owner != this) return;
  R().caret.pos = POINT{x, y};
  R().caretBlinkOn = true;
  UpdateCaretHost();
}

void Window::ShowCaret() {
  if (R().caret.owner != this) return;
  ++R().caret.showCount;
  if (R().caret.showCount > 1) R().caret.showCount = 1;
  UpdateCaretHost();
}

void Window::HideCaret() {
  if (R().caret.owner != this) return;
  --R().caret.showCount;
  UpdateCaretHost();
}

void Window::DestroyCaret() {
  if (R().caret.owner != this) return;
  UpdateCaretHost();
  R().caret = CaretInfo{};
}

}  // namespace platform
