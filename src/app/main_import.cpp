// Mail imported from the window (`mirt --import`, or a mailbox handed over by
// a later copy): the importer runs on a thread of its own while a dialog with
// the progress bar shows how far it is and keeps the window painting; Cancel
// stops it before the commit, so that the forum stays as it was.
#include <atomic>
#include <thread>

#include "app/main_window_impl.h"
#include "archive/forum_names.h"
#include "archive/locale_text.h"
#include "archive/utf8.h"
#include "controls/progress_bar.h"
#include "controls/topic_grid.h"
#include "import/importer.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"

namespace mirt {

using namespace platform;

namespace {

enum : int { IDC_IMPORTINFO = 3140, IDC_IMPORTBAR = 3141, IDC_IMPORTREAD = 3142 };
constexpr UINT kImportTimer = 1;
constexpr UINT kImportTimerMs = 50;

// Text of the file system (mostly UTF-8) as program text: a character the
// code page lacks shows as "?"; bytes that are no UTF-8 stay as they are.
std::string ProgramText(const std::string& text) {
  if (!IsValidUtf8(text)) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    i += DecodeUtf8(text, i, cp);
    char c = '?';
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      c = static_cast<char>(cp);
    } else {
      for (int b = 0x80; b < 0xA0; ++b)
        if (Windows1252CodePoint(static_cast<unsigned char>(b)) == cp) c = static_cast<char>(b);
    }
    out += c;
  }
  return out;
}

// The last part of a path ("list.mbox" of "/mail/list.mbox", "inbox" of
// "/mail/inbox/").
std::string LastPart(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The importer's side, read by the dialog's timer on the window's thread.
class ThreadReporter : public import::ImportReporter {
 public:
  std::atomic<uint64_t> messages{0}, bytesDone{0}, bytesTotal{0};
  std::atomic<bool> cancel{false};
  std::function<void(uint64_t)> messageRead;

  void Progress(uint64_t m, uint64_t done, uint64_t total) override {
    messages = m;
    bytesDone = done;
    bytesTotal = total;
    if (messageRead) messageRead(m);
  }
  bool CancelRequested() override { return cancel.load(); }
};

}  // namespace

void MainWindow::RunPendingImports() {
  if (!IsWindow(dlg) || importing || searching) return;
  if (!dlg->IsEnabled()) {
    // A dialog or message box of the window is up: once it is gone.
    dlg->SetTimer(kImportRetryTimer, 500);
    return;
  }
  while (!app_.pendingImports.empty() && IsWindow(dlg)) {
    const std::vector<std::string> sources = std::move(app_.pendingImports.front());
    app_.pendingImports.erase(app_.pendingImports.begin());
    ImportMail(sources);
  }
}

