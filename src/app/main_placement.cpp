// Where the main window opens (from the settings, kept on the screen) and
// what it stores in the settings when it closes.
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

// The settings hold dialog units, which baseX and baseY turn into pixels; the result is a client
// size and position inside the work area.
Placement MainWindowPlacement(const Settings& s, int baseX, int baseY, int workLeft, int workTop, int workRight,
                              int workBottom) {
  const DialogUnits u{baseX, baseY};
  const int workW = std::max(1, workRight - workLeft), workH = std::max(1, workBottom - workTop);
  Placement p;
  // An x of 0 means no stored position: the default size, centred.
  if (s.x == 0) {
    p.centred = true;
    p.clientW = DluToPixelsX(kDefaultClientW, u);
    p.clientH = DluToPixelsY(kDefaultClientH, u);
  } else {
    // A size that is no size at all falls back to the default one.
    p.clientW = DluToPixelsX(s.w > 0 ? std::min(s.w, 100000) : kDefaultClientW, u);
    p.clientH = DluToPixelsY(s.h > 0 ? std::min(s.h, 100000) : kDefaultClientH, u);
    p.x = DluToPixelsX(std::clamp(s.x, -100000, 100000), u);
    p.y = DluToPixelsY(std::clamp(s.y, -100000, 100000), u);
  }
  // The size shrinks to the work area first, so each clamp's upper bound never falls below its
  // lower one. For example, with a work area of 0–800 and a width of 900, the width becomes 800
  // and x is clamped into [0, 0].
  p.clientW = std::min(p.clientW, workW);
  p.clientH = std::min(p.clientH, workH);
  if (p.centred) {
    p.x = workLeft + (workW - p.clientW) / 2;
    p.y = workTop + (workH - p.clientH) / 2;
  } else {
    // Kept on the screen, whatever the file says.
    p.x = std::clamp(p.x, workLeft, workRight - p.clientW);
    p.y = std::clamp(p.y, workTop, workBottom - p.clientH);
  }
  return p;
}

void StoreWindowSettings(HWND mainWindow, const std::vector<int>& listedForums, Settings& s) {
  if (!IsWindow(mainWindow)) return;
  // 3 is maximised, 2 minimised, 1 normal. Only a normal window stores its position and size, so
  // the earlier values survive the other two states.
  if (mainWindow->IsZoomed()) {
    s.showState = 3;
  } else if (mainWindow->IsIconic()) {
    s.showState = 2;
  } else {
    s.showState = 1;
    const DialogUnits u = GetWindowDialogUnits(mainWindow);
    const RECT wr = mainWindow->WindowRect();
    const RECT cr = mainWindow->ClientRect();
    s.x = PixelsToDluX(wr.left, u);
    s.y = PixelsToDluY(wr.top, u);
    s.w = PixelsToDluX(cr.right, u);
    s.h = PixelsToDluY(cr.bottom, u);
  }
  if (HWND list = mainWindow->GetDlgItem(IDC_FORUMLIST)) {
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    // Marks are stored for as many items as both the list and listedForums hold, which must be in
    // the list's order.
    for (size_t i = 0; i < listedForums.size() && static_cast<LRESULT>(i) < count; ++i)
      s.SetForumMark(listedForums[i], static_cast<int>(SendMessage(list, LB_GETITEMDATA, i, 0)));
  }
  if (HWND box = mainWindow->GetDlgItem(IDC_SEARCHTEXT)) {
    // The history is replaced by the combo box's items, in their order.
    s.searchHistory.clear();
    const LRESULT n = SendMessage(box, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) s.searchHistory.push_back(ComboBoxText(box, i));
  }
}

}  // namespace mirt
