// mirt-view: opens a text file in the message viewer, in a window of its own.
// The file's name chooses the colouring (.bas .inc .bi BASIC, .htm .html
// HTML, .rc resource script, anything else plain text).
//
//   mirt-view FILE                     view and edit the file (nothing is saved)
//   mirt-view FILE --shot OUT.png      save a picture of the window and quit
//   mirt-view FILE --demo --shot OUT   the same with a bookmark, a selection,
//                                      grid lines and the scroll tip, for
//                                      reviewing the paint
#include <cstdio>
#include <new>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/application.h"
#include "platform/window.h"
#include "viewer/control/viewer.h"
#include "viewer/model/editor_state.h"
#include "viewer/model/text_store.h"

using namespace platform;
using namespace mirt;

namespace {

constexpr int kViewerId = 1074;

LRESULT FrameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      if (HWND v = w->GetDlgItem(kViewerId)) v->Move(0, 0, LOWORD(wp == SIZE_MINIMIZED ? 0 : lp), HIWORD(lp));
      return 0;
    case WM_SETFOCUS:
      if (HWND v = w->GetDlgItem(kViewerId)) v->SetFocus();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) w->Destroy();  // Escape in the viewer
      return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace

static int Run(int argc, char** argv) {
  std::string file, shot;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
      shot = argv[++i];
    else if (std::strcmp(argv[i], "--demo") == 0)
      demo = true;
    else if (file.empty())
      file = argv[i];
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: mirt-view FILE [--demo] [--shot OUT.png]\n");
    return 2;
  }
  Application app(argc, argv);
  RegisterWindowClass("MIRTVIEWFRAME", FrameProc, 0, COLOR_WINDOW + 1);
  HWND frame =
      CreateWindowEx(0, "MIRTVIEWFRAME", "mirt-view - " + file, WS_OVERLAPPEDWINDOW, 40, 40, 900, 640, nullptr, 0);
  if (!frame) return 1;
  frame->SetClientSize(900, 640);
  HWND viewer = CreateEdm32edit(frame, kViewerId, 0, 0, 900, 640,
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, false);
  if (!viewer) return 1;
  SetEdm32editFont(viewer, "Courier New", 10, 0, false, false);
  SendMessage(viewer, EDM_SETDRAGDROP, 1, 0);
  SendMessage(viewer, EDM_SETCTRLKEYS, 1, 0);
  const LRESULT loaded = SendMessage(viewer, EDM_LOADFILE, reinterpret_cast<WPARAM>(file.c_str()), 1);
  if (loaded < 0) {
    std::fprintf(stderr, "mirt-view: cannot open %s\n", file.c_str());
    return 1;
  }
  MarkReplyLines(viewer);
  if (demo) {
    SendMessage(viewer, EDM_TOGGLEBOOKMARK, 0, 3);
    SendMessage(viewer, EDM_SETGRIDLINES, 1, 0);
    if (EditorState* st = GetEditorState(viewer)) SetSelection(*st, 3, 5, 2, 8);
  }
  frame->Show(SW_SHOW);
  viewer->SetFocus();
  SendMessage(viewer, EDM_REFRESH, 0, 1);
  if (!shot.empty()) {
    if (demo) SendMessage(viewer, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 2), 0);  // with the scroll tip
    DoEvents();
    return frame->Grab(true).SavePng(shot) ? 0 : 1;
  }
  RunEventLoopUntil([&] { return !IsWindow(frame); });
  return 0;
}

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("mirt-view: out of memory\n", stderr);
    return 1;
  }
}
