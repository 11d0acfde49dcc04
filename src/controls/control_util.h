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

// Registers (or replaces) the tooltip text of control.
bool SetToolTip(platform::HWND control, const std::string& text);

}  // namespace mirt
