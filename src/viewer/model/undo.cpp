/*
 * Keeps edit history as one shared byte string plus a vector of records; each record's textEnd
 * marks where its text ends in that string. pos counts the records currently applied and count the
 * records stored; records from pos up to count are redoable until the next push drops them. Undo
 * and Redo replay records through the text store's deletion and insertion calls. A record's group
 * field tells how many neighbouring records form one step with it, and UndoGroup writes that field
 * when its scope ends.
 */
#include "viewer/model/undo.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/model/text_store.h"

namespace mirt {

// The one way into the store's fields; keeps them out of everyone else's reach.
struct UndoStoreAccess {
  static UndoStore& Of(EditorState& st) { return st.undo_; }
};

namespace {

// Record 0 starts at offset 0 of the shared text and every later record starts at its
// predecessor's textEnd; example: textEnd values 3 and 8 give record 1 the bytes 3 to 8.
std::string_view RecordText(const EditorState& st, int32_t index) {
  const UndoStore& u = st.undo();
  const UndoRecord& r = u.records[static_cast<size_t>(index)];
  int64_t start = index > 0 ? u.records[static_cast<size_t>(index - 1)].textEnd : 0;
  return std::string_view(u.text).substr(static_cast<size_t>(start), static_cast<size_t>(r.textEnd - start));
}

void SelectRecordRange(EditorState& st, const UndoRecord& r) {
  st.SetSelection(r.startCol, r.startLine, r.endCol, r.endLine);
}

// Removes the text of r again (undo of an insertion, redo of a deletion).
// An insertion put its new flag bytes after its first line unless it started
// at column 0; taking them out from there keeps that line's own bookmark.
void RemoveRecordRange(EditorState& st, const UndoRecord& r) {
  SelectRecordRange(st, r);
  if (r.startLine != r.endLine) {
    int32_t at = std::min(r.startLine, r.endLine);
    if (r.kind == kUndoInsertion && r.startCol != 0) at += 1;
    RemoveLineFlags(st, at, std::abs(r.endLine - r.startLine));
  }
  // Flags go first, while r's line numbers still match the text; DeleteSelectionForUndo skips the
  // read-only check.
  DeleteSelectionForUndo(st);
  HideSelection(st);
}

void RestoreRecordText(EditorState& st, int32_t index) {
  const UndoRecord& r = st.undo().records[static_cast<size_t>(index)];
  // InsertText runs unrecorded so that replay pushes no new record; the caret then goes to the
  // record's stored end.
  st.SetCaret(r.startCol, r.startLine);
  InsertText(st, RecordText(st, index), r.startCol, r.startLine, true, false, kActionNone);
  st.SetCaret(r.endCol, r.endLine);
}

void RestoreCaretAfterReplaceAll(EditorState& st, int32_t col, int32_t line) {
  line = std::clamp<int32_t>(line, 0, st.lastLine());
  st.SetCaret(std::clamp<int32_t>(col, 0, LineLength(st, line)), line);
  HideSelection(st);
}

}  // namespace

std::string_view UndoActionName(int32_t action) {
  switch (action) {
    case kActionInputText: return "Input text";
    case kActionNewLine: return "New line";
    case kActionTab: return "Tab";
    case kActionInputReplace: return "Input and replace";
    case kActionPaste: return "Paste";
    case kActionUpperCase: return "Upper case";
    case kActionCapitalize: return "Capitalize words";
    case kActionLowerCase: return "Lower case";
    case kActionToggleCase: return "Toggle case";
    case kActionCut: return "Cut";
    case kActionBackspace: return "Backspace";
    case kActionDelete: return "Delete";
    case kActionPasteReplace: return "Paste";
    case kActionIndent: return "Indent";
    case kActionOutdent: return "Outdent";
    case kActionRemOut: return "Rem out";
    case kActionRemoveRemOut: return "Remove Rem out";
    case kActionSortAscending:
    case kActionSortAscendingNoCase: return "Sort ascending";
    case kActionSortDescending:
    case kActionSortDescendingNoCase: return "Sort descending";
    case kActionReplace: return "Replace";
    case kActionReplaceAll: return "Replace all";
    case kActionDragDrop: return "Drag && Drop text";
    case kActionInsertText: return "Insert text";
    case kActionOemToAnsi: return "Oem to Ansi";
    case kActionAnsiToOem: return "Ansi to Oem";
    case kActionNothingToUndo: return "Nothing to Undo";
    case kActionNothingToRedo: return "Nothing to Redo";
    default: return "";
  }
}

void PushUndoRecord(EditorState& st, int32_t kind, int32_t action, std::string_view text, int32_t startCol,
                    int32_t startLine, int32_t endCol, int32_t endLine, int32_t savedCol) {
  UndoStore& u = UndoStoreAccess::Of(st);
  // Records between pos and count are redoable; a new push cuts them off.
  if (u.count > u.pos) u.count = u.pos;
  // d is where the kept records' text ends; truncating there makes the new text directly follow
  // the last kept record.
  int64_t d = u.count > 0 ? u.records[static_cast<size_t>(u.count - 1)].textEnd : 0;
  // std::string and std::vector grow geometrically, so a push costs the size
  // of its own text, not of the whole store.
  u.text.resize(static_cast<size_t>(d));
  u.text.append(text.data(), text.size());
  u.records.resize(static_cast<size_t>(u.count));
  UndoRecord r;
  r.kind = kind;
  r.startCol = startCol;
  r.startLine = startLine;
  r.endCol = endCol;
  r.endLine = endLine;
  r.textLength = static_cast<int32_t>(text.size());
  // textEnd is cumulative, so RecordText recovers this record's slice from its predecessor's
  // textEnd.
  r.textEnd = d + static_cast<int64_t>(text.size());
  r.action = action;
  r.savedCol = savedCol;
  u.records.push_back(r);
  u.count += 1;
  u.pos = u.count;
}

bool Undo(EditorState& st) {
  UndoStore& u = UndoStoreAccess::Of(st);
  if (st.readOnly || u.pos <= 0) return false;
  const UndoRecord newest = u.records[static_cast<size_t>(u.pos - 1)];
  bool replaceAll = newest.action == kActionReplaceAll;
  int32_t keptCol = st.caretCol();
  int32_t keptLine = st.caretLine();
  // The newest record of a step holds the number of older records joined to it; clamping to pos
  // keeps the walk above record 0. Example: a scope that pushed records 5, 6 and 7 gave record 7
  // group 2, so pos goes from 8 to 5.
  int32_t count = std::clamp<int32_t>(newest.group + 1, 1, u.pos);
  for (int32_t i = 0; i < count; ++i) {
    u.pos -= 1;
    const UndoRecord r = u.records[static_cast<size_t>(u.pos)];
    if (r.kind == kUndoInsertion) {
      RemoveRecordRange(st, r);
      // savedCol is nonzero only after blank padding; the caret goes back to the column it had
      // before that.
      if (r.savedCol != 0) st.SetCaret(r.savedCol, st.caretLine());
    } else {
      RestoreRecordText(st, u.pos);
      // The record undone just before in this loop sits at pos + 1; when it or r is a Replace all,
      // no selection is shown.
      bool nextIsReplaceAll = u.pos + 1 < u.count &&
                              u.records[static_cast<size_t>(u.pos + 1)].action == kActionReplaceAll;
      if (r.action != kActionReplaceAll && !nextIsReplaceAll) {
        SelectRecordRange(st, r);
      } else {
        HideSelection(st);
      }
    }
  }
  // Redo reads a step from its oldest record, so that record takes the step's group and action; in
  // the example, record 5 gets group 2.
  UndoRecord& oldest = u.records[static_cast<size_t>(u.pos)];
  oldest.group = newest.group;
  oldest.action = newest.action;
  if (replaceAll) RestoreCaretAfterReplaceAll(st, keptCol, keptLine);
  return true;
}

bool Redo(EditorState& st) {
  UndoStore& u = UndoStoreAccess::Of(st);
  if (st.readOnly || u.pos >= u.count) return false;
  const UndoRecord first = u.records[static_cast<size_t>(u.pos)];
  int32_t keptCol = st.caretCol();
  int32_t keptLine = st.caretLine();
  // The step size comes from the oldest record, stamped by Undo; clamping to count - pos keeps the
  // walk inside the stored records.
  int32_t count = std::clamp<int32_t>(first.group + 1, 1, u.count - u.pos);
  int32_t lastAction = first.action;
  for (int32_t i = 0; i < count; ++i) {
    const UndoRecord r = u.records[static_cast<size_t>(u.pos)];
    if (r.kind == kUndoInsertion) {
      RestoreRecordText(st, u.pos);
      HideSelection(st);
    } else {
      RemoveRecordRange(st, r);
    }
    lastAction = r.action;
    u.pos += 1;
  }
  // A Replace all at either end of the step puts the caret back where it stood before Redo,
  // clamped to the text.
  if (lastAction == kActionReplaceAll || first.action == kActionReplaceAll) {
    RestoreCaretAfterReplaceAll(st, keptCol, keptLine);
  }
  return true;
}

int32_t UndoStepCount(const EditorState& st) {
  const UndoStore& u = st.undo();
  int32_t steps = 0;
  // Steps back by each step's group + 1; example: with pos 5 and record 4 holding group 2, t
  // visits 4, 1 and 0, giving three steps.
  for (int32_t t = u.pos - 1; t >= 0; t -= u.records[static_cast<size_t>(t)].group + 1) {
    ++steps;
  }
  return steps;
}

int32_t RedoStepCount(const EditorState& st) {
  const UndoStore& u = st.undo();
  int32_t steps = 0;
  // Walks forward by the group of each step's oldest record, which Undo set when it undid that
  // step.
  for (int32_t k = u.pos; k < u.count; k += u.records[static_cast<size_t>(k)].group + 1) {
    ++steps;
  }
  return steps;
}

std::string UndoMenuText(const EditorState& st, bool undo) {
  const UndoStore& u = st.undo();
  if (undo) {
    if (u.pos > 0) {
      return "Undo  " + std::string(UndoActionName(u.records[static_cast<size_t>(u.pos - 1)].action));
    }
    return "  " + std::string(UndoActionName(kActionNothingToUndo));
  }
  if (u.pos < u.count) {
    return "Redo  " + std::string(UndoActionName(u.records[static_cast<size_t>(u.pos)].action));
  }
  return "  " + std::string(UndoActionName(kActionNothingToRedo));
}

// PushUndoRecord places each new record at index pos, so pos at construction is the scope's first
// index.
UndoGroup::UndoGroup(EditorState& st) : st_(st), first_(st.undo().pos) {}

UndoGroup::~UndoGroup() {
  UndoStore& u = UndoStoreAccess::Of(st_);
  const int32_t pushed = u.pos - first_;
  // Only the newest record is marked: with first_ 5 and pos 8, record 7 gets group 2.
  if (pushed >= 2) u.records[static_cast<size_t>(u.pos - 1)].group = pushed - 1;
}

void ResetUndo(EditorState& st) {
  UndoStore& u = UndoStoreAccess::Of(st);
  u.text.clear();
  // shrink_to_fit also hands back the capacity, not just the contents.
  u.text.shrink_to_fit();
  u.records.clear();
  u.records.shrink_to_fit();
  u.pos = 0;
  u.count = 0;
}

}  // namespace mirt
