#include "platform/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/key_input.h"
#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"
#include "platform/sys_colors.h"
#include "platform/window_host.h"

namespace platform {

namespace {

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

Registry& R() {
  static Registry r;
  return r;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr int kScrollBarSize = 17;
constexpr QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 101);

struct PostedMessage : QEvent {
  PostedMessage(UINT m, WPARAM w, LPARAM l) : QEvent(kPostedMessage), msg(m), wp(w), lp(l) {}
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Keeps keys and clicks from every window inside a disabled top-level
// window. Qt's own enabled state is left to child windows: set on a top-level
// window it would spread to the windows it owns, and a modal dialog must stay
// usable while its owner is disabled.
class InputGate : public QObject {
 public:
  using QObject::QObject;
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
    auto* widget = qobject_cast<QWidget*>(obj);
    if (!widget || InputAllowed(widget)) return false;
    // Keys the desktop still sends to a held window because it has the
    // keyboard (without a window manager the keyboard stays where it was
    // when a modal window opened; a click on the owner hands it back) belong
    // to the modal window that holds it.
    const bool typed =
        e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::InputMethod;
    if (typed && QApplication::activeWindow() == widget->window()) {
      QWidget* modal = ActiveModalWindow();
      if (modal && modal != widget->window()) {
        if (!modal->isActiveWindow()) modal->activateWindow();
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        std::unique_ptr<QEvent> copy(e->clone());
        QCoreApplication::sendEvent(target, copy.get());
      }
    }
    return true;
  }
};

std::vector<QPointer<QWidget>>& ModalWindows() {
  static std::vector<QPointer<QWidget>> stack;
  return stack;
}

void EnsureInputGate() {
  static QObject* gate = nullptr;
  if (gate && gate->parent() == qApp) return;
  if (!qApp) return;
  gate = new InputGate(qApp);
  qApp->installEventFilter(gate);
}

void UpdateCaretHost() {
  const CaretInfo& c = R().caret;
  if (c.owner && IsWindow(c.owner) && c.owner->host()) c.owner->host()->update();
}

}  // namespace

// ---------------------------------------------------------------- cursors

struct Cursor::Impl {
  QCursor cursor;
};

Cursor Cursor::Standard(StdCursor c) {
  Cursor out;
  out.impl_ = std::make_shared<Impl>();
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (c) {
    case StdCursor::Arrow: shape = Qt::ArrowCursor; break;
    case StdCursor::IBeam: shape = Qt::IBeamCursor; break;
    case StdCursor::Wait: shape = Qt::WaitCursor; break;
    case StdCursor::Cross: shape = Qt::CrossCursor; break;
    case StdCursor::SizeAll: shape = Qt::SizeAllCursor; break;
    case StdCursor::SizeWE: shape = Qt::SizeHorCursor; break;
    case StdCursor::SizeNS: shape = Qt::SizeVerCursor; break;
    case StdCursor::Hand: shape = Qt::PointingHandCursor; break;
    case StdCursor::No: shape = Qt::ForbiddenCursor; break;
  }
  out.impl_->cursor = QCursor(shape);
  return out;
}

Cursor Cursor::Load(const std::string& name) {
  Cursor out;
  QPixmap pm(QStringLiteral(":/cursors/") + ToQString(name) + QStringLiteral(".png"));
  if (pm.isNull()) return out;
  out.impl_ = std::make_shared<Impl>();
  // The hot spot of the program's cursors is their top-left pixel unless a
  // picture says otherwise through its text key "hotspot" ("x,y").
  QImage img(QStringLiteral(":/cursors/") + ToQString(name) + QStringLiteral(".png"));
  int hx = 0, hy = 0;
  const QString hs = img.text(QStringLiteral("hotspot"));
  if (!hs.isEmpty()) {
    const QStringList parts = hs.split(',');
    if (parts.size() == 2) {
      hx = parts[0].toInt();
      hy = parts[1].toInt();
    }
  }
  out.impl_->cursor = QCursor(pm, hx, hy);
  return out;
}

// ---------------------------------------------------------------- classes

void RegisterWindowClass(const std::string& className, WindowProc proc, UINT classStyle, int background,
                         StdCursor cursor) {
  R().classes[Lower(className)] = ClassInfo{std::move(proc), classStyle, background, cursor};
}

bool IsClassRegistered(const std::string& className) { return R().classes.count(Lower(className)) != 0; }

bool IsWindow(HWND w) { return w && R().live.count(w.serial()) != 0; }

HWND::HWND(const Window* w) : window_(const_cast<Window*>(w)), serial_(w ? w->Serial() : 0) {}

intptr_t HandleToParam(HWND w) { return static_cast<intptr_t>(w.serial()); }

HWND HandleFromParam(intptr_t value) {
  auto it = R().live.find(static_cast<uint64_t>(value));
  return it == R().live.end() ? HWND() : HWND(it->second);
}

void NotifyApplicationActive(bool active) {
  std::vector<HWND> tops;
  for (const auto& entry : R().live)
    if (!entry.second->Parent()) tops.push_back(entry.second);
  for (HWND w : tops)
    if (IsWindow(w)) SendMessage(w, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

LRESULT CallWindowProc(const WindowProc& proc, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsWindow(w)) return 0;
  return proc ? proc(w, msg, wp, lp) : DefWindowProc(w, msg, wp, lp);
}

// One call of a window's procedure. The window object outlives every call
// running when it is destroyed (Destroy leaves its end to the last of them),
// so it can be reached here after the procedure returns, even when the
// procedure destroyed it.
class MessageScope {
 public:
  explicit MessageScope(Window* w) : win_(w) { ++win_->running_; }
  ~MessageScope() {
    if (--win_->running_ == 0 && win_->destroying_ && !IsWindow(win_)) win_->FinishDestroyed();
  }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

 private:
  Window* win_;
};

LRESULT SendMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsWindow(w)) return 0;
  WindowProc proc = w->Proc();  // a copy: the procedure may replace itself
  MessageScope scope(w.get());
  return CallWindowProc(proc, w, msg, wp, lp);
}

