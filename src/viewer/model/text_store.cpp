/*
 * Connects EditorState to its TextBuffer: offsets, copying and flag changes pass straight through
 * to the buffer. InsertText and DeleteText add editing rules on top: lone breaks are completed,
 * free-caret gaps padded, flag bytes moved ahead of line changes, the caret and paint hint set,
 * and undo records pushed. Delete commands first build a selection and then delete it, so every
 * deletion goes through one path. Adoption resets the store and hands pre-split lines to the
 * buffer; TakeReusableStorage must run before ResetTextStore, because a reset drops the blocks it
 * would hand out.
 */
#include "viewer/model/text_store.h"

#include <algorithm>
#include <cstring>

#include "viewer/model/undo.h"

namespace mirt {

namespace {

int32_t ClampLine(const EditorState& st, int32_t line) { return std::clamp<int32_t>(line, 0, st.lastLine()); }

int32_t ClampCol(const EditorState& st, int32_t col, int32_t line) {
  return std::clamp<int32_t>(col, 0, LineLength(st, line));
}

// Ordered, clamped range; returns false when it is empty.
struct Range {
  int32_t c1, l1, c2, l2;
};

Range OrderedClamped(const EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  l1 = ClampLine(st, l1);
  l2 = ClampLine(st, l2);
  c1 = ClampCol(st, c1, l1);
  c2 = ClampCol(st, c2, l2);
  if (l2 < l1 || (l2 == l1 && c2 < c1)) {
    std::swap(c1, c2);
    std::swap(l1, l2);
  }
  return {c1, l1, c2, l2};
}

std::string ExtractRange(const EditorState& st, const Range& r) { return st.buffer().Copy(r.c1, r.l1, r.c2, r.l2); }

// Counts CR LF pairs and sets *lastBreakEnd to the offset just past the last one; a lone CR is
// stepped over. "ab\r\ncd" gives 1 and lastBreakEnd 4. With no pair, *lastBreakEnd is left as the
// caller set it.
int64_t CountCrLf(std::string_view text, size_t* lastBreakEnd) {
  int64_t n = 0;
  if (text.size() < 2) return 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    if (cr == nullptr || cr + 1 >= end) break;
    if (cr[1] == '\n') {
      ++n;
      if (lastBreakEnd) *lastBreakEnd = static_cast<size_t>(cr + 2 - text.data());
      p = cr + 2;
    } else {
      p = cr + 1;
    }
  }
  return n;
}

// Deletes without the read-only check; undo and redo replay through it.
bool DeleteTextImpl(EditorState& st, int kind, bool record, int32_t action);

}  // namespace

// Clamps the stored tab size to 0..1024, so a negative setting means no blanks for a TAB.
int32_t EffectiveTabSize(const EditorState& st) { return std::clamp<int32_t>(st.tabSize, 0, 1024); }

int64_t PositionToOffset(const EditorState& st, int32_t col, int32_t line) { return st.buffer().Offset(col, line); }

void OffsetToPosition(const EditorState& st, int64_t offset, int32_t* col, int32_t* line) {
  st.buffer().Position(offset, col, line);
}

int64_t DistanceBetween(const EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  return st.buffer().Distance(c1, l1, c2, l2);
}

int64_t GetSelectionLength(const EditorState& st) {
  return DistanceBetween(st, st.selStartCol(), st.selStartLine(), st.selEndCol(), st.selEndLine());
}

// Changes the state: a free caret past its line end is pulled back to that end, and the later
// selection end is trimmed to its line's length, before anything is copied.
std::string GetEditorText(EditorState& st, bool selection) {
  if (!st.clampCaret) {
    int32_t cl = ClampLine(st, st.caretLine());
    if (st.caretCol() > LineLength(st, cl)) {
      st.SetCaret(LineLength(st, cl), st.caretLine());
      int32_t c1 = st.selStartCol(), l1 = st.selStartLine(), c2 = st.selEndCol(), l2 = st.selEndLine();
      bool endIsLater = l2 > l1 || (l2 == l1 && c2 >= c1);
      if (endIsLater)
        c2 = std::min(c2, LineLength(st, ClampLine(st, l2)));
      else
        c1 = std::min(c1, LineLength(st, ClampLine(st, l1)));
      st.SetSelection(c1, l1, c2, l2);
    }
  }
  if (!selection) return st.buffer().CopyAll();
  return ExtractRange(st, OrderedClamped(st, st.selStartCol(), st.selStartLine(), st.selEndCol(), st.selEndLine()));
}

