#include "controls/control_util.h"

#include <cmath>
#include <string>
#include <limits>
#include <vector>

#include "platform/std_controls.h"

namespace mirt {

using namespace platform;

std::int64_t RoundHalfEvenDiv(std::int64_t num, std::int64_t den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t q = num / den, r = num % den;
  if (r < 0) {
    q -= 1;
    r += den;
  }  // floor division
  const std::int64_t twice = 2 * r;
  if (twice > den || (twice == den && (q & 1))) ++q;
  return q;
}

int RoundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  const double lim = static_cast<double>(std::numeric_limits<int>::max());
  if (v > lim) return std::numeric_limits<int>::max();
  if (v < -lim) return -std::numeric_limits<int>::max();
  return static_cast<int>(std::nearbyint(v));
}

HWND NextTabStop(HWND parent, HWND from, bool previous) {
  if (!IsWindow(parent)) return from;
  std::vector<HWND> stops;
  for (HWND c : parent->Children())
    if ((c->Style() & WS_TABSTOP) && c->IsEnabled() && (c->Style() & WS_VISIBLE)) stops.push_back(c);
  if (stops.empty()) return from;
  int at = -1;
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == from) at = static_cast<int>(i);
  const int n = static_cast<int>(stops.size());
  if (at < 0) return previous ? stops.back() : stops.front();
  return stops[static_cast<size_t>(((previous ? at - 1 : at + 1) % n + n) % n)];
}

void NotifyParent(HWND parent, int id, int code, HWND control) {
  if (IsWindow(parent))
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(id & 0xFFFF, code & 0xFFFF), HandleToParam(control));
}

void CenterWindowOver(HWND owner, HWND window, int yOffset) {
  if (!IsWindow(window)) return;
  const RECT wr = window->WindowRect();
  const RECT orc = IsWindow(owner) ? owner->WindowRect() : GetWorkArea();
  const int ww = wr.Width(), wh = wr.Height();
  int x = orc.left + orc.Width() / 2 - ww / 2;
  int y = orc.top + orc.Height() / 2 - wh / 2 + yOffset;
  for (const RECT& edge : {orc, GetWorkArea()}) {
    if (x < edge.left) x = edge.left;
    if (x + ww > edge.right) x = edge.right - ww;
    if (y < edge.top) y = edge.top;
    if (y + wh > edge.bottom) y = edge.bottom - wh;
  }
  window->SetPos(x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool SetToolTip(HWND control, const std::string& text) {
  if (!IsWindow(control)) return false;
  SetToolTipText(control, text);
  return true;
}

}  // namespace mirt
