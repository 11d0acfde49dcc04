// The window itself: classes, handles, messages (SendMessage, PostMessage),
// creation and destruction, the default procedure, geometry, showing,
// enabling, focus and capture. How the host widget lays a window out, how
// Qt's events become messages, painting, scroll bars, timers and the caret
// each have their own window_*.cpp file; they share window_state.h.
#include "platform/window.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"
#include "platform/sys_colors.h"
#include "platform/window_host.h"
#include "platform/window_state.h"

namespace platform {

using namespace window_state;

namespace window_state {

// Class names are stored and looked up through this ASCII lowercasing, so "Edit" and "EDIT" name
// one class.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {
// Set once by the accessibility bridge when the application starts.
void (*gFocusObserver)(HWND) = nullptr;
}  // namespace

// Does nothing until an observer is set.
void NotifyFocusObserver(HWND w) {
  if (gFocusObserver) gFocusObserver(w);
}

}  // namespace window_state

// Replaces any earlier observer; nullptr turns notification off.
void SetFocusObserver(void (*observer)(HWND)) { window_state::gFocusObserver = observer; }

// ---------------------------------------------------------------- cursors

struct Cursor::Impl {
  // Held through a shared_ptr, so copies of a Cursor share one QCursor.
  QCursor cursor;
};

// A value outside the switch keeps the arrow.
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
  // A missing picture gives a Cursor without an implementation, which IsNull reports and SetCursor
  // ignores.
  if (pm.isNull()) return out;
  out.impl_ = std::make_shared<Impl>();
  // The hot spot of the program's cursors is their top-left pixel unless a
  // picture says otherwise through its text key "hotspot" ("x,y").
  QImage img(QStringLiteral(":/cursors/") + ToQString(name) + QStringLiteral(".png"));
  int hx = 0, hy = 0;
  const QString hs = img.text(QStringLiteral("hotspot"));
  if (!hs.isEmpty()) {
    const QStringList parts = hs.split(',');
    // "7,3" gives a hot spot of (7, 3). Any other number of parts keeps (0, 0), and a part that is
    // not a number reads as 0.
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
  // Registering a name again replaces its class. Windows made earlier keep the procedure they
  // copied at creation.
  R().classes[Lower(className)] = ClassInfo{std::move(proc), classStyle, background, cursor};
}

bool IsClassRegistered(const std::string& className) { return R().classes.count(Lower(className)) != 0; }

// Liveness goes by serial, not pointer. A handle to a destroyed window stops being valid at once,
// even while its object awaits its end, and a new window never reuses a serial because lastSerial
// only grows.
bool IsWindow(HWND w) { return w && R().live.count(w.serial()) != 0; }

// A null window gets serial 0, which no live window has.
HWND::HWND(const Window* w) : window_(const_cast<Window*>(w)), serial_(w ? w->Serial() : 0) {}

// Handles travel in message parameters as their serial. HandleFromParam gives a null handle for a
// serial that is no longer live.
intptr_t HandleToParam(HWND w) { return static_cast<intptr_t>(w.serial()); }

HWND HandleFromParam(intptr_t value) {
  auto it = R().live.find(static_cast<uint64_t>(value));
  return it == R().live.end() ? HWND() : HWND(it->second);
}

