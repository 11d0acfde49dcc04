// Small helpers shared by the viewer model tests.
#pragma once

#include <string>
#include <vector>

#include "viewer/model/editor_state.h"
#include "viewer/model/text_store.h"

namespace mirt::test {

inline std::vector<std::string> Lines(const EditorState& st) {
  std::vector<std::string> out;
  for (int32_t k = 0; k <= st.lastLine(); ++k) out.emplace_back(LineView(st, k));
  return out;
}

inline std::string Whole(EditorState& st) { return GetEditorText(st, false); }

// Replaces the text with `text` (CR LF lines) without touching undo.
inline void SetText(EditorState& st, const std::string& text) { BuildLines(st, text); }

// Checks the store's own bookkeeping: textLength, flag bytes, line lengths,
// and the buffer's ownership of line bytes.
inline bool StoreConsistent(const EditorState& st) {
  if (st.lastLine() < 0) return false;
  if (!st.buffer().CheckInvariants().empty()) return false;
  if (st.buffer().FlagStorageSize() < static_cast<size_t>(st.lastLine()) + 1) return false;
  int64_t total = 0;
  for (int32_t k = 0; k <= st.lastLine(); ++k) {
    if (LineLength(st, k) < 0) return false;
    total += LineLength(st, k);
  }
  return total + 2 * static_cast<int64_t>(st.lastLine()) == st.textLength();
}

}  // namespace mirt::test
