// The main window's state and operations, shared by the files that make up
// the window (layout and controls, commands, search).
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/forum_stamp.h"
#include "app/grid_link.h"
#include "app/index_keeper.h"
#include "app/main_window.h"
#include "app/search_display.h"
#include "app/viewer_link.h"
#include "archive/file_error.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/search.h"
#include "archive/topic_list.h"
#include "archive/topic_sort.h"
#include "dialogs/command_ids.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace mirt {

// The field box's fourth item, after its standard three: the author search over
// every message of a topic (SearchRequest::anyAuthor).
inline constexpr int kEveryAuthorField = 3;
inline constexpr const char* kEveryAuthorItem = "Every author";

// Control ids (the command ids are in dialogs/command_ids.h).
enum : int {
  IDC_FORUMLIST = 1044,
  IDC_SEARCHTEXT = 1056,
  IDC_SEARCHMODE = 1054,
  IDC_SEARCHFIELD = 1055,
  IDC_SEARCHSCOPE = 1057,
  IDC_FIND = 1035,
  IDC_INFO = 1036,
  IDC_EXIT = 1034,
  IDC_GRIDFRAME = 1065,
  IDC_STATUS = 300,
  IDC_CONFIG = 1037,
  IDC_VIEWER = 1074,
  IDC_HDRTOPIC = 11,
  IDC_HDRNAME = 12,
  IDC_HDRDATE = 13,
  IDC_HDRFORUM = 14,
  IDC_TOPICGRID = 1064,
  IDC_SEARCHINFO = 3134,
  IDC_SEARCHBAR = 3124,
  IDC_SEARCHFOUND = 3135,
};

// The limits of a dragged grid: it keeps kMinGridRows rows, the viewer keeps
// kMinViewerHeight pixels (kMinGridRows and kMaxGridRows are in settings.h).
constexpr int kMinViewerHeight = 60;
// The height of the header buttons above the grid, in pixels.
constexpr int kGridHeaderHeight = 16;

// The main window's client size in dialog units where the settings give none.
constexpr int kDefaultClientW = 396;
constexpr int kDefaultClientH = 260;

constexpr platform::UINT PDM_STARTSEARCH = platform::WM_USER + 1;
// Posted by the main window to itself once its modal run has begun.
constexpr platform::UINT kMainStarted = platform::WM_USER + 300;
// The main window's timer that asks again for the waiting imports.
constexpr platform::UINT kImportRetryTimer = 7;
// The main window's timers that start the index keeper a moment after the
// first paint, and then follow its progress.
constexpr platform::UINT kIndexStartTimer = 8;
constexpr platform::UINT kIndexPollTimer = 9;
constexpr platform::UINT kIndexStartDelayMs = 500;
constexpr platform::UINT kIndexPollMs = 200;

// A window's text (WM_GETTEXT) and setting it (WM_SETTEXT).
std::string ControlText(platform::HWND w);
void SetControlText(platform::HWND w, const std::string& text);
// The 3-D progress bar and the Cancel button of a progress dialog (the
// search's and the import's): the bar across the top, Cancel at the bottom.
platform::HWND CreateProgressDialogBar(platform::HWND pd, int id);
platform::HWND CreateProgressDialogCancel(platform::HWND pd, const platform::RECT& r);

// The main window: one object per run, made by RunMainWindow. Its members
// live in main_window.cpp (building, layout, lists), main_commands.cpp and
// main_search.cpp; the controls reach it through the subclass procedures it
// installs, a running search through SearchDisplay.
class MainWindow : private SearchDisplay {
 public:
  MainWindow(AppState& app, const MainWindowOptions& options) : app_(app), options_(options) {}
  void Run();

 private:
  // Operations the controls and commands start.
  int64_t LoadForum(int n);
  void ShowSelectedTopic();
  void StartSearch();
  void SortTopics(platform::HWND header);
  void LayoutMain();
  void LayoutGrid();
  // The boundary between the grid and the viewer (main_layout.cpp): where the
  // controls under the grid stand in the standard layout, recorded once they
  // exist; the mouse on the band between the grid and the viewer (true when
  // the message was the band's); a step of rows from the keyboard.
  void RecordPaneDefaults();
  bool PaneMouse(platform::UINT msg, platform::LPARAM lp);
  void StepGridRows(int step);
  // The grid's row height in pixels, and the whole rows its client area now
  // holds.
  int GridRowHeight();
  int GridWholeRows();
  // Lays the window out with the grid rows high (within the limits) and keeps
  // what was shown as the reader's choice.
  void ShowGridRows(int rows);
  // How much taller than the standard frame height the grid's frame is for
  // the chosen rows (negative: shorter); 0 without a choice.
  int GridFrameGrowth(int standardFrameHeight);
  void PlaceUnderGrid(int growth);
  int DefaultTop(platform::HWND control) const;
  // Whether a point of the window's client area at height y lies on the band
  // between the grid's frame and the viewer.
  bool InPaneBand(int y) const;
  void OnCommand(int id, int code);
  void EndMainWindow();
  // The viewer's context menu at a screen point.
  void OpenViewerMenu(platform::POINT screenPoint);
  // Ctrl+P and the menu's print entry.
  void PrintFromViewer();