void MainWindow::ImportMail(const std::vector<std::string>& sources) {
  // Boxes name the files in full, the dialog's one line by their last parts.
  std::string names, shortNames;
  for (const std::string& s : sources) {
    names += (names.empty() ? "" : ", ") + ProgramText(s);
    shortNames += (shortNames.empty() ? "" : ", ") + ProgramText(LastPart(s));
  }
  const int forum = NextFreeForum(app_.programFolder);
  if (forum < 0) {
    MessageBox(dlg, "Cannot import " + names + ":\r\nevery forum number of this archive is taken.", app_.windowTitle,
               MB_ICONEXCLAMATION);
    return;
  }
  import::ImportOptions options;
  options.folder = app_.programFolder;
  options.forum = forum;
  options.sources = sources;
  // The new forum is named after the first mailbox.
  std::string name = ProgramText(LastPart(sources.front())).substr(0, kMaxForumNameBytes);
  if (IsValidForumName(name)) {
    options.setName = true;
    options.name = name;
  }

  ThreadReporter reporter;
  reporter.messageRead = options_.importMessageRead;
  import::ImportSummary summary;
  bool imported = false;
  std::atomic<bool> finished{false};
  importing = true;
  std::thread worker([&]() {
    try {
      imported = import::RunImport(options, &reporter, summary);
    } catch (...) {
      summary.error = "the import failed unexpectedly";
    }
    finished = true;
  });

  HWND cancel = nullptr, bar = nullptr, info = nullptr, read = nullptr;
  DialogProc proc = [&](HWND w, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_INITDIALOG:
        w->Show(SW_SHOW);
        if (cancel) cancel->SetFocus();
        w->SetTimer(kImportTimer, kImportTimerMs);
        return 1;
      case WM_TIMER: {
        if (wp != kImportTimer) return 0;
        const uint64_t total = reporter.bytesTotal, done = reporter.bytesDone;
        const int percent = total ? static_cast<int>(done * 100 / total) : 0;
        if (percent != static_cast<int>(SendMessage(bar, P3DM_GETPOS, 0, 0))) SendMessage(bar, P3DM_SETPOS, percent, 1);
        const std::string count = "Read: " + std::to_string(reporter.messages.load()) + " message(s).";
        if (ControlText(read) != count) SetControlText(read, count);
        if (options_.importTick) options_.importTick(w);
        if (finished) {
          w->KillTimer(kImportTimer);
          EndDialog(w, IDOK);
        }
        return 1;
      }
      case WM_COMMAND:
        if (HIWORD(wp) == 0 && LOWORD(wp) == IDCANCEL && !reporter.cancel) {
          reporter.cancel = true;
          SetControlText(info, "Cancelling: the forum stays as it was.");
          if (IsWindow(cancel)) cancel->Enable(false);
        }
        return 1;
      default: return 0;
    }
  };
  HWND pd = CreateDialogWindow("Import mail", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 200, 70, dlg, proc);
  if (pd) {
    const DialogUnits u = GetWindowDialogUnits(pd);
    auto place = [&](int x, int y, int w, int h) { return MapDialogRect(RECT{x, y, x + w, y + h}, u); };
    RECT r = place(5, 2, 190, 10);
    info = CreateWindowEx(0, "STATIC", "Importing into forum " + std::to_string(forum) + ": " + shortNames,
                          WS_CHILD | WS_VISIBLE | SS_LEFT, r.left, r.top, r.Width(), r.Height(), pd, IDC_IMPORTINFO);
    bar = CreateProgressDialogBar(pd, IDC_IMPORTBAR);
    r = place(40, 34, 120, 10);
    read = CreateWindowEx(0, "STATIC", "Read: 0 message(s).", WS_CHILD | WS_VISIBLE | SS_CENTER, r.left, r.top,
                          r.Width(), r.Height(), pd, IDC_IMPORTREAD);
    r = place(70, 50, 60, 14);
    cancel = CreateProgressDialogCancel(pd, r);
    CenterWindowOver(dlg, pd, 0);
    RunModal(pd);
  }
  // The dialog can end early (the window closes at the end of a session):
  // the import is then cancelled too.
  if (!finished) reporter.cancel = true;
  worker.join();
  importing = false;

  if (summary.cancelled || !IsWindow(dlg)) return;
  if (!summary.written) {
    MessageBox(dlg, "Cannot import " + names + ":\r\n" + ProgramText(summary.error), app_.windowTitle,
               MB_ICONEXCLAMATION);
    return;
  }
  if (!imported)
    MessageBox(dlg,
               "The mail was imported into forum " + std::to_string(forum) + ", but:\r\n" + ProgramText(summary.error),
               app_.windowTitle, MB_ICONEXCLAMATION);
  ShowImportedForum(forum);
}

void MainWindow::ShowImportedForum(int n) {
  // The new forum (and any name the import gave it) joins the lists, marks
  // and the chosen scope kept.
  FillForumLists();
  for (size_t i = 0; i < forumOrder.size(); ++i)
    if (forumOrder[i] == n) SendMessage(forumList, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  forumList->Invalidate(nullptr, false);
  LoadForum(n);
}

}  // namespace mirt
