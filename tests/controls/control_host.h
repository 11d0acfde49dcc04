// A top-level parent window for control tests that records what its
// children send it (WM_COMMAND codes and the button's drawing notices).
#pragma once

#include <algorithm>
#include <vector>

#include "platform/application.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace mirt_test {

struct Sent {
  platform::UINT msg;
  platform::WPARAM wp;
  platform::LPARAM lp;
};

struct HostLog {
  std::vector<Sent> sent;
  const platform::Brush* listBrush = nullptr;  // answer to WM_CTLCOLORLISTBOX
  int Count(platform::UINT msg, int code = -1) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) {
      return s.msg == msg && (code < 0 || platform::HIWORD(s.wp) == code);
    }));
  }
};

inline HostLog*& CurrentHostLog() {
  static HostLog* log = nullptr;
  return log;
}

inline platform::LRESULT HostProc(platform::HWND w, platform::UINT msg, platform::WPARAM wp, platform::LPARAM lp) {
  using namespace platform;
  if (HostLog* log = CurrentHostLog()) {
    if (msg == WM_COMMAND || msg == WM_NOTIFY || (msg >= WM_USER && msg < WM_USER + 0x400))
      log->sent.push_back(Sent{msg, wp, lp});
    if (msg == 0x0134 && log->listBrush) return reinterpret_cast<LRESULT>(log->listBrush);
  }
  return DefWindowProc(w, msg, wp, lp);
}

// Creates the host (hidden top-level window, 600 x 400) and installs log.
inline platform::HWND MakeHost(HostLog* log) {
  using namespace platform;
  CurrentHostLog() = log;
  RegisterWindowClass("CONTROLTESTHOST", HostProc, 0, COLOR_BTNFACE + 1);
  HWND host = CreateWindowEx(0, "CONTROLTESTHOST", "host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, 0);
  host->SetClientSize(600, 400);
  host->Show(SW_SHOW);
  return host;
}

inline void DropHost(platform::HWND host) {
  if (platform::IsWindow(host)) host->Destroy();
  CurrentHostLog() = nullptr;
  platform::DoEvents();
}

// 0x00RRGGBB of an image pixel as a COLORREF.
inline platform::COLORREF At(const platform::Image& img, int x, int y) {
  const auto p = img.Pixel(x, y);
  return platform::RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
}

}  // namespace mirt_test
