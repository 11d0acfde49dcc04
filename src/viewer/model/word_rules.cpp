/*
 * Decides word boundaries on single lines and turns them into caret moves and selections.
 * FindWordEdge and SelectWordAt read bytes through ByteAt, where any column outside the line
 * yields 0, which IsWordDelimiter counts as a delimiter, so scans stop at both line ends.
 * SelectProcedureAt compares whole lines, upper-cased and left-trimmed, against BASIC SUB and
 * FUNCTION headers and END lines.
 */
#include "viewer/model/word_rules.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "viewer/model/char_classes.h"
#include "viewer/model/text_store.h"

namespace mirt {

namespace {

// Byte at index i of a line; 0 outside it (the line's end acts as a delimiter).
unsigned char ByteAt(std::string_view s, int64_t i) {
  return (i >= 0 && i < static_cast<int64_t>(s.size())) ? static_cast<unsigned char>(s[static_cast<size_t>(i)]) : 0;
}

// At a bracket FindWordEdge forms no run, so the edge stays at n.
bool IsBracket(unsigned char c) { return c == '(' || c == ')' || c == '[' || c == ']'; }

std::string UpperTrimmedLeft(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return UpperCase(s.substr(b));
}

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

}  // namespace

bool IsWordDelimiter(unsigned char c) {
  // Bytes up to 32 include the 0 that ByteAt returns outside a line.
  if (c <= 32 || c == 34 || (c >= 40 && c <= 44) || c == 46 || c == 47) return true;
  if ((c >= 58 && c <= 62) || (c >= 91 && c <= 94)) return true;
  return (c >= 123 && c <= 191) || c == 215 || c == 247;
}

int32_t FindWordEdge(const EditorState& st, bool toLeft, int32_t n, int32_t line) {
  std::string_view s = LineView(st, line);
  const int32_t len = static_cast<int32_t>(s.size());
  if (toLeft) {
    if (n <= 0) return 0;
    // The byte at n decides; on a delimiter the run of equal bytes ending at n is walked: in
    // "a,,,b" from n 3 the edge is 1.
    unsigned char at = ByteAt(s, n);
    if (at != 0 && IsWordDelimiter(at)) {
      while (n >= 1 && ByteAt(s, n - 1) == at && !IsBracket(at)) --n;
      return n;
    }
    while (n >= 1 && !IsWordDelimiter(ByteAt(s, n - 1))) --n;
    return n;
  }
  if (len <= n) return n;
  n = std::max(n, 0);
  // To the right the byte left of n decides; ByteAt(-1) is 0, so n 0 takes the word branch. In
  // "a,,,b" from n 2 the run ends at 4.
  unsigned char before = ByteAt(s, n - 1);
  if (before != 0 && IsWordDelimiter(before)) {
    while (n <= len && ByteAt(s, n) == before && !IsBracket(before)) ++n;
    return n;
  }
  while (n <= len && !IsWordDelimiter(ByteAt(s, n))) ++n;
  return std::min(n, len);
}

void SelectWordAt(EditorState& st) {
  const int32_t line = std::clamp<int32_t>(st.caretLine(), 0, st.lastLine());
  std::string_view s = LineView(st, line);
  const int64_t len = static_cast<int64_t>(s.size());
  const int64_t caret = std::max<int32_t>(st.caretCol(), 0);

  int64_t i = caret;
  // A caret on a non-alphanumeric byte or past the end looks one byte back, so a caret at column 3
  // of "foo" still selects "foo".
  if (i > 0 && !IsAlphaNumeric1252(ByteAt(s, i))) --i;
  while (i >= 0 && !IsWordDelimiter(ByteAt(s, i))) --i;
  unsigned char next = ByteAt(s, i + 1);
  // A leading apostrophe or dash is left out: in "'abc" start becomes 1.
  if (next == '\'' || next == '-') ++i;

  int64_t start = i + 1;
  if (start < caret && start < len) {
    // Apostrophes and dashes are no delimiters, so "--" splits words here: in "ab--cd ef" with the
    // caret at 5, head "ab--c" puts start at 4 and the end stops at the space at 6, selecting
    // "cd".
    std::string_view head = s.substr(static_cast<size_t>(start), static_cast<size_t>(std::min(caret, len) - start));
    size_t dash = head.rfind("--");
    if (dash != std::string_view::npos) start = start + static_cast<int64_t>(dash) + 2;
  }

  int64_t j = caret;
  while (j <= len && !IsWordDelimiter(ByteAt(s, j))) ++j;
  int64_t end = j;
  if (caret < len && j > caret) {
    std::string_view tail = s.substr(static_cast<size_t>(caret), static_cast<size_t>(std::min(j, len) - caret));
    size_t dash = tail.find("--");
    if (dash != std::string_view::npos) end = caret + static_cast<int64_t>(dash);
  }
  // A caret at column 0 on a space gives start 1 and end 0; end is raised to 1, an empty
  // selection.
  end = std::max(end, start);

  st.SetCaret(static_cast<int32_t>(end), line);
  st.SetSelection(static_cast<int32_t>(start), line, static_cast<int32_t>(end), line);
}

int32_t SelectProcedureAt(EditorState& st) {
  const int32_t caretLine = std::clamp<int32_t>(st.caretLine(), 0, st.lastLine());
  int32_t startLine = -1;
  bool isSub = false;
  bool notInside = false;
  // An END line counts only above the caret line, so a caret on END SUB still finds the SUB above
  // it.
  for (int32_t k = caretLine; k >= 0; --k) {
    if (LineLength(st, k) == 0) {
      if (k == 0) return -1;  // ran past an empty first line: leave everything as it is
      continue;
    }
    std::string t = UpperTrimmedLeft(LineView(st, k));
    if (k < caretLine && (StartsWith(t, "END FUNCTION") || StartsWith(t, "END SUB"))) {
      notInside = true;
      break;
    }
    if (StartsWith(t, "SUB ")) {
      startLine = k;
      isSub = true;
      break;
    }
    // A FUNCTION line holding '=' anywhere is not taken as a header.
    if ((StartsWith(t, "FUNCTION ") && t.find('=') == std::string::npos) || StartsWith(t, "CALLBACK FUNCTION ") ||
        StartsWith(t, "STATIC FUNCTION ")) {
      startLine = k;
      break;
    }
  }
  // Outside a procedure only the end moves: to the start of the next line.
  if (notInside || startLine < 0) {
    if (caretLine < st.lastLine()) {
      st.SetCaret(0, caretLine + 1);
      st.SetSelection(st.selStartCol(), st.selStartLine(), 0, caretLine + 1);
    } else {
      // The last line has no next line, so the end goes to that line's end.
      st.SetSelection(st.selStartCol(), st.selStartLine(), LineLength(st, st.lastLine()), st.lastLine());
    }
    return -1;
  }
  // If no END line follows, the old selection end stays and the caret does not move.
  int32_t endCol = st.selEndCol(), endLine = st.selEndLine();
  const char* endWord = isSub ? "END SUB" : "END FUNCTION";
  for (int32_t k = caretLine; k <= st.lastLine(); ++k) {
    if (LineLength(st, k) == 0) continue;
    if (StartsWith(UpperTrimmedLeft(LineView(st, k)), endWord)) {
      // Ending at column 0 of the next line takes the END line's line break into the selection.
      if (k < st.lastLine()) {
        endCol = 0;
        endLine = k + 1;
      } else {
        endCol = LineLength(st, k);
        endLine = k;
      }
      st.SetCaret(0, startLine);
      break;
    }
  }
  st.SetSelection(0, startLine, endCol, endLine);
  return std::max(startLine - 3, 0);
}

}  // namespace mirt
