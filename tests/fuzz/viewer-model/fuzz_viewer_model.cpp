// Feeds random bytes through file loading, message setting with word wrap and
// StaticWrap, then applies edits driven by the same bytes and undoes and
// redoes them, checking the store's bookkeeping after each step.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "viewer/model/find_replace.h"
#include "viewer/model/text_commands.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"
#include "viewer/model/word_rules.h"

namespace {

void Check(const mirt::EditorState& st) {
  int64_t total = 0;
  for (int32_t k = 0; k <= st.lastLine(); ++k) total += mirt::LineLength(st, k);
  if (total + 2 * int64_t{st.lastLine()} != st.textLength()) std::abort();
  if (st.buffer().FlagStorageSize() < static_cast<size_t>(st.lastLine()) + 1) std::abort();
  if (!st.buffer().CheckInvariants().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t mode = data[0];
  const int32_t width = data[1];
  const int32_t tab = data[2] % 9;
  std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  static const char* const kNames[] = {"a.txt", "a.bas", "a.inc", "a.htm", "a.html", "a.bi", "a.rc", "a"};

  mirt::EditorState st;
  st.tabSize = tab;
  st.clampCaret = (mode & 0x10) != 0;
  if (mode & 1) {
    mirt::LoadFileBytes(st, bytes, kNames[(mode >> 1) & 7]);
  } else {
    st.wordWrap = (mode & 2) != 0;
    st.visibleCols = width;
    mirt::SetEdm32editText(st, bytes);
  }
  Check(st);
  // A loaded file with zero bytes comes up read-only, and undo waits while
  // the text is read-only; the edits below call the store's primitives, which
  // leave that check to their callers, so they run on a writable text.
  st.readOnly = false;
  std::string wrapped = mirt::StaticWrap(std::string(bytes), width, (mode & 4) != 0);
  if (wrapped.size() != bytes.size()) std::abort();

  // Edits steered by the input bytes.
  const std::string original = mirt::GetEditorText(st, false);
  for (size_t i = 0; i + 2 < bytes.size() && i < 96; i += 3) {
    uint8_t op = static_cast<uint8_t>(bytes[i]);
    int32_t line = static_cast<uint8_t>(bytes[i + 1]) % (st.lastLine() + 1);
    int32_t col = static_cast<uint8_t>(bytes[i + 2]) % (mirt::LineLength(st, line) + 3);
    st.SetCaret(col, line);
    if (op & 0x80) {
      mirt::SetSelection(st, col / 2, line / 2, col, line);
    } else {
      mirt::HideSelection(st);
    }
    switch (op % 10) {
      case 0: mirt::InsertText(st, bytes.substr(i, 3), col, line, true, true, mirt::kActionPaste); break;
      case 1: mirt::DeleteText(st, op % 3, true, mirt::kActionDelete); break;
      case 2: mirt::ClearSelection(st, false); break;
      case 3: mirt::BlockCommand(st, op % 5, (op >> 3) % 5); break;
      case 4: mirt::CaseCommand(st, mirt::kActionUpperCase + op % 4); break;
      case 5: mirt::ReplaceAll(st, bytes.substr(i + 1, 1), bytes.substr(i + 2, 1), op & 1, op & 2, false); break;
      case 6: mirt::FindText(st, bytes.substr(i + 1, 2), op & 1, op & 2, op & 4, true); break;
      case 7: mirt::SelectWordAt(st); break;
      case 8: mirt::SelectProcedureAt(st); break;
      default: mirt::Undo(st); break;
    }
    Check(st);
  }
  while (mirt::Redo(st)) {
  }
  while (mirt::Undo(st)) {
  }
  Check(st);
  if (mirt::GetEditorText(st, false) != original) std::abort();
  return 0;
}
