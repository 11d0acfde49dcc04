// The three-dimensional progress bar (window class PGBAR3D): a bar shaded
// like a cylinder in one of eight colour schemes, filling in four
// directions, with a text that changes colour where the bar passes under it.
#pragma once

#include <array>
#include <string>

#include "platform/window.h"

namespace mirt {

using platform::UINT;
using platform::WM_USER;

constexpr UINT P3DM_SETRANGE = WM_USER + 100;
constexpr UINT P3DM_STEPUP = WM_USER + 103;
constexpr UINT P3DM_STEPDOWN = WM_USER + 104;
constexpr UINT P3DM_SETPOS = WM_USER + 105;
constexpr UINT P3DM_BUILDBAR = WM_USER + 109;
constexpr UINT P3DM_REDRAW = WM_USER + 110;
constexpr UINT P3DM_GETRANGE = WM_USER + 120;
constexpr UINT P3DM_GETPOS = WM_USER + 121;
constexpr UINT P3DM_GETTEXTMODE = WM_USER + 122;
constexpr UINT P3DM_GETTEXTFORMAT = WM_USER + 123;
constexpr UINT P3DM_GETBARTEXTCOLOR = WM_USER + 124;
constexpr UINT P3DM_GETBACKTEXTCOLOR = WM_USER + 125;
constexpr UINT P3DM_GETBACKCOLOR = WM_USER + 126;
constexpr UINT P3DM_GETSCHEME = WM_USER + 127;
constexpr UINT P3DM_GETDIRECTION = WM_USER + 128;
constexpr UINT P3DM_GETSHADING = WM_USER + 129;
constexpr UINT P3DM_GETTEXTANGLE = WM_USER + 130;
constexpr UINT P3DM_SETTEXTMODE = WM_USER + 150;  // the mode travels in lParam
constexpr UINT P3DM_SETBARTEXT = WM_USER + 151;   // wParam: const char*
constexpr UINT P3DM_SETBACKTEXT = WM_USER + 152;  // wParam: const char*
constexpr UINT P3DM_SETTEXTFORMAT = WM_USER + 153;
constexpr UINT P3DM_SETBARTEXTCOLOR = WM_USER + 154;
constexpr UINT P3DM_SETBACKTEXTCOLOR = WM_USER + 155;
constexpr UINT P3DM_SETBACKCOLOR = WM_USER + 156;
constexpr UINT P3DM_SETSCHEME = WM_USER + 157;
constexpr UINT P3DM_SETDIRECTION = WM_USER + 159;
constexpr UINT P3DM_SETSHADING = WM_USER + 160;
constexpr UINT P3DM_SETTEXTANGLE = WM_USER + 161;

constexpr const char* kProgressBarClass = "PGBAR3D";
constexpr int kMaxBarText = 254;

void InitPGBar3DClass();
// With inDialogUnits, x, y, width and height are in the parent dialog's units.
platform::HWND CreatePGBar3D(platform::HWND parent, int id, const std::string& text, int x, int y, int width,
                             int height, platform::DWORD style, platform::DWORD exStyle, bool inDialogUnits);

// Entries 1 to 192: eight schemes of 24 shades, darkest first; entry 0 unused.
std::array<platform::COLORREF, 193> BarColourTable();

}  // namespace mirt
