/*
 * Turns test requests given in Win32 terms (client coordinates, MK_* flags, virtual keys) into
 * real Qt events and delivers each one at once with QApplication::sendEvent to the window's host
 * widget, or to its focus proxy for keyboard input. Mods and QtKeyFromVirtual are the shared
 * translators the entry points use. Every entry point that takes a handle returns quietly when the
 * handle is no longer a live window or has no host widget. The clipboard, the close box, the
 * scroll thumb, the open popup menu and the application palette are driven through Qt directly.
 */
#include "platform/test_input.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/qt_bridge.h"
#include "platform/window_host.h"

namespace platform {

namespace {

// Only MK_SHIFT and MK_CONTROL are read; mouse-button bits in mk are ignored here. Alt has no MK_
// flag, so the caller passes it apart.
Qt::KeyboardModifiers Mods(WPARAM mk, bool alt = false) {
  Qt::KeyboardModifiers m;
  if (mk & MK_SHIFT) m |= Qt::ShiftModifier;
  if (mk & MK_CONTROL) m |= Qt::ControlModifier;
  if (alt) m |= Qt::AltModifier;
  return m;
}

// Letters, digits and F1 to F24 map by offset: 'C' (0x43) gives Key_A + 2, which is Key_C, and
// VK_F5 gives Key_F1 + 4. Any other key is found by asking VirtualKeyFromQt for each listed Qt key
// and taking the first whose virtual key matches, so the two mappings cannot drift apart. Keys
// outside the list give Key_unknown.
int QtKeyFromVirtual(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
  for (int k :
       {Qt::Key_Backspace, Qt::Key_Tab,      Qt::Key_Return,  Qt::Key_Shift,      Qt::Key_Control, Qt::Key_Alt,
        Qt::Key_Pause,     Qt::Key_CapsLock, Qt::Key_Escape,  Qt::Key_Space,      Qt::Key_PageUp,  Qt::Key_PageDown,
        Qt::Key_End,       Qt::Key_Home,     Qt::Key_Left,    Qt::Key_Up,         Qt::Key_Right,   Qt::Key_Down,
        Qt::Key_Insert,    Qt::Key_Delete,   Qt::Key_NumLock, Qt::Key_ScrollLock, Qt::Key_Menu})
    if (VirtualKeyFromQt(k, false) == vk) return k;
  return Qt::Key_unknown;
}

}  // namespace

void SimulateMouse(HWND w, MouseAction action, int x, int y, MouseButton button, WPARAM mk) {
  if (!IsWindow(w) || !w->host()) return;
  QWidget* h = w->host();
  // Widget coordinates are client coordinates shifted by the client area's offset inside the host,
  // so client (5, 5) with the client area at (2, 2) becomes (7, 7).
  QPointF local = QPointF(x, y) + w->host()->ClientArea().topLeft();
  QPointF global = h->mapToGlobal(local);
  Qt::MouseButton b = button == MouseButton::Left     ? Qt::LeftButton
                      : button == MouseButton::Right  ? Qt::RightButton
                      : button == MouseButton::Middle ? Qt::MiddleButton
                                                      : Qt::NoButton;
  QEvent::Type type = QEvent::MouseMove;
  // The buttons held come from MK_LBUTTON and MK_RBUTTON only.
  Qt::MouseButtons held;
  if (mk & MK_LBUTTON) held |= Qt::LeftButton;
  if (mk & MK_RBUTTON) held |= Qt::RightButton;
  switch (action) {
    case MouseAction::Press:
      type = QEvent::MouseButtonPress;
      // Qt reports the buttons as they are after the event, so a press includes its own button and
      // a release drops it.
      held |= b;
      break;
    case MouseAction::DoubleClick:
      type = QEvent::MouseButtonDblClick;
      held |= b;
      break;
    case MouseAction::Release:
      type = QEvent::MouseButtonRelease;
      held &= ~Qt::MouseButtons(b);
      break;
    // A move reports no button of its own, only the ones held.
    case MouseAction::Move: b = Qt::NoButton; break;
  }
  QMouseEvent e(type, local, global, b, held, Mods(mk));
  QApplication::sendEvent(h, &e);
}

void SimulateWheel(HWND w, int x, int y, int delta, WPARAM mk) {
  if (!IsWindow(w) || !w->host()) return;
  QWidget* h = w->host();
  QPointF local = QPointF(x, y) + w->host()->ClientArea().topLeft();
  // The delta is the vertical angle delta, in the same units as WHEEL_DELTA: 120 is one notch. No
  // pixel delta is given.
  QWheelEvent e(local, h->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Mods(mk), Qt::NoScrollPhase,
                false);
  QApplication::sendEvent(h, &e);
}

void SimulateKey(HWND w, int vk, bool down, WPARAM mk, const std::string& text, bool alt) {
  if (!IsWindow(w) || !w->host()) return;
  // An unmapped vk still sends its text, with the key code Key_unknown.
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, QtKeyFromVirtual(vk), Mods(mk, alt), ToQString(text));
  // Through the application, so event filters (accelerators, dialog keys)
  // see the key first, as they would a typed one.
  QWidget* target = w->host()->focusProxy() ? w->host()->focusProxy() : w->host();
  QApplication::sendEvent(target, &e);
}

