// The Find command: the search run from the main window, with the progress
// dialog for full-text searches and the grid filling while results arrive.
#include <algorithm>
#include <cstdio>
#include <new>

#include "app/main_window_impl.h"
#include "app/search_observer.h"
#include "archive/favorites.h"
#include "archive/file_io.h"
#include "archive/forum_numbers.h"
#include "archive/search_history.h"
#include "controls/progress_bar.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"

namespace mirt {

using namespace platform;

namespace {

// Puts text on top of the search text box's list, as the history keeps it.
void AddSearchHistoryToBox(HWND box, const std::string& text) {
  // The box's current items, in list order, become the history that AddSearchHistory puts the new
  // text into.
  std::vector<std::string> history;
  const LRESULT n = SendMessage(box, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) history.push_back(ComboBoxText(box, i));
  AddSearchHistory(history, text);
  // Rebuilt from the kept list; the typed text stays in the edit part.
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (const std::string& h : history) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(h.c_str()));
  // Item 0 is the newly added text, now on top of the rebuilt list.
  SendMessage(box, CB_SETCURSEL, 0, 0);
}

std::string SizeCaption(int64_t bytes) {
  char buf[64];
  // Bytes are shown in megabytes with two decimals, so 5,242,880 bytes gives "5.00".
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(bytes) / 1024.0 / 1024.0);
  std::string caption = std::string("Status:  (total data size: ") + buf + " MB)";
  // The caption is capped at 100 characters.
  return caption.substr(0, 100);
}

}  // namespace

HWND CreateProgressDialogBar(HWND pd, int id) {
  InitPGBar3DClass();
  HWND bar = CreatePGBar3D(pd, id, "", 5, 12, 190, 15, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, true);
  SendMessage(bar, P3DM_SETRANGE, 100, 0);
  SendMessage(bar, P3DM_SETBACKCOLOR, RGB(0, 0, 0), 0);
  SendMessage(bar, P3DM_SETSCHEME, 6, 0);
  SendMessage(bar, P3DM_SETBACKTEXTCOLOR, RGB(255, 255, 0), 0);
  SendMessage(bar, P3DM_SETBARTEXTCOLOR, RGB(0, 0, 0), 0);
  SendMessage(bar, P3DM_SETTEXTMODE, 0, 1);
  SendMessage(bar, P3DM_BUILDBAR, 0, 0);
  return bar;
}

HWND CreateProgressDialogCancel(HWND pd, const RECT& r) {
  // The button's id is IDCANCEL, so its clicks reach the progress dialog's WM_COMMAND branch for
  // IDCANCEL.
  return CreateWindowEx(0, "BUTTON", "&Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, r.left, r.top,
                        r.Width(), r.Height(), pd, IDCANCEL);
}

void MainWindow::ListResults(const TopicList& results, int64_t last) { grid.SetList(results, last); }

void MainWindow::RefreshResults() { grid.Refresh(); }

void MainWindow::SetTopicCount(const std::string& text, bool paintNow) {
  SetControlText(headers[0], text);
  // With paintNow the header is redrawn at once through RBM_REDRAW; otherwise its area is only
  // invalidated, without erasing, and waits for the next paint.
  if (paintNow)
    SendMessage(headers[0], RBM_REDRAW, 0, 0);
  else
    headers[0]->Invalidate(nullptr, false);
}

std::string MainWindow::ForumName(int n) const { return forumNames.Name(n); }

void MainWindow::SearchChunkDone() {
  // The hook runs only while a progress dialog exists, so a search run without the dialog never
  // calls it.
  if (options_.searchChunkDone && IsWindow(progressDialog)) options_.searchChunkDone(progressDialog);
}

// An allocation failure ends the search like an abort: what was found stays.
void MainWindow::RunSearchKeepingWhatWasFound(const SearchRequest& request, SearchContext& ctx) {
  try {
    RunSearch(ctx, request, app_.topicList);
  } catch (const std::bad_alloc&) {
    // Marking the search as aborted stops StartSearch from beeping over empty results, and the
    // out-of-memory flag makes it show its message afterwards.
    ctx.progress.abortSearch = true;
    searchOutOfMemory_ = true;
  }
}