  // Fills the forum list, the scope box and the grid's forum names from the
  // forums the archive holds now, keeping the marks, the selected forum and
  // the chosen scope where they are still there.
  void FillForumLists();
  // The forum number of forum list item i, 0 when there is none.
  int ForumOfItem(int64_t item) const;
  // Replaces the listed topics; the grid is left empty until ShowListInGrid.
  void SetListed(TopicList&& list);
  void ShowListInGrid();
  void SetTopicHeader(const std::string& text);
  void ResetSortArrow();
  std::string SelectedRecord() const;
  // Notes what each forum's files are as a list is made from them; forum is
  // the listed forum, 0 for search results.
  void NoteListedForums(int forum);
  // Makes sure record (the selected one) still fits its forum's files. When
  // they were replaced since the list was made, a listed forum is read again
  // with the same topic selected, and search results look the topic up in the
  // forum as it is now; record becomes the current record. False, with the
  // viewer cleared and a message, when the topic is no longer there.
  bool FollowChangedForum(std::string& record);
  // Says that a favorites command failed: what, the file and the reason.
  void FavoritesFailed(const std::string& what, const FileError& error);

  platform::LRESULT Proc(platform::HWND w, platform::UINT msg, platform::WPARAM wp, platform::LPARAM lp);
  void CreateControls();
  // Installs the behaviour the program adds to its controls.
  void InstallSubclasses();
  void Subclass(platform::HWND control, platform::WindowProc proc);
  platform::LRESULT CallSaved(platform::HWND w, platform::UINT msg, platform::WPARAM wp, platform::LPARAM lp);
  platform::LRESULT ForumListProc(platform::HWND w, platform::UINT msg, platform::WPARAM wp, platform::LPARAM lp);
  void DrawForumItem(const void* drawItem);
  void ToggleWordWrap();
  void ShowConfig();
  void EditCommand(int id);
  void FindInViewer(bool backwards);
  void ShowHitTopic(bool next);
  // The status field: the shown topic's length and replies, and its hits
  // while the viewer marks search words.
  void ShowTopicStatus();
  void RunProgressDialog(const SearchRequest& request, SearchContext& ctx);
  // Runs the imports of app_.pendingImports in turn, unless a search or an
  // import runs (then they wait for its end).
  void RunPendingImports();
  // Imports sources into the next free forum with the progress dialog, then
  // lists that forum; a failure is said in a message box.
  void ImportMail(const std::vector<std::string>& sources);
  void ShowImportedForum(int n);
  // Starts the background build of missing or stale search indexes (after
  // the first paint, and again after an import); one that runs meanwhile
  // waits for the import's end.
  void KeepIndexes();
  // Follows the build: its progress in the status field while no topic's
  // status is there.
  void PollIndexes();
  void RunSearchKeepingWhatWasFound(const SearchRequest& request, SearchContext& ctx);

  // SearchDisplay: what the running search shows.
  void ListResults(const TopicList& results, int64_t last) override;
  void RefreshResults() override;
  void SetTopicCount(const std::string& text, bool paintNow) override;
  std::string ForumName(int n) const override;
  void SearchChunkDone() override;

  AppState& app_;
  MainWindowOptions options_;
  // The archive's own forum names where it gives them (forum list, scope box,
  // grid, sorting, progress dialog).
  ForumNames forumNames;
  // The forum number of each forum list item: the forums of messages in
  // number order, the favorites last.
  std::vector<int> forumOrder;
  platform::HWND dlg = nullptr;
  platform::HWND forumList = nullptr, searchText = nullptr, searchMode = nullptr, searchField = nullptr,
                 searchScope = nullptr, findButton = nullptr, infoButton = nullptr, exitButton = nullptr,
                 gridFrame = nullptr, status = nullptr, prevButton = nullptr, nextButton = nullptr,
                 findTextButton = nullptr, configButton = nullptr, wordWrapBox = nullptr;
  std::array<platform::HWND, 4> headers{};
  // The grid lists app_.topicList, or the results while a search fills them.
  GridLink grid;
  ViewerLink viewer;
  std::map<platform::HWND, platform::WindowProc> savedProcs;
  SortState sort;
  platform::HWND sortedHeader = nullptr;
  platform::HWND savedFocus = nullptr;
  bool syntaxColor = false;
  bool searching = false;
  // The grid lists the results of a search (Ctrl+F3 walks them).
  bool resultsListed = false;
  // What the forums' files were when the listed records were read from them
  // (by forum number), and the forum listed, 0 for search results.
  std::array<ForumStamp, kMaxForum + 1> listedStamps{};
  int listedForum = 0;
  // The shown topic's own part of the status field ("" when none is shown).
  std::string topicStatus;
  // Its numbers, for the form of the text that fits the field.
  int64_t topicLength = 0, topicReplies = 0;
  platform::HWND progressDialog = nullptr;
  bool searchOutOfMemory_ = false;
  bool importing = false;
  // The standard layout's places of what lies under the grid: each control's
  // top, the viewer's top and the forum list's height. Dragging the grid
  // taller moves them all down by as much (and the forum list grows).
  struct PaneDefaults {
    bool known = false;
    std::vector<std::pair<platform::HWND, int>> tops;
    int forumListHeight = 0;
  } paneDefaults;
  // A drag of the boundary under way: where it began and the grid's client
  // height then; and whether the window shows the resize cursor.
  struct PaneDrag {
    bool active = false;
    int startY = 0, startGridHeight = 0;
    bool resizeCursor = false;
  } paneDrag;
  // The background index build (index_keeper.h); started once the window has
  // painted (keepingIndexes), stopped for an import and when the window ends.
  IndexKeeper indexKeeper;
  bool firstPaintSeen = false, keepingIndexes = false;
  // The text the build put in the status field ("" when none).
  std::string indexStatus;
};

}  // namespace mirt