void InsertLineFlags(EditorState& st, int32_t at, int32_t n) { st.EditBuffer().InsertFlags(at, n); }

void RemoveLineFlags(EditorState& st, int32_t at, int32_t n) { st.EditBuffer().RemoveFlags(at, n); }

void SetLineText(EditorState& st, int32_t line, std::string_view bytes) { st.EditBuffer().ReplaceLine(line, bytes); }

void WriteBackLineBytes(EditorState& st, int32_t line, int32_t col, std::string_view bytes) {
  st.EditBuffer().WriteBack(line, col, bytes);
}

void InsertTextAt(EditorState& st, int32_t col, int32_t line, std::string_view text) {
  st.EditBuffer().Insert(col, line, text);
}

void DeleteRange(EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  st.EditBuffer().Delete(c1, l1, c2, l2);
}

// A lone CR or LF in inserted text becomes CR LF: line bytes never hold either,
// so no CR LF pair can form where inserted bytes meet old ones.
bool HasLoneBreak(std::string_view text) {
  // Skips each CR LF pair as a whole, so only a CR without a following LF, or an LF without a
  // preceding CR, returns true.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') return true;
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return true;
      ++i;
    }
  }
  return false;
}

// Each CR LF, lone CR and lone LF becomes one CR LF: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
std::string CompleteLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.append("\r\n", 2);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool InsertText(EditorState& st, std::string_view text, int32_t col, int32_t line, bool moveCaret, bool record,
                int32_t action) {
  std::string completed;
  // The memchr scans skip HasLoneBreak for text without any break bytes.
  if ((std::memchr(text.data(), '\r', text.size()) != nullptr ||
       std::memchr(text.data(), '\n', text.size()) != nullptr) &&
      HasLoneBreak(text)) {
    completed = CompleteLineBreaks(text);
    text = completed;
  }
  line = ClampLine(st, line);
  col = std::max<int32_t>(col, 0);
  std::string padded;
  bool hasSavedCol = false;
  int32_t savedCol = 0;
  int32_t len = LineLength(st, line);
  // A column past the line end is always moved to the end; only with a free caret is the gap
  // filled with blanks, and the caller's caret column is saved for the undo record.
  if (col > len) {
    if (!st.clampCaret) {
      // Caret in free space: fill the gap with blanks so that nothing is ever
      // inserted beyond a line's end.
      padded.assign(static_cast<size_t>(col - len), ' ');
      padded.append(text.data(), text.size());
      text = padded;
      savedCol = st.caretCol();
      hasSavedCol = true;
      st.SetCaret(len, st.caretLine());
    }
    col = len;
  }
  // Empty text is refused only after padding, so an empty insertion in free space still changes
  // nothing.
  if (text.empty()) return false;
  // The whole text must stay within kMaxTextLength, and the target line's length plus all inserted
  // bytes must fit an int32, even when the text splits that line.
  if (st.textLength() + static_cast<int64_t>(text.size()) > kMaxTextLength ||
      static_cast<int64_t>(len) + static_cast<int64_t>(text.size()) > INT32_MAX) {
    return false;
  }

  size_t lastBreakEnd = 0;
  int64_t n = CountCrLf(text, &lastBreakEnd);
  if (n > 0) {
    InsertLineFlags(st, col == 0 ? line : line + 1, static_cast<int32_t>(n));
    st.paintHint = PaintHint::kFull;
  } else if (record) {
    st.paintHint = PaintHint::kCaretRow;
  }
  InsertTextAt(st, col, line, text);
  st.modified = true;

  int32_t c0 = col;
  int32_t l0 = line;
  int32_t endLine = l0 + static_cast<int32_t>(n);
  // For "ab\r\ncde" inserted at (5,1): n is 1 and lastBreakEnd is 4, so endCol is 7 - 4 = 3 on
  // endLine 2. Without a break, endCol is c0 plus the byte count.
  int32_t endCol = n > 0 ? static_cast<int32_t>(text.size() - lastBreakEnd) : c0 + static_cast<int32_t>(text.size());
  // Padded or multi-byte insertions with moveCaret put the caret at the end; an unrecorded
  // insertion leaves it one right of the start; otherwise it stays at the start.
  if (hasSavedCol || (text.size() > 1 && moveCaret)) {
    st.SetCaret(endCol, endLine);
    st.CollapseSelection();
  } else if (!record) {
    st.SetCaret(c0 + 1, l0);
  } else {
    st.SetCaret(c0, l0);
  }
  if (st.clampCaret) st.SetPreferredCol(st.caretCol());

  if (record) {
    // The record always holds the true end of the insertion, so that undo
    // removes exactly what was inserted whatever the caret did.
    PushUndoRecord(st, kUndoInsertion, action, text, c0, l0, endCol, endLine, hasSavedCol ? savedCol : 0);
    // After padded typed input the caret ends one column left of where the insertion left it.
    if (hasSavedCol && action == kActionInputText) st.SetCaret(st.caretCol() - 1, st.caretLine());
  }
  return true;
}