bool PostMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsWindow(w) || !w->host()) return false;
  QCoreApplication::postEvent(w->host(), new PostedMessage(msg, wp, lp));
  return true;
}

namespace {

// How a top-level window's style shows on the desktop. An owned window is a
// dialog: the window manager keeps it above its owner (WM_TRANSIENT_FOR) and
// gives it a dialog's frame. A window without a sizing border keeps its size
// and shows only the title bar buttons its style asks for (WS_SYSMENU: the
// close box); one without a caption has no frame at all.
void ApplyFrameStyle(Window::Host* host, DWORD style, QWidget* owner) {
  Qt::WindowFlags flags = owner ? Qt::Dialog : Qt::Window;
  if (!(style & WS_THICKFRAME)) {
    host->fixedFrame = true;
    flags |= Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
      flags |= Qt::WindowTitleHint;
      if (style & WS_SYSMENU) flags |= Qt::WindowCloseButtonHint;
      if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
      if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    } else {
      flags |= Qt::FramelessWindowHint;
    }
  }
  host->setParent(owner, flags);
}

}  // namespace

HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& text, DWORD style, int x, int y,
                    int w, int h, HWND parent, int id, void* param) {
  auto it = R().classes.find(Lower(className));
  if (it == R().classes.end()) return nullptr;
  if (parent && !IsWindow(parent)) return nullptr;
  const bool child = (style & WS_CHILD) != 0 && parent;

  EnsureInputGate();
  InstallAccessibleFactory();
  Window* win = new Window();
  win->id_ = id;
  win->parent_ = parent;
  win->className_ = className;
  win->style_ = style;
  win->exStyle_ = exStyle;
  win->classStyle_ = it->second.style;
  win->background_ = it->second.background;
  win->proc_ = it->second.proc;
  win->text_ = text;
  win->serial_ = ++R().lastSerial;
  R().live.emplace(win->serial_, win);

  QWidget* parentWidget = child ? parent->host() : nullptr;
  win->host_ = new Window::Host(win, parentWidget);
  Window::Host* host = win->host_;
  if (!child) {
    host->setWindowTitle(ToQString(text));
    ApplyFrameStyle(host, style, parent && parent->host() ? parent->host()->window() : nullptr);
  }
  host->setCursor(Cursor::Standard(it->second.cursor).impl()->cursor);
  if (child) parent->children_.push_back(win);
  if ((style & WS_DISABLED) && child) host->setEnabled(false);
  if (style & WS_TABSTOP) host->setFocusPolicy(Qt::TabFocus);

  for (int bar : {SB_HORZ, SB_VERT}) {
    if (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) {
      QScrollBar* sb = new MarkedScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, host, bar);
      sb->setFocusPolicy(Qt::NoFocus);
      sb->hide();
      host->bars[bar] = sb;
      QObject::connect(sb, &QScrollBar::actionTriggered, host,
                       [host, bar](int action) { host->ScrollAction(bar, action); });
      QObject::connect(sb, &QScrollBar::sliderReleased, host, [host, bar]() {
        if (!host->win) return;
        const int pos = host->info[bar].nTrackPos;
        SendMessage(host->win, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
        if (host->win) SendMessage(host->win, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL, 0);
        if (host->win) host->SyncBar(bar);
      });
    }
  }

  if (child) {
    // Placed without messages: WM_CREATE comes first.
    QPoint off = parent->host()->ClientArea().topLeft();
    host->setGeometry(x + off.x(), y + off.y(), std::max(0, w), std::max(0, h));
  } else {
    host->move(x, y);
    host->ResizeWindow(QSize(std::max(0, w), std::max(0, h)));
  }
  host->lastClient = host->ClientArea().size();

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hwndParent = parent;
  cs.id = id;
  cs.x = x;
  cs.y = y;
  cs.cx = w;
  cs.cy = h;
  cs.style = style;
  cs.exStyle = exStyle;
  cs.name = text;
  cs.className = className;
  if (SendMessage(win, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    win->Destroy();
    return nullptr;
  }
  if (!IsWindow(win)) return nullptr;
  if (host->fixedHeight > 0 && host->height() != host->fixedHeight) host->resize(host->width(), host->fixedHeight);
  host->lastClient = host->ClientArea().size();
  QSize c = host->ClientArea().size();
  SendMessage(win, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.width(), c.height()));
  if (!IsWindow(win)) return nullptr;
  win->Invalidate(nullptr, true);
  if (style & WS_VISIBLE) win->Show(SW_SHOW);
  return win;
}

