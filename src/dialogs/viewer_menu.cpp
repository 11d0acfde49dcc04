/*
 * Builds and shows the message viewer's right-click menu in two steps. ShowViewerMenu fills a
 * ViewerMenuState by messaging the viewer and the grid, checking the clipboard and reading the
 * favorites index. BuildViewerMenu then turns that state into entries, and each entry's last
 * argument greys it. The builder reads only the state and sends no window messages.
 */
#include "dialogs/viewer_menu.h"

#include <algorithm>

#include "archive/favorites.h"
#include "archive/file_io.h"
#include "archive/forum_numbers.h"
#include "archive/topic_record.h"
#include "controls/topic_grid.h"
#include "dialogs/command_ids.h"
#include "platform/clipboard.h"
#include "viewer/control/viewer.h"
#include "viewer/model/undo.h"

namespace mirt {

using namespace platform;

PopupMenu BuildViewerMenu(const ViewerMenuState& st) {
  const bool text = st.hasText, sel = st.hasSelection;
  PopupMenu m;
  m.AppendItem(IDM_UNDO, st.undoText + "   \tCtrl + Z", !st.canUndo);
  m.AppendItem(IDM_REDO, st.redoText + "   \tCtrl + Y", !st.canRedo);
  m.AppendSeparator();
  m.AppendItem(IDM_CUT, "Cu&t\tCtrl + X", !sel);
  // Only one copy entry appears, and both use Ctrl + C. With a selection it copies the selection;
  // otherwise it copies all the text and is greyed when there is none.
  if (sel)
    m.AppendItem(IDM_COPY, "&Copy selection\tCtrl + C", false);
  else
    m.AppendItem(IDM_COPYALL, "&Copy all\tCtrl + C", !text);
  m.AppendItem(IDM_PASTE, "Paste\tCtrl + V", !st.clipboardHasText);
  m.AppendItem(IDM_DELETE, "Delete\tDelete", !sel);
  m.AppendSeparator();
  m.AppendItem(IDM_LAUNCHLINK, "Launch Link\tCtrl + L", !text);
  m.AppendSeparator();
  if (sel)
    m.AppendItem(IDM_PRINT, "Print selection\tCtrl + P", false);
  else
    m.AppendItem(IDM_PRINT, "Print All\tCtrl + P", !text);
  m.AppendSeparator();
  const bool favorite = st.selectedForum == kFavoritesForum;
  // Delete Favorite needs the favorites forum selected, text shown and a line feed somewhere in
  // the index. Add to Favorites is greyed while that forum is selected or nothing is shown.
  m.AppendItem(IDM_DELFAVORITE, "Delete Favorite\tCtrl + D", !(st.favoritesHaveLine && text && favorite));
  m.AppendItem(IDM_ADDFAVORITE, "Add to Favorites\tCtrl + B", !text || favorite);
  m.AppendSeparator();
  m.AppendItem(IDM_SELECTALL, "Select All\tCtrl + A", false);
  // Walking the hits of a search (F3 finds the next one in the text).
  m.AppendSeparator();
  m.AppendItem(IDM_FINDPREV, "Previous hit\tShift + F3", !st.hasHits);
  m.AppendItem(IDM_NEXTHITTOPIC, "Next matching topic\tCtrl + F3", !st.hasHits);
  m.AppendItem(IDM_PREVHITTOPIC, "Previous matching topic\tCtrl + Shift + F3", !st.hasHits);
  return m;
}

bool ShowViewerMenu(const ViewerMenuSource& src, POINT at) {
  if (!IsWindow(src.viewer)) return false;
  // A grid handle that is not a window counts as row -1, so any negative row opens no menu.
  const LRESULT row = IsWindow(src.grid) ? SendMessage(src.grid, VLM_GETCURSEL, 0, 0) : -1;
  if (row < 0) return false;

  ViewerMenuState st;
  // Without an editor state both labels stay empty, so the undo and redo entries show only their
  // spaces and shortcut.
  if (const EditorState* es = GetEditorState(src.viewer)) {
    st.undoText = UndoMenuText(*es, true);
    st.redoText = UndoMenuText(*es, false);
  }
  st.canUndo = SendMessage(src.viewer, EM_CANUNDO, 0, 0) != 0;
  st.canRedo = SendMessage(src.viewer, EDM_GETREDOCOUNT, 0, 0) != 0;
  st.hasText = SendMessage(src.viewer, EDM_GETTEXTLENGTH, 0, 0) != 0;
  st.hasSelection = SendMessage(src.viewer, EDM_GETSELLENGTH, 0, 0) != 0;
  st.clipboardHasText = HasClipboardText();
  st.hasHits = SendMessage(src.viewer, EDM_GETHITCOUNT, 0, 0) > 0;
  const std::string record = src.recordOfRow ? src.recordOfRow(static_cast<int>(row)) : std::string();
  // An empty record gives forum 0 without asking RecordForum.
  st.selectedForum = record.empty() ? 0 : RecordForum(record);
  // A missing favorites index reads as empty.
  const std::string index = ReadWholeFile(ArchiveFilePath(src.favoritesFolder, kFavoritesIndexName));
  // One line feed anywhere in the index is enough; an index of just "\n" still enables Delete
  // Favorite.
  st.favoritesHaveLine = std::find(index.begin(), index.end(), '\n') != index.end();

  // The viewer owns the tracked menu, so the chosen command goes to the viewer. True means only
  // that the menu was shown, not that an entry was chosen.
  BuildViewerMenu(st).Track(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, src.viewer);
  return true;
}

}  // namespace mirt
