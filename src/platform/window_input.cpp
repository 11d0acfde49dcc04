// Event translation: Qt's key, character, input-method, mouse, wheel and
// focus events become the window's messages; the key state GetKeyState
// reports; which windows may take input while a modal window is up.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

#include "platform/beep.h"
#include "platform/key_input.h"
#include "platform/window_host.h"
#include "platform/window_state.h"

namespace platform {

using namespace window_state;

namespace window_state {

// Keeps keys and clicks from every window inside a disabled top-level
// window. Qt's own enabled state is left to child windows: set on a top-level
// window it would spread to the windows it owns, and a modal dialog must stay
// usable while its owner is disabled.
class InputGate : public QObject {
 public:
  using QObject::QObject;
  // Only the key, input-method, shortcut, mouse, wheel and context-menu events listed here are
  // examined; every other event goes on untouched, since returning false lets Qt deliver it.
  bool eventFilter(QObject* obj, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::InputMethod:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu: break;
      default: return false;
    }
    // Objects that are not widgets, and widgets whose root platform window is enabled, are not
    // held back; InputAllowed decides from the platform window's enabled flag, not from Qt's.
    auto* widget = qobject_cast<QWidget*>(obj);
    if (!widget || InputAllowed(widget)) return false;
    // Keys the desktop still sends to a held window because it has the
    // keyboard (without a window manager the keyboard stays where it was
    // when a modal window opened; a click on the owner hands it back) belong
    // to the modal window that holds it.
    const bool typed =
        e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::InputMethod;
    // Only typed events are passed on, and only when the held widget's top-level window is the one
    // Qt counts as active; mouse and wheel events on a held window are simply dropped.
    if (typed && QApplication::activeWindow() == widget->window()) {
      QWidget* modal = ActiveModalWindow();
      if (modal && modal != widget->window()) {
        // The modal window is activated first so later keys go to it directly. The copy goes to
        // its focus widget, or to the modal window itself when nothing in it has focus, and the
        // unique_ptr deletes the clone after the synchronous send.
        if (!modal->isActiveWindow()) modal->activateWindow();
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        std::unique_ptr<QEvent> copy(e->clone());
        QCoreApplication::sendEvent(target, copy.get());
      }
    }
    // The original event is swallowed whether or not a copy was passed on.
    return true;
  }
};

// The QPointer entries turn null when their widget is destroyed, and ActiveModalWindow relies on
// that to prune them.
std::vector<QPointer<QWidget>>& ModalWindows() {
  static std::vector<QPointer<QWidget>> stack;
  return stack;
}

// A filter whose parent is still the application object means this application already has one.
// With no application object, nothing is installed.
void EnsureInputGate() {
  static QObject* gate = nullptr;
  if (gate && gate->parent() == qApp) return;
  if (!qApp) return;
  gate = new InputGate(qApp);
  qApp->installEventFilter(gate);
}

}  // namespace window_state

// Bit 15 (0x8000) means the key is down and bit 0 means it is toggled. A value forced by
// SetKeyStateForTest wins until NoteKey or NoteModifiers erases it for that key. Only the low 8
// bits of vk count, so 0x141 reads the same entry as 0x41.
short GetKeyState(int vk) {
  vk &= 255;
  auto it = R().forced.find(vk);
  if (it != R().forced.end()) return it->second;
  return R().keys[vk];
}

