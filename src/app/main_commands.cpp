// The main window's commands: buttons, the word-wrap box and the keys of the
// accelerator table.
#include <algorithm>

#include "app/main_window_impl.h"
#include "app/settings.h"
#include "archive/favorites.h"
#include "archive/file_error.h"
#include "archive/forum_numbers.h"
#include "archive/message_text.h"
#include "archive/search_hits.h"
#include "controls/cell_text.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "dialogs/printing.h"
#include "viewer/control/viewer.h"
#include "dialogs/config_dialog.h"
#include "dialogs/info_dialog.h"
#include "dialogs/launching.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"

namespace mirt {

using namespace platform;

void MainWindow::FavoritesFailed(const std::string& what, const FileError& error) {
  // Task-modal, with the failed file's description under the message.
  MessageBox(dlg, what + "\r\n\r\n" + DescribeFileError(error), app_.windowTitle, MB_TASKMODAL | MB_ICONEXCLAMATION);
}

void MainWindow::ToggleWordWrap() {
  // The question comes only when the viewer's text was changed. On No, the box is set back to the
  // viewer's current state and nothing is reloaded.
  if (viewer.Modified()) {
    const int answer = MessageBox(dlg,
                                  "Note: Word wrap on/off is static, so the editor has to reload \r\n"
                                  "selected topic. All changes to current text will thereby be lost. \r\n\r\n"
                                  "Do you want to continue?",
                                  "Text has been changed...", MB_YESNO | MB_ICONEXCLAMATION);
    if (answer == IDNO) {
      SendMessage(wordWrapBox, BM_SETCHECK, viewer.WordWrap() ? BST_CHECKED : BST_UNCHECKED, 0);
      wordWrapBox->Invalidate(nullptr, false);
      return;
    }
  }
  Settings& s = app_.settings;
  // When the viewer window exists, its own state decides which way to toggle; otherwise the stored
  // setting does.
  if (viewer.Hwnd() ? viewer.WordWrap() : s.wordWrap != 0) {
    s.wordWrap = 0;
    viewer.SetWordWrap(false);
  } else {
    s.wordWrap = 1;
    viewer.SetWordWrap(true);
  }
  SendMessage(wordWrapBox, BM_SETCHECK, s.wordWrap ? BST_CHECKED : BST_UNCHECKED, 0);
  wordWrapBox->Invalidate(nullptr, false);
  // Wrap cannot change on loaded text, so the selected topic is loaded again.
  ShowSelectedTopic();
}

void MainWindow::EditCommand(int id) {
  HWND focus = GetFocus();
  // Edit keys act only in the viewer or the search box; with focus anywhere else they do nothing.
  const bool inViewer = viewer.Hwnd() && focus == viewer.Hwnd();
  const bool inSearchEdit = focus == searchText;
  if (inViewer) {
    switch (id) {
      case IDM_UNDO: viewer.Undo(); break;
      case IDM_REDO: viewer.Redo(); break;
      case IDM_CUT: viewer.Cut(); break;
      case IDM_COPY:
      case IDM_COPYALL: viewer.Copy(); break;
      case IDM_DELETE: viewer.Delete(); break;
      case IDM_PASTE: viewer.Paste(); break;
      case IDM_SELECTALL: viewer.SelectAll(); break;
      default: break;
    }
  } else if (inSearchEdit) {
    switch (id) {
      case IDM_UNDO: SendMessage(searchText, WM_UNDO, 0, 0); break;
      case IDM_CUT: SendMessage(searchText, WM_CUT, 0, 0); break;
      case IDM_COPY:
      case IDM_COPYALL: SendMessage(searchText, WM_COPY, 0, 0); break;
      case IDM_DELETE: SendMessage(searchText, WM_CLEAR, 0, 0); break;
      case IDM_PASTE: SendMessage(searchText, WM_PASTE, 0, 0); break;
      // From start 0 to end -1 selects the whole text of the combo box's edit field; the search
      // box has no redo.
      case IDM_SELECTALL: SendMessage(searchText, CB_SETEDITSEL, 0, MAKELPARAM(0, -1)); break;
      default: break;
    }
  }
}

void MainWindow::FindInViewer(bool backwards) {
  // With an empty viewer, the command beeps and moves focus to the grid when results are listed,
  // else to the search box.
  if (viewer.TextLength() != 0) {
    const std::string text = ControlText(searchText);
    const int mode = static_cast<int>(SendMessage(searchMode, CB_GETCURSEL, 0, 0));
    viewer.FindNext(text, mode, searchText, backwards);
    // What the user looks for in the text is what gets marked.
    if (text.find_first_not_of(' ') != std::string::npos) {
      viewer.SetHitWords(text, mode);
      ShowTopicStatus();
    }
    return;
  }
  MessageBeep(0xFFFFFFFF);
  if (app_.lastIndex >= 0)
    grid.Hwnd()->SetFocus();
  else
    searchText->SetFocus();
}

void MainWindow::PrintFromViewer() {
  HWND v = viewer.Hwnd();
  // Printing works only while the viewer has focus.
  if (!v || GetFocus() != v) return;
  // The information dialog, when it is up, waits while the question and the
  // job run.
  HWND info = InfoDialogWindow();
  if (IsWindow(info)) info->Enable(false);
  if (MessageBox(dlg, "Are you sure you'd like to print?", app_.windowTitle, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    // With a selection, only the selection is printed.
    const bool selection = SendMessage(v, EDM_GETSELLENGTH, 0, 0) != 0;
    std::string why;
    // The user has just said yes: a job that goes nowhere is said so, not
    // dropped in silence.
    if (!PrintText(viewer.Text(selection), &why) && !why.empty())
      MessageBox(dlg, why, app_.windowTitle, MB_OK | MB_ICONEXCLAMATION);
  }
  if (IsWindow(info)) info->Enable(true);
}

void MainWindow::ShowConfig() {
  Settings& s = app_.settings;
  ConfigValues values{s.gridLines, s.wordWrap, s.toolTips, s.ping, s.fontName, s.fontSize};
  ConfigTarget target;
  target.owner = dlg;
  target.viewer = viewer.Hwnd();
  target.wordWrapBox = wordWrapBox;
  target.reloadTopic = [this]() { ShowSelectedTopic(); };
  // save copies the dialog's values into the settings, stores the window's layout and then writes
  // the settings file, so the file includes both.
  target.save = [this, &s, &values]() {
    s.gridLines = values.gridLines;
    s.wordWrap = values.wordWrap;
    s.toolTips = values.toolTips;
    s.ping = values.ping;
    s.fontName = values.fontName;
    s.fontSize = values.fontSize;
    StoreWindowSettings(dlg, forumOrder, s);
    WriteSettings(app_.settingsPath, s);
  };
  ShowConfigDialog(target, values);
}

void MainWindow::ShowTopicStatus() {
  if (topicStatus.empty()) return;
  // The field is narrow: the first form of the text that fits it, so that no
  // number is ever cut.
  const std::vector<std::string> forms =
      StatusTextForms(topicLength, topicReplies, viewer.HasHitWords() ? static_cast<int64_t>(viewer.HitCount()) : -1);
  const auto fitting = std::find_if(forms.begin(), forms.end(), [&](const std::string& form) {
    return RRButtonTextExtent(status, form).cx <= RRButtonTextRoom(status);
  });
  // When no form fits, the last one is shown.
  SetControlText(status, fitting != forms.end() ? *fitting : forms.back());
  SendMessage(status, RBM_REDRAW, 0, 0);
}

// The grid moves as its arrow keys move it, so the row comes into view the
// same way; the topic is shown with its first hit selected.
void MainWindow::ShowHitTopic(bool next) {
  const int sel = grid.Selection();
  // Beeps while searching, with no results listed, on an empty list, going on from the last row,
  // or going back from the first row or from no selection.
  if (searching || !resultsListed || app_.lastIndex < 0 || (next && sel >= app_.lastIndex) || (!next && sel <= 0)) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  // With nothing selected, Home goes to the first row; otherwise the grid moves one row up or
  // down, as its arrow keys would.
  const int key = sel < 0 ? VK_HOME : next ? VK_DOWN : VK_UP;
  CallSaved(grid.Hwnd(), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
  // The grid repaints before the topic loads.
  grid.Hwnd()->Update();
  ShowSelectedTopic();
  viewer.ShowFirstHit();
}

void MainWindow::OnCommand(int id, int code) {
  switch (id) {
    case IDCANCEL:
    case IDC_EXIT:
      // Only notification code 0 ends the window.
      if (code == 0) EndMainWindow();
      return;
    case IDC_FIND:
      // Code 0 or 1 starts a search, so the command works both from the button and from the key
      // table.
      if (code == 0 || code == 1) StartSearch();
      return;
    case IDC_INFO:
      ShowInfoDialog(dlg, kVersion, app_.infoDocument);
      searchText->SetFocus();
      return;
    case IDC_CONFIG:
      ShowConfig();
      searchText->SetFocus();
      return;
    case IDM_UNDO:
    case IDM_REDO:
    case IDM_CUT:
    case IDM_COPY:
    case IDM_COPYALL:
    case IDM_DELETE:
    case IDM_PASTE:
    case IDM_SELECTALL: EditCommand(id); return;
    case IDM_ADDFAVORITE: {
      if (searching) return;
      // Nothing is added while searching or with an empty viewer. A failure whose error names no
      // file gets no message.
      if (viewer.TextLength() == 0) return;
      FileError error;
      if (AddFavorite(app_.favoritesFolder, viewer.Text(false), SelectedRecord(), &error))
        MessageBox(dlg, "Favorite Added!", app_.windowTitle, MB_TASKMODAL);
      else if (!error.path.empty())
        FavoritesFailed("The favorite could not be added.", error);
      return;
    }
    case IDM_DELFAVORITE: {
      if (searching) return;
      const std::string record = SelectedRecord();
      const std::string text = viewer.Hwnd() ? viewer.Text(false) : std::string();
      if (!CanDeleteFavorite(app_.favoritesFolder, text, record)) return;
      FileError error;
      // The favorite to delete is numbered by the leading number of the record's field 4.
      if (DeleteFavorite(app_.favoritesFolder, LeadingNumber(RecordField(record, 4)), &error))
        MessageBox(dlg, "Favorite Deleted!", app_.windowTitle, MB_TASKMODAL);
      else if (!error.path.empty())
        FavoritesFailed("The favorite could not be deleted.", error);
      // The favorites forum is reloaded after success or failure alike, so the grid shows what the
      // folder now holds.
      LoadForum(kFavoritesForum);
      return;
    }
    case IDM_FINDTEXT:
    case IDM_FINDPREV: FindInViewer(id == IDM_FINDPREV); return;
    case IDM_NEXTHITTOPIC:
    case IDM_PREVHITTOPIC: ShowHitTopic(id == IDM_NEXTHITTOPIC); return;
    case IDM_WORDWRAP: ToggleWordWrap(); return;
    case IDM_EVERYAUTHOR: {
      const bool every = SendMessage(searchField, CB_GETCURSEL, 0, 0) == kEveryAuthorField;
      SendMessage(searchField, CB_SETCURSEL, every ? kAuthorOnly : kEveryAuthorField, 0);
      // anyAuthor follows the box's new choice.
      app_.settings.anyAuthor = every ? 0 : 1;
      return;
    }
    case IDM_SYNTAXCOLOR:
      // Syntax colour lives only in the member and the viewer, not in app_.settings as grid lines
      // do.
      syntaxColor = !viewer.SyntaxColor();
      viewer.SetSyntaxColor(syntaxColor);
      return;
    case IDM_GRIDLINES: {
      const bool on = !viewer.GridLines();
      app_.settings.gridLines = on ? 1 : 0;
      viewer.SetGridLines(on);
      return;
    }
    case IDM_NEXTREPLY: viewer.NextBookmark(); return;
    case IDM_PREVREPLY: viewer.PrevBookmark(); return;
    case IDM_HELPWORD:
      // The focus is recorded before the help is shown.
      savedFocus = GetFocus();
      ShowHelpForWord(dlg, viewer.Hwnd(), app_.compilerHelpPath, app_.apiHelpPath, app_.windowTitle);
      return;
    case IDM_LAUNCHLINK: {
      HWND focus = GetFocus();
      // A link opens only from the viewer or the grid.
      if (!focus || (focus != viewer.Hwnd() && focus != grid.Hwnd())) return;
      // The whole address: a cut one would open some other page.
      LaunchUrl(dlg, TopicAddress(viewer.Text(false)));
      return;
    }
    case IDM_PRINT:
      PrintFromViewer();
      return;
      return;
    default: return;
  }
}

}  // namespace mirt