// ---------------------------------------------------------------- default procedure

LRESULT DefWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsWindow(w)) return 0;
  switch (msg) {
    case WM_ERASEBKGND: {
      if (w->background_ <= 0) return 0;
      Surface& s = w->GetDC();
      s.FillRect(w->ClientRect(), GetSysColor(w->background_ - 1));
      w->ReleaseDC();
      return 1;
    }
    case WM_PAINT:
      w->BeginPaint();
      w->EndPaint();
      return 0;
    case WM_SETTEXT: w->SetText(lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string()); return 1;
    case WM_GETTEXT: {
      if (wp == 0 || !lp) return 0;
      char* buf = reinterpret_cast<char*>(lp);
      size_t n = std::min(static_cast<size_t>(wp) - 1, w->text_.size());
      std::copy(w->text_.begin(), w->text_.begin() + static_cast<std::ptrdiff_t>(n), buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text_.size());
    case WM_SETFONT:
      if (wp) w->font_ = *reinterpret_cast<const Font*>(wp);
      if (lp) w->Invalidate();
      return 0;
    case WM_GETFONT: return w->font_.IsNull() ? 0 : reinterpret_cast<LRESULT>(&w->font_);
    case WM_CLOSE: w->Destroy(); return 0;
    case WM_MOUSEWHEEL:
      if ((w->style_ & WS_CHILD) && w->parent_) return SendMessage(w->parent_, msg, wp, lp);
      return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- global state

HWND GetFocus() { return IsWindow(R().focus) ? R().focus : nullptr; }
HWND GetCapture() { return IsWindow(R().capture) ? R().capture : nullptr; }

void ReleaseCapture() {
  HWND old = GetCapture();
  R().capture = nullptr;
  if (old) {
    if (old->host() && QWidget::mouseGrabber() == old->host()) old->host()->releaseMouse();
    SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  }
}

HWND GetActiveWindow() {
  QWidget* a = QApplication::activeWindow();
  return a ? WindowFromWidget(a) : nullptr;
}

short GetKeyState(int vk) {
  vk &= 255;
  auto it = R().forced.find(vk);
  if (it != R().forced.end()) return it->second;
  return R().keys[vk];
}

void SetKeyStateForTest(int vk, bool down, bool toggled) {
  R().forced[vk & 255] = static_cast<short>((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

void NoteKey(int vk, bool down) {
  vk &= 255;
  R().forced.erase(vk);
  short& s = R().keys[vk];
  if (down && !(s & 0x8000)) s ^= 1;  // lock keys toggle on each press
  s = static_cast<short>((s & 1) | (down ? 0x8000 : 0));
}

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

WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

POINT GetCursorPos() {
  QPoint p = QCursor::pos();
  return POINT{p.x(), p.y()};
}

void SetCursorPos(int x, int y) { QCursor::setPos(x, y); }

RECT GetWorkArea() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? FromQRect(s->availableGeometry()) : RECT{0, 0, 1024, 768};
}

RECT GetScreenRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? FromQRect(s->geometry()) : RECT{0, 0, 1024, 768};
}

const CaretInfo& GetCaretInfo() { return R().caret; }

Window* WindowFromWidget(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* h = dynamic_cast<Window::Host*>(p)) return h->win;
  }
  return nullptr;
}

Window* WindowOfWidget(QWidget* w) {
  for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) {
    if (auto* h = dynamic_cast<Window::Host*>(p)) return h->win;
  }
  return nullptr;
}

