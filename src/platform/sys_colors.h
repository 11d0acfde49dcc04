// System colours (GetSysColor) taken from the desktop's palette, so a dark
// theme reaches the program's own controls too.
#pragma once

#include "platform/win_types.h"

namespace platform {

COLORREF GetSysColor(int index);

// Whether a colour is on the dark side (its luma below the middle grey).
bool IsDarkColor(COLORREF c);

}  // namespace platform
