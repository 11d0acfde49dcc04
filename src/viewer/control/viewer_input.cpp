// Viewer input: the caret move shared by all keys, mouse selection with
// auto-scroll and drag and drop, keys and characters, and the clipboard and
// selection editing commands.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/application.h"
#include "platform/clipboard.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/text_commands.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"
#include "viewer/model/word_rules.h"

namespace mirt {

using namespace platform;

namespace {

// The high bit of GetKeyState is set while the key is held down.
bool ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
bool CtrlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

// Divides with the quotient rounded to the nearest integer, ties going to the even one. The
// remainder is first made non-negative, so negatives round the same way: 7/2 gives 4, 5/2 gives 2
// and -3/2 gives -2. A zero divisor gives 0.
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

// Cursors are compared by address, so SetCursor is called only when another cursor object is to be
// shown.
void SetCursorIfDifferent(ViewerState& st, const Cursor& c) {
  if (st.shownCursor == &c) return;
  st.hwnd->SetCursor(c);
  st.shownCursor = &c;
}

// A click snaps to the nearest column boundary: with textX 40 and width 8, x 53 gives column 2, x
// 44 (a tie) gives 0, and clicks left of the text give 0.
int HitColumn(const ViewerState& st, int x) { return std::max(0, DivRound(x - st.textX, std::max(st.charWidth, 1))); }
// The two pixels just before the text still count as text, not margin.
bool InMargin(const ViewerState& st, int x) { return x < st.textX - 2; }
int Len(const ViewerState& st, int line) { return LineLength(st, line); }

void KeepCaretLineInView(ViewerState& st) {
  if (st.caretLine > st.firstLine + st.visibleLines - 1) st.firstLine = st.caretLine - st.visibleLines + 1;
  if (st.caretLine < st.firstLine) st.firstLine = st.caretLine;
  st.firstLine = std::max(st.firstLine, 0);
}

// Used when the caret may stand past a line's end, so that neither end of the selection points
// beyond the text of its line.
void LimitEndColumns(ViewerState& st) {
  st.selStartCol = std::min(st.selStartCol, Len(st, st.selStartLine));
  st.selEndCol = std::min(st.selEndCol, Len(st, st.selEndLine));
}

// Shared tail of the editing keys: the caret is clamped to the text, the view and scroll bars
// follow it, and the caret is placed after the repaint. paintHint is reset for the next key.
void CommonEnding(ViewerState& st) {
  st.caretLine = std::clamp(st.caretLine, 0, st.lastLine());
  st.caretCol = std::max(st.caretCol, 0);
  if (st.clampCaret) st.caretCol = std::min(st.caretCol, Len(st, st.caretLine));
  BringCaretColumnIntoView(st);
  UpdateScrollBars(st);
  Repaint(st);
  PlaceCaret(st);
  NotifyStatus(st, 1);
  st.paintHint = 0;
}

// Lets the colouring re-case a completed keyword during the refresh.
void EndCharacter(ViewerState& st, bool hideSelection) {
  // preferredCol is reset only when the caret is held inside lines. typing stays true until the
  // refresh below has run.
  if (hideSelection && (st.selStartCol != st.selEndCol || st.selStartLine != st.selEndLine)) HideSel(st, false);
  st.caretLine = std::clamp(st.caretLine, 0, st.lastLine());
  st.caretCol = std::max(st.caretCol, 0);
  if (st.clampCaret) {
    st.caretCol = std::min(st.caretCol, Len(st, st.caretLine));
    st.preferredCol = st.caretCol;
  }
  ScrollCaret(st);
  Refresh(st, true);
  st.typing = false;
}

bool IsWordEndingChar(unsigned c) {
  // Space and the codes 39 to 47, 58 to 62 and 91 to 94 end a word; OnChar raises typing after
  // them.
  return c == 32 || (c >= 39 && c <= 47) || (c >= 58 && c <= 62) || (c >= 91 && c <= 94);
}

// A negative count gives an empty string.
std::string Blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

// Inserts at the caret, joining the insertion to a deletion just made.
void InsertAtCaret(ViewerState& st, std::string_view text, int action, bool joinToPrevious) {
  // The undo records are joined only when the insertion succeeded.
  if (InsertText(st, text, st.caretCol, st.caretLine, true, true, action) && joinToPrevious) JoinNewestUndoRecord(st);
}

void Collapse(ViewerState& st) {
  // Without Shift, a selection is dropped before the caret moves.
  if (!ShiftDown() && HasSel(st)) HideSel(st, true);
}

// Up and Down, also driven by the auto-scroll timers.
void VerticalKey(ViewerState& st, bool up) {
  // Auto-scroll drives this while extending a selection, so the selection is collapsed only for a
  // real key press. A caret outside the view is first put one step beyond its nearest edge, so the
  // move lands on the edge line itself. At the first or last line nothing moves.
  if (!ShiftDown() && !st.scrollTimer) {
    if (HasSel(st)) HideSel(st, true);
    st.paintHint = up ? 3 : 2;
  }
  const int last = st.firstLine + st.visibleLines - 1;
  if (st.caretLine < st.firstLine) {
    st.caretLine = up ? st.firstLine + 1 : st.firstLine - 1;
    st.paintHint = 0;
  } else if (st.caretLine > last) {
    st.caretLine = up ? st.firstLine + st.visibleLines : st.firstLine + st.visibleLines - 2;
    st.paintHint = 0;
  }
  st.caretLine = std::clamp(st.caretLine, 0, st.lastLine());
  if ((up && st.caretLine == 0) || (!up && st.caretLine == st.lastLine())) {
    st.paintHint = 0;
    return;
  }
  const int target = st.caretLine + (up ? -1 : 1);
  int col = st.caretCol;
  // preferredCol restores a wider column left on a longer line: preferred 30, caret 5 on a short
  // line, target of length 50 gives column 30.
  if (st.clampCaret && st.preferredCol > st.caretCol) col = std::min(st.preferredCol, Len(st, target));
  MoveCaret(st, col, target);
}

void PageKey(ViewerState& st, bool up) {
  Collapse(st);
  const bool ctrl = CtrlDown(), shift = ShiftDown();
  if (up) {
    if (st.caretLine < st.firstLine)
      st.caretLine = st.firstLine + 1;
    else if (st.caretLine > st.firstLine + st.visibleLines - 1)
      st.caretLine = st.firstLine + st.visibleLines;
    st.caretLine = std::clamp(st.caretLine, 0, st.lastLine());
    if (st.caretLine == 0) return;
  } else {
    st.caretLine = std::clamp(st.caretLine, st.firstLine, st.firstLine + st.visibleLines - 1);
    st.caretLine = std::clamp(st.caretLine, 0, st.lastLine());
  }
  int target;
  if (up) {
    if (ctrl) {
      target = 0;
    } else {
      target = std::max(st.caretLine - st.visibleLines + 1, 0);
      st.firstLine = std::max(st.firstLine - st.visibleLines + 1, 0);
    }
  } else {
    if (ctrl) {
      target = st.lastLine();
    } else {
      target = std::min(st.lastLine(), st.caretLine + st.visibleLines - 1);
      st.firstLine = std::min(st.firstLine + st.visibleLines - 1, std::max(st.lastLine() - st.visibleLines + 1, 0));
    }
  }
  int col = st.caretCol;
  if (st.clampCaret && st.preferredCol > st.caretCol) col = std::min(st.preferredCol, Len(st, target));
  st.paintHint = 0;
  MoveCaret(st, col, target);
  if (!shift) Repaint(st);
}

void LeftKey(ViewerState& st) {
  Collapse(st);
  if (st.caretCol == 0 && st.caretLine == 0) return;
  // At a line's start the caret goes to the end of the previous line.
  int line = st.caretLine, col = st.caretCol - 1;
  if (col < 0) {
    line = std::max(line - 1, 0);
    col = Len(st, line);
  }
  if (CtrlDown()) {
    // With the caret past the line's end, Ctrl first lands on the end of the line and only the
    // next press jumps by a word.
    if (!st.clampCaret && col > Len(st, line))
      col = Len(st, line);
    else
      col = FindWordEdge(st, true, col, line);
  }
  if (st.clampCaret) st.preferredCol = std::max(col, 0);
  MoveCaret(st, col, line);
}

void RightKey(ViewerState& st) {
  Collapse(st);
  // At the very end of the text nothing moves.
  if (st.caretLine >= st.lastLine() && st.caretCol == Len(st, st.lastLine())) return;
  int line = st.caretLine, col = st.caretCol + 1;
  // When the caret is held inside lines, a step past the end goes to the start of the next line.
  if (st.clampCaret && col > Len(st, line) && line < st.lastLine()) {
    col = 0;
    ++line;
  }
  if (CtrlDown()) {
    if (!st.clampCaret && col > Len(st, line) && line < st.lastLine()) {
      col = 0;
      ++line;
    }
    col = FindWordEdge(st, false, col, line);
  }
  if (st.clampCaret) st.preferredCol = std::min(Len(st, line), col);
  MoveCaret(st, col, line);
}

void BeepAtStart(ViewerState& st, int line) {
  // Pressed at the start, an empty line also loses its bookmark.
  MessageBeep(0xFFFFFFFF);
  if (Len(st, line) == 0 && IsBookmarked(st, line)) SetBookmark(st, line, false);
}

// A read-only text keeps its bytes and its bookmarks whatever the key: the
// editing keys do nothing at all rather than half of their work.
void Backspace(ViewerState& st) {
  if (st.readOnly) return;
  // Ctrl with a selection clears it. At a line's start it removes the line break by selecting from
  // the end of the previous line. Otherwise it deletes back to the word edge, and when the edge is
  // the caret itself it only drops the selection.
  if (CtrlDown()) {
    if (HasSel(st)) {
      Clear(st, false, true);
    } else if (st.caretCol == 0 && st.caretLine == 0) {
      BeepAtStart(st, 0);
    } else if (!st.clampCaret && st.caretCol > Len(st, st.caretLine)) {
      st.caretCol = Len(st, st.caretLine);
    } else if (st.caretCol == 0) {
      const int prev = st.caretLine - 1;
      SetSelection(st, Len(st, prev), prev, 0, st.caretLine);
      st.caretLine = prev;
      st.caretCol = Len(st, prev);
      Clear(st, false, true);
    } else {
      const int edge = FindWordEdge(st, true, st.caretCol - 1, st.caretLine);
      SetSelection(st, edge, st.caretLine, st.caretCol, st.caretLine);
      if (edge != st.caretCol)
        Clear(st, false, true);
      else
        HideSel(st, false);
    }
    return;
  }
  if (HasSel(st)) {
    Clear(st, false, true);
    ScrollCaret(st);
  } else if (st.caretCol > 0) {
    // Past the end of the line the caret only steps left; no text is removed.
    if (!st.clampCaret && st.caretCol > Len(st, st.caretLine)) {
      st.caretCol -= 1;
    } else {
      st.caretCol -= 1;
      DeleteText(st, kDeleteNext, true, kActionBackspace);
    }
    HideSel(st, false);
    ScrollCaret(st);
  } else if (st.caretLine > 0) {
    // Joining a line to the one above: its bookmark and line flags go first, then the break.
    SetBookmark(st, st.caretLine, false);
    RemoveLineFlags(st, st.caretLine, 1);
    DeleteText(st, kDeletePrevious, true, kActionBackspace);
    HideSel(st, false);
    ScrollCaret(st);
  } else {
    BeepAtStart(st, 0);
  }
}

void DeleteKey(ViewerState& st) {
  if (st.readOnly) return;
  // At the end of a line, Delete joins the next line. The flags removed belong to the caret's line
  // when that line is empty, and otherwise to the next line.
  const int len = Len(st, st.caretLine);
  if (HasSel(st)) {
    Clear(st, false, true);
  } else if (len > st.caretCol) {
    DeleteText(st, kDeleteNext, true, kActionDelete);
  } else if (st.caretLine >= st.lastLine()) {
    MessageBeep(0xFFFFFFFF);
    if (IsBookmarked(st, st.caretLine)) SetBookmark(st, st.caretLine, false);
  } else {
    RemoveLineFlags(st, len == 0 ? st.caretLine : st.caretLine + 1, 1);
    if (st.clampCaret || st.caretCol <= len) {
      DeleteText(st, kDeleteNext, true, kActionDelete);
    } else {
      // Past the end of a line, an empty insertion at the caret is made first. When both steps
      // succeed they are joined, so one undo reverses them.
      const bool padded = InsertText(st, "", st.caretCol, st.caretLine, true, true, kActionNone);
      if (DeleteText(st, kDeleteNext, true, kActionDelete) && padded) JoinNewestUndoRecord(st);
    }
    ScrollCaret(st);
    Repaint(st);
  }
}

// True when the mouse at (col, line) is over the (ordered) selection.
bool OverSelection(const ViewerState& st, int col, int line) {
  // Ends are inclusive. Start and middle lines count up to their length; the end line counts up to
  // the end column.
  if (st.selStartLine == st.selEndLine) return line == st.selStartLine && col >= st.selStartCol && col <= st.selEndCol;
  if (line == st.selStartLine) return col >= st.selStartCol && col <= Len(st, line);
  if (line > st.selStartLine && line < st.selEndLine) return col <= Len(st, line);
  if (line == st.selEndLine) return col <= st.selEndCol;
  return false;
}

// Swaps the ends so the start comes first; OverSelection and DropText rely on this order.
void OrderSelection(ViewerState& st) {
  if (st.selEndLine < st.selStartLine) {
    std::swap(st.selStartLine, st.selEndLine);
    std::swap(st.selStartCol, st.selEndCol);
  } else if (st.selStartLine == st.selEndLine && st.selEndCol < st.selStartCol) {
    std::swap(st.selStartCol, st.selEndCol);
  }
}

void DropText(ViewerState& st) {
  int C = st.caretCol, L = st.caretLine;
  const bool single = st.selStartLine == st.selEndLine;
  if (!st.clampCaret && (L == st.selStartLine || L == st.selEndLine) && C > Len(st, L)) C = Len(st, L);
  bool cancel = st.readOnly;  // a read-only text is not moved about
  if (cancel) {
    // nothing to work out
  } else if (single) {
    if (L == st.selStartLine) {
      if (C >= st.selStartCol && C <= st.selEndCol)
        cancel = true;
      else if (C > st.selEndCol)
        C -= static_cast<int>(st.selLength);
    }
  } else {
    const int lines = st.selEndLine - st.selStartLine;
    if ((L == st.selStartLine && C >= st.selStartCol) || (L > st.selStartLine && L < st.selEndLine) ||
        (L == st.selEndLine && C <= st.selEndCol)) {
      cancel = true;
    } else if (L == st.selEndLine) {
      C = std::max(0, C - (st.selEndCol - st.selStartCol));
      L -= lines;
    } else if (L > st.selEndLine) {
      L -= lines;
    }
  }
  if (!cancel) {
    st.dragPending = false;
    const std::string text = GetEditorText(st, true);
    st.caretCol = st.selEndCol;
    st.caretLine = st.selEndLine;
    if (DeleteText(st, kDeleteSelection, true, kActionDelete)) {
      st.caretCol = C;
      st.caretLine = std::clamp(L, 0, st.lastLine());
      // The insertion is joined to the deletion, so one undo puts the text back where it was.
      if (InsertText(st, text, st.caretCol, st.caretLine, true, true, kActionDragDrop)) {
        JoinNewestUndoRecord(st);
        if (text.size() == 1) st.caretCol += 1;
      }
    }
    HideSel(st, false);
    st.paintHint = 0;
    Refresh(st, true);
  } else {
    // The drag is over either way: left armed, the next press anywhere would
    // be taken for the start of a drag of a selection that is gone.
    st.dragPending = false;
    // If the drag cursor never showed, the press was a plain click in the selection and collapses
    // it. Otherwise the caret returns to the selection's end.
    if (st.shownCursor != &st.cursorDrag) {
      HideSel(st, false);
      st.paintHint = 0;
    } else {
      st.caretCol = st.selEndCol;
      st.caretLine = st.selEndLine;
    }
    Refresh(st, true);
    if (st.clampCaret) st.preferredCol = st.caretCol;
  }
}

}  // namespace

void KillScrollTimer(ViewerState& st) {
  // scrollTimer holds the id of the running timer; 0 means none.
  if (st.scrollTimer) st.hwnd->KillTimer(static_cast<UINT>(st.scrollTimer));
  st.scrollTimer = 0;
}

void ToggleOverwrite(ViewerState& st) {
  st.overwrite = ~st.overwrite;
  CreateViewerCaret(st);
  PlaceCaret(st);
  st.hwnd->ShowCaret();
}

void MoveCaret(ViewerState& st, int col, int line) {
  // Central caret move: the column is held in [0, kMaxColumn] and the line in the text. When the
  // caret is held inside lines, preferredCol only grows here; the key handlers set it back
  // themselves.
  st.caretCol = std::clamp(col, 0, kMaxColumn);
  st.caretLine = std::min(st.lastLine(), std::max(line, 0));
  if (st.clampCaret) {
    st.caretCol = std::min(Len(st, st.caretLine), st.caretCol);
    st.preferredCol = std::max(st.preferredCol, st.caretCol);
  }
  bool repaint = false;
  // The view jumps by ten columns: 80 visible, first column 0 and caret 85 give first column 15.
  if (st.caretCol < st.firstCol) {
    st.firstCol = std::max(st.caretCol - 10, 0);
    repaint = true;
  } else if (st.caretCol > st.firstCol + st.visibleCols) {
    st.firstCol = st.caretCol - st.visibleCols + 10;
    repaint = true;
  }
  st.textX = st.marginWidth - st.charWidth * st.firstCol;
  // While a drag waits for its drop, auto-scroll moves only the view. During mouse selection the
  // end moves, unless in word mode the caret has gone above the end line; then the start moves.
  // Shift or word mode extends from the end.
  if (st.dragPending && st.scrollTimer) {
    KeepCaretLineInView(st);
    repaint = true;
  } else if (st.scrollTimer) {
    const bool otherEnd = st.selEndLine < st.caretLine || st.mouseMode < 3;
    if (otherEnd) {
      st.selEndCol = st.caretCol;
      st.selEndLine = st.caretLine;
    } else {
      st.selStartCol = st.caretCol;
      st.selStartLine = st.caretLine;
    }
    RecomputeSelLength(st);
    KeepCaretLineInView(st);
    repaint = true;
  } else if (ShiftDown() || st.mouseMode == 3) {
    st.selEndCol = st.caretCol;
    st.selEndLine = st.caretLine;
    RecomputeSelLength(st);
    KeepCaretLineInView(st);
    if (!st.clampCaret) LimitEndColumns(st);
    repaint = true;
  } else if (HasSel(st)) {
    KeepCaretLineInView(st);
    HideSel(st, true);
  } else {
    HideSel(st, false);
    if (st.caretLine < st.firstLine || st.caretLine > st.firstLine + st.visibleLines - 1) {
      KeepCaretLineInView(st);
      repaint = true;
    }
  }
  if (repaint) Repaint(st);
  UpdateScrollBars(st);
  PlaceCaret(st);
  NotifyStatus(st, 0);
  st.paintHint = 0;
}

LRESULT OnKeyDown(ViewerState& st, WPARAM vk, LPARAM lp) {
  st.paintHint = 0;
  // With Ctrl keys on, F2 runs the bookmark messages: Ctrl toggles, Shift goes back, plain F2 goes
  // forward, each from the caret's line.
  if (vk == VK_F2 && st.ctrlKeys) {
    const UINT msg = CtrlDown() ? EDM_TOGGLEBOOKMARK : ShiftDown() ? EDM_PREVBOOKMARK : EDM_NEXTBOOKMARK;
    SendMessage(st.hwnd, msg, 0, 0);
    return 0;
  }
  // A key press cancels a waiting drag and brings back the text cursor.
  if (lp != 0 && st.dragPending) {
    st.dragPending = false;
    SetCursorIfDifferent(st, st.cursorText);
  }
  // With Scroll Lock on, arrow and page keys scroll the view and leave the caret where it is.
  if (st.scrollLock) {
    switch (vk) {
      case VK_DOWN: SendMessage(st.hwnd, WM_VSCROLL, SB_LINEDOWN, 0); return 0;
      case VK_UP: SendMessage(st.hwnd, WM_VSCROLL, SB_LINEUP, 0); return 0;
      case VK_NEXT: SendMessage(st.hwnd, WM_VSCROLL, SB_PAGEDOWN, 0); return 0;
      case VK_PRIOR: SendMessage(st.hwnd, WM_VSCROLL, SB_PAGEUP, 0); return 0;
      case VK_LEFT: SendMessage(st.hwnd, WM_HSCROLL, SB_LINELEFT, 0); return 0;
      case VK_RIGHT: SendMessage(st.hwnd, WM_HSCROLL, SB_LINERIGHT, 0); return 0;
      default: break;
    }
  }
  switch (vk) {
    case VK_CAPITAL: NotifyStatus(st, 1); break;
    case VK_NUMLOCK:
      NotifyStatus(st, 1);
      CommonEnding(st);
      break;
    case VK_SCROLL:
      // The low bit of GetKeyState holds the toggle state.
      st.scrollLock = (GetKeyState(VK_SCROLL) & 1) != 0;
      ScrollCaret(st);
      Refresh(st, true);
      CommonEnding(st);
      break;
    case VK_DOWN: VerticalKey(st, false); break;
    case VK_UP: VerticalKey(st, true); break;
    case VK_NEXT: PageKey(st, false); break;
    case VK_PRIOR: PageKey(st, true); break;
    case VK_LEFT: LeftKey(st); break;
    case VK_RIGHT: RightKey(st); break;
    case VK_HOME: {
      Collapse(st);
      if (st.caretCol == 0 && st.caretLine == 0) break;
      const int line = CtrlDown() ? 0 : st.caretLine;
      if (st.clampCaret) st.preferredCol = 0;
      MoveCaret(st, 0, line);
      break;
    }
    case VK_END: {
      Collapse(st);
      if (st.caretLine == st.lastLine() && st.caretCol == Len(st, st.lastLine())) break;
      const int line = CtrlDown() ? st.lastLine() : st.caretLine;
      MoveCaret(st, Len(st, line), line);
      break;
    }
    case VK_INSERT:
      // Ctrl copies the selection, or the whole text when nothing is selected; Shift pastes; plain
      // Insert switches overwrite mode.
      if (CtrlDown()) {
        CopySelection(st, true);
      } else if (ShiftDown()) {
        if (!st.readOnly) Paste(st);
      } else if (!st.readOnly) {
        ToggleOverwrite(st);
        CommonEnding(st);
      }
      break;
    case VK_DELETE:
      DeleteKey(st);
      CommonEnding(st);
      break;
    case VK_BACK:
      Backspace(st);
      CommonEnding(st);
      break;
    default: break;
  }
  return 0;
}

void OnChar(ViewerState& st, WPARAM wp) {
  // Only the low byte of the character is used.
  const unsigned code = static_cast<unsigned>(wp) & 0xFF;
  st.paintHint = 0;
  const bool ctrl = CtrlDown();
  // Control codes with Ctrl held are handed over as messages to the window.
  if (st.ctrlKeys && ctrl) {
    switch (code) {
      case 1: SendMessage(st.hwnd, EM_SETSEL, 0, -1); return;
      case 3: SendMessage(st.hwnd, EDM_COPY, 0, 0); return;
      case 7:
        st.gridLines = !st.gridLines;
        Refresh(st, true);
        return;
      case 8:
        st.syntaxColor = !st.syntaxColor;
        Refresh(st, true);
        return;
      case 12: SendMessage(st.hwnd, EDM_LOWERCASE, 0, -1); return;
      case 13: SendMessage(st.hwnd, EDM_CAPITALIZE, 0, -1); return;
      case 20: SendMessage(st.hwnd, EDM_TOGGLECASE, 0, -1); return;
      case 21: SendMessage(st.hwnd, EDM_UPPERCASE, 0, -1); return;
      case 22: SendMessage(st.hwnd, WM_PASTE, 0, 0); return;
      case 24:
        SendMessage(st.hwnd, WM_CUT, 0, 0);
        Refresh(st, true);
        return;
      case 25:
        SendMessage(st.hwnd, EDM_REDO, 0, 0);
        Refresh(st, true);
        return;
      case 26:
        SendMessage(st.hwnd, WM_UNDO, 0, 0);
        ScrollCaret(st);
        Refresh(st, true);
        return;
      case 127: return;
      default: break;
    }
  }
  if (ctrl && code == 127) return;
  const bool shift = ShiftDown();
  if (code == 9) {
    if (st.readOnly) return;
    const int tab = std::max(EffectiveTabSize(st), 1);
    // Blanks to the next tab stop: tab 4 and column 6 give 2.
    const int d = tab - st.caretCol % tab;
    if (HasSel(st)) {
      if (st.selStartLine != st.selEndLine) {
        // A selection across lines is indented or outdented as a block. A selection on one line is
        // replaced by the blanks, in one undo step.
        BlockCommand(st, 0, shift ? kBlockOutdent : kBlockIndent);
      } else {
        const bool cleared = ClearSelection(st, false);
        const int start = st.caretCol;
        InsertAtCaret(st, Blanks(d), kActionTab, cleared);
        st.caretCol = start + d;
      }
    } else if (!shift) {
      st.typing = true;
      const int start = st.caretCol;
      if (InsertText(st, Blanks(d), st.caretCol, st.caretLine, true, true, kActionTab)) st.caretCol = start + d;
    } else if (st.caretCol >= tab) {
      // Shift+Tab removes back to the previous stop only if every column in between is a blank:
      // column 6 with tab 4 checks columns 4 and 5. A caret past the line's end removes nothing.
      const int w = st.caretCol % tab == 0 ? tab : st.caretCol % tab;
      const std::string_view line = LineView(st, st.caretLine);
      bool blanks = st.caretCol <= static_cast<int>(line.size());
      for (int c = st.caretCol - w; blanks && c < st.caretCol; ++c) blanks = line[static_cast<size_t>(c)] == ' ';
      if (blanks) {
        SetSelection(st, st.caretCol - w, st.caretLine, st.caretCol, st.caretLine);
        Clear(st, false, true);
      }
    }
    EndCharacter(st, false);
    return;
  }
  if (code == 13) {
    if (st.readOnly) return;
    const std::string_view line = LineView(st, st.caretLine);
    int i = 0;
    while (i < static_cast<int>(line.size()) && line[static_cast<size_t>(i)] == ' ') ++i;
    std::string text = "\r\n";
    // Auto-indent copies at most as many blanks as lie left of the caret. A trimmed, upper-cased
    // line that opens a block adds one tab more: "  for i = 1 to 9" with the caret at 10 and tab 4
    // gives a break and six blanks.
    if (i > 0 && st.caretCol > 0 && st.autoIndent) {
      i = std::min(i, st.caretCol);
      std::string t(line);
      const size_t a = t.find_first_not_of(' ');
      const size_t b = t.find_last_not_of(' ');
      t = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      auto starts = [&](const char* p) { return t.compare(0, std::strlen(p), p) == 0; };
      auto ends = [&](const char* p) {
        const size_t n = std::strlen(p);
        return t.size() >= n && t.compare(t.size() - n, n, p) == 0;
      };
      const bool block = (starts("IF ") && ends(" THEN")) || starts("SELECT ") || starts("ELSE") || starts("CASE ") ||
                         starts("FOR ") || starts("DO ") || starts("WHILE ") || t == "DO" || t == "WHILE";
      text += Blanks(i + (block ? EffectiveTabSize(st) : 0));
    }
    st.typing = true;
    InsertText(st, text, st.caretCol, st.caretLine, true, true, kActionNewLine);
    ScrollCaret(st);
    EndCharacter(st, true);
    return;
  }
  if (code == 27) {
    // Code 27 sends IDCANCEL to the parent window.
    SendMessage(st.hwndParent, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(st.hwnd));
    return;
  }
  if (code < 32) return;
  if (st.readOnly) return;
  const std::string ch(1, static_cast<char>(code));
  // Typing over a selection, or in overwrite mode over a character, is kept as one undo step with
  // the removal. Overwrite applies only when the caret is inside the line or held there.
  if (HasSel(st)) {
    const bool cleared = ClearSelection(st, false);
    if (InsertText(st, ch, st.caretCol, st.caretLine, true, true, kActionInputReplace) && cleared)
      JoinNewestUndoRecord(st);
  } else if (st.overwrite && (st.clampCaret || st.caretCol <= Len(st, st.caretLine))) {
    bool deleted = false;
    if (st.caretCol < Len(st, st.caretLine)) {
      const int col = st.caretCol;
      deleted = DeleteText(st, kDeleteNext, true, kActionInputReplace);
      st.caretCol = col;
    }
    if (InsertText(st, ch, st.caretCol, st.caretLine, true, true, kActionInputReplace) && deleted)
      JoinNewestUndoRecord(st);
  } else {
    InsertText(st, ch, st.caretCol, st.caretLine, true, true, kActionInputText);
  }
  // The insertion leaves the caret in front of the character, so the caret is stepped past it.
  st.caretCol += 1;
  HideSel(st, false);
  // A character that ends a word raises typing, so the refresh in EndCharacter can re-case the
  // word.
  if (IsWordEndingChar(code)) st.typing = true;
  EndCharacter(st, true);
}

void OnLButtonDown(ViewerState& st, WPARAM keys, LPARAM lp) {
  st.hwnd->SetFocus();
  st.hwnd->SetCapture();
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  const int lh = std::max(st.lineHeight, 1);
  // The line under the press, limited to the visible lines and to the text.
  int line = std::max(y, 0) / lh + st.firstLine;
  line = std::min(line, st.firstLine + st.visibleLines - 1);
  line = std::clamp(line, 0, st.lastLine());
  int col = HitColumn(st, x);
  if (st.clampCaret) col = std::min(col, Len(st, line));
  st.caretCol = col;
  st.caretLine = line;
  // While a drag waits for its drop, the press only places the caret; the button-up does the drop.
  if (st.dragPending) return;
  const bool shift = (keys & MK_SHIFT) != 0;
  // A margin press selects whole lines, including the break, up to the start of the next line, or
  // to the end of the last line. Shift extends the selection by lines. anchorLine holds the first
  // line for a drag in mode 2.
  if (InMargin(st, x)) {
    if (shift) {
      if (st.caretLine < st.selStartLine) {
        st.selStartCol = 0;
        st.selStartLine = st.caretLine;
      } else {
        st.selEndCol = Len(st, st.caretLine);
        st.selEndLine = st.caretLine;
        st.caretCol = st.selStartCol;
      }
    } else {
      st.selStartCol = 0;
      st.selStartLine = st.caretLine;
      st.caretCol = 0;
      if (st.caretLine < st.lastLine()) {
        st.selEndCol = 0;
        st.selEndLine = st.caretLine + 1;
        st.caretLine += 1;
      } else {
        st.selEndCol = Len(st, st.lastLine());
        st.selEndLine = st.lastLine();
      }
    }
    st.anchorLine = st.selStartLine;
    st.mouseMode = 2;
  } else if (shift) {
    st.selEndCol = st.caretCol;
    st.selEndLine = st.caretLine;
    st.mouseMode = 1;
  } else {
    HideSel(st, false);
    st.mouseMode = 1;
  }
  RecomputeSelLength(st);
  Refresh(st, false);
  Notify(st, NM_CLICK);
}

void OnMouseMove(ViewerState& st, WPARAM keys, LPARAM lp) {
  // Mode 4, set by a double click in the margin, ignores moves until the button comes up.
  if (st.mouseMode == 4) return;
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  const bool margin = InMargin(st, x);
  if (st.mouseMode != 2) {
    if (margin)
      SetCursorIfDifferent(st, st.cursorMargin);
    else if (!st.dragPending)
      SetCursorIfDifferent(st, st.cursorText);
  }
  const RECT c = st.hwnd->ClientRect();
  const int lh = std::max(st.lineHeight, 1);
  // With the button down outside the client area, a 10 ms timer keeps scrolling; back inside, the
  // timer stops.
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
    int line = y < c.top ? st.firstLine - ((c.top - y) / lh + 1) : y / lh + st.firstLine;
    int col = x < c.left ? 0 : HitColumn(st, x);
    if (line < st.firstLine) line += 1;
    line = std::max(line, 0);
    if (line > st.firstLine + st.visibleLines) line -= 1;
    line = std::min(line, st.lastLine());
    col = std::max(col, 0);
    if (st.clampCaret) col = std::min(col, Len(st, line));
    // Nothing happens when the caret would not move, except over the margin.
    if (!margin && col == st.caretCol && line == st.caretLine) return;
    if (line > st.firstLine + st.visibleLines - 1)
      st.firstLine = std::min(st.lastLine() - st.visibleLines + 1, line - st.visibleLines + 1);
    else if (line < st.firstLine)
      st.firstLine = std::max(line, 0);
    st.caretCol = col;
    st.caretLine = line;
    if (st.dragPending) {
      if (!margin) SetCursorIfDifferent(st, st.cursorDrag);
    } else if (st.mouseMode == 1) {
      st.selEndCol = st.caretCol;
      st.selEndLine = st.caretLine;
      if (!st.clampCaret) LimitEndColumns(st);
    } else if (st.mouseMode == 2) {
      // Line mode selects from the anchor line to the line under the mouse, the break included.
      // Above the anchor, the start is taken as the line after the anchor.
      st.selEndLine = st.caretLine;
      if (st.caretLine < st.anchorLine) {
        st.selEndCol = st.selStartCol = st.caretCol = 0;
        st.selStartLine = std::min(st.lastLine(), st.anchorLine + 1);
      } else {
        st.selStartCol = 0;
        st.selStartLine = st.anchorLine;
        st.caretCol = 0;
        if (st.caretLine < st.lastLine()) {
          st.selEndCol = 0;
          st.selEndLine = st.caretLine + 1;
          st.caretLine += 1;
        } else {
          st.selEndCol = st.caretCol = Len(st, st.lastLine());
          st.selEndLine = st.lastLine();
        }
      }
    } else if (st.mouseMode == 3) {
      // Word mode keeps the double-clicked word selected and extends from it, snapping to word
      // edges when wordSelect is set.
      const int ws = st.wordStartCol, wl = st.wordLine, we = st.wordEndCol;
      if (st.caretLine == wl) {
        st.selStartLine = st.selEndLine = wl;
        if (st.caretCol < ws) {
          if (st.wordSelect && st.caretCol > 0) st.caretCol = FindWordEdge(st, true, st.caretCol, wl);
          st.selStartCol = st.caretCol;
          st.selEndCol = we;
        } else if (st.caretCol < we) {
          st.caretCol = we;
          st.selStartCol = ws;
          st.selEndCol = we;
        } else if (st.caretCol > we) {
          if (st.wordSelect) st.caretCol = FindWordEdge(st, false, st.caretCol, wl);
          st.selStartCol = ws;
          st.selEndCol = st.caretCol;
        }
      } else if (st.caretLine < wl) {
        if (st.wordSelect && st.caretCol > 0) st.caretCol = FindWordEdge(st, true, st.caretCol, st.caretLine);
        st.selStartCol = st.caretCol;
        st.selStartLine = st.caretLine;
        st.selEndCol = we;
        st.selEndLine = wl;
      } else {
        if (st.wordSelect && st.caretCol > 0) st.caretCol = FindWordEdge(st, false, st.caretCol, st.caretLine);
        st.selStartCol = ws;
        st.selStartLine = wl;
        st.selEndCol = st.caretCol;
        st.selEndLine = st.caretLine;
      }
      if (!st.clampCaret) LimitEndColumns(st);
    }
    if (!st.dragPending && st.mouseMode >= 1 && st.mouseMode <= 3) RecomputeSelLength(st);
    Refresh(st, false);
    return;
  }
  // With the button up, hovering over the selection arms a drag (arrow cursor) when drag and drop
  // is on.
  if (!(keys & MK_LBUTTON) && st.dragDrop && HasSel(st)) {
    st.dragPending = false;
    if (margin) return;
    int line = y < c.top ? st.firstLine - ((c.top - y) / lh + 1) : y / lh + st.firstLine;
    int col = x < c.left ? 0 : HitColumn(st, x);
    if (line < st.firstLine) line += 1;
    line = std::max(line, 0);
    line = std::min(line, st.firstLine + st.visibleLines);
    line = std::min(line, st.lastLine());
    col = std::max(col, 0);
    OrderSelection(st);
    if (OverSelection(st, col, line)) {
      st.dragPending = true;
      SetCursorIfDifferent(st, st.cursorArrow);
    }
  }
}

