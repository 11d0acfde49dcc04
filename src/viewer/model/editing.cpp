/*
 * Turns typed characters, Enter, Tab, the deleting keys, cut, paste, replacement and drag-and-drop
 * moves into edits of an EditorState. Each public command first refuses a read-only text, then
 * works through InsertText, DeleteText, ClearSelection and SetSelection. Where one command makes
 * several changes, an UndoGroup on the stack collects them, so that one undo reverses the whole
 * command. Most commands end by hiding the selection and clamping the caret to the text.
 */
#include "viewer/model/editing.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "viewer/model/text_commands.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"
#include "viewer/model/word_rules.h"

namespace mirt {

namespace {

bool HasSelection(const EditorState& st) { return st.HasSelection(); }

std::string Blanks(int32_t n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

// Where every key leaves the caret: on a line of the text, not left of
// column 0, and with clampCaret not right of its line's end.
void ClampCaretToText(EditorState& st) {
  const int32_t line = std::clamp(st.caretLine(), 0, st.lastLine());
  int32_t col = std::max(st.caretCol(), 0);
  if (st.clampCaret) col = std::min(col, LineLength(st, line));
  st.SetCaret(col, line);
}

// The end of a typed character: no selection, and a clamped caret that is
// also the column Up and Down aim for.
void SettleAfterTyping(EditorState& st, bool hideSelection) {
  if (hideSelection && (st.selStartCol() != st.selEndCol() || st.selStartLine() != st.selEndLine()))
    HideSelection(st);
  ClampCaretToText(st);
  if (st.clampCaret) st.SetPreferredCol(st.caretCol());
}

// Whether a line (trimmed, upper-cased) opens a BASIC block, after which
// Enter indents one tab stop further.
bool OpensBlock(std::string_view line) {
  std::string t(line);
  const size_t a = t.find_first_not_of(' ');
  const size_t b = t.find_last_not_of(' ');
  // Only blanks are trimmed and only ASCII letters upper-cased: "  if a then  " becomes "IF A
  // THEN", which opens a block. A lone "DO" or "WHILE" needs its own test, because the prefixes
  // demand a following blank.
  t = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto starts = [&](const char* p) { return t.compare(0, std::strlen(p), p) == 0; };
  auto ends = [&](const char* p) {
    const size_t n = std::strlen(p);
    return t.size() >= n && t.compare(t.size() - n, n, p) == 0;
  };
  return (starts("IF ") && ends(" THEN")) || starts("SELECT ") || starts("ELSE") || starts("CASE ") ||
         starts("FOR ") || starts("DO ") || starts("WHILE ") || t == "DO" || t == "WHILE";
}

// The clipboard's text as the store takes it: see Paste().
std::string NormalisePaste(std::string t, int32_t tab) {
  std::string u;
  u.reserve(t.size());
  for (char c : t) {
    // A NUL becomes one blank, and a tab becomes exactly `tab` blanks, whatever column it stood
    // at.
    if (c == '\0')
      u.push_back(' ');
    else if (c == '\t')
      u.append(static_cast<size_t>(tab), ' ');
    else
      u.push_back(c);
  }
  t.swap(u);
  u.clear();
  // Every break becomes one CR, the only break StaticWrap knows.
  u.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    // CR CR LF, CR LF and a lone LF each become one CR, and a lone CR stays. So "a\r\r\nb\nc"
    // becomes "a\rb\rc".
    if (c == '\r' && i + 2 < t.size() && t[i + 1] == '\r' && t[i + 2] == '\n') {
      u.push_back('\r');
      i += 2;
    } else if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      u.push_back('\r');
      ++i;
    } else if (c == '\n') {
      u.push_back('\r');
    } else {
      u.push_back(c);
    }
  }
  t = StaticWrap(std::move(u), 32767, false);
  u.clear();
  u.reserve(t.size() + t.size() / 16);
  // Each CR turns back into CR LF. The reserve allows one break per 16 bytes.
  for (char c : t) {
    if (c == '\r')
      u.append("\r\n", 2);
    else
      u.push_back(c);
  }
  return u;
}

// Deletes the selection as the Delete key does, with the caret where the
// deletion leaves it.
void DeleteSelectionAsKey(EditorState& st) {
  ClearSelection(st, false);
  HideSelection(st);
}

}  // namespace