void SimulateUnicodeText(HWND w, const std::string& utf8) {
  if (!IsWindow(w) || !w->host()) return;
  QWidget* target = w->host()->focusProxy() ? w->host()->focusProxy() : w->host();
  // A press and then a release, both carrying the whole text, so a handler reading either one sees
  // the characters.
  for (bool down : {true, false}) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier,
                QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())));
    QApplication::sendEvent(target, &e);
  }
}

void PutUnicodeOnClipboard(const std::string& utf8) {
  QGuiApplication::clipboard()->setText(QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())));
}

void SimulateCloseBox(HWND w) {
  if (!IsWindow(w) || !w->host()) return;
  // Closes the top-level widget that holds the host, so a child's handle closes its whole window,
  // through the same close path as the close box.
  w->host()->window()->close();
}

void SimulateScrollThumb(HWND w, int bar, int pos, bool release) {
  // bars is indexed by SB_HORZ (0) or SB_VERT (1); SB_CTL and other values are refused.
  if (!IsWindow(w) || !w->host() || (bar != SB_HORZ && bar != SB_VERT)) return;
  QScrollBar* sb = w->host()->bars[bar];
  if (!sb) return;
  // The slider is put down first, so the position change counts as dragging the thumb rather than
  // a set position.
  sb->setSliderDown(true);
  sb->setSliderPosition(pos);
  // Handlers run by the move may destroy the window, so it is checked again before the slider is
  // let go. Without release the thumb stays held.
  if (release && IsWindow(w)) sb->setSliderDown(false);
}

// Sends only a key press to whichever popup Qt has open; returns false when none is open.
bool SimulateKeyInOpenMenu(int vk) {
  QWidget* menu = QApplication::activePopupWidget();
  if (!menu) return false;
  QKeyEvent press(QEvent::KeyPress, QtKeyFromVirtual(vk), Qt::NoModifier);
  QApplication::sendEvent(menu, &press);
  return true;
}

void UseDarkPaletteForTest(bool dark) {
  // Going back restores the current style's own standard palette.
  if (!dark) {
    QApplication::setPalette(QApplication::style()->standardPalette());
    return;
  }
  QPalette p;
  const QColor window(53, 53, 53), base(35, 35, 35), text(220, 220, 220);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Light, QColor(80, 80, 80));
  p.setColor(QPalette::Midlight, QColor(66, 66, 66));
  p.setColor(QPalette::Mid, QColor(40, 40, 40));
  p.setColor(QPalette::Dark, QColor(30, 30, 30));
  p.setColor(QPalette::Shadow, QColor(10, 10, 10));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(42, 130, 218));
  // Only the disabled text colour is set for the disabled group; every other role is set for all
  // colour groups.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
  QApplication::setPalette(p);
}

}  // namespace platform