HWND RootWindow(HWND w) {
  while (IsWindow(w) && (w->Style() & WS_CHILD) && IsWindow(w->Parent())) w = w->Parent();
  return IsWindow(w) ? w : nullptr;
}

bool InputAllowed(QWidget* w) {
  HWND root = RootWindow(WindowOfWidget(w));
  return !root || root->IsEnabled();
}

void PushModalWindow(QWidget* w) { ModalWindows().push_back(w); }

void PopModalWindow(QWidget* w) {
  auto& stack = ModalWindows();
  for (auto it = stack.end(); it != stack.begin();) {
    if (*--it == w) {
      stack.erase(it);
      break;
    }
  }
}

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

void KillFocus() {
  HWND old = GetFocus();
  R().focus = nullptr;
  if (old) SendMessage(old, WM_KILLFOCUS, 0, 0);
}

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
  if (f && !RootWindow(f)->IsEnabled()) KillFocus();
}

ModalScope::~ModalScope() { End(); }

void ModalScope::End() {
  if (ended_) return;
  ended_ = true;
  for (HWND w : disabled_)
    if (IsWindow(w)) w->Enable(true);
  if (IsWindow(focus_) && RootWindow(focus_)->IsEnabled() && focus_->IsVisible() && GetFocus() != focus_)
    focus_->SetFocus();
}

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
  if (dcDepth++ == 0 || !dc) {
    auto impl = std::make_unique<Surface::Impl>();
    impl->target = &back;
    if (win) impl->font = win->font_;
    dc = std::make_unique<Surface>(std::move(impl));
  }
  return *dc;
}

void Window::Host::CloseDC() {
  if (dcDepth > 0 && --dcDepth == 0) {
    dc.reset();
    update();
  }
}

