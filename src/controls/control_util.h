// Small arithmetic and window helpers shared by the custom controls: rounding
// as the layout rules round, the next tab stop in a parent, notifications.
#pragma once

#include <cstdint>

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

}  // namespace mirt
