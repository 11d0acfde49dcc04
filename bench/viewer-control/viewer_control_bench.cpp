// Costs of the viewer control through its real paint path: a full repaint of
// a 1600 x 1000 viewer showing coloured BASIC (also with search hits marked on
// every line, against the same text unmarked), a one-line scroll, a typed
// character until it is painted on a short and a 200,000-line text, and
// loading a 10 MB file against the model's own loading and set-text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/application.h"
#include "platform/window.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"

using namespace platform;
using namespace mirt;

namespace {

HWND gHost = nullptr;
std::string gFile;  // the 10 MB BASIC file

LRESULT HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

const char* const kBasic[] = {
    "FUNCTION PBMAIN () AS LONG",
    "    LOCAL i AS LONG, s AS STRING   ' counters and the text",
    "    FOR i = 1 TO 10",
    "        s = s & \"item \" & STR$(i) & \", \" & FORMAT$(i * 2.5, \"0.00\")",
    "        IF i MOD 2 = 0 THEN PRINT \"even\" ELSE PRINT \"odd\"",
    "    NEXT",
    "    ! mov eax, 1",
    "    MSGBOX s, %MB_OK OR %MB_ICONINFORMATION, \"Result of the loop\"",
    "END FUNCTION",
    "",
};

std::string BasicText(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    if (i) s += "\r\n";
    s += kBasic[i % 10];
  }
  return s;
}

HWND MakeViewer(int w, int h) {
  HWND v = CreateEdm32edit(gHost, 1074, 0, 0, w, h, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, false);
  SetEdm32editFont(v, "Courier New", 10, 0, false, false);
  return v;
}

void BM_FullRepaint(benchmark::State& state) {
  HWND v = MakeViewer(1600, 1000);
  SetEdm32editText(v, BasicText(5000));
  SendMessage(v, EDM_SETFIRSTLINE, 2000, 1);
  for (auto _ : state) {
    ViewerOf(v)->model.paintHint = PaintHint::kFull;
    v->Invalidate(nullptr, false);
    v->Update();
  }
  v->Destroy();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// The same text with no empty line, so that the words E and O mark every line
// (several times on most); painted without words and with them.
std::string HitsText(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    if (i) s += "\r\n";
    s += i % 10 == 9 ? "    ' done" : kBasic[i % 10];
  }
  return s;
}

void BM_FullRepaintHits(benchmark::State& state) {
  HWND v = MakeViewer(1600, 1000);
  SetEdm32editText(v, HitsText(5000));
  SendMessage(v, EDM_SETFIRSTLINE, 2000, 1);
  if (state.range(0)) SendMessage(v, EDM_SETHITWORDS, 0, reinterpret_cast<LPARAM>("e o"));
  for (auto _ : state) {
    ViewerOf(v)->model.paintHint = PaintHint::kFull;
    v->Invalidate(nullptr, false);
    v->Update();
  }
  v->Destroy();
}
BENCHMARK(BM_FullRepaintHits)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Setting the words on a 10 MB text: every line scanned for the count and
// the scroll-bar ticks, then a full repaint.
void BM_SetHitWords10MB(benchmark::State& state) {
  HWND v = MakeViewer(1600, 1000);
  SendMessage(v, EDM_LOADFILE, reinterpret_cast<WPARAM>(gFile.c_str()), 0);
  for (auto _ : state) {
    SendMessage(v, EDM_SETHITWORDS, 0, reinterpret_cast<LPARAM>("msgbox"));
    state.PauseTiming();
    SendMessage(v, EDM_SETHITWORDS, 0, 0);
    state.ResumeTiming();
  }
  v->Destroy();
}
BENCHMARK(BM_SetHitWords10MB)->Unit(benchmark::kMillisecond);

// One line down or up (alternating), painted.
void BM_ScrollOneLine(benchmark::State& state) {
  HWND v = MakeViewer(1600, 1000);
  SetEdm32editText(v, BasicText(5000));
  SendMessage(v, EDM_SETFIRSTLINE, 2000, 1);
  bool down = true;
  for (auto _ : state) {
    SendMessage(v, WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP, 0);
    down = !down;
  }
  v->Destroy();
}
BENCHMARK(BM_ScrollOneLine)->Unit(benchmark::kMicrosecond);

// A character typed at the end of the text until painted; the Backspace that
// takes it away again is not timed.
void BM_TypeAtEnd(benchmark::State& state) {
  HWND v = MakeViewer(1600, 1000);
  SetEdm32editText(v, BasicText(static_cast<int>(state.range(0))));
  v->SetFocus();
  SendMessage(v, WM_KEYDOWN, VK_END, 0);
  SetKeyStateForTest(VK_CONTROL, true);
  SendMessage(v, WM_KEYDOWN, VK_END, 0);
  SetKeyStateForTest(VK_CONTROL, false);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    SendMessage(v, WM_CHAR, 'x', 1);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    SendMessage(v, WM_KEYDOWN, VK_BACK, 1);
  }
  v->Destroy();
}
BENCHMARK(BM_TypeAtEnd)->Arg(10)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LoadFileMessage(benchmark::State& state) {
  HWND v = MakeViewer(1600, 1000);
  for (auto _ : state) SendMessage(v, EDM_LOADFILE, reinterpret_cast<WPARAM>(gFile.c_str()), 0);
  v->Destroy();
}
BENCHMARK(BM_LoadFileMessage)->Unit(benchmark::kMillisecond);

// The two loads alternated within one run, so that the ratio compares them
// under the same machine load (the machine is shared and bursts of other
// work would otherwise land on one side only).
void BM_LoadFileRatio(benchmark::State& state) {
  HWND v = MakeViewer(1600, 1000);
  EditorState model;
  double control = 0, bare = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    SendMessage(v, EDM_LOADFILE, reinterpret_cast<WPARAM>(gFile.c_str()), 0);
    const auto t1 = std::chrono::steady_clock::now();
    LoadFile(model, gFile);
    const auto t2 = std::chrono::steady_clock::now();
    control += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio"] = bare > 0 ? control / bare : 0;
  v->Destroy();
}
BENCHMARK(BM_LoadFileRatio)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ModelLoadFile(benchmark::State& state) {
  EditorState st;
  for (auto _ : state) LoadFile(st, gFile);
}
BENCHMARK(BM_ModelLoadFile)->Unit(benchmark::kMillisecond);

void BM_ModelSetText(benchmark::State& state) {
  std::ifstream in(gFile, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EditorState st;
  for (auto _ : state) SetEdm32editText(st, bytes);
}
BENCHMARK(BM_ModelSetText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* dir = std::getenv("MIRT_BENCHDATA");
  gFile = std::string(dir && *dir ? dir : "/tmp") + "/viewer_control_10mb.bas";
  {
    std::ofstream out(gFile, std::ios::binary);
    std::string text = BasicText(10);
    text += "\r\n";
    for (size_t n = 0; n < 10u * 1024 * 1024; n += text.size()) out << text;
  }
  Application app(argc, argv);
  RegisterWindowClass("BENCHHOST", HostProc, 0, COLOR_BTNFACE + 1);
  gHost = CreateWindowEx(0, "BENCHHOST", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 1700, 1100, nullptr, 0);
  gHost->Show(SW_SHOW);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gHost->Destroy();
  std::remove(gFile.c_str());
  return 0;
}
