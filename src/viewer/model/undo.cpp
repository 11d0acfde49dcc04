#include "viewer/model/undo.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/model/text_store.h"

namespace mirt {

namespace {

std::string_view RecordText(const EditorState& st, int32_t index) {
  const UndoRecord& r = st.undoRecords[static_cast<size_t>(index)];
  int64_t start = index > 0 ? st.undoRecords[static_cast<size_t>(index - 1)].textEnd : 0;
  return std::string_view(st.undoText).substr(static_cast<size_t>(start), static_cast<size_t>(r.textEnd - start));
}

void SelectRecordRange(EditorState& st, const UndoRecord& r) {
  st.selStartCol = r.startCol;
  st.selStartLine = r.startLine;
  st.selEndCol = r.endCol;
  st.selEndLine = r.endLine;
  st.selLength = r.textLength;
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
  DeleteSelectionForUndo(st);
  HideSelection(st);
}

void RestoreRecordText(EditorState& st, int32_t index) {
  const UndoRecord& r = st.undoRecords[static_cast<size_t>(index)];
  st.caretCol = r.startCol;
  st.caretLine = r.startLine;
  InsertText(st, RecordText(st, index), r.startCol, r.startLine, true, false, kActionNone);
  st.caretCol = r.endCol;
  st.caretLine = r.endLine;
}

void RestoreCaretAfterReplaceAll(EditorState& st, int32_t col, int32_t line) {
  st.caretLine = std::clamp<int32_t>(line, 0, st.lastLine());
  st.caretCol = std::clamp<int32_t>(col, 0, LineLength(st, st.caretLine));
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
                    int32_t startLine, int32_t endCol, int32_t endLine) {
  if (st.undoCount > st.undoPos) st.undoCount = st.undoPos;
  int64_t d = st.undoCount > 0 ? st.undoRecords[static_cast<size_t>(st.undoCount - 1)].textEnd : 0;
  // std::string and std::vector grow geometrically, so a push costs the size
  // of its own text, not of the whole store.
  st.undoText.resize(static_cast<size_t>(d));
  st.undoText.append(text.data(), text.size());
  st.undoRecords.resize(static_cast<size_t>(st.undoCount));
  UndoRecord r;
  r.kind = kind;
  r.startCol = startCol;
  r.startLine = startLine;
  r.endCol = endCol;
  r.endLine = endLine;
  r.textLength = static_cast<int32_t>(text.size());
  r.textEnd = d + static_cast<int64_t>(text.size());
  r.action = action;
  st.undoRecords.push_back(r);
  st.undoCount += 1;
  st.undoPos = st.undoCount;
}

bool Undo(EditorState& st) {
  if (st.readOnly || st.undoPos <= 0) return false;
  const UndoRecord newest = st.undoRecords[static_cast<size_t>(st.undoPos - 1)];
  bool replaceAll = newest.action == kActionReplaceAll;
  int32_t keptCol = st.caretCol;
  int32_t keptLine = st.caretLine;
  int32_t count = std::clamp<int32_t>(newest.group + 1, 1, st.undoPos);
  for (int32_t i = 0; i < count; ++i) {
    st.undoPos -= 1;
    const UndoRecord r = st.undoRecords[static_cast<size_t>(st.undoPos)];
    if (r.kind == kUndoInsertion) {
      RemoveRecordRange(st, r);
      if (r.savedCol != 0) st.caretCol = r.savedCol;
    } else {
      RestoreRecordText(st, st.undoPos);
      bool nextIsReplaceAll = st.undoPos + 1 < st.undoCount &&
                              st.undoRecords[static_cast<size_t>(st.undoPos + 1)].action == kActionReplaceAll;
      if (r.action != kActionReplaceAll && !nextIsReplaceAll) {
        SelectRecordRange(st, r);
      } else {
        HideSelection(st);
      }
    }
  }
  UndoRecord& oldest = st.undoRecords[static_cast<size_t>(st.undoPos)];
  oldest.group = newest.group;
  oldest.action = newest.action;
  if (replaceAll) RestoreCaretAfterReplaceAll(st, keptCol, keptLine);
  return true;
}

bool Redo(EditorState& st) {
  if (st.readOnly || st.undoPos >= st.undoCount) return false;
  const UndoRecord first = st.undoRecords[static_cast<size_t>(st.undoPos)];
  int32_t keptCol = st.caretCol;
  int32_t keptLine = st.caretLine;
  int32_t count = std::clamp<int32_t>(first.group + 1, 1, st.undoCount - st.undoPos);
  int32_t lastAction = first.action;
  for (int32_t i = 0; i < count; ++i) {
    const UndoRecord r = st.undoRecords[static_cast<size_t>(st.undoPos)];
    if (r.kind == kUndoInsertion) {
      RestoreRecordText(st, st.undoPos);
      HideSelection(st);
    } else {
      RemoveRecordRange(st, r);
    }
    lastAction = r.action;
    st.undoPos += 1;
  }
  if (lastAction == kActionReplaceAll || first.action == kActionReplaceAll) {
    RestoreCaretAfterReplaceAll(st, keptCol, keptLine);
  }
  return true;
}

int32_t UndoStepCount(const EditorState& st) {
  int32_t steps = 0;
  for (int32_t t = st.undoPos - 1; t >= 0; t -= st.undoRecords[static_cast<size_t>(t)].group + 1) {
    ++steps;
  }
  return steps;
}

int32_t RedoStepCount(const EditorState& st) {
  int32_t steps = 0;
  for (int32_t u = st.undoPos; u < st.undoCount; u += st.undoRecords[static_cast<size_t>(u)].group + 1) {
    ++steps;
  }
  return steps;
}

std::string UndoMenuText(const EditorState& st, bool undo) {
  if (undo) {
    if (st.undoPos > 0) {
      return "Undo  " + std::string(UndoActionName(st.undoRecords[static_cast<size_t>(st.undoPos - 1)].action));
    }
    return "  " + std::string(UndoActionName(kActionNothingToUndo));
  }
  if (st.undoPos < st.undoCount) {
    return "Redo  " + std::string(UndoActionName(st.undoRecords[static_cast<size_t>(st.undoPos)].action));
  }
  return "  " + std::string(UndoActionName(kActionNothingToRedo));
}

UndoGroup::~UndoGroup() {
  const int32_t pushed = st_.undoPos - first_;
  if (pushed >= 2) st_.undoRecords[static_cast<size_t>(st_.undoPos - 1)].group = pushed - 1;
}

void ResetUndo(EditorState& st) {
  st.undoText.clear();
  st.undoText.shrink_to_fit();
  st.undoRecords.clear();
  st.undoRecords.shrink_to_fit();
  st.undoPos = 0;
  st.undoCount = 0;
}

}  // namespace mirt
