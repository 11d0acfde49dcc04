/*
 * Integer and floating rounding, tab-stop cycling, parent notification, window placement and WCAG
 * contrast arithmetic for the custom controls. The colour helpers build on ContrastRatio:
 * FocusMarkColour and ReadableSelectionFill each step a colour towards a target and stop at the
 * first step that meets their ratio.
 */
#include "controls/control_util.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>
#include <vector>

#include "platform/std_controls.h"
#include "platform/sys_colors.h"

namespace mirt {

using namespace platform;

std::int64_t RoundHalfEvenDiv(std::int64_t num, std::int64_t den) {
  // Flipping both signs keeps the quotient the same and lets the rest assume den > 0.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t q = num / den, r = num % den;
  // C++ division truncates towards zero; this turns it into floor division so that r is in [0,
  // den). Example: -5 / 2 first gives q = -2, r = -1, corrected to q = -3, r = 1.
  if (r < 0) {
    q -= 1;
    r += den;
  }  // floor division
  const std::int64_t twice = 2 * r;
  // Halves go to the even neighbour: 5 / 2 has twice == den with q = 2 even, so 2; 7 / 2 has q = 3
  // odd, so 4; -5 / 2 has q = -3 odd, so -2.
  if (twice > den || (twice == den && (q & 1))) ++q;
  return q;
}

int RoundHalfEven(double v) {
  // NaN and infinities give 0; values out of range saturate to plus or minus INT_MAX (never
  // INT_MIN) before the cast, which would otherwise be undefined.
  if (!std::isfinite(v)) return 0;
  const double lim = static_cast<double>(std::numeric_limits<int>::max());
  if (v > lim) return std::numeric_limits<int>::max();
  if (v < -lim) return -std::numeric_limits<int>::max();
  // nearbyint follows the current floating rounding mode, which by default is to nearest with ties
  // to even.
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
  // Adding n before the second modulo keeps the index non-negative: at = 0 going back gives (-1 %
  // n + n) % n = n - 1. When from is the only stop, this returns from itself.
  return stops[static_cast<size_t>(((previous ? at - 1 : at + 1) % n + n) % n)];
}

void NotifyParent(HWND parent, int id, int code, HWND control) {
  // Id and code are each masked to 16 bits so that neither spills into the other half of wParam.
  if (IsWindow(parent)) SendMessage(parent, WM_COMMAND, MAKEWPARAM(id & 0xFFFF, code & 0xFFFF), HandleToParam(control));
}

void CenterWindowOver(HWND owner, HWND window, int yOffset) {
  if (!IsWindow(window)) return;
  const RECT wr = window->WindowRect();
  const RECT orc = IsWindow(owner) ? owner->WindowRect() : GetWorkArea();
  const int ww = wr.Width(), wh = wr.Height();
  int x = orc.left + orc.Width() / 2 - ww / 2;
  int y = orc.top + orc.Height() / 2 - wh / 2 + yOffset;
  // The owner's rectangle is applied first and the work area last, so the work area wins. Within
  // one edge the right and bottom checks run last, so a window larger than the edge ends up flush
  // with its right or bottom side.
  for (const RECT& edge : {orc, GetWorkArea()}) {
    if (x < edge.left) x = edge.left;
    if (x + ww > edge.right) x = edge.right - ww;
    if (y < edge.top) y = edge.top;
    if (y + wh > edge.bottom) y = edge.bottom - wh;
  }
  window->SetPos(x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

namespace {

double Linear(int channel) {
  const double c = channel / 255.0;
  // The sRGB transfer function, turning a 0 to 255 channel into linear light for the luminance
  // weights below.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF c) {
  return 0.2126 * Linear(GetRValue(c)) + 0.7152 * Linear(GetGValue(c)) + 0.0722 * Linear(GetBValue(c));
}

}  // namespace

double ContrastRatio(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF FocusMarkColour(COLORREF face) {
  constexpr double kVisible = 3.0;
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF;
  // Towards white on a dark face, towards black on a light one, a tenth at a
  // time: the hue stays the highlight's as long as it can.
  const bool darkFace = ContrastRatio(face, RGB(255, 255, 255)) > ContrastRatio(face, RGB(0, 0, 0));
  const int target = darkFace ? 255 : 0;
  for (int tenth = 0; tenth <= 10; ++tenth) {
    // tenth 0 is the highlight itself and tenth 10 the pure target; integer division truncates
    // each intermediate channel.
    auto mix = [&](int channel) { return channel + (target - channel) * tenth / 10; };
    const COLORREF c = RGB(mix(GetRValue(highlight)), mix(GetGValue(highlight)), mix(GetBValue(highlight)));
    if (ContrastRatio(c, face) >= kVisible) return c;
  }
  return RGB(target, target, target);
}

COLORREF ReadableSelectionFill(COLORREF fill, COLORREF page) {
  constexpr double kReadable = 4.5;
  const COLORREF white = RGB(255, 255, 255);
  const COLORREF inverse = ~page & 0xFFFFFF;
  for (int step = 0; step <= 20; ++step) {
    auto mix = [&](int channel) { return channel - channel * step / 20; };
    const COLORREF c = RGB(mix(GetRValue(fill)), mix(GetGValue(fill)), mix(GetBValue(fill)));
    // Each candidate is judged as the row would show it, OR-ed with the inverse page colour,
    // against white text.
    if (ContrastRatio(white, c | inverse) >= kReadable) return c;
  }
  // Reached only when even step 20 fails the ratio; RGB(0, 0, 0) equals that step's colour.
  return RGB(0, 0, 0);
}

bool SetToolTip(HWND control, const std::string& text) {
  if (!IsWindow(control)) return false;
  SetToolTipText(control, text);
  return true;
}

}  // namespace mirt