void OnLButtonUp(ViewerState& st) {
  if (st.dragPending) {
    DropText(st);
  } else {
    // A press-and-release without a drag fixes the caret's column as the preferred one.
    if (st.clampCaret) st.preferredCol = st.caretCol;
    RecomputeSelLength(st);
  }
  st.mouseMode = 0;
  if (GetCapture() == st.hwnd) ReleaseCapture();
  KillScrollTimer(st);
}

void OnLButtonDblClk(ViewerState& st, WPARAM keys, LPARAM lp) {
  st.hwnd->SetCapture();
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  const int lh = std::max(st.lineHeight, 1);
  const int line = std::clamp(std::max(y, 0) / lh + st.firstLine, 0, st.lastLine());
  int col = HitColumn(st, x);
  if (st.clampCaret) col = std::min(col, Len(st, line));
  st.caretCol = col;
  st.caretLine = line;
  if (keys & MK_LBUTTON) {
    // A margin double click selects the procedure at the caret and scrolls its first line to the
    // top. Elsewhere it selects the word. The selection's bounds are saved for later word or line
    // drags.
    if (InMargin(st, x)) {
      st.mouseMode = 4;
      const int top = SelectProcedureAt(st);
      if (top >= 0) SendMessage(st.hwnd, EDM_SETFIRSTLINE, static_cast<WPARAM>(top), 0);
    } else {
      st.mouseMode = 3;
      SelectWordAt(st);
    }
  }
  ScrollCaret(st);
  st.wordStartCol = st.selStartCol;
  st.wordEndCol = st.selEndCol;
  st.wordLine = st.selStartLine;
  st.anchorLine = st.selStartLine;
  Refresh(st, false);
  Notify(st, NM_DBLCLK);
}

