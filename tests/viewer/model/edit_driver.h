// Keyboard-style edits over the model primitives, as the viewer control
// performs them, for the undo and property tests.
#pragma once

#include <string>

#include "viewer/model/editor_state.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace mirt::test {

// A selection counts only when its length is nonzero, so an anchor that sits on the caret is not a
// selection.
inline bool HasSelection(const EditorState& st) { return GetSelectionLength(st) != 0; }

// Keeps the caret line within 0..lastLine and the column at 0 or more. Only in clamp mode is the
// column cut to the line length and the preferred column reset, so in free-space mode the caret
// may stay right of the line end.
inline void ClampCaretAfterEdit(EditorState& st) {
  if (st.caretLine < 0) st.caretLine = 0;
  if (st.caretLine > st.lastLine()) st.caretLine = st.lastLine();
  if (st.caretCol < 0) st.caretCol = 0;
  if (st.clampCaret) {
    st.caretCol = std::min(st.caretCol, LineLength(st, st.caretLine));
    st.preferredCol = st.caretCol;
  }
}

// Replacing a selection runs the clear and the insert inside one UndoGroup, so a single undo
// brings back both. The caret then moves one column right, the selection is hidden and the caret
// is clamped. On read-only text nothing happens.
inline void TypeChar(EditorState& st, char c) {
  if (st.readOnly) return;
  if (HasSelection(st)) {
    UndoGroup step(st);
    ClearSelection(st, false);
    InsertText(st, std::string(1, c), st.caretCol, st.caretLine, true, true, kActionInputReplace);
  } else {
    InsertText(st, std::string(1, c), st.caretCol, st.caretLine, true, true, kActionInputText);
  }
  st.caretCol += 1;
  HideSelection(st);
  ClampCaretAfterEdit(st);
}

inline void Enter(EditorState& st) {
  if (st.readOnly) return;
  InsertText(st, "\r\n", st.caretCol, st.caretLine, true, true, kActionNewLine);
  ClampCaretAfterEdit(st);
}

// There are three cases. In free space right of the line end, the caret only steps left and
// nothing is deleted. Otherwise the caret steps left and the byte it now stands on is deleted. At
// column 0 of a later line, the line's bookmark and flags go before kDeletePrevious joins it to
// the line above.
inline void Backspace(EditorState& st) {
  if (HasSelection(st)) {
    ClearSelection(st, false);
  } else if (st.caretCol > 0) {
    if (!st.clampCaret && st.caretCol > LineLength(st, st.caretLine)) {
      st.caretCol -= 1;
    } else {
      st.caretCol -= 1;
      DeleteText(st, kDeleteNext, true, kActionBackspace);
    }
  } else if (st.caretLine > 0) {
    SetBookmark(st, st.caretLine, false);
    RemoveLineFlags(st, st.caretLine, 1);
    DeleteText(st, kDeletePrevious, true, kActionBackspace);
  }
  HideSelection(st);
  ClampCaretAfterEdit(st);
}

// len is read before any change. At the end of a line that is not the last, the flags removed are
// those of the caret line if it is empty, otherwise those of the next line.
inline void DeleteKey(EditorState& st) {
  int32_t len = LineLength(st, st.caretLine);
  if (HasSelection(st)) {
    ClearSelection(st, false);
  } else if (len > st.caretCol) {
    DeleteText(st, kDeleteNext, true, kActionDelete);
  } else if (st.caretLine >= st.lastLine()) {
    // nothing to join: the control beeps
  } else {
    RemoveLineFlags(st, len == 0 ? st.caretLine : st.caretLine + 1, 1);
    if (st.clampCaret || st.caretCol <= len) {
      DeleteText(st, kDeleteNext, true, kActionDelete);
    } else {
      // With the caret past the line end in free space, an empty insert at the caret column is
      // recorded in the same undo group as the join, so one undo takes back both.
      UndoGroup step(st);
      InsertText(st, "", st.caretCol, st.caretLine, true, true, kActionNone);
      DeleteText(st, kDeleteNext, true, kActionDelete);
    }
  }
  ClampCaretAfterEdit(st);
}

// clip is taken by value so that its NUL bytes can become spaces without touching the caller's
// string. Here only a one-byte paste moves the caret, by one column.
inline void Paste(EditorState& st, std::string clip) {
  if (st.readOnly || clip.empty()) return;
  for (char& c : clip) {
    if (c == '\0') c = ' ';
  }
  if (HasSelection(st)) {
    UndoGroup step(st);
    ClearSelection(st, false);
    InsertText(st, clip, st.caretCol, st.caretLine, true, true, kActionPasteReplace);
  } else {
    InsertText(st, clip, st.caretCol, st.caretLine, true, true, kActionPaste);
  }
  if (clip.size() == 1) st.caretCol += 1;
  ClampCaretAfterEdit(st);
}

// The selected text is read before the selection is cleared. If the clear changed anything, the
// newest undo record, at undoPos - 1, is relabelled as kActionCut.
inline std::string Cut(EditorState& st) {
  if (st.readOnly) return {};
  std::string text = GetEditorText(st, true);
  if (ClearSelection(st, false)) st.undoRecords[st.undoPos - 1].action = kActionCut;
  return text;
}

// With a selection, the clear and the optional insert form one undo step, and empty text just
// deletes. With no selection and empty text, nothing changes.
inline void ReplaceSel(EditorState& st, const std::string& text) {
  if (st.readOnly) return;
  if (HasSelection(st)) {
    UndoGroup step(st);
    ClearSelection(st, false);
    if (!text.empty()) InsertText(st, text, st.caretCol, st.caretLine, true, true, kActionReplace);
  } else if (!text.empty()) {
    InsertText(st, text, st.caretCol, st.caretLine, true, true, kActionInsertText);
  }
}

}  // namespace mirt::test
