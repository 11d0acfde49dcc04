#include "app/main_window.h"

#include <algorithm>

#include "app/settings.h"
#include "platform/dialog.h"

namespace mirt {

using namespace platform;

namespace {

constexpr int kDefaultClientW = 396;
constexpr int kDefaultClientH = 260;

}  // namespace

Placement MainWindowPlacement(const Settings& s, int baseX, int baseY, int workLeft, int workTop, int workRight,
                              int workBottom) {
  const DialogUnits u{baseX, baseY};
  const int workW = std::max(1, workRight - workLeft), workH = std::max(1, workBottom - workTop);
  Placement p;
  if (s.x == 0) {
    p.centred = true;
    p.clientW = DluToPixelsX(kDefaultClientW, u);
    p.clientH = DluToPixelsY(kDefaultClientH, u);
  } else {
    // A size that is no size at all falls back to the default one.
    p.clientW = DluToPixelsX(s.w > 0 ? std::min(s.w, 100000) : kDefaultClientW, u);
    p.clientH = DluToPixelsY(s.h > 0 ? std::min(s.h, 100000) : kDefaultClientH, u);
    p.x = DluToPixelsX(std::clamp(s.x, -100000, 100000), u);
    p.y = DluToPixelsY(std::clamp(s.y, -100000, 100000), u);
  }
  p.clientW = std::min(p.clientW, workW);
  p.clientH = std::min(p.clientH, workH);
  if (p.centred) {
    p.x = workLeft + (workW - p.clientW) / 2;
    p.y = workTop + (workH - p.clientH) / 2;
  } else {
    // Kept on the screen, whatever the file says.
    p.x = std::clamp(p.x, workLeft, workRight - p.clientW);
    p.y = std::clamp(p.y, workTop, workBottom - p.clientH);
  }
  return p;
}

void StoreWindowSettings(HWND mainWindow, Settings& s) {
  if (!IsWindow(mainWindow)) return;
  if (mainWindow->IsZoomed()) {
    s.showState = 3;
  } else if (mainWindow->IsIconic()) {
    s.showState = 2;
  } else {
    s.showState = 1;
    const DialogUnits u = GetWindowDialogUnits(mainWindow);
    const RECT wr = mainWindow->WindowRect();
    const RECT cr = mainWindow->ClientRect();
    s.x = PixelsToDluX(wr.left, u);
    s.y = PixelsToDluY(wr.top, u);
    s.w = PixelsToDluX(cr.right, u);
    s.h = PixelsToDluY(cr.bottom, u);
  }
}

void RunMainWindow(AppState& app, const MainWindowOptions& options) {
  bool painted = false;
  HWND dlg = nullptr;
  DialogProc proc = [&](HWND w, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_PAINT:
        if (!painted) {
          painted = true;
          if (options.quitAfterFirstPaint) PostMessage(w, WM_CLOSE, 0, 0);
        }
        return 0;
      case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL) {
          EndDialog(w, IDCANCEL);
          return 1;
        }
        return 0;
      case WM_DESTROY:
        StoreWindowSettings(w, app.settings);
        WriteSettings(app.settingsPath, app.settings);
        return 1;
      default:
        return 0;
    }
  };
  dlg = CreateDialogWindow(app.windowTitle, WS_OVERLAPPEDWINDOW | DS_SETFONT | DS_SETFOREGROUND | DS_3DLOOK, 0, 0,
                           kDefaultClientW, kDefaultClientH, nullptr, proc);
  if (!dlg) return;
  const DialogUnits u = GetWindowDialogUnits(dlg);
  const RECT work = GetWorkArea();
  const Placement p = MainWindowPlacement(app.settings, u.baseX, u.baseY, work.left, work.top, work.right, work.bottom);
  dlg->SetClientSize(p.clientW, p.clientH);
  const RECT wr = dlg->WindowRect();
  dlg->Move(p.x, p.y, wr.Width(), wr.Height(), false);
  dlg->SetIcon(Image::Load("DUDOZO"));
  if (options.created) options.created(dlg);

  const int show = app.settings.showState;
  if (show == 1 || show == 2 || show == 3) dlg->Show(show);
  RunModal(dlg, {}, SW_SHOW);
}

}  // namespace mirt
