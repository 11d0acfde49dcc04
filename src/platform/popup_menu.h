// Pop-up menus shaped like TrackPopupMenu: entries are appended with their
// command id, a label (text, TAB, shortcut text) and a greyed state; the
// chosen entry reaches the owner window as WM_COMMAND. Tests answer menus
// through a seam instead of showing them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;

struct MenuEntry {
  UINT id = 0;        // 0 for a separator
  std::string label;  // Windows-1252; "&" marks the mnemonic, TAB starts the shortcut text
  bool grayed = false;
  bool separator = false;
};

class PopupMenu {
 public:
  void AppendItem(UINT id, const std::string& label, bool grayed);
  void AppendSeparator();
  const std::vector<MenuEntry>& Entries() const { return entries_; }

  // Shows the menu with its top-left corner at the screen point (x, y) and
  // waits until an entry is chosen or the menu is dismissed. The chosen id
  // is posted to owner as WM_COMMAND (id, code 0); with TPM_RETURNCMD it is
  // returned instead. Greyed entries and separators cannot be chosen.
  // Returns the chosen id with TPM_RETURNCMD, otherwise non-zero when an
  // entry was chosen; 0 when the menu was dismissed.
  int Track(UINT flags, int x, int y, HWND owner) const;

  // The menu as the desktop draws it, for screenshots.
  Image Render() const;

 private:
  std::vector<MenuEntry> entries_;
};

struct PopupMenuCall {
  std::vector<MenuEntry> entries;
  UINT flags;
  POINT at;
  HWND owner;
};
// While a handler is set, menus are not shown: the handler sees each call
// and returns the id to choose (0 dismisses the menu). An id that names no
// enabled entry counts as dismissed, as a click on a greyed entry does.
// Pass nullptr to show real menus again.
void SetPopupMenuHandler(std::function<UINT(const PopupMenuCall&)> handler);

}  // namespace platform
