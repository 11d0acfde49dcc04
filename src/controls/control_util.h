// Small arithmetic and window helpers shared by the custom controls and the
// program's windows: rounding as the layout rules round, the next tab stop in
// a parent, notifications, placing a window over its owner, tooltips.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace mirt {

// num / den rounded to the nearest integer, halves to even (den > 0).
std::int64_t RoundHalfEvenDiv(std::int64_t num, std::int64_t den);
// A real rounded to the nearest integer, halves to even.
int RoundHalfEven(double v);

// The control after (or before, with previous) `from` among the parent's
// visible, enabled children with WS_TABSTOP, wrapping around; `from` itself
// when there is no other.
platform::HWND NextTabStop(platform::HWND parent, platform::HWND from, bool previous);

// Sends WM_COMMAND with MAKELONG(id, code) and the control to its parent.
void NotifyParent(platform::HWND parent, int id, int code, platform::HWND control);

// Moves window to the middle of owner (yOffset lower), kept inside the owner's
// rectangle and then the work area.
void CenterWindowOver(platform::HWND owner, platform::HWND window, int yOffset);

// The contrast ratio of two colours as WCAG defines it, from 1 to 21:
// (L1 + 0.05) / (L2 + 0.05) of their relative luminances, lighter first.
double ContrastRatio(platform::COLORREF a, platform::COLORREF b);
// The colour of the keyboard focus ring on a face: the desktop's highlight
// colour when it stands out from the face by at least 3:1, else that colour
// lightened (on a dark face) or darkened (on a light one) just enough.
platform::COLORREF FocusMarkColour(platform::COLORREF face);
// The fill of a row selection drawn with R2_MERGEPENNOT over black text on
// page: the row shows white text on (fill | ~page). Returns fill, darkened
// a twentieth at a time towards black until that text reads at 4.5:1.
platform::COLORREF ReadableSelectionFill(platform::COLORREF fill, platform::COLORREF page);

// Registers (or replaces) the tooltip text of control.
bool SetToolTip(platform::HWND control, const std::string& text);

}  // namespace mirt
