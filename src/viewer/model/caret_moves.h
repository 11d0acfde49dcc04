// Caret and selection moves the keys and the mouse make: where a move may
// put the caret, and how a selection follows it. The view decides the target
// from the key or the pointer and scrolls afterwards.
#pragma once

#include <cstdint>

#include "viewer/model/editor_state.h"

namespace mirt {

// Moves the caret to (col, line): the line clamped to the text, the column to
// 0 .. kMaxColumn and, with clampCaret, to the line's end, where the column
// Up and Down aim for grows to it. The selection is left alone.
void MoveCaretTo(EditorState& st, int32_t col, int32_t line);

// Where every key leaves the caret: on a line of the text, not left of column
// 0, and with clampCaret not right of its line's end.
void ClampCaretToText(EditorState& st);

// The selection's moving end follows the caret (Shift with a key, a drag);
// with clampCaret off both ends are pulled back to their line ends, so that a
// selection never reaches into free space.
void ExtendSelectionToCaret(EditorState& st);

// Auto-scroll while the mouse is held outside the view: the end nearer the
// caret's way follows it (`anchor` moves the anchor instead of the end).
void DragSelectionEndToCaret(EditorState& st, bool anchor);

// Everything selected, anchor at (0, 0); the caret stays where it is.
void SelectAll(EditorState& st);

// Line `line` selected from its start to its end, the caret at its end.
void SelectLine(EditorState& st, int32_t line);

// A click in the margin on the caret's line: that whole line with its break
// is selected (up to the text's end on the last line), the caret at the
// selection's end. With `extend`, the selection grows to the line instead.
void SelectLinesFromMargin(EditorState& st, bool extend);

// A drag in the margin that started on anchorLine, now over the caret's line:
// whole lines from the one to the other.
void DragLineSelection(EditorState& st, int32_t anchorLine);

// The word a double click selected, which a drag then extends word by word.
struct WordAnchor {
  int32_t startCol = 0;
  int32_t line = 0;
  int32_t endCol = 0;
};

// A drag after a double click, now over the caret: the selection spans the
// word and the caret, the caret snapped to word edges with `wholeWords`.
void DragWordSelection(EditorState& st, const WordAnchor& word, bool wholeWords);

}  // namespace mirt
