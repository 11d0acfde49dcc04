// The information dialog's opening: from ShowInfoDialog until the dialog is
// up, its pending events run and its whole face drawn once (document
// included), for several openings in one process. Prints one line per
// opening: its number, CPU ms, wall ms and how many documents were parsed
// so far.
//   bench-info-dialog [OPENINGS]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/info_dialog.h"
#include "platform/application.h"
#include "platform/document_view.h"
#include "platform/resources.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr UINT kPoll = WM_USER + 1;

double Ms(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Opening {
  double cpu0 = 0, wall0 = 0, cpu = 0, wall = 0;
  bool done = false;
};
Opening current;

// Waits inside the dialog's modal run until it is up, takes the time, and
// closes it.
LRESULT CloserProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kPoll) return DefWindowProc(w, msg, wp, lp);
  HWND dlg = mirt::InfoDialogWindow();
  if (!dlg || !dlg->IsVisible()) {
    if (wp < 10000) PostMessage(w, kPoll, wp + 1, 0);
    return 0;
  }
  DoEvents();
  dlg->Grab(true);
  current.cpu = Ms(CLOCK_PROCESS_CPUTIME_ID) - current.cpu0;
  current.wall = Ms(CLOCK_MONOTONIC) - current.wall0;
  current.done = true;
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  const int openings = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::string document = LoadDataResource("RTFINFO").value_or("");
  RegisterWindowClass("MIRTBENCHOWNER", DefWindowProc);
  RegisterWindowClass("MIRTBENCHCLOSER", CloserProc);
  HWND owner =
      CreateWindowEx(0, "MIRTBENCHOWNER", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0);
  HWND closer = CreateWindowEx(0, "MIRTBENCHCLOSER", "", WS_POPUP, 0, 0, 1, 1, nullptr, 0);
  DoEvents();
  for (int i = 1; i <= openings; ++i) {
    current = Opening();
    current.cpu0 = Ms(CLOCK_PROCESS_CPUTIME_ID);
    current.wall0 = Ms(CLOCK_MONOTONIC);
    PostMessage(closer, kPoll, 0, 0);
    mirt::ShowInfoDialog(owner, "09.06.10", document);
    if (!current.done) {
      std::fprintf(stderr, "opening %d: the dialog never came up\n", i);
      return 1;
    }
    std::printf("%d %.2f %.2f %d\n", i, current.cpu, current.wall, DocumentParseCount());
  }
  return 0;
}