void Window::Host::SyncBar(int bar) {
  QScrollBar* sb = bars[bar];
  if (!sb) return;
  const SCROLLINFO& si = info[bar];
  const int page = static_cast<int>(si.nPage);
  const int maxPos = std::max(si.nMin, si.nMax - std::max(page - 1, 0));
  syncingBars = true;
  sb->setRange(si.nMin, maxPos);
  sb->setPageStep(std::max(1, page));
  sb->setSingleStep(1);
  sb->setValue(si.nPos);
  syncingBars = false;
}

void Window::Host::ScrollAction(int bar, int action) {
  if (!win || syncingBars) return;
  QScrollBar* sb = bars[bar];
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
  }
  const UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  if (code == SB_THUMBTRACK) {
    info[bar].nTrackPos = sb->sliderPosition();
    SendMessage(win, msg, MAKEWPARAM(SB_THUMBTRACK, info[bar].nTrackPos), 0);
    return;  // the thumb stays where the user holds it
  }
  SendMessage(win, msg, MAKEWPARAM(code, 0), 0);
  if (win) SendMessage(win, msg, SB_ENDSCROLL, 0);
  // The program decides the new position; undo the bar's own step.
  if (win) QTimer::singleShot(0, this, [this, bar]() { SyncBar(bar); });
}

bool Window::Host::event(QEvent* e) {
  if (e->type() == kPostedMessage) {
    auto* pm = static_cast<PostedMessage*>(e);
    if (win) SendMessage(win, pm->msg, pm->wp, pm->lp);
    return true;
  }
  if (e->type() == QEvent::KeyPress && win && isEnabled() && InputAllowed(this)) {
    auto* ke = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && mods == Qt::ControlModifier) {
      // Ctrl+Tab leaves any control, also one that keeps Tab as its own
      // character (the message viewer): it types nothing anywhere, so the
      // controls' own keys stay as they are. A window with no other tab stop
      // to go to keeps the key.
      NoteModifiers(ke->modifiers());
      const bool back = ke->key() == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier);
      QWidget* before = QApplication::focusWidget();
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
      if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) {
        keyPressEvent(ke);
        return true;
      }
    }
  }
  return QWidget::event(e);
}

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

void Window::Host::resizeEvent(QResizeEvent*) { OnResized(); }

namespace {

LPARAM ClientPoint(Window::Host* h, const QPointF& pos) {
  QRect c = h->ClientArea();
  QPoint p = pos.toPoint() - c.topLeft();
  return MAKELPARAM(p.x(), p.y());
}

bool InClient(Window::Host* h, const QPointF& pos) {
  QRect c = h->ClientArea();
  QPoint p = pos.toPoint();
  return GetCapture() == h->win || c.contains(p);
}

}  // namespace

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
  if (!InClient(this, e->position()) && !(e->buttons() & Qt::LeftButton)) return;
  SendMessage(win, WM_MOUSEMOVE, MouseKeyFlags(e->buttons(), e->modifiers()), ClientPoint(this, e->position()));
}

void Window::Host::wheelEvent(QWheelEvent* e) {
  if (!win) return;
  const int delta = e->angleDelta().y();
  if (delta == 0) return;
  QPoint g = e->globalPosition().toPoint();
  SendMessage(win, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags(e->buttons(), e->modifiers())), delta),
              MAKELPARAM(g.x(), g.y()));
}

void Window::Host::keyPressEvent(QKeyEvent* e) {
  // A native control inside has had the key offered already.
  if (!win || focusProxy()) {
    e->ignore();
    return;
  }
  NoteModifiers(e->modifiers());
  const KeyMessages km = TranslateKeyPress(*e);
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
  if (!TypedTextToAnsi(e->commitString(), chars)) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  for (char c : chars) {
    if (!win) return;
    SendMessage(win, WM_CHAR, static_cast<unsigned char>(c), 1);
  }
}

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