// Only this entry point checks read-only; DeleteSelectionForUndo calls the same implementation
// without the check and without recording.
bool DeleteText(EditorState& st, int kind, bool record, int32_t action) {
  if (st.readOnly) return false;
  return DeleteTextImpl(st, kind, record, action);
}

bool DeleteSelectionForUndo(EditorState& st) { return DeleteTextImpl(st, kDeleteSelection, false, 0); }

namespace {

bool DeleteTextImpl(EditorState& st, int kind, bool record, int32_t action) {
  if (st.textLength() == 0) return false;
  st.paintHint = PaintHint::kFull;
  int32_t cl = ClampLine(st, st.caretLine());
  int32_t cc = std::max<int32_t>(st.caretCol(), 0);
  // Both delete kinds become a selection. At a line end the next line is joined by selecting from
  // the line end to (0, cl + 1), and at column 0 the previous line is joined in the same way.
  if (kind == kDeleteNext) {
    if (cc >= LineLength(st, cl)) {
      if (cl >= st.lastLine()) return false;  // no line to join
      SetSelection(st, LineLength(st, cl), cl, 0, cl + 1);
    } else {
      SetSelection(st, cc, cl, cc + 1, cl);
      if (record) st.paintHint = PaintHint::kCaretRow;
    }
  } else if (kind == kDeletePrevious) {
    if (cc == 0) {
      if (cl == 0) return false;
      SetSelection(st, LineLength(st, cl - 1), cl - 1, 0, cl);
    } else {
      // In free space right of the line end there is no byte to delete.
      SetSelection(st, cc - 1, cl, cc, cl);
      if (record) st.paintHint = PaintHint::kCaretRow;
    }
  }
  // A free caret past the line end gives a range that clamps to an empty one, so nothing is
  // deleted.
  Range r = OrderedClamped(st, st.selStartCol(), st.selStartLine(), st.selEndCol(), st.selEndLine());
  if (r.l1 == r.l2 && r.c1 == r.c2) return false;
  if (kind == kDeleteSelection && r.l1 == r.l2 && record) st.paintHint = PaintHint::kCaretRow;
  std::string deleted;
  // The text is copied before DeleteRange removes it, so the undo record can restore it.
  if (record) deleted = ExtractRange(st, r);
  DeleteRange(st, r.c1, r.l1, r.c2, r.l2);
  st.modified = true;
  st.SetCaret(r.c1, r.l1);
  if (st.clampCaret) st.SetPreferredCol(st.caretCol());
  if (record) PushUndoRecord(st, kUndoDeletion, action, deleted, r.c1, r.l1, r.c2, r.l2);
  HideSelection(st);
  return true;
}

}  // namespace

// Splits at each CR, and empty lines get a null pointer; a trailing CR yields a final empty line,
// so "ab\rc\r" becomes "ab", "c", "". Size 0 leaves the single empty line of the reset.
void AdoptCrSeparatedText(EditorState& st, std::unique_ptr<char[]> buffer, size_t size) {
  ResetTextStore(st);
  if (size == 0) return;
  std::vector<char*> text;
  std::vector<int32_t> len;
  char* p = buffer.get();
  char* end = p + size;
  while (true) {
    char* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    char* stop = cr ? cr : end;
    size_t n = static_cast<size_t>(stop - p);
    text.push_back(n > 0 ? p : nullptr);
    len.push_back(static_cast<int32_t>(n));
    if (cr == nullptr) break;
    p = cr + 1;
  }
  AdoptLines(st, {std::move(buffer), size}, std::move(text), std::move(len), {});
}

