// The QWidget behind every Window: turns Qt events into messages for the
// window's procedure and shows the window's back store. Internal.
#pragma once

#include <QAccessible>
#include <QImage>
#include <QRegion>
#include <QScrollBar>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "platform/window.h"

namespace platform {

struct Window::Host : public QWidget {
  Host(Window* w, QWidget* parent);
  ~Host() override;

  Window* win = nullptr;
  // The client area's pixels; read it through BackStore(). Resizes only
  // note the new size (lastClient): a window is often resized several
  // times while its dialog is laid out, before anything draws in it.
  QImage back;
  QSize backSize{-1, -1};  // the client size back was made for
  QRegion invalid;
  bool eraseNeeded = false;
  std::unique_ptr<Surface> dc;
  int dcDepth = 0;
  QScrollBar* bars[2] = {nullptr, nullptr};  // SB_HORZ, SB_VERT
  SCROLLINFO info[2];
  bool barShown[2] = {false, false};
  bool barDisabledNoScroll[2] = {false, false};
  std::vector<int> barMarks[2];  // SetScrollMarks: positions in the bar's range
  COLORREF barMarkColour[2] = {0, 0};
  std::map<UINT, int> timers;  // program id -> Qt timer id
  QSize lastClient{-1, -1};
  bool syncingBars = false;
  // Controls whose height is their own (a closed combo box): Move keeps it.
  int fixedHeight = 0;
  // A top-level window without a sizing border: the user cannot resize it,
  // the program still can (ResizeWindow).
  bool fixedFrame = false;

  int Inset() const;
  QRect ClientArea() const;  // in widget coordinates
  void Relayout();
  // Sets a top-level window's size, also when the user may not change it.
  void ResizeWindow(QSize size);
  void OnResized();
  // The back store at the client's size, made or remade (keeping what it
  // showed at the top left) when the size has changed; while a device
  // context is open on it, it stays as it is.
  QImage& BackStore();
  void FlushPaint();
  Surface& OpenDC();
  void CloseDC();
  void SyncBar(int bar);
  void ScrollAction(int bar, int action);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
};

// A window's scroll bar: the style's bar with the window's marks drawn
// across its track.
class MarkedScrollBar : public QScrollBar {
 public:
  MarkedScrollBar(Qt::Orientation o, Window::Host* host, int bar) : QScrollBar(o, host), host_(host), bar_(bar) {}

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  Window::Host* host_;
  int bar_;
};

// Maps a Qt key to its virtual-key code (0 when there is none).
int VirtualKeyFromQt(int qtKey, bool keypad);
// Key and mouse-button state bookkeeping shared with dialogs.
void NoteKey(int vk, bool down);
void NoteModifiers(Qt::KeyboardModifiers mods);
WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
Window* WindowFromWidget(QWidget* w);
// The platform window a widget belongs to, not looking past its own
// top-level window (a message box parented to a window is not part of it).
Window* WindowOfWidget(QWidget* w);
// The top-level window that w is a child of (w itself when it is one).
HWND RootWindow(HWND w);
// False when the widget lies inside a disabled top-level window: such a
// window and its children take no keys and no clicks.
bool InputAllowed(QWidget* w);
// The dialogs in their modal run, innermost last. Keys that the desktop
// sends to a window they hold go to the innermost one instead.
void PushModalWindow(QWidget* w);
void PopModalWindow(QWidget* w);
// The innermost modal window while it is shown, else nullptr.
QWidget* ActiveModalWindow();
// Raises a top-level window and asks for the keyboard for it: a window
// manager activates it, without one the platform gives it the input focus.
void ShowActive(QWidget* w);
// Called with the window that has just got the focus (after its
// WM_SETFOCUS, while it still has it). The windows tell nobody else: the
// accessibility bridge, which sits above them, sets this to announce it.
void SetFocusObserver(void (*observer)(HWND));
// For tests: sees every accessibility event the platform raises, also where
// no assistive technology listens (Qt passes events on only then).
using AccessibleEventHook = void (*)(QAccessibleEvent*);
void SetAccessibleEventHookForTest(AccessibleEventHook hook);
// SetFocus(nullptr): the focus leaves the program's windows (a message box
// holds it).
void KillFocus();

// What a modal window does to the rest of the program while it is up: its
// owner's top-level window (or, when wholeProgram and there is no owner,
// every top-level window) is disabled and the focus leaves it; End gives
// back what it took and returns the focus to the window that had it.
class ModalScope {
 public:
  ModalScope(HWND owner, bool wholeProgram, HWND focusBefore = nullptr);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
  void End();

 private:
  HWND focus_ = nullptr;
  std::vector<HWND> disabled_;
  bool ended_ = false;
};

}  // namespace platform