bool TypeCharacter(EditorState& st, char c, bool overwrite) {
  if (st.readOnly) return false;
  const std::string ch(1, c);
  // With a selection, the deletion and the typed byte share one undo step recorded as a
  // replacement.
  if (HasSelection(st)) {
    UndoGroup step(st);
    ClearSelection(st, false);
    InsertText(st, ch, st.caretCol(), st.caretLine(), true, true, kActionInputReplace);
  } else if (overwrite && (st.clampCaret || st.caretCol() <= LineLength(st, st.caretLine()))) {
    UndoGroup step(st);
    if (st.caretCol() < LineLength(st, st.caretLine())) {
      const int32_t col = st.caretCol();
      DeleteText(st, kDeleteNext, true, kActionInputReplace);
      // The column is restored after the delete so that the new byte takes the old one's place.
      st.SetCaret(col, st.caretLine());
    }
    InsertText(st, ch, st.caretCol(), st.caretLine(), true, true, kActionInputReplace);
  } else {
    InsertText(st, ch, st.caretCol(), st.caretLine(), true, true, kActionInputText);
  }
  // The insertion leaves a one-byte text behind the caret (see Paste), so the caret is stepped
  // past the typed byte.
  st.SetCaret(st.caretCol() + 1, st.caretLine());
  HideSelection(st);
  SettleAfterTyping(st, true);
  return true;
}

bool NewLine(EditorState& st, bool autoIndent) {
  if (st.readOnly) return false;
  const std::string_view line = LineView(st, st.caretLine());
  int32_t i = 0;
  while (i < static_cast<int32_t>(line.size()) && line[static_cast<size_t>(i)] == ' ') ++i;
  std::string text = "\r\n";
  // Indents only with autoIndent, an indented line and a caret past column 0, and never more than
  // the caret's column. With tab size 4, Enter after "  IF A THEN" gives 2 + 4 = 6 blanks, and
  // Enter at column 1 of "    x" gives one blank.
  if (i > 0 && st.caretCol() > 0 && autoIndent) {
    i = std::min(i, st.caretCol());
    text += Blanks(i + (OpensBlock(line) ? EffectiveTabSize(st) : 0));
  }
  InsertText(st, text, st.caretCol(), st.caretLine(), true, true, kActionNewLine);
  SettleAfterTyping(st, true);
  return true;
}

bool Tab(EditorState& st, bool shift) {
  if (st.readOnly) return false;
  // The minimum of 1 keeps the modulo from dividing by zero. d is the distance to the next stop:
  // caret 5 with tab 4 gives d = 3, and a caret on a stop moves a whole tab.
  const int32_t tab = std::max(EffectiveTabSize(st), 1);
  const int32_t d = tab - st.caretCol() % tab;
  if (HasSelection(st)) {
    // A selection over several lines is indented or outdented as a block, and stays selected since
    // SettleAfterTyping is told not to hide it. A one-line selection is replaced by blanks.
    if (st.selStartLine() != st.selEndLine()) {
      BlockCommand(st, 0, shift ? kBlockOutdent : kBlockIndent);
    } else {
      UndoGroup step(st);
      ClearSelection(st, false);
      const int32_t start = st.caretCol();
      InsertText(st, Blanks(d), st.caretCol(), st.caretLine(), true, true, kActionTab);
      st.SetCaret(start + d, st.caretLine());
    }
  } else if (!shift) {
    const int32_t start = st.caretCol();
    if (InsertText(st, Blanks(d), st.caretCol(), st.caretLine(), true, true, kActionTab))
      st.SetCaret(start + d, st.caretLine());
  } else if (st.caretCol() >= tab) {
    // w is the width back to the previous stop: column 8 with tab 4 gives 4, and column 6 gives 2.
    const int32_t w = st.caretCol() % tab == 0 ? tab : st.caretCol() % tab;
    const std::string_view line = LineView(st, st.caretLine());
    // A caret past the line's end fails at once, which also keeps line[c] inside the line. Any
    // non-blank in the span cancels the deletion.
    bool blanks = st.caretCol() <= static_cast<int32_t>(line.size());
    for (int32_t c = st.caretCol() - w; blanks && c < st.caretCol(); ++c) blanks = line[static_cast<size_t>(c)] == ' ';
    if (blanks) {
      SetSelection(st, st.caretCol() - w, st.caretLine(), st.caretCol(), st.caretLine());
      DeleteSelectionAsKey(st);
    }
  }
  SettleAfterTyping(st, false);
  return true;
}

