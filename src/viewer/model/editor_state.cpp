/*
 * Setters for the caret and the selection. Each clamps lines to the text and columns to zero or
 * more, and bumps placeRevision only when a value really changes, so revision() stays the same
 * across calls that change nothing. SetSelection measures the bytes between the two ends through
 * the buffer. Restore sets the caret before the selection.
 */
#include "viewer/model/editor_state.h"

#include <algorithm>

namespace mirt {

void EditorState::SetSelection(int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  l1 = std::clamp(l1, 0, lastLine());
  l2 = std::clamp(l2, 0, lastLine());
  c1 = std::max(c1, 0);
  c2 = std::max(c2, 0);
  const int64_t length = buffer_.Distance(c1, l1, c2, l2);
  // The length is compared as well, because the same two ends can measure differently once the
  // text between them has changed.
  if (c1 == selStartCol_ && l1 == selStartLine_ && c2 == selEndCol_ && l2 == selEndLine_ && length == selLength_)
    return;
  selStartCol_ = c1;
  selStartLine_ = l1;
  selEndCol_ = c2;
  selEndLine_ = l2;
  selLength_ = length;
  ++placeRevision_;
}

void EditorState::CollapseSelection() {
  // Both ends on the caret: nothing to measure.
  if (selLength_ == 0 && selStartCol_ == caretCol_ && selEndCol_ == caretCol_ && selStartLine_ == caretLine_ &&
      selEndLine_ == caretLine_)
    return;
  selStartCol_ = selEndCol_ = caretCol_;
  selStartLine_ = selEndLine_ = caretLine_;
  selLength_ = 0;
  ++placeRevision_;
}

void EditorState::OrderSelection() {
  if (selEndLine_ < selStartLine_ || (selStartLine_ == selEndLine_ && selEndCol_ < selStartCol_))
    SetSelection(selEndCol_, selEndLine_, selStartCol_, selStartLine_);
}

void EditorState::Restore(const CaretAndSelection& p) {
  SetCaret(p.caretCol, p.caretLine);
  SetSelection(p.selStartCol, p.selStartLine, p.selEndCol, p.selEndLine);
}


}  // namespace mirt