void Window::Host::focusInEvent(QFocusEvent*) {
  if (!win || R().focus == win) return;
  HWND old = GetFocus();
  R().focus = win;
  if (old) SendMessage(old, WM_KILLFOCUS, HandleToParam(win), 0);
  if (win) SendMessage(win, WM_SETFOCUS, HandleToParam(old), 0);
  if (win && R().focus == win) NotifyAccessibleEvent(win, AccEvent::Focus);
  update();
}

void Window::Host::focusOutEvent(QFocusEvent* e) {
  if (!win || R().focus != win) return;
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  QWidget* next = QApplication::focusWidget();
  if (next && WindowFromWidget(next) && WindowFromWidget(next) != win) return;  // its focusIn tells us
  R().focus = nullptr;
  SendMessage(win, WM_KILLFOCUS, 0, 0);
  update();
}

void Window::Host::timerEvent(QTimerEvent* e) {
  if (!win) return;
  for (const auto& [id, qtId] : timers) {
    if (qtId == e->timerId()) {
      SendMessage(win, WM_TIMER, id, 0);
      return;
    }
  }
}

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

// ---------------------------------------------------------------- Window

Window::~Window() = default;

void Window::SetStyle(DWORD style) {
  style_ = style;
  if (host_ && !host_->isWindow()) host_->setEnabled(!(style & WS_DISABLED));
}

WindowProc Window::SetProc(WindowProc proc) {
  WindowProc old = std::move(proc_);
  proc_ = std::move(proc);
  return old;
}

HWND Window::GetDlgItem(int id) const {
  for (HWND c : children_)
    if (c->id_ == id) return c;
  return nullptr;
}

void Window::SetText(const std::string& text) {
  text_ = text;
  if (host_ && host_->isWindow()) host_->setWindowTitle(ToQString(text));
}

RECT Window::ClientRect() const {
  if (!host_) return RECT{};
  QSize s = host_->ClientArea().size();
  return RECT{0, 0, s.width(), s.height()};
}

RECT Window::WindowRect() const {
  if (!host_) return RECT{};
  if (host_->isWindow()) {
    QRect f = host_->frameGeometry();
    return FromQRect(f);
  }
  QPoint tl = host_->mapToGlobal(QPoint(0, 0));
  return RECT{tl.x(), tl.y(), tl.x() + host_->width(), tl.y() + host_->height()};
}

RECT Window::RectInParent() const {
  if (!host_) return RECT{};
  if (host_->isWindow() || !parent_ || !parent_->host_) return WindowRect();
  QRect g = host_->geometry();
  QPoint off = parent_->host_->ClientArea().topLeft();
  return FromQRect(g.translated(-off));
}

POINT Window::ClientToScreen(POINT p) const {
  if (!host_) return p;
  QPoint g = host_->mapToGlobal(QPoint(p.x, p.y) + host_->ClientArea().topLeft());
  return POINT{g.x(), g.y()};
}

POINT Window::ScreenToClient(POINT p) const {
  if (!host_) return p;
  QPoint l = host_->mapFromGlobal(QPoint(p.x, p.y)) - host_->ClientArea().topLeft();
  return POINT{l.x(), l.y()};
}

void Window::Move(int x, int y, int w, int h, bool repaint) {
  if (!host_) return;
  w = std::max(0, w);
  h = std::max(0, h);
  if (host_->fixedHeight > 0) h = host_->fixedHeight;
  if (host_->isWindow()) {
    host_->move(x, y);
    QRect fg = host_->frameGeometry(), g = host_->geometry();
    int fw = fg.width() - g.width(), fh = fg.height() - g.height();
    host_->ResizeWindow(QSize(std::max(0, w - fw), std::max(0, h - fh)));
  } else {
    QPoint off = parent_ && parent_->host_ ? parent_->host_->ClientArea().topLeft() : QPoint();
    host_->setGeometry(x + off.x(), y + off.y(), w, h);
  }
  // Qt delivers resize events to hidden widgets late; the procedure hears
  // of the new size at once, as a Win32 window does.
  host_->OnResized();
  if (repaint) Invalidate(nullptr, true);
}

