// Synthetic input for tests and the program's self-checks: real Qt events
// delivered to a window, so they travel the same road as a user's.
#pragma once

#include <string>

#include "platform/window.h"

namespace platform {

enum class MouseAction { Press, Release, DoubleClick, Move };
enum class MouseButton { None, Left, Right, Middle };

// (x, y) in the window's client coordinates; mk takes MK_SHIFT and MK_CONTROL.
void SimulateMouse(HWND w, MouseAction action, int x, int y, MouseButton button, WPARAM mk);
void SimulateWheel(HWND w, int x, int y, int delta, WPARAM mk = 0);
// A key press or release of virtual key vk; text is what the key types
// (Windows-1252). mk takes MK_SHIFT and MK_CONTROL; alt adds the Alt key.
void SimulateKey(HWND w, int vk, bool down, WPARAM mk, const std::string& text = "", bool alt = false);
// Text typed as Unicode (given as UTF-8), as a keyboard layout or an input
// method delivers characters that Windows-1252 may lack.
void SimulateUnicodeText(HWND w, const std::string& utf8);
// Puts Unicode text (given as UTF-8) on the clipboard, as another program may.
void PutUnicodeOnClipboard(const std::string& utf8);
// Drags the thumb of a window's scroll bar (SB_HORZ or SB_VERT) to pos, as
// a user holding it does, and lets it go when release is set.
void SimulateScrollThumb(HWND w, int bar, int pos, bool release);
// The window manager's close box on a top-level window.
void SimulateCloseBox(HWND w);
// A dark desktop palette (or the style's own again), as a dark theme gives
// it; windows made afterwards take their system colours from it.
void UseDarkPaletteForTest(bool dark);

}  // namespace platform