void CopySelection(ViewerState& st, bool wholeWhenEmpty) {
  std::string text;
  if (HasSel(st))
    text = GetEditorText(st, true);
  else if (wholeWhenEmpty)
    text = GetEditorText(st, false);
  if (!text.empty()) SetClipboardText(text);
}

void Clear(ViewerState& st, bool all, bool refresh) {
  if (st.readOnly) return;
  ClearSelection(st, all);
  HideSel(st, false);
  ScrollCaret(st);
  if (refresh) Refresh(st, true);
}

void Cut(ViewerState& st) {
  if (st.readOnly || !HasSel(st)) return;
  const std::string text = GetEditorText(st, true);
  if (!text.empty()) SetClipboardText(text);
  // undoPos - 1 is the record the clearing has just added; marking it as a cut changes how undo
  // reports it.
  if (ClearSelection(st, false)) st.undoRecords[static_cast<size_t>(st.undoPos - 1)].action = kActionCut;
  HideSel(st, false);
  ScrollCaret(st);
  Refresh(st, true);
}

void Paste(ViewerState& st) {
  if (st.readOnly) return;
  std::string t = GetClipboardText();
  if (t.empty()) return;
  const int tab = EffectiveTabSize(st);
  std::string u;
  u.reserve(t.size());
  // NUL bytes become blanks and each tab becomes tab-size blanks.
  for (char c : t) {
    if (c == '\0')
      u.push_back(' ');
    else if (c == '\t')
      u.append(static_cast<size_t>(tab), ' ');
    else
      u.push_back(c);
  }
  t.swap(u);
  u.clear();
  // Every break (CR LF, CR CR LF, a lone CR or LF) becomes one CR, the only
  // break StaticWrap knows.
  u.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '\r' && i + 2 < t.size() && t[i + 1] == '\r' && t[i + 2] == '\n') {
      u.push_back('\r');
      i += 2;
    } else if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      u.push_back('\r');
      ++i;
    } else if (c == '\n') {
      u.push_back('\r');
    } else {
      u.push_back(c);
    }
  }
  t = StaticWrap(std::move(u), 32767, false);
  u.clear();
  u.reserve(t.size() + t.size() / 16);
  // Each break is written back as CR LF; reserving a sixteenth more leaves room for the added LFs.
  for (char c : t) {
    if (c == '\r')
      u.append("\r\n", 2);
    else
      u.push_back(c);
  }
  t.swap(u);
  const bool wasSelected = HasSel(st);
  bool done;
  // Pasting over a selection is one undo step with its removal. A one-byte paste steps the caret
  // past itself.
  if (wasSelected) {
    const bool cleared = ClearSelection(st, false);
    done = InsertText(st, t, st.caretCol, st.caretLine, true, true, kActionPasteReplace);
    if (done && cleared) JoinNewestUndoRecord(st);
  } else {
    done = InsertText(st, t, st.caretCol, st.caretLine, true, true, kActionPaste);
  }
  if (done && t.size() == 1) st.caretCol += 1;
  st.paintHint = 0;
  st.typing = true;
  ScrollCaret(st);
  Refresh(st, true);
  st.typing = false;
}

void ReplaceSel(ViewerState& st, const char* text, bool refresh) {
  if (!text || st.readOnly) return;
  const std::string_view t(text);
  bool inserted = false;
  // An empty text with a selection only removes the selection.
  if (HasSel(st)) {
    const bool cleared = ClearSelection(st, false);
    inserted = !t.empty() && InsertText(st, t, st.caretCol, st.caretLine, true, true, kActionReplace);
    if (inserted && cleared) JoinNewestUndoRecord(st);
  } else if (!t.empty()) {
    inserted = InsertText(st, t, st.caretCol, st.caretLine, true, true, kActionInsertText);
  }
  // A one-byte insertion leaves the caret in front of it; like longer texts
  // the caret goes after what was inserted.
  if (inserted && t.size() == 1) st.caretCol += 1;
  st.typing = true;
  ScrollCaret(st);
  if (refresh) Refresh(st, true);
  st.typing = false;
}

void CaseCommandFrame(ViewerState& st, int action) {
  // Needs a selection in an editable text; refreshes only when the case command reports a change.
  if (!HasSel(st) || st.readOnly) return;
  if (CaseCommand(st, action)) Refresh(st, true);
}

}  // namespace mirt
