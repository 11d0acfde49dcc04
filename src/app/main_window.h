// The main window: built from the settings, run until it is closed, and its
// state written back to the settings when it ends.
#pragma once

#include <functional>

#include "app/app_state.h"
#include "platform/window.h"

namespace mirt {

struct MainWindowOptions {
  bool quitAfterFirstPaint = false;
  // Called with the window once it exists (the single-instance activation
  // needs it).
  std::function<void(platform::HWND)> created;
};

// Builds the main window and runs it modally until it ends.
void RunMainWindow(AppState& app, const MainWindowOptions& options = {});

// Copies the window's placement into the settings values.
void StoreWindowSettings(platform::HWND mainWindow, Settings& s);

// Where the main window goes: (X, Y) and a W x H client area in dialog units
// from the settings, or 396 x 260 centred when X is 0. The result is moved
// onto the work area when the settings would put it off the screen.
struct Placement {
  int x = 0, y = 0;          // outer top-left, pixels
  int clientW = 0, clientH = 0;
  bool centred = false;
};
Placement MainWindowPlacement(const Settings& s, int baseX, int baseY, int workLeft, int workTop, int workRight,
                              int workBottom);

}  // namespace mirt
