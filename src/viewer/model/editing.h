// The viewer's editing commands, one operation per key or clipboard command:
// each makes its text change, moves the caret and the selection and pushes its
// undo records together, as one undo step. The control maps input onto these
// and does the view's work (scrolling, repainting, beeping) from their result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/model/editor_state.h"

namespace mirt {

// What a command did, for the view.
enum class EditResult : int32_t {
  kNothing = 0,       // nothing changed (read-only, or nothing to do)
  kChanged = 1,       // the text or the caret changed
  kJoinedLines = 2,   // Delete joined the caret's line with the next one
  kSelectionGone = 3, // the selection was deleted
  kBeep = 4,          // refused at the start or end of the text
};

// A printable byte at the caret: it replaces the selection, or with
// `overwrite` the byte under the caret (not right of the line end), else it
// is inserted. The caret goes after it and the selection collapses.
// Returns false while read-only.
bool TypeCharacter(EditorState& st, char c, bool overwrite);

// Enter: a line break at the caret, followed with `autoIndent` (and the
// caret not at column 0) by the blanks that start the caret's line, one tab
// stop more after a line that opens a BASIC block (IF .. THEN, SELECT, ELSE,
// CASE, FOR, DO, WHILE). Returns false while read-only.
bool NewLine(EditorState& st, bool autoIndent);

// Tab: blanks to the next tab stop (replacing a one-line selection); with a
// selection over several lines, indents them (outdents with `shift`); with
// `shift` and no selection, removes the blanks back to the previous tab stop.
// Returns false while read-only.
bool Tab(EditorState& st, bool shift);

// Backspace: deletes the selection, or the byte before the caret, or joins
// the caret's line to the one above (its bookmark goes); in free space right
// of a line end it only moves the caret. At (0, 0) it gives kBeep and clears
// the bookmark of an empty first line.
EditResult Backspace(EditorState& st);

// Ctrl+Backspace: deletes the selection, or back to the previous word edge,
// or the line break before the caret; in free space it moves the caret to the
// line end. kSelectionGone whenever something was deleted.
EditResult DeleteWordBefore(EditorState& st);

// Delete: deletes the selection, or the byte under the caret, or joins the
// next line to the caret's (from free space, as one step with the blanks that
// reach the caret). At the end of the text it gives kBeep and clears the
// last line's bookmark.
EditResult DeleteForward(EditorState& st);

// Cut: the selected text into *text, then deletes it as one step named
// "Cut". Returns false while read-only or without a selection.
bool Cut(EditorState& st, std::string* text);

// Paste: NUL becomes a blank, a tab the blanks of a tab stop, every break
// (CR LF, CR CR LF, a lone CR or LF) one CR LF, and lines longer than 32767
// bytes are wrapped; the result replaces the selection or is inserted at the
// caret. Returns false while read-only or for an empty clip.
bool Paste(EditorState& st, std::string clip);

// Replaces the selection with text (deletes it for ""), or inserts text at
// the caret; the caret goes after what was inserted. Returns false while
// read-only.
bool ReplaceSelection(EditorState& st, std::string_view text);

// Drag and drop inside the text: moves the selection (ordered first) so that it
// starts at (col, line), a position in the text before the move, as one
// step. Returns false, changing nothing, while read-only or when the target
// lies inside the selection.
bool MoveSelection(EditorState& st, int32_t col, int32_t line);

}  // namespace mirt
