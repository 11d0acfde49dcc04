// The viewer's undo store: records pushed by the editing primitives, steps of
// joined records, undo and redo replay, step counts, the menu texts and undo groups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/model/editor_state.h"

namespace mirt {

// The menu name of an action code ("" for codes without one).
std::string_view UndoActionName(int32_t action);

// Appends a record, discarding any redoable ones first. savedCol: the caret
// column before an insertion padded free space with blanks, else 0.
void PushUndoRecord(EditorState& st, int32_t kind, int32_t action, std::string_view text, int32_t startCol,
                    int32_t startLine, int32_t endCol, int32_t endLine, int32_t savedCol = 0);

// Undo or redo one step. They return false when there is nothing to do (a
// read-only text has nothing that may be done); the
// control turns that into a beep and gives itself the focus. The caller also
// scrolls the caret into view afterwards.
bool Undo(EditorState& st);
bool Redo(EditorState& st);

int32_t UndoStepCount(const EditorState& st);
int32_t RedoStepCount(const EditorState& st);

// "Undo  <name>" / "Redo  <name>", or "  Nothing to Undo" / "  Nothing to Redo".
std::string UndoMenuText(const EditorState& st, bool undo);

// Empties the store.
void ResetUndo(EditorState& st);

// One undo step for every record pushed while the scope lives: when it ends,
// the newest record takes the others along, so that Undo and Redo treat them
// as one step. A scope in which fewer than two records were pushed changes
// nothing, so a failed edit never joins a step made before the scope. Scopes
// do not nest, and nothing may undo or redo while one is open.
class UndoGroup {
 public:
  explicit UndoGroup(EditorState& st);
  ~UndoGroup();
  UndoGroup(const UndoGroup&) = delete;
  UndoGroup& operator=(const UndoGroup&) = delete;

 private:
  EditorState& st_;
  int32_t first_;  // index the scope's first record gets
};

}  // namespace mirt