EditResult Backspace(EditorState& st) {
  if (st.readOnly) return EditResult::kNothing;
  EditResult result = EditResult::kChanged;
  if (HasSelection(st)) {
    DeleteSelectionAsKey(st);
    result = EditResult::kSelectionGone;
  } else if (st.caretCol() > 0) {
    // In free space right of the line end there is nothing to delete.
    const bool freeSpace = !st.clampCaret && st.caretCol() > LineLength(st, st.caretLine());
    st.SetCaret(st.caretCol() - 1, st.caretLine());
    // The caret still steps left, so in free space the key just moves it.
    if (!freeSpace) DeleteText(st, kDeleteNext, true, kActionBackspace);
    HideSelection(st);
  } else if (st.caretLine() > 0) {
    // At column 0 the line joins the one above. Its bookmark and line flags go first, then the
    // break before it is deleted.
    SetBookmark(st, st.caretLine(), false);
    RemoveLineFlags(st, st.caretLine(), 1);
    DeleteText(st, kDeletePrevious, true, kActionBackspace);
    HideSelection(st);
  } else {
    // At (0, 0) nothing can be deleted. Only an empty first line loses its bookmark, and the
    // result asks for a beep.
    if (LineLength(st, 0) == 0 && IsBookmarked(st, 0)) SetBookmark(st, 0, false);
    result = EditResult::kBeep;
  }
  ClampCaretToText(st);
  return result;
}

EditResult DeleteWordBefore(EditorState& st) {
  if (st.readOnly) return EditResult::kNothing;
  EditResult result = EditResult::kChanged;
  if (HasSelection(st)) {
    DeleteSelectionAsKey(st);
    result = EditResult::kSelectionGone;
  } else if (st.caretCol() == 0 && st.caretLine() == 0) {
    if (LineLength(st, 0) == 0 && IsBookmarked(st, 0)) SetBookmark(st, 0, false);
    result = EditResult::kBeep;
  } else if (!st.clampCaret && st.caretCol() > LineLength(st, st.caretLine())) {
    // In free space the caret only jumps back to the line's end; nothing is deleted.
    st.SetCaret(LineLength(st, st.caretLine()), st.caretLine());
  } else if (st.caretCol() == 0) {
    const int32_t prev = st.caretLine() - 1;
    SetSelection(st, LineLength(st, prev), prev, 0, st.caretLine());
    st.SetCaret(LineLength(st, prev), prev);
    DeleteSelectionAsKey(st);
    result = EditResult::kSelectionGone;
  } else {
    // The edge is searched from the byte before the caret. When it equals the caret's own column,
    // nothing is deleted and the empty selection is hidden.
    const int32_t edge = FindWordEdge(st, true, st.caretCol() - 1, st.caretLine());
    SetSelection(st, edge, st.caretLine(), st.caretCol(), st.caretLine());
    if (edge != st.caretCol()) {
      DeleteSelectionAsKey(st);
      result = EditResult::kSelectionGone;
    } else {
      HideSelection(st);
    }
  }
  ClampCaretToText(st);
  return result;
}

EditResult DeleteForward(EditorState& st) {
  if (st.readOnly) return EditResult::kNothing;
  const int32_t len = LineLength(st, st.caretLine());
  EditResult result = EditResult::kChanged;
  if (HasSelection(st)) {
    DeleteSelectionAsKey(st);
    result = EditResult::kSelectionGone;
  } else if (len > st.caretCol()) {
    DeleteText(st, kDeleteNext, true, kActionDelete);
  } else if (st.caretLine() >= st.lastLine()) {
    if (IsBookmarked(st, st.caretLine())) SetBookmark(st, st.caretLine(), false);
    result = EditResult::kBeep;
  } else {
    // Joining drops one line's flags: the caret's line when it is empty, otherwise the next one.
    RemoveLineFlags(st, len == 0 ? st.caretLine() : st.caretLine() + 1, 1);
    if (st.clampCaret || st.caretCol() <= len) {
      DeleteText(st, kDeleteNext, true, kActionDelete);
    } else {
      UndoGroup step(st);  // the blanks that reach the caret, then the join
      InsertText(st, "", st.caretCol(), st.caretLine(), true, true, kActionNone);
      DeleteText(st, kDeleteNext, true, kActionDelete);
    }
    result = EditResult::kJoinedLines;
  }
  ClampCaretToText(st);
  return result;
}

