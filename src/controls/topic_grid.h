// The topic grid (window class MIRTVLIST32): rows of topic, name, date and
// forum read in place from the owner's topic records, with one selected row.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

// Rows that the grid asks its owner for, one at a time, instead of reading
// them from an array: a list that grows or moves while it is shown is then
// never read at an old address. Record(row) is asked only for 0 <= row <= the
// last index handed over; the view it returns must stay valid until the next
// call on the source.
class GridRowSource {
 public:
  virtual std::string_view Record(int row) const = 0;

 protected:
  ~GridRowSource() = default;
};

// VLM_SETLIST with the rows read through source: the selection and the top row
// are reset, and VLM_UPDATE shows the list. source must stay valid until the
// grid is given another list or destroyed; a null source or a negative last
// index is an empty list.
void SetGridRowSource(platform::HWND grid, const GridRowSource* source, int lastIndex);

// The grid's columns, left to right.
enum class GridColumn { kTopic = 0, kName = 1, kDate = 2, kForum = 3 };

// What the grid lists, as it paints it: the number of rows (0 when empty) and
// the text of a cell ("" for a row or column outside the list). The selected
// row is VLM_GETCURSEL's.
int GridRowCount(platform::HWND grid);
std::string GridCellText(platform::HWND grid, int row, GridColumn column);

// Registers the class (again, harmlessly) and creates a grid. With
// asDialogControl, x, y, width and height are in the dialog's units and the
// grid gets a sunken client edge. Returns nullptr on failure.
platform::HWND CreateVList32(platform::HWND parent, int id, int x, int y, int width, int height, bool asDialogControl);

// The buttons over the grid's columns, left to right: their texts name the
// columns to a screen reader. They must be windows or null.
void SetGridColumnHeaders(platform::HWND grid, const std::array<platform::HWND, 4>& headers);

// The Forum column's texts: names[n - 1] for forum n; a forum past the end
// shows no text (forums 1 to 4 have the built-in names until set; an archive
// may name its forums). The grid keeps a copy and repaints.
void SetGridForumNames(platform::HWND grid, const std::vector<std::string>& names);

}  // namespace mirt