void SetKeyStateForTest(int vk, bool down, bool toggled) {
  R().forced[vk & 255] = static_cast<short>((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

// A worked case for Caps Lock starting at 0: a press gives 0x8001, and an auto-repeated press
// finds the key already down, so it stays 0x8001. The release then gives 0x0001.
void NoteKey(int vk, bool down) {
  vk &= 255;
  R().forced.erase(vk);
  short& s = R().keys[vk];
  if (down && !(s & 0x8000)) s ^= 1;  // lock keys toggle on each press
  s = static_cast<short>((s & 1) | (down ? 0x8000 : 0));
}

// Qt reports modifiers with every event, so Shift, Control and Alt are rewritten from them with
// their toggle bits kept. Any value forced for these keys is dropped.
void NoteModifiers(Qt::KeyboardModifiers mods) {
  auto set = [](int vk, bool down) {
    R().forced.erase(vk);
    short& s = R().keys[vk];
    s = static_cast<short>((s & 1) | (down ? 0x8000 : 0));
  };
  set(VK_SHIFT, mods & Qt::ShiftModifier);
  set(VK_CONTROL, mods & Qt::ControlModifier);
  set(VK_MENU, mods & Qt::AltModifier);
}

// Alt has no MK_ flag, and buttons other than left, right and middle are left out. For example,
// the left button with Shift gives MK_LBUTTON|MK_SHIFT.
WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

// A widget with no root platform window always takes input; otherwise the root's enabled flag,
// which ModalScope clears, decides.
bool InputAllowed(QWidget* w) {
  HWND root = RootWindow(WindowOfWidget(w));
  return !root || root->IsEnabled();
}

void PushModalWindow(QWidget* w) { ModalWindows().push_back(w); }

// The search runs from the top, so if a widget was pushed twice, its innermost entry is removed. A
// widget that is not on the stack leaves it unchanged.
void PopModalWindow(QWidget* w) {
  auto& stack = ModalWindows();
  for (auto it = stack.end(); it != stack.begin();) {
    if (*--it == w) {
      stack.erase(it);
      break;
    }
  }
}

// Destroyed entries are pruned off the top first. A hidden top entry gives nullptr without looking
// at the entries below it.
QWidget* ActiveModalWindow() {
  auto& stack = ModalWindows();
  while (!stack.empty() && !stack.back()) stack.pop_back();  // destroyed meanwhile
  return !stack.empty() && stack.back()->isVisible() ? stack.back().data() : nullptr;
}

void ShowActive(QWidget* w) {
  if (!w) return;
  w->raise();
  w->activateWindow();
}

// The focus record is cleared before the old window hears of it, and wParam 0 names no window that
// takes the focus.
void KillFocus() {
  HWND old = GetFocus();
  R().focus = nullptr;
  if (old) SendMessage(old, WM_KILLFOCUS, 0, 0);
}

// With an owner, only the owner's root is held; with no owner and wholeProgram, every live window
// without WS_CHILD is held; otherwise nothing is. Windows that are already disabled are not
// recorded, so End re-enables only what this scope disabled.
ModalScope::ModalScope(HWND owner, bool wholeProgram, HWND focusBefore)
    : focus_(focusBefore ? focusBefore : GetFocus()) {
  std::vector<HWND> hold;
  if (HWND root = RootWindow(owner)) {
    hold.push_back(root);
  } else if (wholeProgram) {
    for (const auto& entry : R().live)
      if (!(entry.second->Style() & WS_CHILD)) hold.push_back(entry.second);
  }
  for (HWND w : hold) {
    if (!IsWindow(w) || !w->IsEnabled()) continue;
    w->Enable(false);
    disabled_.push_back(w);
  }
  // The focus leaves the windows that are held.
  HWND f = GetFocus();
  // A focus left inside a held window is dropped, so keys stop going to it.
  if (f && !RootWindow(f)->IsEnabled()) KillFocus();
}

ModalScope::~ModalScope() { End(); }

// ended_ lets an explicit End followed by the destructor do the work once. The saved focus returns
// only if its window still exists, its root is enabled again, it is visible and it does not
// already have the focus.
void ModalScope::End() {
  if (ended_) return;
  ended_ = true;
  for (HWND w : disabled_)
    if (IsWindow(w)) w->Enable(true);
  if (IsWindow(focus_) && RootWindow(focus_)->IsEnabled() && focus_->IsVisible() && GetFocus() != focus_)
    focus_->SetFocus();
}

// For example, Qt::Key_7 gives '7', or VK_NUMPAD0 + 7 when keypad is set. The keypad flag matters
// only for digits and the five arithmetic and period keys. Unlisted keys give 0, and
// keyReleaseEvent sends nothing for them.
int VirtualKeyFromQt(int k, bool keypad) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Clear: return VK_CLEAR;  // the keypad's 5 without Num Lock
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0xBA;
    case Qt::Key_Plus: return keypad ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : 0xBE;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0xBF;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Semicolon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_QuoteLeft: return 0xC0;
    case Qt::Key_BracketLeft: return 0xDB;
    case Qt::Key_Backslash: return 0xDC;
    case Qt::Key_BracketRight: return 0xDD;
    case Qt::Key_Apostrophe: return 0xDE;
    default: return 0;
  }
}

// A posted message is delivered here as a synchronous SendMessage, and the event is consumed even
// when the window is already gone.
bool Window::Host::event(QEvent* e) {
  if (e->type() == kPostedMessage) {
    auto* pm = static_cast<PostedMessage*>(e);
    if (win) SendMessage(win, pm->msg, pm->wp, pm->lp);
    return true;
  }
  // Tab keys are caught before QWidget::event, which would otherwise spend them on Qt's focus
  // chain before keyPressEvent sees them. This happens only for enabled hosts whose root takes
  // input.
  if (e->type() == QEvent::KeyPress && win && isEnabled() && InputAllowed(this)) {
    auto* ke = static_cast<QKeyEvent*>(e);
    // Shift and keypad are masked out, so Ctrl+Shift+Tab still counts as Ctrl+Tab and moves
    // backward.
    const Qt::KeyboardModifiers mods = ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && mods == Qt::ControlModifier) {
      // Ctrl+Tab leaves any control, also one that keeps Tab as its own
      // character (the message viewer): it types nothing anywhere, so the
      // controls' own keys stay as they are. A window with no other tab stop
      // to go to keeps the key.
      NoteModifiers(ke->modifiers());
      const bool back = ke->key() == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier);
      QWidget* before = QApplication::focusWidget();
      // The key is consumed only if the focus really moved; otherwise it falls through to the Tab
      // handling below.
      if (focusNextPrevChild(!back) && QApplication::focusWidget() != before) return true;
    }
    if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
      // Asked as the dialog manager asks: with the message it would deliver.
      NoteModifiers(ke->modifiers());
      MSG m;
      m.hwnd = win;
      m.message = WM_KEYDOWN;
      m.wParam = VK_TAB;
      m.lParam = 1;
      const LRESULT code = SendMessage(win, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&m));
      // A window that wants Tab gets it through keyPressEvent as key and character messages;
      // otherwise QWidget::event moves the focus.
      if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) {
        keyPressEvent(ke);
        return true;
      }
    }
  }
  return QWidget::event(e);
}