bool Cut(EditorState& st, std::string* text) {
  // `text` must point to a string. It receives the selection before the selection is deleted.
  if (st.readOnly || !HasSelection(st)) return false;
  *text = GetEditorText(st, true);
  ClearSelection(st, false, kActionCut);
  HideSelection(st);
  return true;
}

bool Paste(EditorState& st, std::string clip) {
  if (st.readOnly || clip.empty()) return false;
  const std::string t = NormalisePaste(std::move(clip), EffectiveTabSize(st));
  bool done;
  if (HasSelection(st)) {
    UndoGroup step(st);
    ClearSelection(st, false);
    done = InsertText(st, t, st.caretCol(), st.caretLine(), true, true, kActionPasteReplace);
  } else {
    done = InsertText(st, t, st.caretCol(), st.caretLine(), true, true, kActionPaste);
  }
  // A one-byte insertion leaves the caret in front of it.
  if (done && t.size() == 1) st.SetCaret(st.caretCol() + 1, st.caretLine());
  return true;
}

bool ReplaceSelection(EditorState& st, std::string_view text) {
  if (st.readOnly) return false;
  bool inserted = false;
  if (HasSelection(st)) {
    UndoGroup step(st);
    ClearSelection(st, false);
    // With an empty text, a selection is only deleted. With neither, nothing changes, but true is
    // still returned.
    inserted = !text.empty() && InsertText(st, text, st.caretCol(), st.caretLine(), true, true, kActionReplace);
  } else if (!text.empty()) {
    inserted = InsertText(st, text, st.caretCol(), st.caretLine(), true, true, kActionInsertText);
  }
  // Like longer texts, one byte leaves the caret after it.
  if (inserted && text.size() == 1) st.SetCaret(st.caretCol() + 1, st.caretLine());
  return true;
}

bool MoveSelection(EditorState& st, int32_t col, int32_t line) {
  if (st.readOnly) return false;
  st.OrderSelection();
  const int32_t c1 = st.selStartCol(), l1 = st.selStartLine(), c2 = st.selEndCol(), l2 = st.selEndLine();
  int32_t C = col, L = line;
  // A drop in free space on one of the selection's own lines is pulled back to that line's end.
  if (!st.clampCaret && (L == l1 || L == l2) && C > LineLength(st, L)) C = LineLength(st, L);
  // The target is given before the move: shift it by what leaves before it.
  if (l1 == l2) {
    if (L == l1) {
      // A drop inside the selection moves nothing. After it on the same line, the column shrinks
      // by selLength(): a drop at 9 becomes 6 when that is 3.
      if (C >= c1 && C <= c2) return false;
      if (C > c2) C -= static_cast<int32_t>(st.selLength());
    }
  } else {
    const int32_t lines = l2 - l1;
    if ((L == l1 && C >= c1) || (L > l1 && L < l2) || (L == l2 && C <= c2)) {
      return false;
    } else if (L == l2) {
      // A drop on the last selected line lands on the first line, c2 - c1 further left. Selection
      // (4, 2) to (6, 5) with a drop at (10, 5) gives (8, 2), and lines below shift up by l2 - l1.
      C = std::max(0, C - (c2 - c1));
      L -= lines;
    } else if (L > l2) {
      L -= lines;
    }
  }
  const std::string text = GetEditorText(st, true);
  st.SetCaret(st.selEndCol(), st.selEndLine());
  {
    // The deletion and the insertion form one undo step. The insertion happens only after a
    // successful deletion, with its line clamped to the shortened text.
    UndoGroup move(st);
    if (DeleteText(st, kDeleteSelection, true, kActionDelete)) {
      st.SetCaret(C, std::clamp(L, 0, st.lastLine()));
      if (InsertText(st, text, st.caretCol(), st.caretLine(), true, true, kActionDragDrop) && text.size() == 1)
        st.SetCaret(st.caretCol() + 1, st.caretLine());
    }
  }
  HideSelection(st);
  return true;
}

}  // namespace mirt
