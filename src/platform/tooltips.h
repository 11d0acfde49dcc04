// Tooltips: one text per control, shown while tooltips are switched on,
// program-wide or for one window.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace platform {

void SetToolTipText(HWND control, const std::string& text);
std::string GetToolTipText(HWND control);
void SetToolTipsActive(bool on);
bool ToolTipsActive();
// A window (a dialog with its own tooltip control) whose controls' tooltips
// are switched apart from the program-wide switch.
void SetWindowToolTipsActive(HWND window, bool on);
// Whether hovering control shows its tooltip now.
bool ToolTipShows(HWND control);

}  // namespace platform