// Top-level windows are collected first, because WM_ACTIVATEAPP handlers may create or destroy
// windows and so change the live map. Each one is checked again before its message.
void NotifyApplicationActive(bool active) {
  std::vector<HWND> tops;
  for (const auto& entry : R().live)
    if (!entry.second->Parent()) tops.push_back(entry.second);
  for (HWND w : tops)
    if (IsWindow(w)) SendMessage(w, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

LRESULT CallWindowProc(const WindowProc& proc, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsWindow(w)) return 0;
  // A window without a procedure gets the default one.
  return proc ? proc(w, msg, wp, lp) : DefWindowProc(w, msg, wp, lp);
}

// One call of a window's procedure. The window object outlives every call
// running when it is destroyed (Destroy leaves its end to the last of them),
// so it can be reached here after the procedure returns, even when the
// procedure destroyed it.
class MessageScope {
 public:
  // Counts calls of the window's procedure now running, nested ones included.
  explicit MessageScope(Window* w) : win_(w) { ++win_->running_; }
  ~MessageScope() {
    // The last call to return finishes a destruction that was asked for during the calls.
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
  // The scope opens after the procedure is copied and closes after the call returns, even when the
  // call destroyed the window.
  MessageScope scope(w.get());
  return CallWindowProc(proc, w, msg, wp, lp);
}

bool PostMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsWindow(w) || !w->host()) return false;
  // Queued and handled later from the event loop; Qt takes ownership of the event. The call fails
  // when there is no host to queue on.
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
  // An owner widget makes Qt treat the window as a dialog.
  Qt::WindowFlags flags = owner ? Qt::Dialog : Qt::Window;
  // With a sizing border, Qt's default decorations stay.
  if (!(style & WS_THICKFRAME)) {
    host->fixedFrame = true;
    flags |= Qt::CustomizeWindowHint;
    // Both caption bits must be set; WS_BORDER alone gives a frameless window.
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
  // A parent without WS_CHILD becomes the owner of a top-level window instead.
  const bool child = (style & WS_CHILD) != 0 && parent;

  EnsureInputGate();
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
  // Made live before WM_CREATE, so IsWindow and handles work inside the handler.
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
  // A disabled top-level host stays enabled in Qt. Its style still carries WS_DISABLED, so
  // IsEnabled reports false.
  if ((style & WS_DISABLED) && child) host->setEnabled(false);
  if (style & WS_TABSTOP) host->setFocusPolicy(Qt::TabFocus);

  CreateScrollBars(host, style);

  if (child) {
    // Placed without messages: WM_CREATE comes first.
    QPoint off = parent->host()->ClientArea().topLeft();
    // Child coordinates are relative to the parent's client area, so they are shifted by its
    // offset. Negative sizes become 0.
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
  // The CREATESTRUCT lives on this stack frame, so its pointer is valid only during the call. A
  // handler returning -1 cancels creation.
  if (SendMessage(win, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    win->Destroy();
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed the window.
  if (!IsWindow(win)) return nullptr;
  // A positive fixedHeight overrides the height asked for; it is checked after WM_CREATE, so one
  // set during WM_CREATE also takes effect.
  if (host->fixedHeight > 0 && host->height() != host->fixedHeight) host->resize(host->width(), host->fixedHeight);
  host->lastClient = host->ClientArea().size();
  QSize c = host->ClientArea().size();
  // The client size is packed as MAKELPARAM: 300 by 200 gives width 300 in the low word and height
  // 200 in the high word.
  SendMessage(win, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.width(), c.height()));
  if (!IsWindow(win)) return nullptr;
  win->Invalidate(nullptr, true);
  // Shown only when the style asks; otherwise the window stays hidden.
  if (style & WS_VISIBLE) win->Show(SW_SHOW);
  return win;
}

// ---------------------------------------------------------------- default procedure

LRESULT DefWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsWindow(w)) return 0;
  switch (msg) {
    case WM_ERASEBKGND: {
      // The class background is a COLOR_* index plus one, so 0 or less means nothing is erased and
      // 0 is returned. Returning 1 reports the background as erased.
      if (w->background_ <= 0) return 0;
      Surface& s = w->GetDC();
      s.FillRect(w->ClientRect(), GetSysColor(w->background_ - 1));
      w->ReleaseDC();
      return 1;
    }
    case WM_PAINT:
      // BeginPaint is paired with EndPaint without drawing anything.
      w->BeginPaint();
      w->EndPaint();
      return 0;
    case WM_SETTEXT: w->SetText(lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string()); return 1;
    case WM_GETTEXT: {
      // wp is the buffer size including the terminating NUL. With wp 4 and text "Hello" the buffer
      // gets "Hel" and 3 is returned; wp 0 returns before wp - 1 could wrap around.
      if (wp == 0 || !lp) return 0;
      char* buf = reinterpret_cast<char*>(lp);
      size_t n = std::min(static_cast<size_t>(wp) - 1, w->text_.size());
      std::copy(w->text_.begin(), w->text_.begin() + static_cast<std::ptrdiff_t>(n), buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text_.size());
    case WM_SETFONT:
      // wp points at a Font that is copied into the window; wp 0 keeps the current font. A nonzero
      // lp asks for a redraw.
      if (wp) w->font_ = *reinterpret_cast<const Font*>(wp);
      if (lp) w->Invalidate();
      return 0;
    // Returns a pointer to the window's own font, valid while the window lives, or 0 when it has
    // none.
    case WM_GETFONT: return w->font_.IsNull() ? 0 : reinterpret_cast<LRESULT>(&w->font_);
    case WM_CLOSE: w->Destroy(); return 0;
    case WM_MOUSEWHEEL:
      // Unhandled wheel messages climb from child to parent until a window handles one or a
      // top-level window returns 0.
      if ((w->style_ & WS_CHILD) && w->parent_) return SendMessage(w->parent_, msg, wp, lp);
      return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- global state

HWND GetFocus() { return IsWindow(R().focus) ? R().focus : nullptr; }
// A stale handle is reported as no capture.
HWND GetCapture() { return IsWindow(R().capture) ? R().capture : nullptr; }

void ReleaseCapture() {
  HWND old = GetCapture();
  // Cleared before WM_CAPTURECHANGED, so its handler already sees no capture. Qt's mouse grab is
  // released only when this host holds it.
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

POINT GetCursorPos() {
  QPoint p = QCursor::pos();
  return POINT{p.x(), p.y()};
}

void SetCursorPos(int x, int y) { QCursor::setPos(x, y); }

RECT GetWorkArea() {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a screen, a fixed 1024 by 768 area stands in.
  return s ? FromQRect(s->availableGeometry()) : RECT{0, 0, 1024, 768};
}

RECT GetScreenRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? FromQRect(s->geometry()) : RECT{0, 0, 1024, 768};
}
// Climbs past top-level widgets to the nearest host. WindowOfWidget, below, stops at the first
// widget that is a window.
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

// Climbs only through WS_CHILD windows with a live parent, so an owned dialog is its own root. A
// dead handle gives null.
HWND RootWindow(HWND w) {
  while (IsWindow(w) && (w->Style() & WS_CHILD) && IsWindow(w->Parent())) w = w->Parent();
  return IsWindow(w) ? w : nullptr;
}
// ---------------------------------------------------------------- Window

Window::~Window() = default;

// Replaces the whole style word. Qt's enabled state follows it only for child hosts.
void Window::SetStyle(DWORD style) {
  style_ = style;
  if (host_ && !host_->isWindow()) host_->setEnabled(!(style & WS_DISABLED));
}

// Returns the replaced procedure, so a subclassing caller can pass messages on through
// CallWindowProc.
WindowProc Window::SetProc(WindowProc proc) {
  WindowProc old = std::move(proc_);
  proc_ = std::move(proc);
  return old;
}

// Only direct children are searched; with duplicate ids the first made wins.
HWND Window::GetDlgItem(int id) const {
  for (HWND c : children_)
    if (c->id_ == id) return c;
  return nullptr;
}

void Window::SetText(const std::string& text) {
  text_ = text;
  // Only a top-level window shows its text as a title. No WM_SETTEXT is sent.
  if (host_ && host_->isWindow()) host_->setWindowTitle(ToQString(text));
}

// The origin is always (0, 0); the size is the host's client area.
RECT Window::ClientRect() const {
  if (!host_) return RECT{};
  QSize s = host_->ClientArea().size();
  return RECT{0, 0, s.width(), s.height()};
}

RECT Window::WindowRect() const {
  if (!host_) return RECT{};
  // Screen coordinates; a top-level window includes its frame.
  if (host_->isWindow()) {
    QRect f = host_->frameGeometry();
    return FromQRect(f);
  }
  QPoint tl = host_->mapToGlobal(QPoint(0, 0));
  return RECT{tl.x(), tl.y(), tl.x() + host_->width(), tl.y() + host_->height()};
}

RECT Window::RectInParent() const {
  if (!host_) return RECT{};
  // A child's rectangle is relative to its parent's client area, the same coordinates Move takes;
  // a top-level window gets its screen rectangle.
  if (host_->isWindow() || !parent_ || !parent_->host_) return WindowRect();
  QRect g = host_->geometry();
  QPoint off = parent_->host_->ClientArea().topLeft();
  return FromQRect(g.translated(-off));
}

POINT Window::ClientToScreen(POINT p) const {
  if (!host_) return p;
  // Adds the client area's offset inside the host before mapping to the screen; ScreenToClient
  // undoes both steps.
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
    // For a top-level window, w and h are outer sizes, so the frame is taken off. A frame 410 wide
    // around a 400-wide widget gives fw 10, and w = 400 asks for 390.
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
  // SWP_NOMOVE and SWP_NOSIZE keep the current values, read in the same parent-relative
  // coordinates Move uses. Flags not tested here have no effect.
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
  // With both SHOW and HIDE set, the window ends hidden.
  if (flags & SWP_HIDEWINDOW) Show(SW_HIDE);
}

void Window::SetClientSize(int w, int h) {
  if (!host_) return;
  const int in = host_->Inset();
  // The outer size is the client size plus the inset on both sides plus each shown scroll bar.
  // With inset 2 and the vertical bar shown, w = 100 becomes 104 + kScrollBarSize.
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
      // Hiding clears WS_VISIBLE and returns without OnResized; every other command sets
      // WS_VISIBLE.
      host_->hide();
      style_ &= ~WS_VISIBLE;
      return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: host_->showMinimized(); break;
    case SW_SHOWMAXIMIZED: host_->showMaximized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // Restoring a child simply shows it.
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
  // WM_ENABLE is sent only on a real change, after the style already holds the new state.
  if (was != on) SendMessage(this, WM_ENABLE, on ? 1 : 0, 0);
}

// Read from the style bit, not from Qt's enabled state, because a top-level host is never disabled
// in Qt.
bool Window::IsEnabled() const { return host_ && !(style_ & WS_DISABLED); }

void Window::BringToFront() {
  if (!host_) return;
  // Acts on the top-level widget holding the window, restoring it first when minimized.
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
  // destroying_ stops re-entry from handlers of the messages sent below.
  if (destroying_ || !IsWindow(this)) return;
  destroying_ = true;
  if (R().caret.owner == this) DestroyCaret();
  if (GetCapture() == this) ReleaseCapture();
  // WM_DESTROY reaches the window while its children still live. Children are destroyed from a
  // copy because each one removes itself from children_, and WM_NCDESTROY comes after all of them.
  SendMessage(this, WM_DESTROY, 0, 0);
  std::vector<HWND> kids = children_;
  for (HWND c : kids) c->Destroy();
  SendMessage(this, WM_NCDESTROY, 0, 0);
  if (parent_ && IsWindow(parent_)) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  if (R().focus == this) R().focus = nullptr;
  // From here IsWindow is false for every handle to this window.
  R().live.erase(serial_);
  if (host_) {
    // Qt timers are stopped so no timer message reaches the dying window.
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
    // The release callback is cleared before it is called, so it runs only once.
    void (*release)(void*) = releaseUserData_;
    releaseUserData_ = nullptr;
    void* record = userData_;
    userData_ = nullptr;
    release(record);
  }
  // The host is deleted later from the event loop, and the Window goes with it.
  if (host_) host_->deleteLater();  // deletes this Window with it
}

// The release function is called with p once, when the window is finally destroyed.
void Window::SetOwnedUserData(void* p, void (*release)(void*)) {
  userData_ = p;
  releaseUserData_ = release;
}

void Window::SetFocus() {
  // A window destroyed during a message it is still finishing takes nothing
  // program-wide again: focus, capture, timers, the caret.
  if (!host_ || !IsWindow(this)) return;
  HWND old = GetFocus();
  if (old != this) {
    // Focus moves before the messages, so GetFocus inside WM_KILLFOCUS already returns the new
    // window. WM_KILLFOCUS carries the new window and WM_SETFOCUS the old one. The observer hears
    // only if focus still rests here after both handlers.
    R().focus = this;
    if (old) SendMessage(old, WM_KILLFOCUS, HandleToParam(this), 0);
    if (IsWindow(this)) SendMessage(this, WM_SETFOCUS, HandleToParam(old), 0);
    if (IsWindow(this) && R().focus == this) NotifyFocusObserver(this);
  }
  // Qt focus is set even when the window already had it.
  if (host_) host_->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const { return GetFocus() == this; }

void Window::SetCapture() {
  if (!IsWindow(this)) return;
  HWND old = GetCapture();
  if (old == this) return;
  // Capture is kept in the program's own state; no Qt mouse grab is taken here. The previous
  // holder's WM_CAPTURECHANGED carries the new holder in lParam.
  R().capture = this;
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, HandleToParam(this));
}

void Window::SetCursor(const Cursor& c) {
  if (host_ && !c.IsNull()) host_->setCursor(c.impl()->cursor);
}

}  // namespace platform
