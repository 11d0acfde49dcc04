// The viewer's undo store: records pushed by the editing primitives, steps of
// joined records, undo and redo replay, step counts and the menu texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/model/editor_state.h"

namespace mirt {

// The menu name of an action code ("" for codes without one).
std::string_view UndoActionName(int32_t action);

// Appends a record, discarding any redoable ones first.
void PushUndoRecord(EditorState& st, int32_t kind, int32_t action, std::string_view text, int32_t startCol,
                    int32_t startLine, int32_t endCol, int32_t endLine);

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

}  // namespace mirt
