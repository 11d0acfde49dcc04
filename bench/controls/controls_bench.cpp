// Repaint costs of the custom controls: the topic grid with a short and a
// huge list (only visible rows may cost), a page-down, a button's hover
// change and a progress bar step, each with the window's real paint path.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/progress_bar.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/window.h"

using namespace platform;
using namespace mirt;

namespace {

constexpr int kGridRows = 60;
constexpr int kRowHeight = 13;

HWND gHost = nullptr;

LRESULT HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

const std::vector<std::string>& Topics(int count) {
  static std::vector<std::string> small, huge;
  std::vector<std::string>& v = count <= 100 ? small : huge;
  if (static_cast<int>(v.size()) != count) {
    v.clear();
    v.reserve(static_cast<size_t>(count));
    // Numbers padded to one width, so both lists format texts of one length.
    auto padded = [](int n) {
      std::string s = std::to_string(n);
      return std::string(s.size() < 7 ? 7 - s.size() : 0, '0') + s;
    };
    for (int i = 0; i < count; ++i)
      v.push_back("Question number " + padded(i) + " about reading binary files\tAuthor " + std::to_string(i % 97) +
                  "\tMarch 05, 2002 03:45 PM\t0\t" + std::to_string(i * 100 + 1) + "\t100\t" +
                  std::to_string(1 + i % 4));
  }
  return v;
}

HWND MakeGrid(int count) {
  HWND g = CreateVList32(gHost, 1064, 0, 0, 436, kGridRows * kRowHeight + 4, false);
  const auto& v = Topics(count);
  SendMessage(g, VLM_SETLIST, reinterpret_cast<WPARAM>(v.data()), count - 1);
  SendMessage(g, VLM_UPDATE, 0, 0);
  return g;
}

// A full repaint of a 60-row grid, the list near its middle.
void BM_GridPaint(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HWND g = MakeGrid(count);
  SendMessage(g, VLM_SETTOPINDEX, static_cast<WPARAM>(count / 2), 0);
  SendMessage(g, VLM_SETCURSEL, static_cast<WPARAM>(count / 2 + 3), 0);
  for (auto _ : state) {
    g->Invalidate(nullptr, false);
    g->Update();
  }
  g->Destroy();
}
BENCHMARK(BM_GridPaint)->Arg(100)->Arg(2000000)->Unit(benchmark::kMicrosecond);

// Page Down on a 60-row grid over 2,000,000 topics, and its repaint.
void BM_GridPageDown(benchmark::State& state) {
  HWND g = MakeGrid(2000000);
  SendMessage(g, VLM_SETCURSEL, 0, 1);
  for (auto _ : state) {
    SendMessage(g, WM_KEYDOWN, VK_NEXT, 1);
    g->Update();
    if (SendMessage(g, VLM_GETCURSEL, 0, 0) > 1900000) {
      SendMessage(g, WM_KEYDOWN, VK_HOME, 1);
      g->Update();
    }
  }
  g->Destroy();
}
BENCHMARK(BM_GridPageDown)->Unit(benchmark::kMicrosecond);

// One hover change (rest to hot or back) of a 40 x 14 dialog-unit button.
void BM_ButtonHover(benchmark::State& state) {
  const RECT px = MapDialogRect(RECT{0, 0, 40, 14}, GetDialogUnits(DialogFont()));
  HWND b = MakeRRButton(gHost, 200, "&Find", 10, 10, px.Width(), px.Height(), WS_CHILD | WS_VISIBLE, 0, "FINDFM2S",
                        "FINDFM1S", false);
  const LPARAM inside = MAKELPARAM(px.Width() / 2, px.Height() / 2);
  const LPARAM outside = MAKELPARAM(px.Width() + 50, px.Height() + 50);
  bool in = false;
  for (auto _ : state) {
    in = !in;
    SendMessage(b, WM_MOUSEMOVE, 0, in ? inside : outside);
  }
  b->KillTimer(200);
  b->Destroy();
}
BENCHMARK(BM_ButtonHover)->Unit(benchmark::kMicrosecond);

// P3DM_STEPUP with its synchronous repaint, as the search dialog's bar
// (190 x 15 dialog units, scheme 6, percentage text).
void BM_BarStepUp(benchmark::State& state) {
  const RECT px = MapDialogRect(RECT{0, 0, 190, 15}, GetDialogUnits(DialogFont()));
  HWND b = CreatePGBar3D(gHost, 300, "", 5, 5, px.Width(), px.Height(), WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, false);
  SendMessage(b, P3DM_SETRANGE, 100, 0);
  SendMessage(b, P3DM_SETBACKCOLOR, 0, 0);
  SendMessage(b, P3DM_SETSCHEME, 6, 0);
  SendMessage(b, P3DM_SETBARTEXTCOLOR, 0, 0);
  SendMessage(b, P3DM_SETBACKTEXTCOLOR, 0x00FFFF, 0);
  SendMessage(b, P3DM_SETTEXTMODE, 0, 1);
  SendMessage(b, P3DM_BUILDBAR, 0, 1);
  for (auto _ : state) {
    SendMessage(b, P3DM_STEPUP, 0, 0);
    if (SendMessage(b, P3DM_GETPOS, 0, 0) >= 100) SendMessage(b, P3DM_SETPOS, 0, 0);
  }
  b->Destroy();
}
BENCHMARK(BM_BarStepUp)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application app(argc, argv);
  RegisterWindowClass("BENCHHOST", HostProc, 0, COLOR_BTNFACE + 1);
  gHost = CreateWindowEx(0, "BENCHHOST", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 640, 900, nullptr, 0);
  gHost->Show(SW_SHOW);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gHost->Destroy();
  return 0;
}
