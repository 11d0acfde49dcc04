// The message viewer's model state: the line store (a TextBuffer), caret and
// selection, options the model reads, and the undo store. The operations live
// in editing.h (the editing commands), text_store.h, undo.h, find_replace.h,
// text_commands.h and word_rules.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/model/text_buffer.h"

namespace mirt {

// Colouring languages (`language`).
enum : int {
  kLanguagePlain = 1,
  kLanguageBasic = 2,
  kLanguageHtml = 3,
  kLanguageResource = 4,
};

// What the next paint may limit itself to, set by whoever changes the text or
// the view. The painter falls back to a full repaint when the promise does not
// hold (a selection is shown, the caret row is out of view, the view did not
// move by exactly one line), and resets the hint after each paint.
enum class PaintHint : int32_t {
  kFull = 0,          // every row
  kCaretRow = 1,      // only the caret's row changed
  kScrolledDown = 2,  // the view moved one line down: the rows shift up, the bottom row is new
  kScrolledUp = 3,    // the view moved one line up: the rows shift down, the top row is new
};

// Undo record kinds.
enum : int32_t {
  kUndoInsertion = 1,
  kUndoDeletion = 2,
};

// Undo action codes; their menu names come from UndoActionName().
enum : int32_t {
  kActionNone = 0,
  kActionInputText = 1,
  kActionNewLine = 2,
  kActionTab = 3,
  kActionInputReplace = 4,
  kActionPaste = 5,
  kActionUpperCase = 6,
  kActionCapitalize = 7,
  kActionLowerCase = 8,
  kActionToggleCase = 9,
  kActionCut = 10,
  kActionBackspace = 11,
  kActionDelete = 12,
  kActionPasteReplace = 13,
  kActionIndent = 14,
  kActionOutdent = 15,
  kActionRemOut = 16,
  kActionRemoveRemOut = 17,
  kActionSortAscending = 18,  // kActionSortAscending + sort kind for the sort commands
  kActionSortAscendingNoCase = 19,
  kActionSortDescending = 20,
  kActionSortDescendingNoCase = 21,
  kActionReplace = 22,
  kActionReplaceAll = 23,
  kActionDragDrop = 24,
  kActionInsertText = 25,
  kActionOemToAnsi = 26,
  kActionAnsiToOem = 27,
  kActionNothingToUndo = 30,
  kActionNothingToRedo = 31,
};

// One undo record. `textEnd` is 64-bit so that a long editing session over
// large texts cannot wrap the offset into the shared text buffer.
struct UndoRecord {
  int32_t kind = 0;
  int32_t group = 0;  // records before this one that belong to the same step
  int32_t startCol = 0;
  int32_t startLine = 0;
  int32_t endCol = 0;
  int32_t endLine = 0;
  int32_t textLength = 0;
  int32_t savedCol = 0;  // caret column before blank padding, else 0
  int64_t textEnd = 0;   // offset in undoText just past this record's text
  int32_t action = 0;
};

// Largest text the store accepts; edits that would grow it further are
// refused so that 32-bit columns and line lengths cannot overflow.
constexpr int64_t kMaxTextLength = 0x7FFF0000;

// Columns the caret is moved to by the keys, the mouse and callers are held
// below this, so that pixel positions (column x character width) cannot
// overflow. Only the end of a longer line lies further right.
constexpr int32_t kMaxColumn = 1 << 20;

// The caret and both selection ends, for operations that must put them back
// as they were (a find that fails).
struct CaretAndSelection {
  int32_t caretCol = 0;
  int32_t caretLine = 0;
  int32_t selStartCol = 0;
  int32_t selStartLine = 0;
  int32_t selEndCol = 0;
  int32_t selEndLine = 0;
};

// The undo store: records[0 .. count) with their texts back to back in text,
// pos of them done (0 <= pos <= count == records.size()). Only undo.cpp
// reads or changes it.
struct UndoStore {
  std::vector<UndoRecord> records;
  std::string text;
  int32_t count = 0;
  int32_t pos = 0;
};

struct EditorState {
  EditorState() = default;
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  // The lines, their bookmark flags and the whole text's length. Everything
  // but the model's editing primitives (text_store.h, text_loading.h) reads
  // them through buffer(); those change them through EditBuffer().
  const TextBuffer& buffer() const { return buffer_; }
  TextBuffer& EditBuffer() { return buffer_; }
  int32_t lastLine() const { return buffer_.lastLine(); }
  int64_t textLength() const { return buffer_.textLength(); }  // lines joined with CR LF

