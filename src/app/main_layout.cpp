// The main window's layout: the grid's column headers and where each
// control goes when the window's size changes.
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
  // would push the frame over the button row; it stops above it.
  if (IsWindow(prevButton)) frameH = std::min(frameH, std::max(0, prevButton->RectInParent().top - 3 - fr.top));
  gridFrame->Move(fr.left, fr.top, frameW, frameH, true);
  if (HWND v = viewer.Hwnd()) {
    const RECT vr = v->WindowRect();
    v->SetPos(0, 0, wr.Width() - 4, std::max(0, wr.bottom - vr.top - 2), SWP_NOMOVE | SWP_NOZORDER);
  }
}

}  // namespace mirt
