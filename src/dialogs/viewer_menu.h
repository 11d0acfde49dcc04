// The message viewer's context menu: its editing commands, printing, the
// topic's web page and the favorites, each entry with its shortcut and
// greyed when it cannot apply. Choosing an entry sends the same command as
// its key.
#pragma once

#include <functional>
#include <string>

#include "platform/popup_menu.h"
#include "platform/window.h"

namespace mirt {

// What the menu reflects at the moment it opens.
struct ViewerMenuState {
  std::string undoText;  // the viewer's undo description ("Undo  Paste", "  Nothing to Undo")
  std::string redoText;
  bool canUndo = false;
  bool canRedo = false;
  bool hasText = false;
  bool hasSelection = false;
  bool clipboardHasText = false;
  int selectedForum = 0;           // forum number of the topic selected in the grid
  bool favoritesHaveLine = false;  // the favorites index exists and holds a line feed
  bool hasHits = false;            // the shown text has search hits marked
};

// The 16 entries for that state, then the three for walking search hits.
platform::PopupMenu BuildViewerMenu(const ViewerMenuState& state);

// Where the menu reads its state from.
struct ViewerMenuSource {
  platform::HWND viewer = nullptr;
  platform::HWND grid = nullptr;  // its VLM_GETCURSEL is the selected row
  std::string favoritesFolder;    // holds the favorites index
  // The topic record shown in a row of the grid ("" for none).
  std::function<std::string(int row)> recordOfRow;
};

// Reads the state and tracks the menu at the screen point, owned by the
// viewer, which passes the chosen command on to its parent. Without a row
// selected in the grid no menu opens; false then.
bool ShowViewerMenu(const ViewerMenuSource& source, platform::POINT screenPoint);

}  // namespace mirt
