#include "viewer/model/editor_state.h"

#include <algorithm>

namespace mirt {

void EditorState::SetCaret(int32_t col, int32_t line) {
  line = std::clamp(line, 0, lastLine());
  col = std::max(col, 0);
  if (col == caretCol_ && line == caretLine_) return;
  caretCol_ = col;
  caretLine_ = line;
  ++placeRevision_;
}

void EditorState::SetSelection(int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  l1 = std::clamp(l1, 0, lastLine());
  l2 = std::clamp(l2, 0, lastLine());
  c1 = std::max(c1, 0);
  c2 = std::max(c2, 0);
  const int64_t length = buffer_.Distance(c1, l1, c2, l2);
  if (c1 == selStartCol_ && l1 == selStartLine_ && c2 == selEndCol_ && l2 == selEndLine_ && length == selLength_)
    return;
  selStartCol_ = c1;
  selStartLine_ = l1;
  selEndCol_ = c2;
  selEndLine_ = l2;
  selLength_ = length;
  ++placeRevision_;
}

void EditorState::CollapseSelection() { SetSelection(caretCol_, caretLine_, caretCol_, caretLine_); }

void EditorState::OrderSelection() {
  if (selEndLine_ < selStartLine_ || (selStartLine_ == selEndLine_ && selEndCol_ < selStartCol_))
    SetSelection(selEndCol_, selEndLine_, selStartCol_, selStartLine_);
}

void EditorState::Restore(const CaretAndSelection& p) {
  SetCaret(p.caretCol, p.caretLine);
  SetSelection(p.selStartCol, p.selStartLine, p.selEndCol, p.selEndLine);
}

void EditorState::SetPreferredCol(int32_t col) {
  if (col == preferredCol_) return;
  preferredCol_ = col;
  ++placeRevision_;
}

}  // namespace mirt
