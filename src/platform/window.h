// Native windows that run a message procedure, in the manner of Win32 windows:
// window classes, SendMessage/PostMessage, subclassing by replacing the
// procedure, and the per-window services (painting, timers, capture, focus,
// caret, cursors, scroll bars). Qt input reaches the procedure as WM_*
// messages packed as Win32 packs them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/win_types.h"

namespace platform {

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// lParam of WM_CREATE.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HWND hwndParent = nullptr;
  int id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string name;
  std::string className;
};

// Cursors: the standard shapes and the program's own by resource name.
enum class StdCursor { Arrow, IBeam, Wait, Cross, SizeAll, SizeWE, SizeNS, Hand, No };
class Cursor {
 public:
  Cursor() = default;
  static Cursor Standard(StdCursor c);
  // A cursor picture from the resources ("HAND", "CursorRight", ...);
  // IsNull() when there is none.
  static Cursor Load(const std::string& name);
  bool IsNull() const { return !impl_; }
  struct Impl;
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<Impl> impl_;
};

// Registers a window class. classStyle takes CS_DBLCLKS. background is the
// colour WM_ERASEBKGND fills with in DefWindowProc (a COLOR_* index + 1, or 0
// for none). Registering a name again replaces the class for new windows.
void RegisterWindowClass(const std::string& className, WindowProc proc, UINT classStyle = 0,
                         int background = COLOR_WINDOW + 1, StdCursor cursor = StdCursor::Arrow);
bool IsClassRegistered(const std::string& className);

// Creates a window of a registered class. For a child (WS_CHILD) x and y are
// in the parent's client coordinates, otherwise on the screen; w and h are the
// outer size. Returns nullptr when the class is unknown or WM_CREATE returns -1.
HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& text, DWORD style, int x, int y,
                    int w, int h, HWND parent, int id, void* param = nullptr);

LRESULT DefWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CallWindowProc(const WindowProc& proc, HWND w, UINT msg, WPARAM wp, LPARAM lp);
// Calls the window's procedure at once; 0 when w is not a live window.
LRESULT SendMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// Queues the message; it runs from the event loop.
bool PostMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);
bool IsWindow(HWND w);

HWND GetFocus();
HWND GetCapture();
void ReleaseCapture();
HWND GetActiveWindow();
// Key state as GetKeyState reports it: bit 15 set while down, bit 0 the
// toggle of the lock keys.
short GetKeyState(int vk);
// For tests: force the state of a key until the next real key event for it.
void SetKeyStateForTest(int vk, bool down, bool toggled = false);
POINT GetCursorPos();
// Moves the mouse pointer (screen coordinates); tests use it for hover.
void SetCursorPos(int x, int y);
// Screen work area (the desktop without panels).
RECT GetWorkArea();
RECT GetScreenRect();

// Tells every top-level window that the program became active or inactive
// (WM_ACTIVATEAPP with wParam 1 or 0). The application object calls it when
// the desktop switches to or away from the program; tests call it directly.
void NotifyApplicationActive(bool active);