void MainWindow::RunProgressDialog(const SearchRequest& request, SearchContext& ctx) {
  HWND pd = nullptr;
  HWND cancel = nullptr;
  // This is the observer StartSearch put into ctx.options; it gets the dialog's control handles
  // below and loses them once the dialog closes.
  auto* observer = static_cast<WindowSearchObserver*>(ctx.options.observer);
  // The procedure captures cancel, request and ctx by reference, so it sees the Cancel button
  // created after the dialog and writes the abort flag into the caller's context.
  DialogProc proc = [&](HWND w, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_INITDIALOG:
        // The progress counters restart for each dialog, before the search begins.
        ctx.progress.bytesSearched = 0;
        ctx.progress.progressSteps = 1;
        w->Show(SW_SHOW);
        // cancel may still be null here, since the button is created only after CreateDialogWindow
        // returns.
        if (cancel) cancel->SetFocus();
        // Posting the start instead of searching here lets the controls and observer fields below
        // be set before RunSearch runs inside the modal loop.
        PostMessage(w, PDM_STARTSEARCH, 0, 0);
        return 1;
      case PDM_STARTSEARCH: {
        DoEvents();
        if (request.searchScope == kAllMarkedForums) {
          // For all marked forums the caption sums their sizes; for one forum it uses its store
          // file's size, and leaves "Status:" when the file does not exist.
          w->SetText(SizeCaption(MarkedForumsSize(app_.programFolder, request.marked, app_.favoritesFolder)));
        } else {
          const std::string path =
              ArchiveFilePath(ForumFolder(app_.programFolder, app_.favoritesFolder, request.searchScope),
                              StoreFileName(request.searchScope));
          if (FileExists(path)) w->SetText(SizeCaption(FileSizeOf(path)));
        }
        RunSearchKeepingWhatWasFound(request, ctx);
        // Cancel is disabled once the search has returned, so a click before EndDialog cannot open
        // the abort question.
        if (IsWindow(cancel)) cancel->Enable(false);
        DoEvents();
        // EndDialog ends the RunModal call below, and RunProgressDialog goes on past it.
        EndDialog(w, IDOK);
        return 1;
      }
      case WM_COMMAND:
        if (HIWORD(wp) == 0 && LOWORD(wp) == IDCANCEL) {
          // Answering No leaves the flag unset and the search carries on.
          if (MessageBox(w, "Abort the search?", app_.windowTitle, MB_YESNO | MB_ICONQUESTION) == IDYES)
            ctx.progress.abortSearch = true;
          DoEvents();
          // Focus goes back to Cancel only while it is still enabled, that is, while the search
          // has not finished.
          if (IsWindow(cancel) && cancel->IsEnabled()) cancel->SetFocus();
        }
        return 1;
      default: return 0;
    }
  };
  pd = CreateDialogWindow("Status:", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 200, 70, dlg, proc);
  // Without a dialog no search runs, and StartSearch lists the empty ctx.results.
  if (!pd) return;
  // Stored so that SearchChunkDone's hook can reach this dialog.
  progressDialog = pd;
  const DialogUnits u = GetWindowDialogUnits(pd);
  // place turns dialog units into pixels for this dialog's font: place(5, 2, 190, 10) spans 5 to
  // 195 across and 2 to 12 down, in dialog units.
  auto place = [&](int x, int y, int w, int h) { return MapDialogRect(RECT{x, y, x + w, y + h}, u); };
  RECT r = place(5, 2, 190, 10);
  HWND info = CreateWindowEx(0, "STATIC", "Searching:", WS_CHILD | WS_VISIBLE | SS_LEFT, r.left, r.top, r.Width(),
                             r.Height(), pd, IDC_SEARCHINFO);
  HWND bar = CreateProgressDialogBar(pd, IDC_SEARCHBAR);
  r = place(55, 34, 90, 10);
  HWND found = CreateWindowEx(0, "STATIC", "Found: 0 occurrence(s).", WS_CHILD | WS_VISIBLE | SS_CENTER, r.left, r.top,
                              r.Width(), r.Height(), pd, IDC_SEARCHFOUND);
  r = place(70, 50, 60, 14);
  cancel = CreateProgressDialogCancel(pd, r);
  observer->progressBar = bar;
  observer->foundLabel = found;
  observer->infoLabel = info;
  CenterWindowOver(dlg, pd, 0);
  RunModal(pd);
  // Once RunModal returns the handles are dropped, so the observer holds none of the closed
  // dialog's controls.
  observer->progressBar = observer->foundLabel = observer->infoLabel = nullptr;
  progressDialog = nullptr;
  grid.Hwnd()->SetFocus();
}

