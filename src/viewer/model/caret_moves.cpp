/*
 * Moves the caret and sets the selection of an EditorState, in columns and lines. The caret's line
 * is kept between 0 and lastLine; with clampCaret on, its column is also kept within the line's
 * length. With clampCaret off, the caret may stand past the end of a line, but the selection ends
 * that go through SetSelectionInText are trimmed to the text. The drag functions run on each mouse
 * move after the caret has been put under the pointer. They rebuild the selection from that caret
 * and an anchor (a line or a word), so they must come after the caret has been moved.
 */
#include "viewer/model/caret_moves.h"

#include <algorithm>

#include "viewer/model/word_rules.h"

namespace mirt {

namespace {

// With clampCaret off the caret may stand in free space, but the selection
// ends are kept to the text.
void SetSelectionInText(EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  // Only the columns are trimmed here; the lines are passed on as given.
  if (!st.clampCaret) {
    c1 = std::min(c1, LineLength(st, l1));
    c2 = std::min(c2, LineLength(st, l2));
  }
  st.SetSelection(c1, l1, c2, l2);
}

}  // namespace

void MoveCaretTo(EditorState& st, int32_t col, int32_t line) {
  // With clampCaret on, a column past the end snaps to the line's length and can only raise the
  // preferred column. On a 12-character line, column 40 becomes 12.
  col = std::clamp(col, 0, kMaxColumn);
  line = std::clamp(line, 0, st.lastLine());
  if (st.clampCaret) {
    col = std::min(LineLength(st, line), col);
    st.SetPreferredCol(std::max(st.preferredCol(), col));
  }
  st.SetCaret(col, line);
}

// Unlike MoveCaretTo, this applies no kMaxColumn limit and leaves the preferred column alone.
void ClampCaretToText(EditorState& st) {
  const int32_t line = std::clamp(st.caretLine(), 0, st.lastLine());
  int32_t col = std::max(st.caretCol(), 0);
  if (st.clampCaret) col = std::min(col, LineLength(st, line));
  st.SetCaret(col, line);
}

void ExtendSelectionToCaret(EditorState& st) {
  SetSelectionInText(st, st.selStartCol(), st.selStartLine(), st.caretCol(), st.caretLine());
}

// With anchor set, the start follows the caret and the end stays; otherwise the end follows.
// Neither end is trimmed to the text.
void DragSelectionEndToCaret(EditorState& st, bool anchor) {
  if (anchor)
    st.SetSelection(st.caretCol(), st.caretLine(), st.selEndCol(), st.selEndLine());
  else
    st.SetSelection(st.selStartCol(), st.selStartLine(), st.caretCol(), st.caretLine());
}

// The caret is not moved.
void SelectAll(EditorState& st) { st.SetSelection(0, 0, LineLength(st, st.lastLine()), st.lastLine()); }

void SelectLine(EditorState& st, int32_t line) {
  line = std::clamp(line, 0, st.lastLine());
  st.SetSelection(0, line, LineLength(st, line), line);
  st.SetCaret(LineLength(st, line), line);
}

void SelectLinesFromMargin(EditorState& st, bool extend) {
  const int32_t line = st.caretLine();
  if (extend) {
    if (line < st.selStartLine()) {
      st.SetSelection(0, line, st.selEndCol(), st.selEndLine());
    } else {
      st.SetSelection(st.selStartCol(), st.selStartLine(), LineLength(st, line), line);
      st.SetCaret(st.selStartCol(), line);
    }
  } else if (line < st.lastLine()) {
    st.SetSelection(0, line, 0, line + 1);
    st.SetCaret(0, line + 1);
  } else {
    st.SetSelection(0, line, LineLength(st, line), line);
    st.SetCaret(0, line);
  }
}

void DragLineSelection(EditorState& st, int32_t anchorLine) {
  const int32_t line = st.caretLine();
  if (line < anchorLine) {
    st.SetSelection(0, std::min(st.lastLine(), anchorLine + 1), 0, line);
    st.SetCaret(0, line);
  } else if (line < st.lastLine()) {
    st.SetSelection(0, anchorLine, 0, line + 1);
    st.SetCaret(0, line + 1);
  } else {
    const int32_t end = LineLength(st, st.lastLine());
    st.SetSelection(0, anchorLine, end, st.lastLine());
    st.SetCaret(end, st.lastLine());
  }
}

void DragWordSelection(EditorState& st, const WordAnchor& word, bool wholeWords) {
  const int32_t ws = word.startCol, wl = word.line, we = word.endCol;
  int32_t col = st.caretCol();
  const int32_t line = st.caretLine();
  // On the word's own line, a caret left of the word selects up to the word's end, and one inside
  // it selects the whole word with the caret at its end. A caret right of the word selects from
  // the word's start. A caret exactly at the word's end keeps the current selection. With
  // wholeWords, the caret first snaps to a word edge.
  if (line == wl) {
    int32_t c1 = st.selStartCol(), c2 = st.selEndCol();
    if (col < ws) {
      if (wholeWords && col > 0) col = FindWordEdge(st, true, col, wl);
      c1 = col;
      c2 = we;
    } else if (col < we) {
      col = we;
      c1 = ws;
      c2 = we;
    } else if (col > we) {
      if (wholeWords) col = FindWordEdge(st, false, col, wl);
      c1 = ws;
      c2 = col;
    }
    st.SetCaret(col, line);
    SetSelectionInText(st, c1, wl, c2, wl);
  } else if (line < wl) {
    if (wholeWords && col > 0) col = FindWordEdge(st, true, col, line);
    st.SetCaret(col, line);
    SetSelectionInText(st, col, line, we, wl);
  } else {
    if (wholeWords && col > 0) col = FindWordEdge(st, false, col, line);
    st.SetCaret(col, line);
    SetSelectionInText(st, ws, wl, col, line);
  }
}

}  // namespace mirt
