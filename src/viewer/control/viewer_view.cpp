// The viewer's shared view steps: notifications to the owner, repainting,
// and keeping the caret's column and line in view after a change.
#include <algorithm>

#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/text_store.h"

namespace mirt {

using namespace platform;

// Sends WM_NOTIFY with the given code to the owner window; the header carries the control's window
// and id, and the id also travels as the wParam.
void Notify(ViewerState& st, UINT code) {
  NMHDR hdr;
  hdr.hwndFrom = st.hwnd;
  hdr.idFrom = static_cast<std::uintptr_t>(st.ctrlId);
  hdr.code = code;
  SendMessage(st.hwndParent, WM_NOTIFY, static_cast<WPARAM>(st.ctrlId), reinterpret_cast<LPARAM>(&hdr));
}

// The lParam is passed through unchanged; Refresh sends 1.
void NotifyStatus(ViewerState& st, int lParam) { SendMessage(st.hwndParent, EDN_STATUSCHANGE, 0, lParam); }

bool HasSel(const ViewerState& st) { return st.model.HasSelection(); }

void HideSel(ViewerState& st, bool repaintNow) {
  HideSelection(st.model);
  if (repaintNow) Repaint(st);
}

// Invalidates the whole client area without erasing, then calls Update so the paint happens now
// rather than when the queue gets to it.
void Repaint(ViewerState& st) {
  st.hwnd->Invalidate(nullptr, false);
  st.hwnd->Update();
}

// Scrolls horizontally only when the caret leaves the visible columns, and leaves 10 columns of
// room. With firstCol 0, visibleCols 80 and the caret at column 100, firstCol becomes 100 - 80 +
// 10 = 30. With margin 15 and charWidth 8, textX is then 15 - 240 = -225.
void BringCaretColumnIntoView(ViewerState& st) {
  if (st.model.caretCol() < st.firstCol) st.firstCol = std::max(st.model.caretCol() - 10, 0);
  if (st.model.caretCol() > st.firstCol + st.model.visibleCols)
    st.firstCol = st.model.caretCol() - st.model.visibleCols + 10;
  st.textX = st.marginWidth - st.charWidth * st.firstCol;
}

void Refresh(ViewerState& st, bool focus) {
  // Unlike BringCaretColumnIntoView, the selection ends also count, with one column of slack, and
  // a scroll asks for a full repaint.
  if (st.model.caretCol() < st.firstCol - 1 || st.model.selStartCol() < st.firstCol - 1 ||
      st.model.selEndCol() < st.firstCol - 1) {
    st.firstCol = std::max(st.model.caretCol() - 10, 0);
    st.model.paintHint = PaintHint::kFull;
  }
  if (st.model.caretCol() > st.firstCol + st.model.visibleCols) {
    st.firstCol = st.model.caretCol() - st.model.visibleCols + 10;
    st.model.paintHint = PaintHint::kFull;
  }
  // textX must be set before PlaceCaret, which works from it to put the caret.
  st.textX = st.marginWidth - st.charWidth * st.firstCol;
  PlaceCaret(st);
  Repaint(st);
  UpdateScrollBars(st);
  NotifyStatus(st, 1);
  if (focus) st.hwnd->SetFocus();
}

void ScrollCaret(ViewerState& st) {
  // A caret below the view becomes the bottom row, never past the last full page. With 20 visible
  // lines, caret 30 and lastLine 100, firstLine is min(81, 11) = 11.
  if (st.model.caretLine() > st.model.firstLine + st.model.visibleLines - 1) {
    st.model.firstLine =
        std::min(st.model.lastLine() - st.model.visibleLines + 1, st.model.caretLine() - st.model.visibleLines + 1);
    st.model.paintHint = PaintHint::kFull;
  } else if (st.model.caretLine() < st.model.firstLine) {
    st.model.firstLine = std::max(st.model.caretLine(), 0);
    st.model.paintHint = PaintHint::kFull;
  }
  // Keeps the last page full; when the text is shorter than the view, firstLine falls back to 0.
  if (st.model.firstLine > st.model.lastLine() - st.model.visibleLines + 1)
    st.model.firstLine = std::max(st.model.lastLine() - st.model.visibleLines + 1, 0);
}

}  // namespace mirt
