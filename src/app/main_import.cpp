// Mail imported from the window (`mirt --import`, or a mailbox handed over by
// a later copy): mirt-import, found beside the program, runs as a child
// process (app/import_process.h) while a dialog with the progress bar shows
// what its records say and keeps the window painting. The window loads no
// mail library, and an import that fails or dies cannot take it down. Cancel
// sends SIGTERM: the child removes what it was writing and the forum stays as
// it was.
#include "app/import_process.h"
#include "app/main_window_impl.h"
#include "archive/file_io.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/locale_text.h"
#include "text/utf8.h"
#include "controls/progress_bar.h"
#include "controls/topic_grid.h"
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

// Program text (Windows-1252) as UTF-8, as mirt-import reads its arguments
// in a UTF-8 locale. The five bytes the code page leaves undefined become
// "?" (as a NUL they would cut the argument short).
std::string Utf8Text(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const uint32_t cp = Windows1252CodePoint(static_cast<unsigned char>(c));
    AppendUtf8(cp ? cp : '?', out);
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

}  // namespace

void MainWindow::RunPendingImports() {
  if (!IsWindow(dlg) || importing || searching) return;
  if (!dlg->IsEnabled()) {
    // A dialog or message box of the window is up: once it is gone.
    dlg->SetTimer(kImportRetryTimer, 500);
    return;
  }
  // The background index build gives way to the import, which writes the
  // forum and its index itself, and checks the forums again after it.
  if (!app_.pendingImports.empty()) indexKeeper.Stop();
  while (!app_.pendingImports.empty() && IsWindow(dlg)) {
    const std::vector<std::string> sources = std::move(app_.pendingImports.front());
    app_.pendingImports.erase(app_.pendingImports.begin());
    ImportMail(sources);
  }
  if (keepingIndexes) KeepIndexes();
}

void MainWindow::ImportMail(const std::vector<std::string>& sources) {
  // Boxes name the files in full, the dialog's one line by their last parts.
  std::string names, shortNames;
  for (const std::string& s : sources) {
    names += (names.empty() ? "" : ", ") + ProgramText(s);
    shortNames += (shortNames.empty() ? "" : ", ") + ProgramText(LastPart(s));
  }
  auto failed = [&](const std::string& why) {
    MessageBox(dlg, "Cannot import " + names + ":\r\n" + ProgramText(why), app_.windowTitle, MB_ICONEXCLAMATION);
  };
  // mirt-import chooses the forum itself and says which: the one an earlier
  // import read these sources into (it adds to it), else the next free one.
  std::vector<std::string> arguments = {"--folder", app_.programFolder};
  // The new forum is named after the first mailbox.
  const std::string name = ProgramText(LastPart(sources.front())).substr(0, kMaxForumNameBytes);
  if (IsValidForumName(name)) {
    arguments.push_back("--name");
    arguments.push_back(Utf8Text(name));
  }
  arguments.push_back("--");
  arguments.insert(arguments.end(), sources.begin(), sources.end());
  const std::string program = options_.importProgram.empty() ? ImportProgramBeside() : options_.importProgram;
  ImportProcess child;
  std::string error;
  // The name goes as UTF-8, so the child reads its arguments in a UTF-8 locale.
  if (!child.Start(program, arguments, {"LC_ALL=C.UTF-8"}, error)) {
    failed(error);
    return;
  }
  importing = true;

  HWND cancel = nullptr, bar = nullptr, info = nullptr, read = nullptr;
  int shownForum = -1;
  DialogProc proc = [&](HWND w, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_INITDIALOG:
        w->Show(SW_SHOW);
        if (cancel) cancel->SetFocus();
        w->SetTimer(kImportTimer, kImportTimerMs);
        return 1;
      case WM_TIMER: {
        if (wp != kImportTimer) return 0;
        child.Poll();
        const ImportProgress& p = child.progress();
        if (p.forum != shownForum && !child.terminated()) {
          shownForum = p.forum;
          SetControlText(info, "Importing into forum " + std::to_string(p.forum) + ": " + shortNames);
        }
        const int percent = p.bytesTotal ? static_cast<int>(p.bytesDone * 100 / p.bytesTotal) : 0;
        if (percent != static_cast<int>(SendMessage(bar, P3DM_GETPOS, 0, 0))) SendMessage(bar, P3DM_SETPOS, percent, 1);
        const std::string count = "Read: " + std::to_string(p.messages) + " message(s).";
        if (ControlText(read) != count) SetControlText(read, count);
        if (options_.importTick) options_.importTick(w);
        if (child.ended()) {
          w->KillTimer(kImportTimer);
          EndDialog(w, IDOK);
        }
        return 1;
      }
      case WM_COMMAND:
        if (HIWORD(wp) == 0 && LOWORD(wp) == IDCANCEL && !child.terminated()) {
          child.Terminate();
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
    info = CreateWindowEx(0, "STATIC", "Importing: " + shortNames, WS_CHILD | WS_VISIBLE | SS_LEFT, r.left, r.top,
                          r.Width(), r.Height(), pd, IDC_IMPORTINFO);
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
  if (!child.ended()) {
    child.Terminate();
    child.Wait();
  }
  importing = false;
  if (!IsWindow(dlg)) return;

  const ImportProgress& p = child.progress();
  if (child.terminated() && !p.done) {
    // Cancelled. A commit already under way when Cancel came is finished
    // before the child ends: then the forum is there, and shown.
    if (p.forum > 0 && FileExists(ArchiveFilePath(app_.programFolder, IndexFileName(p.forum))))
      ShowImportedForum(p.forum);
    return;
  }
  if (!p.done) {
    failed(child.Failure());
    return;
  }
  const std::string failure = child.Failure();
  if (!failure.empty())
    MessageBox(dlg,
               "The mail was imported into forum " + std::to_string(p.doneForum) + ", but:\r\n" +
                   ProgramText(failure),
               app_.windowTitle, MB_ICONEXCLAMATION);
  ShowImportedForum(p.doneForum);
  // Mail added to a forum it went into before: what was new in it.
  if (p.added && failure.empty() && IsWindow(dlg)) {
    const std::string forum = "forum " + std::to_string(p.doneForum) + " (" + forumNames.Name(p.doneForum) + ")";
    MessageBox(dlg,
               p.addedMessages ? std::to_string(p.addedMessages) + " new message(s) added to " + forum + "."
                               : "No new messages: " + forum + " is up to date.",
               app_.windowTitle, MB_ICONINFORMATION);
  }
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
