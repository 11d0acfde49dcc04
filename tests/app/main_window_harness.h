// The program's main window run inside a test: a script drives it from
// inside its modal run, and it finds the window's controls by id.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "app/startup.h"
#include "platform/application.h"
#include "platform/surface.h"
#include "platform/window.h"

class MainWindowHarness : public ::testing::Test {
 protected:
  using HWND = platform::HWND;

  // Runs the main window on app; script runs once it is up, and the window
  // is closed afterwards if closeAtEnd and the script left it open.
  void RunWindow(const std::function<void(HWND)>& script, mirt::MainWindowOptions options = {},
                 bool closeAtEnd = true) {
    options.started = [&](HWND w) {
      main = w;
      Pump();
      script(w);
      using namespace platform;
      if (closeAtEnd && IsWindow(w)) SendMessage(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    };
    mirt::RunMainWindow(app, options);
  }

  static void Pump() {
    for (int i = 0; i < 5; ++i) platform::DoEvents();
  }
  // The control with this id in the window or one of its child windows.
  HWND Item(int id) const {
    if (HWND h = main->GetDlgItem(id)) return h;
    for (HWND c : main->Children())
      if (HWND h = c->GetDlgItem(id)) return h;
    return nullptr;
  }
  // With MIRT_SHOT_DIR set, the window as it now looks goes there as a PNG.
  static void Shot(HWND w, const std::string& name) {
    if (const char* d = std::getenv("MIRT_SHOT_DIR")) w->Grab(true).SavePng(std::string(d) + "/" + name + ".png");
  }

  mirt::AppState app;
  HWND main = nullptr;
};
