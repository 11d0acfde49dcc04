// The configuration dialog: the viewer's font and size (fixed-pitch faces
// only), grid lines and word wrap, the program's tooltips and the sound at
// the end of a search. OK applies the choices at once and saves them;
// Cancel and the close box apply nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/window.h"

namespace mirt {

enum : int {
  IDC_CFG_WORDWRAP = 853,
  IDC_CFG_GRIDLINES = 854,
  IDC_CFG_FONT = 857,
  IDC_CFG_TOOLTIPS = 858,
  IDC_CFG_PING = 859,
  IDC_CFG_SIZE = 860,
};

// The settings the dialog edits (flags are 0 or 1).
struct ConfigValues {
  int gridLines = 0;
  int wordWrap = 0;
  int toolTips = 0;
  int ping = 0;
  std::string fontName;  // at most 31 characters; "" = "Courier New"
  int fontSize = 0;      // points; 0 = 9
};

// What OK acts on besides the values.
struct ConfigTarget {
  platform::HWND owner = nullptr;        // the main window
  platform::HWND viewer = nullptr;       // the message viewer
  platform::HWND wordWrapBox = nullptr;  // the main window's "&Word wrap " check box
  std::function<void()> reloadTopic;     // shows the selected topic again
  // Called last by OK, with the values already updated: keeps them.
  std::function<void()> save;
};

// Runs the dialog modally. OK updates values and applies them; Cancel
// leaves them as they were.
void ShowConfigDialog(const ConfigTarget& target, ConfigValues& values);

// The size list's text for a point size: two characters, right-aligned with
// a blank, so that the sorted list runs in numeric order.
std::string SizeItemText(int points);

}  // namespace mirt
