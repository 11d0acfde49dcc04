// The main window: its controls and their subclasses, its modal run and its
// message procedure. The forum list, the topic list, the layout and the
// placement live beside it (main_*.cpp), the commands in main_commands.cpp.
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

namespace {

HWND MakeControl(HWND dlg, DWORD exStyle, const char* cls, const std::string& text, DWORD style, int x, int y, int w,
                 int h, int id) {
  // Positions and sizes are in dlg's dialog units, turned into pixels here; WS_CHILD and
  // WS_VISIBLE are always added, so x 2 with width 107 spans units 2 to 109.
  const DialogUnits u = GetWindowDialogUnits(dlg);
  const RECT r = MapDialogRect(RECT{x, y, x + w, y + h}, u);
  return CreateWindowEx(exStyle, cls, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.Width(), r.Height(), dlg,
                        id);
}

// The accelerator table of the main window's modal run.
std::vector<ACCEL> MainAccelerators() {
  // F5 carries IDC_FIND, the Find button's id, so the key and the button send the same command.
  return {
      {FVIRTKEY | FCONTROL, 'A', IDM_SELECTALL},
      {FVIRTKEY | FCONTROL, 'C', IDM_COPYALL},
      {FVIRTKEY | FCONTROL, 'G', IDM_GRIDLINES},
      {FVIRTKEY | FCONTROL, 'H', IDM_SYNTAXCOLOR},
      {FVIRTKEY | FCONTROL, 'V', IDM_PASTE},
      {FVIRTKEY | FCONTROL, 'X', IDM_CUT},
      {FVIRTKEY | FCONTROL, 'Y', IDM_REDO},
      {FVIRTKEY | FCONTROL, 'W', IDM_WORDWRAP},
      {FVIRTKEY | FCONTROL, 'Z', IDM_UNDO},
      {FVIRTKEY, VK_F1, IDM_HELPWORD},
      {FVIRTKEY, VK_F2, IDM_NEXTREPLY},
      {FVIRTKEY | FSHIFT, VK_F2, IDM_PREVREPLY},
      {FVIRTKEY, VK_F3, IDM_FINDTEXT},
      {FVIRTKEY, VK_F5, IDC_FIND},
      {FVIRTKEY | FSHIFT, VK_F3, IDM_FINDPREV},
      {FVIRTKEY | FCONTROL, VK_F3, IDM_NEXTHITTOPIC},
      {FVIRTKEY | FCONTROL | FSHIFT, VK_F3, IDM_PREVHITTOPIC},
      {FVIRTKEY | FCONTROL, 'B', IDM_ADDFAVORITE},
      {FVIRTKEY | FCONTROL, 'D', IDM_DELFAVORITE},
      {FVIRTKEY | FCONTROL, 'P', IDM_PRINT},
      {FVIRTKEY | FCONTROL, 'L', IDM_LAUNCHLINK},
      // The program's own: the boundary between the grid and the viewer,
      // and the Name search over every author.
      {FVIRTKEY | FCONTROL | FSHIFT, VK_UP, IDM_GRIDSHORTER},
      {FVIRTKEY | FCONTROL | FSHIFT, VK_DOWN, IDM_GRIDTALLER},
      {FVIRTKEY | FCONTROL, 'E', IDM_EVERYAUTHOR},
  };
}

}  // namespace

