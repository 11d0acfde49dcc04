// The state that the window files share and nobody outside them sees: the
// registered classes, the live windows by serial number, the focus, the
// capture, the caret and the key state. Internal to the window's files
// (window.cpp and the window_*.cpp files beside it).
#pragma once

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window_host.h"

namespace platform {
namespace window_state {

struct ClassInfo {
  WindowProc proc;
  UINT style = 0;
  int background = 0;
  StdCursor cursor = StdCursor::Arrow;
};

struct Registry {
  std::unordered_map<std::string, ClassInfo> classes;
  // Live windows by serial number; serials count up from 1 and are never reused.
  std::unordered_map<uint64_t, Window*> live;
  uint64_t lastSerial = 0;
  HWND focus = nullptr;
  HWND capture = nullptr;
  CaretInfo caret;
  bool caretBlinkOn = true;
  QTimer* blink = nullptr;
  short keys[256] = {};
  std::unordered_map<int, short> forced;
};

// One per process: the GUI runs on one thread, so nothing here is locked.
inline Registry& R() {
  static Registry r;
  return r;
}

std::string Lower(const std::string& s);

constexpr int kScrollBarSize = 17;
constexpr QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 101);

struct PostedMessage : QEvent {
  PostedMessage(UINT m, WPARAM w, LPARAM l) : QEvent(kPostedMessage), msg(m), wp(w), lp(l) {}
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// The dialogs in their modal run (PushModalWindow), innermost last.
std::vector<QPointer<QWidget>>& ModalWindows();
// Installs the filter that holds input back from disabled top-level windows
// (once per application object).
void EnsureInputGate();
// Repaints the window that shows the caret, after it moved, blinked or went.
void UpdateCaretHost();
// Adds the scroll bars that a window's style asks for (WS_HSCROLL,
// WS_VSCROLL), hidden until SetScrollInfo gives them a range.
void CreateScrollBars(Window::Host* host, DWORD style);
// Tells the focus observer (SetFocusObserver) that w got the focus.
void NotifyFocusObserver(HWND w);

}  // namespace window_state
}  // namespace platform