  // Changes with every change to the text or its bookmarks, undo and redo
  // included (TextBuffer::Revision): what caches of the text are keyed by.
  uint64_t textRevision() const { return buffer_.Revision(); }
  // Changes with every change to the text, the caret or the selection: a
  // position taken at one revision is current while the revision is.
  uint64_t revision() const { return buffer_.Revision() + placeRevision_; }

  // Caret and selection. The caret stands on a line of the text, at a column
  // >= 0 (right of its line's end only in the free space the viewer allows
  // there, or where a caller put it). selStart is the anchor, selEnd the end
  // that follows the caret; they need not be in order. selLength is always
  // the number of bytes between them (CR LF counting two), so that a
  // selection is shown exactly while selLength != 0. preferredCol is the
  // column Up and Down aim for.
  int32_t caretCol() const { return caretCol_; }
  int32_t caretLine() const { return caretLine_; }
  int32_t selStartCol() const { return selStartCol_; }
  int32_t selStartLine() const { return selStartLine_; }
  int32_t selEndCol() const { return selEndCol_; }
  int32_t selEndLine() const { return selEndLine_; }
  int64_t selLength() const { return selLength_; }
  int32_t preferredCol() const { return preferredCol_; }
  bool HasSelection() const { return selLength_ != 0; }
  CaretAndSelection Place() const {
    return {caretCol_, caretLine_, selStartCol_, selStartLine_, selEndCol_, selEndLine_};
  }

  // The only writers of caret and selection; every other operation goes
  // through them. Lines are clamped to the text, columns to >= 0.
  void SetCaret(int32_t col, int32_t line) {
    line = line < 0 ? 0 : (line > lastLine() ? lastLine() : line);
    col = col < 0 ? 0 : col;
    if (col == caretCol_ && line == caretLine_) return;
    caretCol_ = col;
    caretLine_ = line;
    ++placeRevision_;
  }
  // Anchor (c1, l1), moving end (c2, l2); recomputes selLength.
  void SetSelection(int32_t c1, int32_t l1, int32_t c2, int32_t l2);
  // Both selection ends onto the caret.
  void CollapseSelection();
  // Makes selStart the earlier end (a drag moves the selection as a block).
  void OrderSelection();
  // Puts caret and selection back as Place() gave them.
  void Restore(const CaretAndSelection& p);
  void SetPreferredCol(int32_t col) {
    if (col == preferredCol_) return;
    preferredCol_ = col;
    ++placeRevision_;
  }

  // View and options the model reads or sets.
  int32_t firstLine = 0;
  int32_t visibleLines = 0;
  int32_t visibleCols = 0;
  bool clampCaret = true;
  bool modified = false;
  PaintHint paintHint = PaintHint::kFull;
  bool readOnly = false;
  int32_t tabSize = 4;
  bool wordWrap = false;
  std::string fileName;
  int32_t language = kLanguageBasic;
  int32_t keywordCase = 1;
  // Set by the keyboard while a word-completing insertion runs; the BASIC
  // colourer then writes re-cased keywords back through WriteBackLineBytes().
  bool typing = false;

  // The undo history, read through undo.h (step counts, menu texts).
  const UndoStore& undo() const { return undo_; }

 private:
  friend struct UndoStoreAccess;  // undo.cpp

  TextBuffer buffer_;
  int32_t caretCol_ = 0;
  int32_t caretLine_ = 0;
  int32_t selStartCol_ = 0;
  int32_t selStartLine_ = 0;
  int32_t selEndCol_ = 0;
  int32_t selEndLine_ = 0;
  int64_t selLength_ = 0;
  int32_t preferredCol_ = 0;
  uint64_t placeRevision_ = 0;  // changes of caret and selection
  UndoStore undo_;
};

// Read access to one line; an empty view for a line outside 0..lastLine.
inline std::string_view LineView(const EditorState& st, int32_t line) { return st.buffer().Line(line); }

inline int32_t LineLength(const EditorState& st, int32_t line) { return st.buffer().LineLength(line); }

}  // namespace mirt
