// Times the real main window (offscreen) on an archive folder:
//   load FOLDER N REPS    choosing forum N until the grid has painted, and
//                         LoadTopicIndex of the same forum alone
//   search FOLDER TEXT REPS
//                         a full-text search of all marked forums through the
//                         window; Cancel is pressed every few hundred chunks
//                         (answered No) to measure how fast it reacts
// Prints "name median_ms" lines (CPU time of the process; wall in brackets).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/settings.h"
#include "app/startup.h"
#include "archive/topic_list.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/test_input.h"

using namespace platform;

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

HWND FindItem(HWND main, int id) {
  if (HWND h = main->GetDlgItem(id)) return h;
  for (HWND c : main->Children())
    if (HWND h = c->GetDlgItem(id)) return h;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench-mainwindow load FOLDER N REPS | search FOLDER TEXT REPS\n");
    return 2;
  }
  Application application(argc, argv);
  const std::string mode = argv[1];
  std::string folder = argv[2];
  if (folder.back() != '/') folder += '/';
  const int reps = std::max(1, std::atoi(argv[4]));

  mirt::AppState app = mirt::MakeAppState(folder);
  mirt::ReadSettings(app.settingsPath, app.settings);
  app.settings.forumMarks = {-1, -1, -1, -1};
  app.settings.ping = 0;
  std::vector<double> cpu, wall, baseCpu, latencies;
  int found = 0;

  mirt::MainWindowOptions options;
  double cancelPostedAt = 0;
  int chunks = 0;
  SetMessageBoxHandler([&](const MessageBoxCall& c) {
    if (c.text == "Abort the search?" && cancelPostedAt > 0) {
      latencies.push_back(WallMs() - cancelPostedAt);
      cancelPostedAt = 0;
    }
    return IDNO;
  });
  options.searchChunkDone = [&](HWND progress) {
    if (++chunks % 500 == 0) {
      cancelPostedAt = WallMs();
      // As a click on Cancel arrives: queued, run at the next pump point.
      PostMessage(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    }
  };
  options.started = [&](HWND main) {
    for (int i = 0; i < 3; ++i) DoEvents();
    if (mode == "load") {
      const int n = std::atoi(argv[3]);
      HWND list = FindItem(main, 1044);
      RECT r;
      for (int rep = 0; rep < reps; ++rep) {
        // Another forum first, so that each choice really loads.
        SendMessage(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
        SimulateMouse(list, MouseAction::Press, 60, (r.top + r.bottom) / 2, MouseButton::Left, MK_LBUTTON);
        SimulateMouse(list, MouseAction::Release, 60, (r.top + r.bottom) / 2, MouseButton::Left, 0);
        SendMessage(list, LB_GETITEMRECT, n - 1, reinterpret_cast<LPARAM>(&r));
        const double c0 = CpuMs(), w0 = WallMs();
        SimulateMouse(list, MouseAction::Press, 60, (r.top + r.bottom) / 2, MouseButton::Left, MK_LBUTTON);
        SimulateMouse(list, MouseAction::Release, 60, (r.top + r.bottom) / 2, MouseButton::Left, 0);
        FindItem(main, 1064)->Update();
        cpu.push_back(CpuMs() - c0);
        wall.push_back(WallMs() - w0);
        found = app.lastIndex + 1;
        mirt::TopicList alone;
        const double b0 = CpuMs();
        mirt::LoadTopicIndex(folder, n, alone);
        baseCpu.push_back(CpuMs() - b0);
      }
    } else {
      HWND box = FindItem(main, 1056);
      for (int rep = 0; rep < reps; ++rep) {
        SendMessage(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
        const double c0 = CpuMs(), w0 = WallMs();
        SendMessage(main, WM_COMMAND, MAKEWPARAM(1035, 0), 0);
        cpu.push_back(CpuMs() - c0);
        wall.push_back(WallMs() - w0);
        found = app.lastIndex + 1;
      }
    }
    SendMessage(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  };
  mirt::RunMainWindow(app, options);

  std::printf("window_cpu_ms %.1f (wall %.1f)\n", Median(cpu), Median(wall));
  if (!baseCpu.empty()) std::printf("loadtopicindex_cpu_ms %.1f\n", Median(baseCpu));
  std::printf("topics %d\n", found);
  if (!latencies.empty()) {
    std::printf("cancel_latency_ms median %.1f max %.1f (%zu presses)\n", Median(latencies),
                *std::max_element(latencies.begin(), latencies.end()), latencies.size());
  }
  return 0;
}
