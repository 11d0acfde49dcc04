// The main window's calls into the topic grid, in one place: the grid is its
// own window class, and the window lists topics in it, moves its selection and
// reads what it shows only through these operations.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/topic_list.h"
#include "controls/topic_grid.h"
#include "platform/window.h"

namespace mirt {

class GridLink {
 public:
  GridLink() = default;
  // The grid keeps the address of this link's row source.
  GridLink(const GridLink&) = delete;
  GridLink& operator=(const GridLink&) = delete;

  // Creates the grid in parent, in pixels, with an empty list; false when it
  // cannot be created.
  bool Create(platform::HWND parent, int id, int x, int y, int w, int h);
  platform::HWND Hwnd() const { return hwnd_; }
  // The Forum column's texts for forums 1 to 4.
  void SetForumNames(const std::vector<std::string>& names);
  // The buttons over the columns, which name them to a screen reader.
  void SetColumnHeaders(const std::array<platform::HWND, 4>& headers);

  // Lists records 0 to last of list (last < 0: none). The grid reads a record
  // when it paints its row, so list may grow, and its storage move, while it
  // is shown; a row past list's end shows empty. list must live until the next
  // SetList or Clear. The selection goes back to none and the top row to 0;
  // Refresh shows the list.
  void SetList(const TopicList& list, int64_t last);
  void SetList(TopicList&&, int64_t) = delete;
  // An empty list, with nothing left to read.
  void Clear();
  // Scroll bar and an immediate repaint.
  void Refresh();

  // The selected row, -1 for none.
  int Selection() const;
  // Neither scrolls nor repaints: Refresh follows. Past the end is the last
  // row, a negative row none.
  void SetSelection(int64_t row);
  // The first row shown, kept within the list.
  void SetTopIndex(int64_t row);

  // What the grid lists, as it paints it: the number of rows and a cell's
  // text ("" outside the list).
  int RowCount() const;
  std::string CellText(int row, GridColumn column) const;

 private:
  // Hands the grid the records of the list it was last given.
  class Rows : public GridRowSource {
   public:
    std::string_view Record(int row) const override;
    const TopicList* list = nullptr;
  };

  platform::HWND hwnd_ = nullptr;
  Rows rows_;
};

}  // namespace mirt