// The one caret of the program (Win32 keeps one per thread).
struct CaretInfo {
  HWND owner = nullptr;
  int width = 0, height = 0;
  POINT pos;
  int showCount = 0;  // visible when > 0
};
const CaretInfo& GetCaretInfo();

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Identity and procedure.
  int Id() const { return id_; }
  // Never given to another window; what HWND compares and IsWindow checks.
  uint64_t Serial() const { return serial_; }
  HWND Parent() const { return parent_; }
  const std::string& ClassName() const { return className_; }
  DWORD Style() const { return style_; }
  DWORD ExStyle() const { return exStyle_; }
  void SetStyle(DWORD style);
  UINT ClassStyle() const { return classStyle_; }
  const WindowProc& Proc() const { return proc_; }
  // Subclassing: installs proc and returns the previous one.
  WindowProc SetProc(WindowProc proc);
  // The extra window bytes: the address of a control's state record.
  void* UserData() const { return userData_; }
  void SetUserData(void* p) { userData_ = p; }
  // The same, with the record's end left to the window: release(p) runs once
  // the window is destroyed and none of its messages is running any more.
  // A notification may make the parent destroy the control that sent it;
  // the control's handler then still has its record when the call returns,
  // sees !IsWindow(itself) and ends its message without touching the window.
  void SetOwnedUserData(void* p, void (*release)(void*));
  const std::vector<HWND>& Children() const { return children_; }
  HWND GetDlgItem(int id) const;

  // Text (the caption of a top-level window).
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  const Font& GetFont() const { return font_; }
  void SetFont(const Font& f) { font_ = f; }

  // Geometry. Client coordinates start at the client area's top-left.
  RECT ClientRect() const;
  // Outer rectangle on the screen.
  RECT WindowRect() const;
  // Outer rectangle in the parent's client coordinates (screen for top-level).
  RECT RectInParent() const;
  POINT ClientToScreen(POINT p) const;
  POINT ScreenToClient(POINT p) const;
  void Move(int x, int y, int w, int h, bool repaint = true);
  void SetPos(int x, int y, int w, int h, UINT flags);
  // Sets the size of a top-level window from its client size.
  void SetClientSize(int w, int h);
  void Show(int cmd);
  bool IsVisible() const;
  bool IsZoomed() const;
  bool IsIconic() const;
  void Enable(bool on);
  bool IsEnabled() const;
  void BringToFront();
  void SetIcon(const Image& img);
  // Ends the window: WM_DESTROY to it and its children, then it is gone.
  void Destroy();

  // Painting. The window keeps a back store of its client area; the
  // procedure draws into it in WM_PAINT (BeginPaint/EndPaint) or at any time
  // through GetDC/ReleaseDC, and the screen shows the back store.
  void Invalidate(const RECT* r = nullptr, bool erase = true);
  void Validate();
  bool HasInvalidArea() const;
  // Runs WM_PAINT now when part of the window is invalid.
  void Update();
  Surface& BeginPaint(RECT* paintRect = nullptr);
  void EndPaint();
  Surface& GetDC();
  void ReleaseDC();
  // The client area as it now looks (back store plus caret), for tests and
  // screenshots; with children drawn in when includeChildren.
  Image Grab(bool includeChildren = false);

  // Input.
  void SetFocus();
  bool HasFocus() const;
  void SetCapture();
  void SetTimer(UINT id, UINT ms);
  void KillTimer(UINT id);
  void SetCursor(const Cursor& c);

  // Scroll bars of a window with WS_VSCROLL / WS_HSCROLL.
  int SetScrollInfo(int bar, const SCROLLINFO& si, bool redraw = true);
  bool GetScrollInfo(int bar, SCROLLINFO& si) const;
  void ShowScrollBar(int bar, bool show);
  bool IsScrollBarVisible(int bar) const;
  // Marks across the track of a scroll bar, one at each position (in the
  // bar's range) of the list, in colour; an empty list removes them.
  void SetScrollMarks(int bar, std::vector<int> positions, COLORREF colour);
  // The scroll bar as it is shown (a null image when it is hidden).
  Image GrabScrollBar(int bar);

  // Caret (one for the program; these act when this window owns it).
  void CreateCaret(int width, int height);
  void SetCaretPos(int x, int y);
  void ShowCaret();
  void HideCaret();
  void DestroyCaret();

  struct Host;
  Host* host() const { return host_; }

 private:
  friend HWND CreateWindowEx(DWORD, const std::string&, const std::string&, DWORD, int, int, int, int, HWND, int,
                             void*);
  friend LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend class MessageScope;
  Window() = default;
  // Once destroyed and no message of it runs: the owned record goes and the
  // host (with this object) is deleted from the event loop.
  void FinishDestroyed();

  int id_ = 0;
  uint64_t serial_ = 0;
  HWND parent_ = nullptr;
  std::string className_;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  UINT classStyle_ = 0;
  int background_ = 0;
  WindowProc proc_;
  void* userData_ = nullptr;
  std::vector<HWND> children_;
  std::string text_;
  Font font_;
  Host* host_ = nullptr;
  bool destroying_ = false;
  // Calls of the procedure now running (SendMessage nests them).
  int running_ = 0;
  void (*releaseUserData_)(void*) = nullptr;
};

}  // namespace platform
