// Viewer mouse: clicks and drags that place the caret and select characters,
// words or whole lines (from the margin), auto-scroll while the button is
// held outside the view, and dragging the selection to another place.
#include <algorithm>

#include "platform/application.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/caret_moves.h"
#include "viewer/model/editing.h"
#include "viewer/model/text_store.h"
#include "viewer/model/word_rules.h"

namespace mirt {

using namespace platform;

// Compares by address, so every cursor passed must be a long-lived ViewerState member. DropText
// reads shownCursor to tell how a drag ended.
void SetCursorIfDifferent(ViewerState& st, const Cursor& c) {
  if (st.shownCursor == &c) return;
  st.hwnd->SetCursor(c);
  st.shownCursor = &c;
}

namespace {

// Rounds to nearest, halves to even. A negative remainder is first made positive, so q starts as
// the floor. For example, 25/10 gives 2, 35/10 gives 4, and -25/10 gives floor -3 with remainder
// 5, which rounds to -2.
int DivRound(int a, int b) {
  if (b == 0) return 0;
  int q = a / b, r = a % b;
  if (r < 0) {
    r += b;
    --q;
  }
  if (2 * r > b || (2 * r == b && (q & 1))) ++q;
  return q;
}

// Rounding picks the nearer character boundary, so a click on a character's right half puts the
// caret after it. With charWidth 8 and x 13 pixels past textX, the column is 2.
int HitColumn(const ViewerState& st, int x) { return std::max(0, DivRound(x - st.textX, std::max(st.charWidth, 1))); }
// The two pixels before textX hold the margin line, which counts as text.
bool InMargin(const ViewerState& st, int x) { return x < st.textX - 2; }
int Len(const ViewerState& st, int line) { return LineLength(st.model, line); }

// True when the mouse at (col, line) is over the (ordered) selection.
bool OverSelection(const ViewerState& st, int col, int line) {
  // A one-line selection covers its start to end columns inclusive. In a longer one, the first
  // line runs to its end, middle lines are whole, and the last line runs to its end column. The
  // selection must be ordered first.
  if (st.model.selStartLine() == st.model.selEndLine())
    return line == st.model.selStartLine() && col >= st.model.selStartCol() && col <= st.model.selEndCol();
  if (line == st.model.selStartLine()) return col >= st.model.selStartCol() && col <= Len(st, line);
  if (line > st.model.selStartLine() && line < st.model.selEndLine()) return col <= Len(st, line);
  if (line == st.model.selEndLine()) return col <= st.model.selEndCol();
  return false;
}

void DropText(ViewerState& st) {
  // The drop point is the caret, which OnMouseMove kept under the mouse during the drag.
  if (MoveSelection(st.model, st.model.caretCol(), st.model.caretLine())) {
    st.dragPending = false;
    st.model.paintHint = PaintHint::kFull;
    Refresh(st, true);
  } else {
    // The drag is over either way: left armed, the next press anywhere would
    // be taken for the start of a drag of a selection that is gone.
    st.dragPending = false;
    // The drag cursor appears only once the mouse moved outside the margin with the button held.
    // Without it, the release counts as a click and clears the selection.
    if (st.shownCursor != &st.cursorDrag) {
      HideSel(st, false);
      st.model.paintHint = PaintHint::kFull;
    } else {
      // Dropped back onto the selection: the caret returns to its end.
      st.model.SetCaret(st.model.selEndCol(), st.model.selEndLine());
    }
    Refresh(st, true);
    // The preferred column follows the caret to where it ended.
    if (st.model.clampCaret) st.model.SetPreferredCol(st.model.caretCol());
  }
}

}  // namespace

// scrollTimer holds the running auto-scroll timer's id, or 0. Other code tests it as "auto-scroll
// active".
void KillScrollTimer(ViewerState& st) {
  if (st.scrollTimer) st.hwnd->KillTimer(static_cast<UINT>(st.scrollTimer));
  st.scrollTimer = 0;
}

void OnLButtonDown(ViewerState& st, WPARAM keys, LPARAM lp) {
  st.hwnd->SetFocus();
  st.hwnd->SetCapture();
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  const int lh = std::max(st.lineHeight, 1);
  int line = std::max(y, 0) / lh + st.model.firstLine;
  line = std::min(line, st.model.firstLine + st.model.visibleLines - 1);
  line = std::clamp(line, 0, st.model.lastLine());
  int col = HitColumn(st, x);
  if (st.model.clampCaret) col = std::min(col, Len(st, line));
  st.model.SetCaret(col, line);
  // With a drag armed by OnMouseMove, the press only places the caret and the selection stays for
  // the drop.
  if (st.dragPending) return;
  const bool shift = (keys & MK_SHIFT) != 0;
  // mouseMode records what a drag grows: 1 characters, 2 whole lines from anchorLine, 3 words from
  // a double-click, 4 nothing (a margin double-click), and 0 no drag.
  if (InMargin(st, x)) {
    SelectLinesFromMargin(st.model, shift);
    st.anchorLine = st.model.selStartLine();
    st.mouseMode = 2;
  } else if (shift) {
    // Shift+click keeps the selection's start and moves its end to the caret.
    st.model.SetSelection(st.model.selStartCol(), st.model.selStartLine(), st.model.caretCol(), st.model.caretLine());
    st.mouseMode = 1;
  } else {
    HideSel(st, false);
    st.mouseMode = 1;
  }
  Refresh(st, false);
  Notify(st, NM_CLICK);
}

void OnMouseMove(ViewerState& st, WPARAM keys, LPARAM lp) {
  if (st.mouseMode == 4) return;
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  const bool margin = InMargin(st, x);
  // While whole lines are dragged, the cursor is left as it is.
  if (st.mouseMode != 2) {
    if (margin)
      SetCursorIfDifferent(st, st.cursorMargin);
    else if (!st.dragPending)
      SetCursorIfDifferent(st, st.cursorText);
  }
  const RECT c = st.hwnd->ClientRect();
  const int lh = std::max(st.lineHeight, 1);
  // With the button held in a drag, leaving the client area at the top or bottom starts one 10 ms
  // auto-scroll timer, and coming back inside stops it.
  if ((keys & MK_LBUTTON) && (st.mouseMode != 0 || st.dragPending)) {
    if (y < c.top) {
      if (!st.scrollTimer) {
        st.scrollTimer = kScrollUpTimer;
        st.hwnd->SetTimer(kScrollUpTimer, 10);
      }
    } else if (y >= c.bottom) {
      if (!st.scrollTimer) {
        st.scrollTimer = kScrollDownTimer;
        st.hwnd->SetTimer(kScrollDownTimer, 10);
      }
    } else {
      KillScrollTimer(st);
    }
    // Above the window, lines count back one per lineHeight: 20 pixels above with lineHeight 16
    // gives firstLine-2. The step below then takes it back to firstLine-1, so scrolling goes one
    // line at a time.
    int line = y < c.top ? st.model.firstLine - ((c.top - y) / lh + 1) : y / lh + st.model.firstLine;
    int col = x < c.left ? 0 : HitColumn(st, x);
    if (line < st.model.firstLine) line += 1;
    line = std::max(line, 0);
    if (line > st.model.firstLine + st.model.visibleLines) line -= 1;
    line = std::min(line, st.model.lastLine());
    col = std::max(col, 0);
    if (st.model.clampCaret) col = std::min(col, Len(st, line));
    // If the caret's cell did not change there is nothing to do, except in the margin, where line
    // selection still runs.
    if (!margin && col == st.model.caretCol() && line == st.model.caretLine()) return;
    // The view scrolls so the line shows, without going past a full last page.
    if (line > st.model.firstLine + st.model.visibleLines - 1)
      st.model.firstLine = std::min(st.model.lastLine() - st.model.visibleLines + 1, line - st.model.visibleLines + 1);
    else if (line < st.model.firstLine)
      st.model.firstLine = std::max(line, 0);
    st.model.SetCaret(col, line);
    // A pending drag only moves the caret, which is the drop point. Otherwise the mode decides how
    // the selection grows.
    if (st.dragPending) {
      if (!margin) SetCursorIfDifferent(st, st.cursorDrag);
    } else if (st.mouseMode == 1) {
      ExtendSelectionToCaret(st.model);
    } else if (st.mouseMode == 2) {
      DragLineSelection(st.model, st.anchorLine);
    } else if (st.mouseMode == 3) {
      DragWordSelection(st.model, WordAnchor{st.wordStartCol, st.wordLine, st.wordEndCol}, st.wordSelect);
    }
    Refresh(st, false);
    return;
  }
  // Without the button, hovering over the selection with dragDrop on arms a drag and shows the
  // arrow, so the next press moves the text. Leaving the selection disarms it.
  if (!(keys & MK_LBUTTON) && st.dragDrop && HasSel(st)) {
    st.dragPending = false;
    if (margin) return;
    int line = y < c.top ? st.model.firstLine - ((c.top - y) / lh + 1) : y / lh + st.model.firstLine;
    int col = x < c.left ? 0 : HitColumn(st, x);
    if (line < st.model.firstLine) line += 1;
    line = std::max(line, 0);
    line = std::min(line, st.model.firstLine + st.model.visibleLines);
    line = std::min(line, st.model.lastLine());
    col = std::max(col, 0);
    // OverSelection needs the start before the end.
    st.model.OrderSelection();
    if (OverSelection(st, col, line)) {
      st.dragPending = true;
      SetCursorIfDifferent(st, st.cursorArrow);
    }
  }
}

// Ends any drag: either the text is dropped or the preferred column is recorded. Then the mode is
// reset, capture is released and auto-scroll stops.
void OnLButtonUp(ViewerState& st) {
  if (st.dragPending) {
    DropText(st);
  } else {
    if (st.model.clampCaret) st.model.SetPreferredCol(st.model.caretCol());
  }
  st.mouseMode = 0;
  if (GetCapture() == st.hwnd) ReleaseCapture();
  KillScrollTimer(st);
}

void OnLButtonDblClk(ViewerState& st, WPARAM keys, LPARAM lp) {
  st.hwnd->SetCapture();
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  const int lh = std::max(st.lineHeight, 1);
  const int line = std::clamp(std::max(y, 0) / lh + st.model.firstLine, 0, st.model.lastLine());
  int col = HitColumn(st, x);
  if (st.model.clampCaret) col = std::min(col, Len(st, line));
  st.model.SetCaret(col, line);
  // A margin double-click selects the procedure there and brings its top line to the view's top
  // when SelectProcedureAt finds one (0 or more). Anywhere else the word is selected and the mode
  // becomes word-drag.
  if (keys & MK_LBUTTON) {
    if (InMargin(st, x)) {
      st.mouseMode = 4;
      const int top = SelectProcedureAt(st.model);
      if (top >= 0) SendMessage(st.hwnd, EDM_SETFIRSTLINE, static_cast<WPARAM>(top), 0);
    } else {
      st.mouseMode = 3;
      SelectWordAt(st.model);
    }
  }
  ScrollCaret(st);
  // The double-clicked word becomes the anchor that DragWordSelection grows from, and its line the
  // anchor for line drags.
  st.wordStartCol = st.model.selStartCol();
  st.wordEndCol = st.model.selEndCol();
  st.wordLine = st.model.selStartLine();
  st.anchorLine = st.model.selStartLine();
  Refresh(st, false);
  Notify(st, NM_DBLCLK);
}
}  // namespace mirt