void Window::SetPos(int x, int y, int w, int h, UINT flags) {
  if (!host_) return;
  RECT cur = RectInParent();
  if (flags & SWP_NOMOVE) {
    x = cur.left;
    y = cur.top;
  }
  if (flags & SWP_NOSIZE) {
    w = cur.Width();
    h = cur.Height();
  }
  Move(x, y, w, h, !(flags & SWP_NOREDRAW));
  if (flags & SWP_SHOWWINDOW) Show(SW_SHOW);
  if (flags & SWP_HIDEWINDOW) Show(SW_HIDE);
}

void Window::SetClientSize(int w, int h) {
  if (!host_) return;
  const int in = host_->Inset();
  int extraW = 2 * in + (host_->barShown[SB_VERT] ? kScrollBarSize : 0);
  int extraH = 2 * in + (host_->barShown[SB_HORZ] ? kScrollBarSize : 0);
  const QSize size(std::max(0, w + extraW), std::max(0, h + extraH));
  if (host_->isWindow())
    host_->ResizeWindow(size);
  else
    host_->resize(size);
  host_->OnResized();
}

void Window::Show(int cmd) {
  if (!host_) return;
  switch (cmd) {
    case SW_HIDE:
      host_->hide();
      style_ &= ~WS_VISIBLE;
      return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: host_->showMinimized(); break;
    case SW_SHOWMAXIMIZED: host_->showMaximized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      if (host_->isWindow())
        host_->showNormal();
      else
        host_->show();
      break;
    default: host_->show(); break;
  }
  style_ |= WS_VISIBLE;
  host_->OnResized();
}

bool Window::IsVisible() const { return host_ && host_->isVisible(); }
bool Window::IsZoomed() const { return host_ && host_->isMaximized(); }
bool Window::IsIconic() const { return host_ && host_->isMinimized(); }

void Window::Enable(bool on) {
  if (!host_) return;
  const bool was = IsEnabled();
  if (on)
    style_ &= ~WS_DISABLED;
  else
    style_ |= WS_DISABLED;
  // A child greys with its children; a top-level window keeps its looks and
  // the input gate holds its input back.
  if (!host_->isWindow()) host_->setEnabled(on);
  if (was != on) SendMessage(this, WM_ENABLE, on ? 1 : 0, 0);
}

bool Window::IsEnabled() const { return host_ && !(style_ & WS_DISABLED); }

void Window::BringToFront() {
  if (!host_) return;
  QWidget* top = host_->window();
  if (top->isMinimized()) top->showNormal();
  top->show();
  top->raise();
  top->activateWindow();
}

void Window::SetIcon(const Image& img) {
  if (host_ && !img.IsNull()) host_->setWindowIcon(QIcon(QPixmap::fromImage(img.impl()->image)));
}

void Window::Destroy() {
  if (destroying_ || !IsWindow(this)) return;
  destroying_ = true;
  if (R().caret.owner == this) DestroyCaret();
  if (GetCapture() == this) ReleaseCapture();
  SendMessage(this, WM_DESTROY, 0, 0);
  std::vector<HWND> kids = children_;
  for (HWND c : kids) c->Destroy();
  SendMessage(this, WM_NCDESTROY, 0, 0);
  if (parent_ && IsWindow(parent_)) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  if (R().focus == this) R().focus = nullptr;
  R().live.erase(serial_);
  if (host_) {
    for (const auto& [id, qtId] : host_->timers) host_->killTimer(qtId);
    host_->timers.clear();
    host_->hide();
  }
  // Destroyed from inside one of its own messages (a notification it sent
  // made its parent destroy it): the last of them to return finishes.
  if (running_ == 0) FinishDestroyed();
}

void Window::FinishDestroyed() {
  if (releaseUserData_) {
    void (*release)(void*) = releaseUserData_;
    releaseUserData_ = nullptr;
    void* record = userData_;
    userData_ = nullptr;
    release(record);
  }
  if (host_) host_->deleteLater();  // deletes this Window with it
}

