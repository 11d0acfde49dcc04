/*
 * Forwards the main window's grid operations to the topic grid window, most of them doing nothing
 * while no grid exists. The grid pulls each row's record through the Rows source; SetList points
 * it at a list and Clear empties it.
 */
#include "app/grid_link.h"

#include <algorithm>

namespace mirt {

using namespace platform;

std::string_view GridLink::Rows::Record(int row) const {
  // A null list or a row outside it gives an empty view, which is how a row past the list's end
  // paints empty.
  if (!list || row < 0 || static_cast<size_t>(row) >= list->size()) return std::string_view();
  return (*list)[static_cast<size_t>(row)];
}

bool GridLink::Create(HWND parent, int id, int x, int y, int w, int h) {
  hwnd_ = CreateVList32(parent, id, x, y, w, h, false);
  // Hands the new grid this link's row source with no rows.
  Clear();
  return hwnd_ != nullptr;
}

void GridLink::SetForumNames(const std::vector<std::string>& names) {
  if (hwnd_) SetGridForumNames(hwnd_, names);
}

void GridLink::SetColumnHeaders(const std::array<platform::HWND, 4>& headers) {
  if (hwnd_) SetGridColumnHeaders(hwnd_, headers);
}

void GridLink::SetList(const TopicList& list, int64_t last) {
  rows_.list = &list;
  // The clamp keeps the int cast in range: a last of 5000000000 becomes 0x7FFFFFFE, and anything
  // below -1 becomes -1, meaning no rows.
  SetGridRowSource(hwnd_, &rows_, static_cast<int>(std::clamp<int64_t>(last, -1, 0x7FFFFFFE)));
}

void GridLink::Clear() {
  rows_.list = nullptr;
  SetGridRowSource(hwnd_, &rows_, -1);
}

void GridLink::Refresh() {
  if (hwnd_) SendMessage(hwnd_, VLM_UPDATE, 0, 0);
}

int GridLink::Selection() const { return hwnd_ ? static_cast<int>(SendMessage(hwnd_, VLM_GETCURSEL, 0, 0)) : -1; }

void GridLink::SetSelection(int64_t row) {
  if (hwnd_) SendMessage(hwnd_, VLM_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void GridLink::SetTopIndex(int64_t row) {
  if (hwnd_) SendMessage(hwnd_, VLM_SETTOPINDEX, static_cast<WPARAM>(row), 0);
}

int GridLink::RowCount() const { return GridRowCount(hwnd_); }

std::string GridLink::CellText(int row, GridColumn column) const { return GridCellText(hwnd_, row, column); }

}  // namespace mirt
