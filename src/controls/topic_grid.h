// The topic grid (window class MIRTVLIST32): rows of topic, name, date and
// forum read in place from the owner's topic records, with one selected row.
#pragma once

#include <array>
#include <string>

#include "controls/cell_text.h"

#include "platform/window.h"

namespace mirt {

using platform::UINT;
using platform::WM_USER;

// wParam: const std::string* to record 0 of the owner's list (the records stay
// the owner's and must outlive the grid's use of them); lParam: last index,
// negative = empty. Follow with VLM_UPDATE.
constexpr UINT VLM_SETLIST = WM_USER + 1;
constexpr UINT VLM_UPDATE = WM_USER + 2;
constexpr UINT VLM_GETCURSEL = WM_USER + 3;
constexpr UINT VLM_SETCURSEL = WM_USER + 4;
constexpr UINT VLM_GETTOPINDEX = WM_USER + 5;
constexpr UINT VLM_SETTOPINDEX = WM_USER + 6;
constexpr UINT VLM_RESETBUFFER = WM_USER + 7;

// Notification codes (high word of WM_COMMAND's wParam).
constexpr int VLN_SELSHOWN = 1;
constexpr int VLN_DBLCLK = 2;
constexpr int VLN_SETFOCUS = 4;
constexpr int VLN_KILLFOCUS = 5;
constexpr int VLN_RETURN = 0x414;
constexpr int VLN_SPACE = 0x415;
constexpr int VLN_DELETE = 0x416;

// Sent to the parent before each paint: wParam = the grid's memory
// platform::Surface*, lParam = the grid. A parent that wants another
// background returns a const platform::Brush* that stays valid; 0 keeps white.
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;

constexpr const char* kTopicGridClass = "MIRTVLIST32";

// Registers the class (again, harmlessly) and creates a grid. With
// asDialogControl, x, y, width and height are in the dialog's units and the
// grid gets a sunken client edge. Returns nullptr on failure.
platform::HWND CreateVList32(platform::HWND parent, int id, int x, int y, int width, int height, bool asDialogControl);

// The Forum column's texts for forums 1 to 4 (the built-in names until set; an
// archive may name its forums). The grid keeps a copy and repaints.
void SetGridForumNames(platform::HWND grid, const std::array<std::string, 4>& names);

}  // namespace mirt
