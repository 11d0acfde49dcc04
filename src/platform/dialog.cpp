#include "platform/dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>
#include <unordered_map>

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/qt_bridge.h"
#include "platform/sys_colors.h"
#include "platform/window_host.h"

namespace platform {

namespace {

struct DialogState {
  DialogProc proc;
  DialogUnits units;
  bool initialised = false;
  bool ended = false;
  int result = IDCANCEL;
  std::vector<ACCEL> accelerators;
};

std::unordered_map<HWND, DialogState>& Dialogs() {
  static std::unordered_map<HWND, DialogState> d;
  return d;
}

// Rounded as MulDiv rounds: halves away from zero.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  long long n = static_cast<long long>(a) * b;
  long long q = (std::llabs(n) + std::llabs(static_cast<long long>(c)) / 2) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(((n < 0) != (c < 0)) ? -q : q);
}

constexpr const char* kDialogClass = "#32770";

LRESULT DefDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = Dialogs().find(w);
  if (it != Dialogs().end() && it->second.initialised && it->second.proc) {
    DialogProc proc = it->second.proc;
    if (proc(w, msg, wp, lp)) return msg == WM_ERASEBKGND ? 1 : 0;
  }
  switch (msg) {
    case WM_CLOSE: SendMessage(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); return 0;
    case WM_NCDESTROY: Dialogs().erase(w); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

void EnsureClass() {
  if (!IsClassRegistered(kDialogClass)) RegisterWindowClass(kDialogClass, DefDlgProc, 0, COLOR_BTNFACE + 1);
}

bool AccelMatches(const ACCEL& a, int vk) {
  if (!(a.fVirt & FVIRTKEY)) return false;
  if (a.key != vk) return false;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  return shift == ((a.fVirt & FSHIFT) != 0) && ctrl == ((a.fVirt & FCONTROL) != 0) && alt == ((a.fVirt & FALT) != 0);
}

bool InDialog(HWND dlg, HWND w) {
  for (HWND p = w; p; p = p->Parent())
    if (p == dlg) return true;
  return false;
}

// The modal loop's key routing: TranslateAccelerator, then IsDialogMessage.
class KeyRouter : public QObject {
 public:
  explicit KeyRouter(HWND dlg) : dlg_(dlg) {}
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    if (!IsWindow(dlg_) || !dlg_->host()) return false;
    auto* widget = qobject_cast<QWidget*>(obj);
    if (!widget || widget->window() != dlg_->host()->window()) return false;
    // A disabled window takes no keys: no accelerator, no dialog key.
    if (!widget->isEnabled() || !InputAllowed(widget)) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    NoteModifiers(ke->modifiers());
    const int vk = VirtualKeyFromQt(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
    if (!vk) return false;
    const bool down = e->type() == QEvent::KeyPress;
    NoteKey(vk, down);
    return down && TranslateDialogKey(dlg_, vk, true);
  }

 private:
  HWND dlg_;
};

}  // namespace

const Font& DialogFont() {
  static Font f = Font::FromPoints("MS Sans Serif", 8);
  return f;
}

DialogUnits GetDialogUnits(const Font& font) {
  DialogUnits u;
  const SIZE s = font.TextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  u.baseX = std::max(1, (s.cx / 26 + 1) / 2);
  u.baseY = std::max(1, font.Metrics().tmHeight);
  return u;
}

int DluToPixelsX(int dlu, const DialogUnits& u) { return MulDivRound(dlu, u.baseX, 4); }
int DluToPixelsY(int dlu, const DialogUnits& u) { return MulDivRound(dlu, u.baseY, 8); }

namespace {
// Pixels back to dialog units, halves to even.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

int PixelsToDluX(int px, const DialogUnits& u) { return RoundHalfEven(px * 4.0 / u.baseX); }
int PixelsToDluY(int px, const DialogUnits& u) { return RoundHalfEven(px * 8.0 / u.baseY); }

RECT MapDialogRect(const RECT& r, const DialogUnits& u) {
  return RECT{DluToPixelsX(r.left, u), DluToPixelsY(r.top, u), DluToPixelsX(r.right, u), DluToPixelsY(r.bottom, u)};
}

HWND CreateDialogWindow(const std::string& caption, DWORD style, int x, int y, int w, int h, HWND owner,
                        DialogProc proc, const Font& font) {
  EnsureClass();
  const DialogUnits u = GetDialogUnits(font);
  const int cw = DluToPixelsX(w, u), ch = DluToPixelsY(h, u);
  HWND dlg = CreateWindowEx(0, kDialogClass, caption, style & ~WS_VISIBLE & ~WS_CHILD, DluToPixelsX(x, u),
                            DluToPixelsY(y, u), cw, ch, owner, 0);
  if (!dlg) return nullptr;
  dlg->SetFont(font);
  dlg->SetClientSize(cw, ch);
  if (style & DS_CENTER) {
    RECT area = owner && IsWindow(owner) ? owner->WindowRect() : GetWorkArea();
    RECT wr = dlg->WindowRect();
    dlg->Move(area.left + (area.Width() - wr.Width()) / 2, area.top + (area.Height() - wr.Height()) / 2, wr.Width(),
              wr.Height(), false);
  } else {
    dlg->Move(DluToPixelsX(x, u), DluToPixelsY(y, u), dlg->WindowRect().Width(), dlg->WindowRect().Height(), false);
  }
  DialogState& st = Dialogs()[dlg];
  st.proc = std::move(proc);
  st.units = u;
  return dlg;
}

DialogUnits GetWindowDialogUnits(HWND dlg) {
  auto it = Dialogs().find(dlg);
  return it != Dialogs().end() ? it->second.units : GetDialogUnits(DialogFont());
}

// The first control that Tab reaches: a visible, enabled tab stop, looking
// into control containers.
HWND FirstTabStop(HWND parent) {
  for (HWND c : parent->Children()) {
    if (!c->IsVisible() || !c->IsEnabled()) continue;
    if (c->Style() & WS_TABSTOP) return c;
    if (c->ExStyle() & WS_EX_CONTROLPARENT)
      if (HWND inner = FirstTabStop(c)) return inner;
  }
  return nullptr;
}

void CollectControls(HWND parent, std::vector<HWND>& out) {
  for (HWND c : parent->Children()) {
    out.push_back(c);
    if (c->ExStyle() & WS_EX_CONTROLPARENT) CollectControls(c, out);
  }
}

// True when text marks ch as its mnemonic ("&Find" for F; "&&" is a plain &).
bool HasMnemonic(const std::string& text, int vk) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::toupper(static_cast<unsigned char>(text[i + 1])) == vk;
  }
  return false;
}