// Resetting first also clears undo, caret, first line and selection, so none of them points into
// the old lines.
void AdoptLines(EditorState& st, TextBlock block, std::vector<char*>&& lineText, std::vector<int32_t>&& lineLen,
                std::vector<int32_t>&& lineCap) {
  ResetTextStore(st);
  st.EditBuffer().Adopt(std::move(block), std::move(lineText), std::move(lineLen), std::move(lineCap));
}

// Each CR LF and each lone LF becomes one CR, and a lone CR stays; "a\r\nb\nc" becomes "a\rb\rc".
// The extra byte keeps the allocation non-empty for empty text.
void BuildLines(EditorState& st, std::string_view text) {
  std::unique_ptr<char[]> buf(new char[text.size() + 1]);
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    buf[n++] = c == '\n' ? '\r' : c;
  }
  AdoptCrSeparatedText(st, std::move(buf), n);
}

ReusableStorage TakeReusableStorage(EditorState& st) { return st.EditBuffer().TakeReusable(); }

void ResetTextStore(EditorState& st) {
  st.EditBuffer().Reset();
  ResetUndo(st);
  st.SetCaret(0, 0);
  st.firstLine = 0;
  st.SetSelection(0, 0, 0, 0);
}

// Bit 0 of a line's flag byte is its bookmark; lines outside the text read as unmarked.
bool IsBookmarked(const EditorState& st, int32_t line) { return (st.buffer().Flags(line) & 1) != 0; }

void SetBookmark(EditorState& st, int32_t line, bool on) {
  if (line < 0 || line > st.lastLine()) return;
  const uint8_t flags = st.buffer().Flags(line);
  // Only bit 0 changes; the line's other flag bits are kept.
  st.EditBuffer().SetFlags(line, on ? static_cast<uint8_t>(flags | 1) : static_cast<uint8_t>(flags & ~1u));
}

void ClearAllBookmarks(EditorState& st) { st.EditBuffer().ClearFlags(); }

void MarkReplyLines(EditorState& st) {
  if (st.lastLine() < 1) return;
  SetBookmark(st, 0, true);
  constexpr std::string_view kSeparator = "## REPLY ##";
  for (int32_t k = 0; k <= st.lastLine(); ++k) {
    if (LineView(st, k).find(kSeparator) != std::string_view::npos) SetBookmark(st, k, true);
  }
}

void HideSelection(EditorState& st) { st.CollapseSelection(); }

void SetSelection(EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) { st.SetSelection(c1, l1, c2, l2); }

bool ClearSelection(EditorState& st, bool all, int32_t action) {
  if (st.readOnly) return false;
  // With all set, the whole text is selected first; an empty text still has its bookmarks cleared
  // below.
  if (all) {
    SetSelection(st, 0, 0, LineLength(st, st.lastLine()), st.lastLine());
  }
  Range r = OrderedClamped(st, st.selStartCol(), st.selStartLine(), st.selEndCol(), st.selEndLine());
  if (r.l1 == r.l2 && r.c1 == r.c2) {
    if (all) ClearAllBookmarks(st);
    HideSelection(st);
    return false;
  }
  // Deleting everything, whether by all or by a selection spanning the whole text, clears every
  // bookmark.
  if (all || DistanceBetween(st, r.c1, r.l1, r.c2, r.l2) == st.textLength()) ClearAllBookmarks(st);
  if (r.l1 != r.l2) RemoveLineFlags(st, r.l1, r.l2 - r.l1);
  if (!st.clampCaret) {
    int32_t cl = ClampLine(st, st.caretLine());
    if (st.caretCol() > LineLength(st, cl)) st.SetCaret(LineLength(st, cl), st.caretLine());
  }
  st.SetSelection(r.c1, r.l1, r.c2, r.l2);
  // Returns whether DeleteText removed anything; the selection is collapsed either way.
  bool deleted = DeleteText(st, kDeleteSelection, true, action);
  HideSelection(st);
  return deleted;
}

}  // namespace mirt
