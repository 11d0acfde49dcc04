// Viewer keyboard: the caret move every key ends in, the movement keys
// (arrows, Home, End, pages), the editing keys and typed characters. Each
// key becomes one model operation; this file adds the view's part (scroll,
// repaint, caret, beep).
#include <algorithm>
#include <string>

#include "platform/application.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/caret_moves.h"
#include "viewer/model/editing.h"
#include "viewer/model/text_store.h"
#include "viewer/model/word_rules.h"

namespace mirt {

using namespace platform;

namespace {

// GetKeyState's high bit is set while the key is down, as of the message being handled, so a key's
// modifiers are read as they were when it was pressed.
bool ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
bool CtrlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
int Len(const ViewerState& st, int line) { return LineLength(st.model, line); }

void KeepCaretLineInView(ViewerState& st) {
  if (st.model.caretLine() > st.model.firstLine + st.model.visibleLines - 1)
    st.model.firstLine = st.model.caretLine() - st.model.visibleLines + 1;
  if (st.model.caretLine() < st.model.firstLine) st.model.firstLine = st.model.caretLine();
  st.model.firstLine = std::max(st.model.firstLine, 0);
}

// Shared tail of the editing and lock keys. The caret is clamped into the text first, so the
// column scroll, scroll bars, repaint and caret placement all work from a valid position. The hint
// is left full so the next paint redraws everything.
void CommonEnding(ViewerState& st) {
  ClampCaretToText(st.model);
  BringCaretColumnIntoView(st);
  UpdateScrollBars(st);
  Repaint(st);
  PlaceCaret(st);
  NotifyStatus(st, 1);
  st.model.paintHint = PaintHint::kFull;
}

// The view's part of a typed character; `typing` lets the colouring re-case
// a completed keyword during the refresh.
void EndCharacter(ViewerState& st) {
  ScrollCaret(st);
  Refresh(st, true);
  // Cleared after the refresh, so the flag only affects the refresh of the character that set it.
  st.model.typing = false;
}

// A space or any of these punctuation ranges counts as ending a word. OnChar then sets typing, so
// the refresh can re-case the keyword just finished.
bool IsWordEndingChar(unsigned c) {
  return c == 32 || (c >= 39 && c <= 47) || (c >= 58 && c <= 62) || (c >= 91 && c <= 94);
}

// Without Shift a movement key drops the selection before moving. With Shift the selection stays,
// so MoveCaret can extend it.
void Collapse(ViewerState& st) {
  if (!ShiftDown() && HasSel(st)) HideSel(st, true);
}

// Up and Down, also driven by the auto-scroll timers.
void VerticalKey(ViewerState& st, bool up) {
  // Only a real unshifted key drops the selection and asks for a one-row shift paint. Timer-driven
  // calls keep the selection they are dragging.
  if (!ShiftDown() && !st.scrollTimer) {
    if (HasSel(st)) HideSel(st, true);
    st.model.paintHint = up ? PaintHint::kScrolledUp : PaintHint::kScrolledDown;
  }
  // A caret scrolled out of view steps from the view's edge.
  const int last = st.model.firstLine + st.model.visibleLines - 1;
  if (st.model.caretLine() < st.model.firstLine) {
    // Either key then lands on the nearest edge row. With firstLine 50 and 20 visible lines, a
    // caret above the view goes to 51 (Up) or 49 (Down) and the step below ends on 50. A caret
    // below the view goes to 70 or 68 and ends on 69.
    st.model.SetCaret(st.model.caretCol(), up ? st.model.firstLine + 1 : st.model.firstLine - 1);
    st.model.paintHint = PaintHint::kFull;
  } else if (st.model.caretLine() > last) {
    st.model.SetCaret(st.model.caretCol(),
                      up ? st.model.firstLine + st.model.visibleLines : st.model.firstLine + st.model.visibleLines - 2);
    st.model.paintHint = PaintHint::kFull;
  }
  // Up on the first line or Down on the last has nowhere to go, so the caret stays and the paint
  // is full.
  if ((up && st.model.caretLine() == 0) || (!up && st.model.caretLine() == st.model.lastLine())) {
    st.model.paintHint = PaintHint::kFull;
    return;
  }
  const int target = st.model.caretLine() + (up ? -1 : 1);
  int col = st.model.caretCol();
  // With clampCaret the caret cannot pass a line end, so preferredCol keeps the wanted column and
  // a longer target line gives back as much of it as it holds. For example, preferred 30, caret at
  // 5 and a target of length 12 give column 12.
  if (st.model.clampCaret && st.model.preferredCol() > st.model.caretCol())
    col = std::min(st.model.preferredCol(), Len(st, target));
  MoveCaret(st, col, target);
}

// Caret and view both move by visibleLines-1, so one line of the old page stays visible and the
// caret keeps its row.
void PageKey(ViewerState& st, bool up) {
  Collapse(st);
  const bool ctrl = CtrlDown(), shift = ShiftDown();
  if (up) {
    if (st.model.caretLine() < st.model.firstLine)
      st.model.SetCaret(st.model.caretCol(), st.model.firstLine + 1);
    else if (st.model.caretLine() > st.model.firstLine + st.model.visibleLines - 1)
      st.model.SetCaret(st.model.caretCol(), st.model.firstLine + st.model.visibleLines);
    if (st.model.caretLine() == 0) return;
  } else {
    // Page Down pulls an off-screen caret onto the nearest visible row before stepping.
    st.model.SetCaret(st.model.caretCol(), std::clamp(st.model.caretLine(), st.model.firstLine,
                                                    st.model.firstLine + st.model.visibleLines - 1));
  }
  int target;
  if (up) {
    // Ctrl goes to the first or last line and leaves firstLine for MoveCaret to scroll.
    if (ctrl) {
      target = 0;
    } else {
      // With visibleLines 20, a caret on 45 goes to 26 and firstLine 30 goes to 11.
      target = std::max(st.model.caretLine() - st.model.visibleLines + 1, 0);
      st.model.firstLine = std::max(st.model.firstLine - st.model.visibleLines + 1, 0);
    }
  } else {
    if (ctrl) {
      target = st.model.lastLine();
    } else {
      target = std::min(st.model.lastLine(), st.model.caretLine() + st.model.visibleLines - 1);
      // firstLine is capped so the last page fills the view: with lastLine 100 and 20 visible
      // lines it is at most 81.
      st.model.firstLine = std::min(st.model.firstLine + st.model.visibleLines - 1,
                                    std::max(st.model.lastLine() - st.model.visibleLines + 1, 0));
    }
  }
  int col = st.model.caretCol();
  if (st.model.clampCaret && st.model.preferredCol() > st.model.caretCol())
    col = std::min(st.model.preferredCol(), Len(st, target));
  st.model.paintHint = PaintHint::kFull;
  MoveCaret(st, col, target);
  // With Shift, MoveCaret's selection branch has already repainted. Without it, the changed
  // firstLine still has to be drawn.
  if (!shift) Repaint(st);
}

void LeftKey(ViewerState& st) {
  Collapse(st);
  // Left does nothing at the very start of the text.
  if (st.model.caretCol() == 0 && st.model.caretLine() == 0) return;
  int line = st.model.caretLine(), col = st.model.caretCol() - 1;
  // Stepping left of column 0 wraps to the end of the previous line.
  if (col < 0) {
    line = std::max(line - 1, 0);
    col = Len(st, line);
  }
  // In free space past a line end (possible only without clampCaret), Ctrl+Left first snaps to the
  // line end. Otherwise the caret jumps to the word edge.
  if (CtrlDown()) {
    if (!st.model.clampCaret && col > Len(st, line))
      col = Len(st, line);
    else
      col = FindWordEdge(st.model, true, col, line);
  }
  // The reached column becomes the preferred one, so later Up and Down aim at it.
  if (st.model.clampCaret) st.model.SetPreferredCol(std::max(col, 0));
  MoveCaret(st, col, line);
}

void RightKey(ViewerState& st) {
  Collapse(st);
  // Right does nothing at the end of the last line.
  if (st.model.caretLine() >= st.model.lastLine() && st.model.caretCol() == Len(st, st.model.lastLine())) return;
  int line = st.model.caretLine(), col = st.model.caretCol() + 1;
  // Only with clampCaret does Right wrap from a line end to column 0 of the next line. Without it
  // the caret walks on into free space.
  if (st.model.clampCaret && col > Len(st, line) && line < st.model.lastLine()) {
    col = 0;
    ++line;
  }
  if (CtrlDown()) {
    // Ctrl+Right from free space past the end first moves to the next line's start, then looks for
    // a word edge from there.
    if (!st.model.clampCaret && col > Len(st, line) && line < st.model.lastLine()) {
      col = 0;
      ++line;
    }
    col = FindWordEdge(st.model, false, col, line);
  }
  // The preferred column is capped to the line length, so a caret in free space past the end never
  // becomes the preferred column.
  if (st.model.clampCaret) st.model.SetPreferredCol(std::min(Len(st, line), col));
  MoveCaret(st, col, line);
}

// A read-only text keeps its bytes and its bookmarks whatever the key: the
// editing keys do nothing at all rather than half of their work.
void Backspace(ViewerState& st) {
  const bool word = CtrlDown();
  // Ctrl deletes back to a word edge instead of one character.
  const EditResult r = word ? DeleteWordBefore(st.model) : Backspace(st.model);
  // The model's result decides the view's part: a beep, a caret scroll and refresh when a
  // selection was removed, or a caret scroll after a plain one-character delete. A word delete
  // leaves the view to the caller's CommonEnding.
  if (r == EditResult::kBeep) {
    MessageBeep(0xFFFFFFFF);
  } else if (r == EditResult::kSelectionGone) {
    ScrollCaret(st);
    Refresh(st, true);
  } else if (r == EditResult::kChanged && !word) {
    ScrollCaret(st);
  }
}

void DeleteKey(ViewerState& st) {
  const EditResult r = DeleteForward(st.model);
  if (r == EditResult::kBeep) {
    MessageBeep(0xFFFFFFFF);
  } else if (r == EditResult::kSelectionGone) {
    ScrollCaret(st);
    Refresh(st, true);
  } else if (r == EditResult::kJoinedLines) {
    ScrollCaret(st);
    Repaint(st);
  }
}

}  // namespace

// The caret is recreated because its width depends on overwrite (a character wide, or 2 pixels). A
// new caret must then be placed and shown again.
void ToggleOverwrite(ViewerState& st) {
  st.overwrite = ~st.overwrite;
  CreateViewerCaret(st);
  PlaceCaret(st);
  st.hwnd->ShowCaret();
}

// Every caret move ends here. The model moves the caret, the view scrolls sideways with a
// 10-column margin, and the input driving the move decides what happens to the selection.
void MoveCaret(ViewerState& st, int col, int line) {
  MoveCaretTo(st.model, col, line);
  bool repaint = false;
  if (st.model.caretCol() < st.firstCol) {
    // Leaving on the left puts the caret 10 columns from the left edge: caret 25 with firstCol 40
    // gives firstCol 15.
    st.firstCol = std::max(st.model.caretCol() - 10, 0);
    repaint = true;
  } else if (st.model.caretCol() > st.firstCol + st.model.visibleCols) {
    // Leaving on the right puts the caret 10 columns from the right edge: caret 100 with 80
    // visible columns gives firstCol 30.
    st.firstCol = st.model.caretCol() - st.model.visibleCols + 10;
    repaint = true;
  }
  // textX is the x of column 0 after the horizontal scroll. It must follow firstCol before any
  // painting or caret placement.
  st.textX = st.marginWidth - st.charWidth * st.firstCol;
  // A pending drag during auto-scroll only scrolls. Auto-scroll drags the selection end. Shift or
  // word-drag mode 3 extends the selection. An unshifted move drops an existing selection.
  // Otherwise only a caret that left the view scrolls.
  if (st.dragPending && st.scrollTimer) {
    KeepCaretLineInView(st);
    repaint = true;
  } else if (st.scrollTimer) {
    const bool otherEnd = st.model.selEndLine() < st.model.caretLine() || st.mouseMode < 3;
    DragSelectionEndToCaret(st.model, !otherEnd);
    KeepCaretLineInView(st);
    repaint = true;
  } else if (ShiftDown() || st.mouseMode == 3) {
    ExtendSelectionToCaret(st.model);
    KeepCaretLineInView(st);
    repaint = true;
  } else if (HasSel(st)) {
    KeepCaretLineInView(st);
    HideSel(st, true);
  } else {
    HideSel(st, false);
    if (st.model.caretLine() < st.model.firstLine ||
        st.model.caretLine() > st.model.firstLine + st.model.visibleLines - 1) {
      KeepCaretLineInView(st);
      repaint = true;
    }
  }
  if (repaint) Repaint(st);
  UpdateScrollBars(st);
  PlaceCaret(st);
  NotifyStatus(st, 0);
  st.model.paintHint = PaintHint::kFull;
}

LRESULT OnKeyDown(ViewerState& st, WPARAM vk, LPARAM lp) {
  st.model.paintHint = PaintHint::kFull;
  // With ctrlKeys, F2 drives bookmarks through the control's own messages: Ctrl toggles one, Shift
  // goes to the previous one, and F2 alone goes to the next.
  if (vk == VK_F2 && st.ctrlKeys) {
    const UINT msg = CtrlDown() ? EDM_TOGGLEBOOKMARK : ShiftDown() ? EDM_PREVBOOKMARK : EDM_NEXTBOOKMARK;
    SendMessage(st.hwnd, msg, 0, 0);
    return 0;
  }
  // A key press disarms a drag of the selection and gives back the text cursor.
  if (lp != 0 && st.dragPending) {
    st.dragPending = false;
    SetCursorIfDifferent(st, st.cursorText);
  }
  // With Scroll Lock on, arrows and page keys scroll the view through the scroll-bar handlers and
  // leave the caret where it is.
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
      // The low bit of GetKeyState is the toggle state, so scrollLock follows the keyboard's lock
      // after the press.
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
      if (st.model.caretCol() == 0 && st.model.caretLine() == 0) break;
      // Ctrl+Home goes to the start of the text. Home sets the preferred column to 0.
      const int line = CtrlDown() ? 0 : st.model.caretLine();
      if (st.model.clampCaret) st.model.SetPreferredCol(0);
      MoveCaret(st, 0, line);
      break;
    }
    case VK_END: {
      Collapse(st);
      if (st.model.caretLine() == st.model.lastLine() && st.model.caretCol() == Len(st, st.model.lastLine())) break;
      const int line = CtrlDown() ? st.model.lastLine() : st.model.caretLine();
      MoveCaret(st, Len(st, line), line);
      break;
    }
    case VK_INSERT:
      // Ctrl+Insert copies. Shift+Insert pastes and Insert alone toggles overwrite, both only when
      // the text is not read-only.
      if (CtrlDown()) {
        CopySelection(st, true);
      } else if (ShiftDown()) {
        if (!st.model.readOnly) Paste(st);
      } else if (!st.model.readOnly) {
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
  // Only the low byte of the character is kept, since TypeCharacter takes a single char.
  const unsigned code = static_cast<unsigned>(wp) & 0xFF;
  st.model.paintHint = PaintHint::kFull;
  const bool ctrl = CtrlDown();
  // With ctrlKeys, Ctrl combinations arrive as control codes. Each one is mapped to a control
  // message or a view toggle and returns before any typing.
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
  // Ctrl with code 127 is swallowed even without ctrlKeys, so it never reaches TypeCharacter.
  if (ctrl && code == 127) return;
  const bool shift = ShiftDown();
  if (code == 9) {
    // Taken before Tab changes anything: only a plain Tab with no selection counts as typing.
    const bool typed = !shift && !HasSel(st);
    if (!Tab(st.model, shift)) return;
    if (typed) st.model.typing = true;
    EndCharacter(st);
    return;
  }
  if (code == 13) {
    // Enter splits the line, indenting the new one when autoIndent is set.
    if (!NewLine(st.model, st.autoIndent)) return;
    st.model.typing = true;
    EndCharacter(st);
    return;
  }
  if (code == 27) {
    // Escape is passed to the parent as a cancel command, naming this window as its source.
    SendMessage(st.hwndParent, WM_COMMAND, IDCANCEL, HandleToParam(st.hwnd));
    return;
  }
  // Any other control code is ignored.
  if (code < 32) return;
  if (!TypeCharacter(st.model, static_cast<char>(code), st.overwrite != 0)) return;
  if (IsWordEndingChar(code)) st.model.typing = true;
  EndCharacter(st);
}

}  // namespace mirt