// Alt with a letter or digit: the next control after the focus whose text
// marks that key. A button is clicked, a label hands the focus to the tab
// stop after it, any other control takes the focus.
bool PressMnemonic(HWND dlg, int vk) {
  std::vector<HWND> all;
  CollectControls(dlg, all);
  const HWND focus = GetFocus();
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == focus) start = i + 1;
  for (size_t k = 0; k < all.size(); ++k) {
    const size_t i = (start + k) % all.size();
    HWND c = all[i];
    if (!c->IsVisible() || !c->IsEnabled() || !HasMnemonic(c->Text(), vk)) continue;
    constexpr LRESULT kDlgcButton = 0x2000;
    if (c->ClassName() == "STATIC") {
      for (size_t j = i + 1; j < all.size(); ++j) {
        if ((all[j]->Style() & WS_TABSTOP) && all[j]->IsVisible() && all[j]->IsEnabled()) {
          all[j]->SetFocus();
          break;
        }
      }
    } else if (c->ClassName() == "BUTTON" || (SendMessage(c, WM_GETDLGCODE, 0, 0) & kDlgcButton)) {
      SendMessage(c, 0x00F5 /* BM_CLICK */, 0, 0);
    } else {
      c->SetFocus();
    }
    return true;
  }
  return false;
}

