// Viewer clipboard and selection commands: copy, cut, paste, clear, replacing
// the selection and the case commands, each one model operation followed by
// the view's refresh.
#include <string>

#include "platform/clipboard.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/editing.h"
#include "viewer/model/text_commands.h"
#include "viewer/model/text_store.h"

namespace mirt {

using namespace platform;

// Copies the selection, or the whole text when nothing is selected and wholeWhenEmpty is set; an
// empty result leaves the clipboard untouched.
void CopySelection(ViewerState& st, bool wholeWhenEmpty) {
  std::string text;
  if (HasSel(st))
    text = GetEditorText(st.model, true);
  else if (wholeWhenEmpty)
    text = GetEditorText(st.model, false);
  if (!text.empty()) SetClipboardText(text);
}

void Clear(ViewerState& st, bool all, bool refresh) {
  if (st.model.readOnly) return;
  ClearSelection(st.model, all);
  HideSel(st, false);
  ScrollCaret(st);
  if (refresh) Refresh(st, true);
}

void Cut(ViewerState& st) {
  std::string text;
  // The model's Cut returns false when it did nothing, and the view is then left alone.
  if (!Cut(st.model, &text)) return;
  if (!text.empty()) SetClipboardText(text);
  ScrollCaret(st);
  Refresh(st, true);
}

void Paste(ViewerState& st) {
  if (!Paste(st.model, GetClipboardText())) return;
  st.model.paintHint = PaintHint::kFull;
  // typing is true only across this refresh and is lowered straight after it.
  st.model.typing = true;
  ScrollCaret(st);
  Refresh(st, true);
  st.model.typing = false;
}

void ReplaceSel(ViewerState& st, const char* text, bool refresh) {
  if (!text || !ReplaceSelection(st.model, text)) return;
  st.model.typing = true;
  ScrollCaret(st);
  if (refresh) Refresh(st, true);
  st.model.typing = false;
}

void CaseCommandFrame(ViewerState& st, int action) {
  // Case commands need a selection in an editable text; the view is refreshed only when the model
  // reports a change.
  if (!HasSel(st) || st.model.readOnly) return;
  if (CaseCommand(st.model, action)) Refresh(st, true);
}

}  // namespace mirt