std::string ControlText(HWND w) {
  // The length excludes the terminating null, so the buffer gets one extra character and is cut
  // back to n afterwards; a length of zero or less gives "".
  const LRESULT n = SendMessage(w, WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  SendMessage(w, WM_GETTEXT, out.size(), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<size_t>(n));
  return out;
}

void SetControlText(HWND w, const std::string& text) {
  SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void MainWindow::Subclass(HWND control, WindowProc proc) {
  if (!IsWindow(control)) return;
  // The replaced procedure is kept per control, for CallSaved and for restoring in WM_DESTROY; a
  // handle that is not a window is left alone.
  savedProcs[control] = control->SetProc(std::move(proc));
}

LRESULT MainWindow::CallSaved(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = savedProcs.find(w);
  // A control that was never subclassed falls back to DefWindowProc.
  if (it == savedProcs.end()) return DefWindowProc(w, msg, wp, lp);
  return CallWindowProc(it->second, w, msg, wp, lp);
}

void MainWindow::CreateControls() {
  RegisterStandardControls();
  InitRRButtonClass();
  const Settings& s = app_.settings;
  forumList = MakeControl(dlg, WS_EX_CLIENTEDGE, "LISTBOX", "",
                          LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_TABSTOP | WS_VSCROLL, 2, 2, 107, 158, IDC_FORUMLIST);
  searchText =
      MakeControl(dlg, 0, "COMBOBOX", "",
                  CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_DISABLENOSCROLL | WS_VSCROLL | WS_TABSTOP | WS_CLIPCHILDREN, 113,
                  17, 150, 120, IDC_SEARCHTEXT);
  const DWORD listStyle = CBS_DROPDOWNLIST | WS_TABSTOP | WS_CLIPCHILDREN;
  searchMode = MakeControl(dlg, 0, "COMBOBOX", "", listStyle, 113, 2, 70, 90, IDC_SEARCHMODE);
  // The order of these modes gives the indices 0 to 2 that StartSearch clamps to.
  for (const char* t : {"Find all words", "Find any word", "Find exact match"})
    SendMessage(searchMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(searchMode, CB_SETCURSEL, 0, 0);
  MakeControl(dlg, 0, "STATIC", "in", SS_LEFT, 187, 4, 10, 10, -1);
  searchField = MakeControl(dlg, 0, "COMBOBOX", "", listStyle, 198, 2, 65, 90, IDC_SEARCHFIELD);
  // The last item is the every-author choice; its index kEveryAuthorField is both the clamp limit
  // and the anyAuthor test in StartSearch.
  for (const char* t : {"Entire message", "Subject only", "Author only", kEveryAuthorItem})
    SendMessage(searchField, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(searchField, CB_SETCURSEL, s.anyAuthor ? kEveryAuthorField : 0, 0);
  // The saved search history fills the text box, and its first entry is selected when there is
  // one.
  for (const std::string& h : s.searchHistory)
    SendMessage(searchText, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(h.c_str()));
  if (SendMessage(searchText, CB_GETCOUNT, 0, 0) > 0) SendMessage(searchText, CB_SETCURSEL, 0, 0);
  searchScope = MakeControl(dlg, 0, "COMBOBOX", "", listStyle, 269, 2, 126, 175, IDC_SEARCHSCOPE);

  const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  findButton = MakeRRButton(dlg, IDC_FIND, "&Find", 269, 17, 40, 14, buttonStyle, 0, "FINDFM2S", "FINDFM1S", true);
  infoButton = MakeRRButton(dlg, IDC_INFO, "&Info", 312, 17, 40, 14, buttonStyle, 0, "HELP2S", "HELP1S", true);
  exitButton = MakeRRButton(dlg, IDC_EXIT, "E&xit", 355, 17, 40, 14, buttonStyle, 0, "EXIT2S", "EXIT1S", true);
  SendMessage(findButton, RBM_SETIMAGEMARGINTOP, static_cast<WPARAM>(-1), 0);
  SendMessage(infoButton, RBM_SETIMAGEMARGINTOP, static_cast<WPARAM>(-1), 0);

  // The grid frame is placed in pixels, 4 below the search box's rectangle in the parent, with its
  // width and height also given in pixels.
  const RECT sr = searchText->RectInParent();
  gridFrame = CreateWindowEx(WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE, sr.left,
                             sr.bottom + 4, 438, 98, dlg, IDC_GRIDFRAME);
  const struct {
    int id;
    const char* text;
    int x, y, w, h;
  } headerTable[4] = {{IDC_HDRTOPIC, "&Topic(s)", -1, -1, 224, 20},
                      {IDC_HDRNAME, "Na&me", 219, -2, 77, 20},
                      {IDC_HDRDATE, "&Date", 293, -2, 74, 20},
                      {IDC_HDRFORUM, "F&orum", 364, -2, 72, 20}};
  // Each header starts a little left of where the one before ends (the first is 224 wide from -1,
  // the next starts at 219), so their edges overlap.
  for (int i = 0; i < 4; ++i) {
    const auto& t = headerTable[i];
    headers[i] = CreateRRButton(gridFrame, t.id, t.text, t.x, t.y, t.w, t.h, WS_CHILD | WS_VISIBLE, 0, false);
    SendMessage(headers[i], RBM_SETFACECOLOR, GetSysColor(COLOR_BTNFACE), 0);
    SendMessage(headers[i], RBM_SETCORNER, 0, 0);
    SendMessage(headers[i], RBM_SETRAISED, 1, 0);
    SendMessage(headers[i], RBM_SETIMAGEPOS, static_cast<WPARAM>(-3), 0);
    SendMessage(headers[i], RBM_SETIMAGEMARGINRIGHT, 2, 0);
    SendMessage(headers[i], RBM_SETIMAGEMARGINTOP, 0, 0);
  }
  // Date is the starting sorted header, the same one ResetSortArrow sets.
  sortedHeader = headers[2];
  grid.Create(gridFrame, IDC_TOPICGRID, 0, 16, 436, 83);
  // The forums with their marks, the scopes, the grid's forum names.
  FillForumLists();
  grid.SetColumnHeaders({headers[0], headers[1], headers[2], headers[3]});

  // The status line is a button kept in a fixed state, drawn with 3D text.
  status = CreateRRButton(dlg, IDC_STATUS, "", 3, 155, 104, 13, buttonStyle, 0, true);
  SendMessage(status, RBM_SETFIXEDSTATE, 1, 0);
  SendMessage(status, RBM_SETTEXT3D, 1, 0);
  prevButton =
      MakeRRButton(dlg, IDM_PREVREPLY, "&Back", 114, 155, 38, 14, buttonStyle, 0, "PREVBM2S", "PREVBM1S", true);
  nextButton =
      MakeRRButton(dlg, IDM_NEXTREPLY, "&Next", 154, 155, 38, 14, buttonStyle, 0, "NEXTBM2S", "NEXTBM1S", true);
  findTextButton =
      MakeRRButton(dlg, IDM_FINDTEXT, " &Search", 194, 155, 48, 14, buttonStyle, 0, "FINDTX2S", "FINDTX1S", true);
  configButton = MakeRRButton(dlg, IDC_CONFIG, " &Cfg", 244, 155, 35, 14, buttonStyle, 0, "TOOL2S", "TOOL1S", true);
  wordWrapBox =
      MakeControl(dlg, 0, "BUTTON", "&Word wrap ", BS_AUTOCHECKBOX | WS_TABSTOP, 282, 156, 48, 12, IDM_WORDWRAP);
  SendMessage(wordWrapBox, BM_SETCHECK, s.wordWrap ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::EndMainWindow() { EndDialog(dlg, IDCANCEL); }

void MainWindow::OpenViewerMenu(POINT screenPoint) {
  // Without a viewer no menu opens.
  HWND v = viewer.Hwnd();
  if (!v) return;
  ViewerMenuSource source;
  source.viewer = v;
  source.grid = grid.Hwnd();
  source.favoritesFolder = app_.favoritesFolder;
  // recordOfRow uses the same bounds as SelectedRecord, giving "" for a row outside the list.
  source.recordOfRow = [this](int row) -> std::string {
    if (row < 0 || row > app_.lastIndex || static_cast<size_t>(row) >= app_.topicList.size()) return "";
    return std::string(app_.topicList[static_cast<size_t>(row)]);
  };
  ShowViewerMenu(source, screenPoint);
  // The chosen command is on its way (posted); it finds the viewer focused.
  if (IsWindow(v)) v->SetFocus();
}

void MainWindow::Run() {
  DialogProc proc = [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT { return Proc(w, msg, wp, lp); };
  const Settings& s = app_.settings;
  // The window is created at the default client size and only then sized and placed from the
  // settings and the work area.
  dlg = CreateDialogWindow(app_.windowTitle, WS_OVERLAPPEDWINDOW | DS_SETFONT | DS_SETFOREGROUND | DS_3DLOOK, 0, 0,
                           kDefaultClientW, kDefaultClientH, nullptr, proc);
  if (!dlg) return;
  {
    const DialogUnits u = GetWindowDialogUnits(dlg);
    const RECT work = GetWorkArea();
    const Placement p = MainWindowPlacement(s, u.baseX, u.baseY, work.left, work.top, work.right, work.bottom);
    // The client size is set first, so the outer rectangle read next already includes the frame,
    // and Move keeps that size.
    dlg->SetClientSize(p.clientW, p.clientH);
    const RECT wr = dlg->WindowRect();
    dlg->Move(p.x, p.y, wr.Width(), wr.Height(), false);
  }
  CreateControls();
  // A failed viewer ends the run only when ViewerLink reports it available; otherwise the window
  // goes on without a viewer, which the viewer.Hwnd() checks allow.
  if (!viewer.Create(dlg, IDC_VIEWER, -2, 172, 426, 168) && ViewerLink::Available()) {
    MessageBox(nullptr, "Initiation failed!", "", MB_TASKMODAL | MB_SETFOREGROUND);
    dlg->Destroy();
    return;
  }
  viewer.Configure(syntaxColor, s.wordWrap, s.keywordCase, s.gridLines);
  RecordPaneDefaults();

  const std::pair<HWND, const char*> tips[] = {
      {forumList, " List forum messages + mark/unmark forums to search in."},
      {findButton, " Search in Forums "},
      {infoButton, " Program information and brief help... "},
      {exitButton, " Close the program "},
      {prevButton, " Goto previous reply  (Shift+F2) "},
      {nextButton, " Goto next reply  (F2) "},
      {findTextButton, " Search in text  (F3) "},
      {configButton, " Program configuration... "},
      {wordWrapBox, " Editor wordwrap on/off  (Ctrl+W) "},
      {headers[0], " Sort by Topic "},
      {headers[1], " Sort by Name "},
      {headers[2], " Sort by Date "},
      {headers[3], " Sort by Forum "},
  };
  // Every control here gets its tip, but tips show only when the toolTips setting is nonzero.
  for (const auto& [control, text] : tips) SetToolTip(control, text);
  SetToolTipsActive(s.toolTips != 0);

  const Image icon = Image::Load("DUDOZO");
  if (!icon.IsNull()) dlg->SetIcon(icon);
  if (options_.created) options_.created(dlg);

  // Subclasses go on after all controls and the viewer exist, since Subclass skips handles that
  // are not windows.
  InstallSubclasses();

  // A showState outside 1 to 3 leaves the showing to RunModal's SW_SHOW.
  if (s.showState >= 1 && s.showState <= 3) dlg->Show(s.showState);
  if (s.showState != 2) {
    LayoutMain();
    LayoutGrid();
    searchText->SetFocus();
    // The selection's start and end are equal, so no text is selected.
    SendMessage(searchText, CB_SETEDITSEL, 0, MAKELPARAM(100, 100));
  }

  RunModal(dlg, MainAccelerators(), SW_SHOW);
}

// Subclassing: the behaviour the program adds to its controls.
void MainWindow::InstallSubclasses() {
  // The search boxes have no label of their own: a screen reader gets their
  // names from here (the platform has already described the combo box).
  auto named = [](UINT msg, WPARAM wp, LPARAM lp, const char* name) {
    // Only WM_GETACCINFO with wp 0 is answered with the name; everything else goes to the
    // control's own procedure.
    if (msg != WM_GETACCINFO || wp != 0) return false;
    reinterpret_cast<AccInfo*>(lp)->name = name;
    return true;
  };
  auto startOnEnterUp = [this, named](const char* name) {
    return [this, named, name](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (named(msg, wp, lp, name)) return 1;
      // The key release starts the search and is still passed on to the combo box.
      if (msg == WM_KEYUP && wp == static_cast<WPARAM>(VK_RETURN)) StartSearch();
      return CallSaved(w, msg, wp, lp);
    };
  };
  Subclass(searchMode, startOnEnterUp("Search mode"));
  Subclass(searchField, startOnEnterUp("Search in"));
  Subclass(searchScope, [this, named](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    return named(msg, wp, lp, "Search scope") ? 1 : CallSaved(w, msg, wp, lp);
  });
  Subclass(searchText, [this, named](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (named(msg, wp, lp, "Search for")) return 1;
    // A dropped-state query while Return is held down starts the search; the query itself still
    // reaches the combo box.
    if (msg == CB_GETDROPPEDSTATE && GetKeyState(VK_RETURN) < 0) StartSearch();
    return CallSaved(w, msg, wp, lp);
  });
  Subclass(forumList, [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) { return ForumListProc(w, msg, wp, lp); });
  Subclass(gridFrame, [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_COMMAND) {
      HWND from = HandleFromParam(lp);
      const bool isHeader = std::find(headers.begin(), headers.end(), from) != headers.end();
      // Only click notifications (code 0) from a header sort, and only with at least two topics
      // and no search running; every WM_COMMAND reaching the frame is consumed.
      if (HIWORD(wp) == 0 && isHeader && app_.lastIndex >= 1 && !searching) SortTopics(from);
      return 0;
    }
    return CallSaved(w, msg, wp, lp);
  });
  Subclass(grid.Hwnd(), [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    switch (msg) {
      case WM_KEYUP:
        // Key codes 33 to 40 are the Win32 paging, End, Home and arrow keys: releasing one shows
        // the topic the selection moved to.
        if (wp >= 33 && wp <= 40) {
          ShowSelectedTopic();
          return 0;
        }
        if (wp == static_cast<WPARAM>(VK_ESCAPE)) {
          EndMainWindow();
          return 0;
        }
        break;
      case WM_KEYDOWN:
        // Tab without Shift moves the focus to the Back button instead of passing the key to the
        // grid.
        if (wp == static_cast<WPARAM>(VK_TAB) && GetKeyState(VK_SHIFT) >= 0) {
          prevButton->SetFocus();
          return 0;
        }
        break;
      case WM_LBUTTONUP: {
        // A click shows its topic and still reaches the grid's own procedure.
        ShowSelectedTopic();
        break;
      }
      case WM_ACCSELECTROW: {
        // A screen reader choosing a row is a click on it: its topic shows.
        const LRESULT selected = CallSaved(w, msg, wp, lp);
        if (selected) ShowSelectedTopic();
        return selected;
      }
      case WM_COMMAND:
        if (HIWORD(wp) != 0) return 0;
        // IDCANCEL from the grid closes the main window; any other command is swallowed.
        if (LOWORD(wp) == IDCANCEL) EndMainWindow();
        return 0;
      default: break;
    }
    return CallSaved(w, msg, wp, lp);
  });
  if (HWND v = viewer.Hwnd()) {
    // The context menu replaces the viewer's own right-click handling. The
    // keyboard opens it too (the context-menu key, Shift+F10), at the caret.
    Subclass(v, [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_RBUTTONDOWN) {
        OpenViewerMenu(w->ClientToScreen(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
        return 0;
      }
      if ((msg == WM_KEYDOWN && wp == static_cast<WPARAM>(VK_APPS)) ||
          (msg == WM_SYSKEYDOWN && wp == static_cast<WPARAM>(VK_F10) && GetKeyState(VK_SHIFT) < 0)) {
        const CaretInfo& caret = GetCaretInfo();
        // With the caret in this viewer the menu opens just below the caret line; otherwise at 4,4
        // in the viewer's client area.
        const POINT at = caret.owner == w ? POINT{caret.pos.x, caret.pos.y + caret.height} : POINT{4, 4};
        OpenViewerMenu(w->ClientToScreen(at));
        return 0;
      }
      return CallSaved(w, msg, wp, lp);
    });
  }
}

LRESULT MainWindow::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The headers get the stock ANSI variable font when it exists, and the grid is refreshed
      // after.
      const Font ansiVar = Font::Stock(ANSI_VAR_FONT);
      if (!ansiVar.IsNull())
        for (HWND h : headers) SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(&ansiVar), 0);
      grid.Refresh();
      Settings& s = app_.settings;
      // An empty font name or a zero size falls back to Courier New at 9 before the viewer gets
      // its font.
      if (s.fontName.empty()) s.fontName = "Courier New";
      if (s.fontSize == 0) s.fontSize = 9;
      viewer.SetFont(s.fontName, s.fontSize);
      if (options_.started) PostMessage(w, kMainStarted, 0, 0);
      if (!app_.pendingImports.empty()) PostMessage(w, kMainImportRequested, 0, 0);
      DoEvents();
      return 1;
    }
    case kMainImportRequested: RunPendingImports(); return 1;
    case WM_TIMER:
      if (wp == kIndexStartTimer) {
        // The start timer fires once, being killed before KeepIndexes runs; the poll timer keeps
        // running.
        w->KillTimer(kIndexStartTimer);
        KeepIndexes();
        return 1;
      }
      if (wp == kIndexPollTimer) {
        PollIndexes();
        return 1;
      }
      // Any other timer id is left unhandled.
      if (wp != kImportRetryTimer) return 0;
      w->KillTimer(kImportRetryTimer);
      RunPendingImports();
      return 1;
    case kMainStarted:
      // Showing the window runs pending messages before the modal loop has
      // its key routing in place; a few rounds later it certainly has.
      if (!options_.started) return 1;
      // wp counts the rounds: a visible window gets the hook at wp 3, after three reposts; a
      // hidden one keeps waiting until wp reaches 100, and the hook then runs anyway.
      if (wp < 3 || (!w->IsVisible() && wp < 100)) {
        PostMessage(w, kMainStarted, wp + 1, 0);
      } else {
        options_.started(w);
      }
      return 1;
    case WM_PAINT:
      // Nothing of the index build before the first paint; a window that
      // closes right after it (a start-up measure) builds none.
      if (!firstPaintSeen) {
        firstPaintSeen = true;
        // The index timer starts only at the first paint, and not at all when the window is to
        // close after it.
        if (options_.keepIndexes && !options_.quitAfterFirstPaint) w->SetTimer(kIndexStartTimer, kIndexStartDelayMs);
      }
      if (options_.firstPainted) {
        // The hook is moved out and cleared before it runs, so it runs once even if it causes
        // another paint.
        auto painted = std::move(options_.firstPainted);
        options_.firstPainted = nullptr;
        painted();
      }
      if (options_.quitAfterFirstPaint) {
        options_.quitAfterFirstPaint = false;
        // The flag is cleared, so only one WM_CLOSE is posted.
        PostMessage(w, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED) {
        LayoutMain();
        if (HWND v = viewer.Hwnd()) {
          const int top = v->RectInParent().top;
          // lp holds the new client width and height; the viewer takes the width plus 4 and the
          // height from its top to the bottom plus 2, never below 0, so 800 by 600 with top 400
          // gives 804 by 202.
          v->SetPos(0, 0, LOWORD(static_cast<std::uintptr_t>(lp)) + 4,
                    std::max(0, HIWORD(static_cast<std::uintptr_t>(lp)) - top + 2), SWP_NOMOVE | SWP_NOZORDER);
        }
        LayoutGrid();
      }
      return 0;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      // The forum list draws its own items, so draw and measure requests for it are passed on to
      // it.
      if (wp == static_cast<WPARAM>(IDC_FORUMLIST) && IsWindow(forumList)) {
        SendMessage(forumList, msg, wp, lp);
        return 1;
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: return PaneMouse(msg, lp) ? 1 : 0;
    case WM_COMMAND:
      if (LOWORD(wp) == IDM_GRIDSHORTER || LOWORD(wp) == IDM_GRIDTALLER) {
        // Ctrl+Shift+Down steps the grid one row taller, Ctrl+Shift+Up one row shorter.
        StepGridRows(LOWORD(wp) == IDM_GRIDTALLER ? 1 : -1);
        return 1;
      }
      OnCommand(LOWORD(wp), HIWORD(wp));
      return 1;
    case WM_ACTIVATEAPP:
      // Losing activation keeps the focused window; on return it gets the focus back, or the
      // search text when that window is gone.
      if (!wp) {
        savedFocus = GetFocus();
      } else {
        HWND to = IsWindow(savedFocus) ? savedFocus : searchText;
        savedFocus = nullptr;
        if (IsWindow(to)) to->SetFocus();
      }
      return 0;
    case WM_DESTROY: {
      // An index half built is dropped (its temporary goes with the child).
      keepingIndexes = false;
      indexKeeper.Stop();
      // The settings are stored and written before the procedures are restored.
      StoreWindowSettings(w, forumOrder, app_.settings);
      WriteSettings(app_.settingsPath, app_.settings);
      // Each subclassed control still alive gets its old procedure back, and the saved map is
      // emptied.
      for (auto& [control, previous] : savedProcs)
        if (IsWindow(control)) control->SetProc(previous);
      savedProcs.clear();
      return 1;
    }
    default: return 0;
  }
}

void RunMainWindow(AppState& app, const MainWindowOptions& options) {
  // The window lives on the stack for the whole modal run; Run returns when the dialog ends.
  MainWindow window(app, options);
  window.Run();
}

}  // namespace mirt