bool TranslateDialogKey(HWND dlg, int vk, bool down) {
  auto it = Dialogs().find(dlg);
  if (it == Dialogs().end() || !down || !IsWindow(dlg) || !dlg->IsEnabled()) return false;
  for (const ACCEL& a : it->second.accelerators) {
    if (AccelMatches(a, vk)) {
      SendMessage(dlg, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
      return true;
    }
  }
  const bool alnum = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
  if (alnum && GetKeyState(VK_MENU) < 0 && GetKeyState(VK_CONTROL) >= 0) return PressMnemonic(dlg, vk);
  HWND focus = GetFocus();
  // The control is asked with the message that it would receive.
  MSG m;
  m.hwnd = focus;
  m.message = WM_KEYDOWN;
  m.wParam = static_cast<WPARAM>(vk);
  m.lParam = 1;
  const LRESULT code = focus && InDialog(dlg, focus)
                           ? SendMessage(focus, WM_GETDLGCODE, static_cast<WPARAM>(vk), reinterpret_cast<LPARAM>(&m))
                           : 0;
  if (code & DLGC_WANTALLKEYS) return false;
  if (vk == VK_ESCAPE) {
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    return true;
  }
  if (vk == VK_RETURN) {
    // Enter picks from an open drop-down list instead of pressing OK; the
    // combo box is asked, and its owner may act on the question.
    if (focus && InDialog(dlg, focus) && focus->ClassName() == "COMBOBOX" &&
        SendMessage(focus, 0x0157 /* CB_GETDROPPEDSTATE */, 0, 0))
      return false;
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    return true;
  }
  return false;
}

int RunModal(HWND dlg, const std::vector<ACCEL>& accelerators, int showCmd) {
  auto it = Dialogs().find(dlg);
  if (it == Dialogs().end()) return -1;
  it->second.accelerators = accelerators;
  it->second.initialised = true;
  HWND owner = dlg->Parent();
  const HWND focusBefore = GetFocus();
  SendMessage(dlg, WM_INITDIALOG, 0, 0);
  if (!IsWindow(dlg)) return Dialogs().count(dlg) ? Dialogs()[dlg].result : IDCANCEL;
  {
    RECT c = dlg->ClientRect();
    WPARAM kind = dlg->IsZoomed() ? SIZE_MAXIMIZED : dlg->IsIconic() ? SIZE_MINIMIZED : SIZE_RESTORED;
    SendMessage(dlg, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
  }
  ModalScope modal(owner, false, focusBefore);
  QPointer<QWidget> dialogWindow = dlg->host() ? dlg->host()->window() : nullptr;
  PushModalWindow(dialogWindow);
  if (IsWindow(dlg) && showCmd != SW_HIDE && !dlg->IsVisible()) dlg->Show(showCmd);
  // The dialog takes the keyboard as it opens, also where no window manager
  // hands it over.
  if (IsWindow(dlg) && dlg->IsVisible()) ShowActive(dialogWindow);
  if (IsWindow(dlg) && dlg->IsVisible() && owner) NotifyAccessibleEvent(dlg, AccEvent::DialogStart);
  // The dialog holds the focus while it is up: where WM_INITDIALOG put it,
  // else on its first tab stop.
  if (IsWindow(dlg) && dlg->IsVisible()) {
    HWND f = GetFocus();
    if (!f || !InDialog(dlg, f)) {
      HWND first = FirstTabStop(dlg);
      (first ? first : dlg)->SetFocus();
    }
  }

  KeyRouter router(dlg);
  qApp->installEventFilter(&router);
  int result = IDCANCEL;
  RunEventLoopUntil([&]() {
    auto d = Dialogs().find(dlg);
    return !IsWindow(dlg) || d == Dialogs().end() || d->second.ended;
  });
  qApp->removeEventFilter(&router);
  PopModalWindow(dialogWindow);
  auto d = Dialogs().find(dlg);
  if (d != Dialogs().end()) result = d->second.result;
  if (IsWindow(dlg)) dlg->Destroy();
  modal.End();
  // The owner becomes the active window again, as when Windows destroys an
  // active dialog (also when the owner was disabled all along, as under the
  // search's progress dialog); without it no window takes the keyboard.
  if (IsWindow(owner) && owner->IsVisible()) owner->BringToFront();
  return result;
}

void EndDialog(HWND dlg, int result) {
  auto it = Dialogs().find(dlg);
  if (it == Dialogs().end()) return;
  it->second.result = result;
  it->second.ended = true;
  WakeEventLoop();
}

}  // namespace platform
