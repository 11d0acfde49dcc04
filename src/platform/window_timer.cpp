// A window's timers: SetTimer(id, ms) delivers WM_TIMER with that id until
// KillTimer or the window's end.
#include <QTimerEvent>
#include <algorithm>

#include "platform/window_host.h"

namespace platform {

void Window::Host::timerEvent(QTimerEvent* e) {
  if (!win) return;
  for (const auto& [id, qtId] : timers) {
    if (qtId == e->timerId()) {
      SendMessage(win, WM_TIMER, id, 0);
      return;
    }
  }
}

void Window::SetTimer(UINT id, UINT ms) {
  if (!host_ || !IsWindow(this)) return;
  KillTimer(id);
  host_->timers[id] = host_->startTimer(static_cast<int>(std::max<UINT>(ms, 1)), Qt::PreciseTimer);
}

void Window::KillTimer(UINT id) {
  if (!host_) return;
  auto it = host_->timers.find(id);
  if (it == host_->timers.end()) return;
  host_->killTimer(it->second);
  host_->timers.erase(it);
}

}  // namespace platform
