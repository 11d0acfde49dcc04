// The main window: built from the settings, run until it is closed, and its
// state written back to the settings when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "controls/control_util.h"
#include "platform/window.h"

namespace mirt {

struct MainWindowOptions {
  bool quitAfterFirstPaint = false;
  // Called once, when the main window paints for the first time.
  std::function<void()> firstPainted;
  // Called with the window once it exists (the single-instance activation
  // needs it).
  std::function<void(platform::HWND)> created;
  // Called once from inside the window's modal run, when it is on the screen
  // (tests drive the window from here).
  std::function<void(platform::HWND)> started;
  // Called after each 15-topic chunk of a full-text search with the progress
  // dialog (tests and the benchmark press Cancel from here).
  std::function<void(platform::HWND progressDialog)> searchChunkDone;
  // Called from the import dialog's timer while an import runs (tests press
  // Cancel from here).
  std::function<void(platform::HWND importDialog)> importTick;
  // The importer the window starts; "" for mirt-import beside the program.
  std::string importProgram;
  // After the first paint the window builds missing or stale search indexes
  // in the background with this program; "" for mirt-search beside the
  // program.
  bool keepIndexes = true;
  std::string indexProgram;
};

// Posted to the main window when AppState::pendingImports has grown; the
// window runs the imports as soon as no search or import is running.
constexpr platform::UINT kMainImportRequested = platform::WM_USER + 301;

// Builds the main window and runs it modally until it ends.
void RunMainWindow(AppState& app, const MainWindowOptions& options = {});

// Copies the window's state into the settings values: placement, the forum
// marks (forum list item i shows forum listedForums[i]) and the search history.
void StoreWindowSettings(platform::HWND mainWindow, const std::vector<int>& listedForums, Settings& s);

// The header-button widths for a grid client width: Topic, Name, Date and the
// x of the Forum header (which takes the rest of the frame).
struct GridHeaderLayout {
  int unit = 0;
  int topicWidth = 0, nameX = 0, nameWidth = 0, dateX = 0, dateWidth = 0, forumX = 0;
};
GridHeaderLayout LayoutGridHeaders(int gridClientWidth);

// Where the main window goes: (X, Y) and a W x H client area in dialog units
// from the settings, or 396 x 260 centred when X is 0. The result is moved
// onto the work area when the settings would put it off the screen.
struct Placement {
  int x = 0, y = 0;  // outer top-left, pixels
  int clientW = 0, clientH = 0;
  bool centred = false;
};
Placement MainWindowPlacement(const Settings& s, int baseX, int baseY, int workLeft, int workTop, int workRight,
                              int workBottom);

}  // namespace mirt
