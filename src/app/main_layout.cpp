// The main window's layout: the grid's column headers, where each control
// goes when the window's size changes, and the boundary between the grid and
// the viewer that the reader may drag (or move with Ctrl+Shift+Up/Down).
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include "app/main_window_impl.h"
#include "app/settings.h"
#include "archive/favorites.h"
#include "archive/forum_numbers.h"
#include "archive/forum_preparation.h"
#include "archive/message_text.h"
#include "archive/topic_record.h"
#include "controls/cell_text.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "dialogs/viewer_menu.h"
#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/sys_colors.h"

namespace mirt {

using namespace platform;

GridHeaderLayout LayoutGridHeaders(int gridClientWidth) {
  GridHeaderLayout g;
  g.unit = gridClientWidth / 6;
  g.topicWidth = 3 * g.unit + 4;
  g.nameX = 3 * g.unit + 4;
  g.nameWidth = g.unit;
  g.dateX = 4 * g.unit + 4;
  g.dateWidth = g.unit;
  g.forumX = 5 * g.unit + 4;
  return g;
}

void MainWindow::LayoutGrid() {
  HWND list = grid.Hwnd();
  if (!IsWindow(gridFrame) || !IsWindow(list)) return;
  const RECT r = gridFrame->ClientRect();
  list->Move(0, 16, r.right, std::max(0, r.bottom - 16), true);
  const GridHeaderLayout g = LayoutGridHeaders(list->ClientRect().right);
  headers[0]->Move(0, 0, g.topicWidth, 16, true);
  headers[1]->Move(g.nameX, 0, g.nameWidth, 16, true);
  headers[2]->Move(g.dateX, 0, g.dateWidth, 16, true);
  headers[3]->Move(g.forumX, 0, std::max(0, r.right - g.forumX), 16, true);
}

void MainWindow::LayoutMain() {
  if (!IsWindow(dlg) || !IsWindow(gridFrame)) return;
  const DialogUnits u = GetWindowDialogUnits(dlg);
  Surface& dc = grid.Hwnd()->GetDC();
  const int tmHeight = dc.GetTextMetrics().tmHeight;
  const bool screen96 = dc.LogPixelsY() == 96;
  grid.Hwnd()->ReleaseDC();
  const int h = screen96 ? 6 * tmHeight + 2 : 6 * tmHeight - 4;
  const RECT frameRect = gridFrame->RectInParent();
  if (!screen96) {
    // Other resolutions: the frame goes right under the search text box.
    const RECT sr = searchText->RectInParent();
    gridFrame->Move(sr.left, sr.bottom + 4, frameRect.Width(), frameRect.Height(), true);
  }
  const RECT wr = dlg->WindowRect();
  const double outerDlu = wr.Width() * 4.0 / u.baseX;
  const double frameLeftDlu = gridFrame->RectInParent().left * 4.0 / u.baseX;
  const int frameW = std::max(0, static_cast<int>(std::nearbyint(1.48 * (outerDlu - frameLeftDlu))));
  int frameH = 133 + PixelsToDluY(h, u);
  const RECT fr = gridFrame->RectInParent();
  // Fonts whose dialog units come out smaller than the layout was made for
  // would push the frame over the button row; it stops above it (where the
  // row stands in the standard layout, as a dragged grid moves it).
  if (IsWindow(prevButton)) frameH = std::min(frameH, std::max(0, DefaultTop(prevButton) - 3 - fr.top));
  const int growth = GridFrameGrowth(frameH);
  gridFrame->Move(fr.left, fr.top, frameW, frameH + growth, true);
  // The standard layout never moves what it placed once.
  if (app_.settings.gridRows > 0) PlaceUnderGrid(growth);
  if (HWND v = viewer.Hwnd()) {
    const RECT vr = v->WindowRect();
    v->SetPos(0, 0, wr.Width() - 4, std::max(0, wr.bottom - vr.top - 2), SWP_NOMOVE | SWP_NOZORDER);
  }
}

void MainWindow::RecordPaneDefaults() {
  paneDefaults = {};
  for (HWND h : {status, prevButton, nextButton, findTextButton, configButton, wordWrapBox, viewer.Hwnd()})
    if (IsWindow(h)) paneDefaults.tops.emplace_back(h, h->RectInParent().top);
  if (IsWindow(forumList)) paneDefaults.forumListHeight = forumList->RectInParent().Height();
  paneDefaults.known = true;
}

int MainWindow::DefaultTop(HWND control) const {
  for (const auto& [h, top] : paneDefaults.tops)
    if (h == control) return top;
  return control->RectInParent().top;
}

int MainWindow::GridRowHeight() {
  // The grid draws its rows in the stock variable-pitch font, one text line
  // high and never under 13 pixels.
  Surface measure(1, 1);
  measure.SelectFont(Font::Stock(ANSI_VAR_FONT));
  const TEXTMETRIC tm = measure.GetTextMetrics();
  return std::max(tm.tmHeight + tm.tmExternalLeading, 13);
}

int MainWindow::GridWholeRows() {
  HWND list = grid.Hwnd();
  return IsWindow(list) ? list->ClientRect().Height() / GridRowHeight() : 0;
}

int MainWindow::GridFrameGrowth(int standardFrameHeight) {
  const int rows = app_.settings.gridRows;
  HWND list = grid.Hwnd();
  if (rows <= 0 || !paneDefaults.known || !IsWindow(list)) return 0;
  const int rowHeight = GridRowHeight();
  // What the frame needs besides the rows: its edges, the header buttons and
  // the grid's own edges.
  const int around = (gridFrame->WindowRect().Height() - gridFrame->ClientRect().Height()) + kGridHeaderHeight +
                     (list->WindowRect().Height() - list->ClientRect().Height());
  // The viewer keeps kMinViewerHeight of the client area below the grid; the
  // grid keeps kMinGridRows whatever the window's size.
  int viewerTop = 0;
  if (HWND v = viewer.Hwnd()) viewerTop = DefaultTop(v);
  const int room = dlg->ClientRect().bottom + 2 - viewerTop - kMinViewerHeight + standardFrameHeight - around;
  const int fit = std::max(kMinGridRows, room / rowHeight);
  const int shown = std::clamp(rows, kMinGridRows, std::min(fit, kMaxGridRows));
  return shown * rowHeight + around - standardFrameHeight;
}

void MainWindow::PlaceUnderGrid(int growth) {
  if (!paneDefaults.known) return;
  for (const auto& [h, top] : paneDefaults.tops) {
    if (!IsWindow(h)) continue;
    const RECT r = h->RectInParent();
    if (r.top != top + growth) h->Move(r.left, top + growth, r.Width(), r.Height(), true);
  }
  if (IsWindow(forumList)) {
    const RECT r = forumList->RectInParent();
    const int height = std::max(0, paneDefaults.forumListHeight + growth);
    if (r.Height() != height) forumList->Move(r.left, r.top, r.Width(), height, true);
  }
}

void MainWindow::ShowGridRows(int rows) {
  app_.settings.gridRows = std::clamp(rows, kMinGridRows, kMaxGridRows);
  LayoutMain();
  if (HWND v = viewer.Hwnd()) {
    const RECT c = dlg->ClientRect();
    v->SetPos(0, 0, c.right + 4, std::max(0, c.bottom - v->RectInParent().top + 2), SWP_NOMOVE | SWP_NOZORDER);
  }
  LayoutGrid();
  // What a small window could show is what is kept.
  app_.settings.gridRows = std::clamp(GridWholeRows(), kMinGridRows, kMaxGridRows);
}

void MainWindow::StepGridRows(int step) {
  if (!paneDefaults.known || !IsWindow(dlg) || dlg->IsIconic()) return;
  ShowGridRows(GridWholeRows() + step);
}

bool MainWindow::InPaneBand(int y) const {
  if (!IsWindow(gridFrame) || !viewer.Hwnd()) return false;
  return y >= gridFrame->RectInParent().bottom && y < viewer.Hwnd()->RectInParent().top;
}

bool MainWindow::PaneMouse(UINT msg, LPARAM lp) {
  const int y = GET_Y_LPARAM(lp);
  switch (msg) {
    case WM_MOUSEMOVE:
      if (paneDrag.active) {
        const int rowHeight = GridRowHeight();
        const int wanted = paneDrag.startGridHeight + (y - paneDrag.startY);
        // The nearest whole number of rows to where the mouse is.
        const int rows = std::max(0, wanted + rowHeight / 2) / rowHeight;
        if (rows != GridWholeRows()) ShowGridRows(rows);
        return true;
      }
      if (InPaneBand(y) != paneDrag.resizeCursor) {
        paneDrag.resizeCursor = !paneDrag.resizeCursor;
        dlg->SetCursor(Cursor::Standard(paneDrag.resizeCursor ? StdCursor::SizeNS : StdCursor::Arrow));
      }
      return false;
    case WM_LBUTTONDOWN:
      if (!paneDefaults.known || !InPaneBand(y) || !IsWindow(grid.Hwnd())) return false;
      paneDrag.active = true;
      paneDrag.startY = y;
      paneDrag.startGridHeight = grid.Hwnd()->ClientRect().Height();
      dlg->SetCapture();
      return true;
    case WM_LBUTTONUP:
      if (!paneDrag.active) return false;
      paneDrag.active = false;
      if (GetCapture() == dlg) ReleaseCapture();
      return true;
    case WM_CAPTURECHANGED: paneDrag.active = false; return false;
    default: return false;
  }
}

}  // namespace mirt