void MainWindow::StartSearch() {
  // A running search, or a disabled main window, ignores the request; the Enter handlers in
  // InstallSubclasses can reach this while a search is running.
  if (searching || !dlg->IsEnabled()) return;
  const std::string text = ControlText(searchText);
  // Empty text, or text of spaces only such as "   ", starts nothing and puts the focus back in
  // the box.
  if (text.find_first_not_of(' ') == std::string::npos) {
    searchText->SetFocus();
    return;
  }
  searching = true;
  // The main window stays disabled until the results are listed, so its controls take no input
  // during the search.
  dlg->Enable(false);
  DoEvents();
  AddSearchHistoryToBox(searchText, text);
  SetControlText(searchText, text);
  DoEvents();

  SearchRequest request;
  request.text = text;
  // CB_GETCURSEL gives -1 with nothing selected; the clamp turns that into 0, the first mode.
  request.searchMode = std::clamp(static_cast<int>(SendMessage(searchMode, CB_GETCURSEL, 0, 0)), 0, 2);
  const int fieldItem = std::clamp(static_cast<int>(SendMessage(searchField, CB_GETCURSEL, 0, 0)), 0, kEveryAuthorField);
  // The last field item stands for every author: the search runs on the author field with
  // anyAuthor set, and the choice is kept in the settings.
  request.anyAuthor = fieldItem == kEveryAuthorField;
  request.searchField = request.anyAuthor ? kAuthorOnly : fieldItem;
  app_.settings.anyAuthor = request.anyAuthor ? 1 : 0;
  // The scope box's items carry their scopes (a forum number, or one of the two others).
  const LRESULT scopeItem = SendMessage(searchScope, CB_GETCURSEL, 0, 0);
  // Item 0 and no selection (-1) both mean all marked forums; any other item gives the scope
  // stored in its item data.
  request.searchScope = scopeItem > 0 ? static_cast<int>(SendMessage(searchScope, CB_GETITEMDATA, scopeItem, 0))
                                      : static_cast<int>(kAllMarkedForums);
  // Item data that is neither the results scope nor a forum number falls back to all marked
  // forums.
  if (request.searchScope != kSearchResults && !IsForumNumber(request.searchScope))
    request.searchScope = kAllMarkedForums;
  request.marked = ForumMarks::None();
  // List box row i belongs to forumOrder[i]; nonzero item data marks that forum for the search.
  for (size_t i = 0; i < forumOrder.size(); ++i)
    request.marked.Set(forumOrder[i], SendMessage(forumList, LB_GETITEMDATA, i, 0) != 0);

  ResetSortArrow();
  // The listed topics stay in app.topicList for "in Search results"; the
  // grid starts again from nothing.
  grid.Clear();
  grid.Refresh();
  viewer.Clear();
  SetControlText(status, "");
  SendMessage(status, RBM_REDRAW, 0, 0);
  LayoutGrid();
  DoEvents();
  // The header reads "0 Topics" while the grid is empty during the search.
  SetTopicHeader("0 Topics");

  SearchContext ctx;
  WindowSearchObserver observer(*this);
  ctx.options.folder = app_.programFolder;
  ctx.options.favoritesFolder = app_.favoritesFolder;
  PrepareFavorites(app_.favoritesFolder);
  // Results from the listed records keep the stamps those were read under.
  if (request.searchScope == kSearchResults)
    listedForum = 0;
  else
    NoteListedForums(0);
  ctx.options.observer = &observer;
  // Only an entire-message search over stored forums gets the progress dialog; subject and author
  // searches, and any search within the listed results, run under the wait cursor.
  const bool fullText = request.searchField == kEntireMessage && request.searchScope != kSearchResults;
  if (fullText) {
    observer.allMarked = request.searchScope == kAllMarkedForums;
    RunProgressDialog(request, ctx);
  } else {
    SetWaitCursor(true);
    RunSearchKeepingWhatWasFound(request, ctx);
    SetWaitCursor(false);
  }
  // Read before the results are moved out; it decides below whether the empty-result beep sounds.
  const bool aborted = ctx.progress.abortSearch;
  if (searchOutOfMemory_) {
    searchOutOfMemory_ = false;
    MessageBox(dlg, "There is not enough memory to finish the search.\r\nThe topics found so far are listed.",
               app_.windowTitle, MB_ICONEXCLAMATION);
  }

  // The found topics become app.topicList; a lastIndex of 0 or more means at least one was found,
  // and only then are hit words set.
  SetListed(std::move(ctx.results));
  resultsListed = app_.lastIndex >= 0;
  topicStatus.clear();
  // The topics shown from the results get their hits marked.
  if (resultsListed)
    viewer.SetHitWords(request.text, request.searchMode);
  else
    viewer.ClearHitWords();
  ShowListInGrid();
  SetTopicHeader(std::to_string(app_.lastIndex + 1) + " &Topic(s)");
  LayoutGrid();
  DoEvents();
  dlg->Enable(true);
  searching = false;
  // Imports that arrived during the search are started by a posted message, which Proc handles
  // once this method has returned to the loop.
  if (!app_.pendingImports.empty()) PostMessage(dlg, kMainImportRequested, 0, 0);
  DoEvents();
  PumpOneMessage();
  // With nothing found the focus returns to the search text and the beep sounds unless the search
  // was aborted; with results the grid gets the focus and the ping setting decides the beep.
  if (app_.lastIndex < 0) {
    if (!aborted) MessageBeep(0xFFFFFFFF);
    searchText->SetFocus();
  } else {
    grid.Hwnd()->SetFocus();
    if (app_.settings.ping && !aborted) MessageBeep(0);
  }
}

}  // namespace mirt