void Window::SetOwnedUserData(void* p, void (*release)(void*)) {
  userData_ = p;
  releaseUserData_ = release;
}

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

Surface& Window::BeginPaint(RECT* paintRect) {
  Surface& s = host_->OpenDC();
  if (paintRect) *paintRect = FromQRect(host_->invalid.boundingRect());
  host_->invalid = QRegion();
  return s;
}

void Window::EndPaint() { host_->CloseDC(); }

Surface& Window::GetDC() { return host_->OpenDC(); }
void Window::ReleaseDC() { host_->CloseDC(); }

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

void Window::SetFocus() {
  // A window destroyed during a message it is still finishing takes nothing
  // program-wide again: focus, capture, timers, the caret.
  if (!host_ || !IsWindow(this)) return;
  HWND old = GetFocus();
  if (old != this) {
    R().focus = this;
    if (old) SendMessage(old, WM_KILLFOCUS, HandleToParam(this), 0);
    if (IsWindow(this)) SendMessage(this, WM_SETFOCUS, HandleToParam(old), 0);
    if (IsWindow(this) && R().focus == this) NotifyAccessibleEvent(this, AccEvent::Focus);
  }
  if (host_) host_->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const { return GetFocus() == this; }

void Window::SetCapture() {
  if (!IsWindow(this)) return;
  HWND old = GetCapture();
  if (old == this) return;
  R().capture = this;
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, HandleToParam(this));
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

void Window::SetCursor(const Cursor& c) {
  if (host_ && !c.IsNull()) host_->setCursor(c.impl()->cursor);
}

int Window::SetScrollInfo(int bar, const SCROLLINFO& si, bool redraw) {
  if (!host_ || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  SCROLLINFO& cur = host_->info[bar];
  if (si.fMask & SIF_RANGE) {
    cur.nMin = si.nMin;
    cur.nMax = si.nMax;
  }
  if (si.fMask & SIF_PAGE) cur.nPage = si.nPage;
  if (si.fMask & SIF_POS) cur.nPos = si.nPos;
  if (si.fMask & SIF_DISABLENOSCROLL) host_->barDisabledNoScroll[bar] = true;
  // Keep the position inside the range, as Windows does.
  const int page = static_cast<int>(cur.nPage);
  const int maxPos = std::max(cur.nMin, cur.nMax - std::max(page - 1, 0));
  cur.nPos = std::clamp(cur.nPos, cur.nMin, maxPos);
  if (!host_->bars[bar]) return cur.nPos;
  const bool scrollable = cur.nMax > cur.nMin && (page == 0 || page <= cur.nMax - cur.nMin);
  const bool show = scrollable || host_->barDisabledNoScroll[bar];
  host_->bars[bar]->setEnabled(scrollable);
  if (show != host_->barShown[bar]) {
    host_->barShown[bar] = show;
    host_->OnResized();
  }
  host_->SyncBar(bar);
  (void)redraw;
  return cur.nPos;
}

bool Window::GetScrollInfo(int bar, SCROLLINFO& si) const {
  if (!host_ || (bar != SB_HORZ && bar != SB_VERT)) return false;
  const SCROLLINFO& cur = host_->info[bar];
  if (si.fMask & SIF_RANGE) {
    si.nMin = cur.nMin;
    si.nMax = cur.nMax;
  }
  if (si.fMask & SIF_PAGE) si.nPage = cur.nPage;
  if (si.fMask & SIF_POS) si.nPos = cur.nPos;
  if (si.fMask & SIF_TRACKPOS) si.nTrackPos = cur.nTrackPos;
  return true;
}

void Window::ShowScrollBar(int bar, bool show) {
  if (!host_ || (bar != SB_HORZ && bar != SB_VERT) || !host_->bars[bar]) return;
  if (host_->barShown[bar] == show) return;
  host_->barShown[bar] = show;
  host_->OnResized();
}

bool Window::IsScrollBarVisible(int bar) const {
  return host_ && (bar == SB_HORZ || bar == SB_VERT) && host_->barShown[bar];
}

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
