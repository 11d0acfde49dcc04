// The window's background index build (app/index_keeper.h): started a moment
// after the first paint, paused for an import, stopped when the window ends,
// its progress in the status field while that shows no topic.
#include <algorithm>

#include "app/main_window_impl.h"
#include "controls/rr_button.h"

namespace mirt {

using namespace platform;

void MainWindow::KeepIndexes() {
  keepingIndexes = true;
  // An import builds its forum's index itself; the rest is checked after it.
  if (!IsWindow(dlg) || importing || indexKeeper.running()) return;
  const std::string program = options_.indexProgram.empty() ? IndexProgramBeside() : options_.indexProgram;
  std::string error;
  // Without mirt-search the forums are scanned, as they always could be.
  if (indexKeeper.Start(program, app_.programFolder, error)) dlg->SetTimer(kIndexPollTimer, kIndexPollMs);
}

void MainWindow::PollIndexes() {
  const bool running = indexKeeper.Poll();
  if (!running && IsWindow(dlg)) dlg->KillTimer(kIndexPollTimer);
  if (!IsWindow(status)) return;
  // A shown topic's length and replies keep the field.
  std::string text;
  if (topicStatus.empty()) {
    const std::vector<std::string> forms = IndexStatusForms(indexKeeper.progress());
    const auto fitting = std::find_if(forms.begin(), forms.end(), [&](const std::string& form) {
      return RRButtonTextExtent(status, form).cx <= RRButtonTextRoom(status);
    });
    if (!forms.empty()) text = fitting != forms.end() ? *fitting : forms.back();
  }
  const std::string shown = ControlText(status);
  // The field is only cleared of the build's own text.
  if (text.empty() && (indexStatus.empty() || shown != indexStatus)) {
    indexStatus.clear();
    return;
  }
  indexStatus = text;
  if (shown == text) return;
  SetControlText(status, text);
  SendMessage(status, RBM_REDRAW, 0, 0);
}

}  // namespace mirt