namespace {

// For example, a client area at (2,2) and a position of (10,5) give x 8 and y 3.
LPARAM ClientPoint(Window::Host* h, const QPointF& pos) {
  QRect c = h->ClientArea();
  QPoint p = pos.toPoint() - c.topLeft();
  return MAKELPARAM(p.x(), p.y());
}

// While the window holds the capture, every point counts as inside, so a captured drag keeps its
// events.
bool InClient(Window::Host* h, const QPointF& pos) {
  QRect c = h->ClientArea();
  QPoint p = pos.toPoint();
  return GetCapture() == h->win || c.contains(p);
}

}  // namespace

// Modifiers are noted before the client test, so GetKeyState stays current for clicks on the
// border too. A middle press is sent but not tracked as a key.
void Window::Host::mousePressEvent(QMouseEvent* e) {
  if (!win) return;
  NoteModifiers(e->modifiers());
  if (!InClient(this, e->position())) return;
  UINT msg = 0;
  switch (e->button()) {
    case Qt::LeftButton:
      msg = WM_LBUTTONDOWN;
      NoteKey(VK_LBUTTON, true);
      break;
    case Qt::RightButton:
      msg = WM_RBUTTONDOWN;
      NoteKey(VK_RBUTTON, true);
      break;
    case Qt::MiddleButton: msg = WM_MBUTTONDOWN; break;
    default: return;
  }
  SendMessage(win, msg, MouseKeyFlags(e->buttons(), e->modifiers()), ClientPoint(this, e->position()));
}

// Qt reports the second press of a pair as a double click. Without CS_DBLCLKS in the class style
// it goes out as an ordinary button-down, and a middle double click is dropped.
void Window::Host::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!win) return;
  NoteModifiers(e->modifiers());
  if (!InClient(this, e->position())) return;
  const bool dbl = (win->classStyle_ & CS_DBLCLKS) != 0;
  UINT msg = 0;
  switch (e->button()) {
    case Qt::LeftButton:
      msg = dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      NoteKey(VK_LBUTTON, true);
      break;
    case Qt::RightButton:
      msg = dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
      NoteKey(VK_RBUTTON, true);
      break;
    default: return;
  }
  SendMessage(win, msg, MouseKeyFlags(e->buttons(), e->modifiers()), ClientPoint(this, e->position()));
}

// There is no client test here, so a button pressed inside and released outside still sends its up
// message and clears its key state.
void Window::Host::mouseReleaseEvent(QMouseEvent* e) {
  if (!win) return;
  NoteModifiers(e->modifiers());
  UINT msg = 0;
  switch (e->button()) {
    case Qt::LeftButton:
      msg = WM_LBUTTONUP;
      NoteKey(VK_LBUTTON, false);
      break;
    case Qt::RightButton:
      msg = WM_RBUTTONUP;
      NoteKey(VK_RBUTTON, false);
      break;
    case Qt::MiddleButton: msg = WM_MBUTTONUP; break;
    default: return;
  }
  SendMessage(win, msg, MouseKeyFlags(e->buttons(), e->modifiers()), ClientPoint(this, e->position()));
}

void Window::Host::mouseMoveEvent(QMouseEvent* e) {
  if (!win) return;
  NoteModifiers(e->modifiers());
  // Moves outside the client area still go out while the left button is held, or while the window
  // holds the capture.
  if (!InClient(this, e->position()) && !(e->buttons() & Qt::LeftButton)) return;
  SendMessage(win, WM_MOUSEMOVE, MouseKeyFlags(e->buttons(), e->modifiers()), ClientPoint(this, e->position()));
}

// Only vertical movement is sent, with the delta in the high word of wParam (one notch is usually
// 120). Unlike the other mouse messages, lParam carries the global position.
void Window::Host::wheelEvent(QWheelEvent* e) {
  if (!win) return;
  const int delta = e->angleDelta().y();
  if (delta == 0) return;
  QPoint g = e->globalPosition().toPoint();
  SendMessage(win, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags(e->buttons(), e->modifiers())), delta),
              MAKELPARAM(g.x(), g.y()));
}

// The virtual-key message comes first, then one character message per byte of km.chars. win is
// checked again after each send because a handler may destroy the window. A refused key beeps
// after its key-down and sends no characters.
void Window::Host::keyPressEvent(QKeyEvent* e) {
  // A native control inside has had the key offered already.
  if (!win || focusProxy()) {
    e->ignore();
    return;
  }
  NoteModifiers(e->modifiers());
  const KeyMessages km = TranslateKeyPress(*e);
  // The lParam holds a repeat count of 1, with bit 30 set for an auto-repeat and bit 29 set while
  // Alt is held.
  const LPARAM lp = 1 | (e->isAutoRepeat() ? (1 << 30) : 0) | ((e->modifiers() & Qt::AltModifier) ? (1 << 29) : 0);
  if (km.vk) {
    NoteKey(km.vk, true);
    SendMessage(win, km.systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(km.vk), lp);
    if (!win) return;
  }
  if (km.refused) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  for (char c : km.chars) {
    if (!win) return;
    SendMessage(win, km.systemChar ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(c), lp);
  }
}

void Window::Host::keyReleaseEvent(QKeyEvent* e) {
  if (!win || focusProxy()) {
    e->ignore();
    return;
  }
  NoteModifiers(e->modifiers());
  const int vk = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
  if (!vk) return;
  NoteKey(vk, false);
  // Alt without Ctrl makes a system key-up. Its lParam has a repeat count of 1 with bits 30 and 31
  // set, marking a key that was down and is now released.
  const bool system = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
  SendMessage(win, system ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk),
              static_cast<LPARAM>(1 | (1u << 30) | (1u << 31)));
}

// A composed character or an input method's text arrives as characters, one
// WM_CHAR per byte, as a window without its own input-method handling gets it.
void Window::Host::inputMethodEvent(QInputMethodEvent* e) {
  e->accept();
  if (!win || e->commitString().isEmpty()) return;
  std::string chars;
  // Text that cannot be converted beeps and sends nothing, so no partial string reaches the
  // window.
  if (!TypedTextToAnsi(e->commitString(), chars)) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  for (char c : chars) {
    if (!win) return;
    SendMessage(win, WM_CHAR, static_cast<unsigned char>(c), 1);
  }
}

// Input methods are enabled only while a window exists. The caret box is in host coordinates,
// offset by the client area, at least one pixel wide, and falls back to a 1x1 box at the client's
// corner when another window owns the caret.
QVariant Window::Host::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return win != nullptr;
    case Qt::ImCursorRectangle: {
      // Candidate windows open at the caret.
      const CaretInfo& c = R().caret;
      if (c.owner != win) return QRect(ClientArea().topLeft(), QSize(1, 1));
      return QRect(ClientArea().topLeft() + QPoint(c.pos.x, c.pos.y), QSize(std::max(1, c.width), c.height));
    }
    default: return QWidget::inputMethodQuery(query);
  }
}

// The focus record is set before both messages go out, so both handlers see the new owner. The
// observer is told only if no handler moved the focus away meanwhile.
void Window::Host::focusInEvent(QFocusEvent*) {
  if (!win || R().focus == win) return;
  HWND old = GetFocus();
  R().focus = win;
  if (old) SendMessage(old, WM_KILLFOCUS, HandleToParam(win), 0);
  if (win) SendMessage(win, WM_SETFOCUS, HandleToParam(old), 0);
  if (win && R().focus == win) NotifyFocusObserver(win);
  update();
}

// Losing the focus to another top-level window or to a popup keeps the record. A move to another
// platform window is left to that window's focusInEvent; otherwise WM_KILLFOCUS goes out here with
// no successor.
void Window::Host::focusOutEvent(QFocusEvent* e) {
  if (!win || R().focus != win) return;
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  QWidget* next = QApplication::focusWidget();
  if (next && WindowFromWidget(next) && WindowFromWidget(next) != win) return;  // its focusIn tells us
  R().focus = nullptr;
  SendMessage(win, WM_KILLFOCUS, 0, 0);
  update();
}

}  // namespace platform
