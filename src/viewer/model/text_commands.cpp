/*
 * Implements the text commands on top of EditorState. Each command reads the selection, or the
 * selected lines, out as a string and rewrites it. It then puts the result back by deleting the
 * old range and inserting the new text inside one UndoGroup, so the change undoes as one step.
 * Afterwards the caret and selection are rebuilt from their old columns, shifted by the number of
 * columns the command added or removed. CountWords needs no editor state and walks a plain byte
 * string.
 */
#include "viewer/model/text_commands.h"

#include <algorithm>
#include <vector>

#include "viewer/model/char_classes.h"
#include "viewer/model/code_pages.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace mirt {

namespace {

// Dispatches on the action code; an unknown code returns the text unchanged, but CaseCommand
// filters with IsConversionAction before calling this.
std::string ConvertForAction(std::string text, int32_t action) {
  switch (action) {
    case kActionUpperCase: return UpperCase(text);
    case kActionCapitalize: return CapitalizeWords(text);
    case kActionLowerCase: return LowerCase(text);
    case kActionToggleCase: return ToggleCase(text);
    case kActionOemToAnsi: OemToAnsiInPlace(text); return text;
    case kActionAnsiToOem: AnsiToOemInPlace(text); return text;
    default: return text;
  }
}

// The range test assumes the case actions from kActionUpperCase to kActionToggleCase have
// consecutive codes.
bool IsConversionAction(int32_t action) {
  return (action >= kActionUpperCase && action <= kActionToggleCase) || action == kActionOemToAnsi ||
         action == kActionAnsiToOem;
}

// Deletes the selection and inserts `text` at the caret as one undo step.
bool ReplaceSelectionAsOneStep(EditorState& st, std::string_view text, int32_t action) {
  UndoGroup step(st);
  bool cleared = ClearSelection(st, false);
  // A free caret may sit past its line end, and InsertText would pad that gap with blanks; pulling
  // it back to the line length prevents the padding.
  if (!st.clampCaret) st.SetCaret(std::min(st.caretCol(), LineLength(st, st.caretLine())), st.caretLine());
  bool inserted = InsertText(st, text, st.caretCol(), st.caretLine(), true, true, action);
  // True when either the deletion or the insertion changed the text.
  return cleared || inserted;
}

unsigned char FoldAz(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Compares bytes lexicographically; with fold on, only a–z are raised to upper case, and all other
// bytes compare as they are. When one string is a prefix of the other, the shorter sorts first:
// "ab" < "abc", and with fold "abc" < "ABD" because 'C' < 'D'.
bool LessBytes(std::string_view a, std::string_view b, bool fold) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (fold) {
      x = FoldAz(x);
      y = FoldAz(y);
    }
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool IsCountLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 146 || (c >= 192 && c <= 214) ||
         (c >= 216 && c <= 222) || (c >= 224 && c <= 246) || c >= 248;
}

bool IsVowel(unsigned char c) {
  static constexpr unsigned char kVowels[] = {'A', 'E', 'I', 'O', 'U', 'Y', 'a', 'e', 'i', 'o', 'u', 'y',
                                              192, 193, 196, 197, 198, 200, 201, 210, 211, 214, 216, 221,
                                              224, 225, 228, 229, 230, 232, 233, 242, 243, 246, 248, 253};
  return std::find(std::begin(kVowels), std::end(kVowels), c) != std::end(kVowels);
}

}  // namespace

// GetEditorText may first pull a free caret back to its line end; an empty conversion result
// leaves nothing to put back.
bool CaseCommand(EditorState& st, int32_t action) {
  if (!IsConversionAction(action) || st.readOnly || st.selLength() <= 0) return false;
  std::string converted = ConvertForAction(GetEditorText(st, true), action);
  if (converted.empty()) return false;
  return ReplaceSelectionAsOneStep(st, converted, action);
}

bool BlockCommand(EditorState& st, int32_t sortKind, int32_t command) {
  if (st.readOnly || st.textLength() == 0) return false;
  // Both lines are clamped and then ordered together with their columns, so F..L runs top to
  // bottom and c1, c2 stay with their own lines.
  int32_t F = std::clamp<int32_t>(st.selStartLine(), 0, st.lastLine());
  int32_t L = std::clamp<int32_t>(st.selEndLine(), 0, st.lastLine());
  int32_t c1 = st.selStartCol();
  int32_t c2 = st.selEndCol();
  if (L < F || (L == F && c2 < c1)) {
    std::swap(F, L);
    std::swap(c1, c2);
  }
  int32_t caretLine = std::clamp<int32_t>(st.caretLine(), 0, st.lastLine());
  int32_t caretCol = st.caretCol();

  // Widening to whole lines F..L means the later ClearSelection removes exactly those lines, and
  // the rewritten lines go back at (0, F).
  SetSelection(st, 0, F, LineLength(st, L), L);
  st.paintHint = PaintHint::kFull;
  bool changed = false;
  int32_t shift = 0;
  const int32_t tab = EffectiveTabSize(st);

  // A selection made only of empty lines has length 0; nothing is rewritten, but the caret and
  // selection are still restored below.
  if (st.selLength() != 0) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(L - F + 1));
    for (int32_t k = F; k <= L; ++k) lines.emplace_back(LineView(st, k));
    int32_t action = kActionNone;
    bool apply = true;
    switch (command) {
      case kBlockRemOut:
        for (std::string& s : lines) {
          // Empty lines stay empty, so blank lines never get a mark.
          if (!s.empty()) s.insert(0, 1, '\'');
        }
        shift = 1;
        action = kActionRemOut;
        break;
      case kBlockRemoveRemOut:
        for (std::string& s : lines) {
          // Only a mark preceded by nothing but blanks is removed, and at most one per line.
          size_t i = s.find_first_not_of(' ');
          if (i != std::string::npos && s[i] == '\'') s.erase(i, 1);
        }
        shift = -1;
        action = kActionRemoveRemOut;
        break;
      case kBlockIndent:
        for (std::string& s : lines) {
          if (!s.empty()) s.insert(0, static_cast<size_t>(tab), ' ');
        }
        shift = tab;
        action = kActionIndent;
        break;
      case kBlockOutdent: {
        bool someShort = false;
        for (const std::string& s : lines) {
          if (s.empty()) continue;
          // blanks is the count of leading blanks, or the whole length for a line of blanks only.
          // With tab 4: "    a" and "  b" set someShort, so each line loses one blank; "    a" and
          // "        b" lose four each; a line starting with a non-blank refuses the block.
          size_t blanks = std::min(s.find_first_not_of(' '), s.size());
          if (blanks < static_cast<size_t>(tab) && s[0] != ' ') {
            apply = false;  // a line that cannot move left: refuse the whole block
            break;
          }
          if (blanks >= 1 && blanks < static_cast<size_t>(tab)) someShort = true;
        }
        if (!apply) break;
        size_t cut = someShort ? 1 : static_cast<size_t>(tab);
        for (std::string& s : lines) {
          if (!s.empty()) s.erase(0, std::min(cut, s.size()));
        }
        shift = -static_cast<int32_t>(cut);
        action = kActionOutdent;
        break;
      }
      case kBlockSort:
        if (L <= F) {
          apply = false;
          break;
        }
        if (sortKind >= kSortAscending && sortKind <= kSortDescendingNoCase) {
          bool fold = sortKind == kSortAscendingNoCase || sortKind == kSortDescendingNoCase;
          bool descending = sortKind >= kSortDescending;
          // stable_sort keeps equal lines, including lines equal after folding, in their old
          // order; descending swaps the arguments rather than negating, which keeps that
          // stability.
          std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
            return descending ? LessBytes(b, a, fold) : LessBytes(a, b, fold);
          });
          // Maps the four sort kinds onto consecutive action codes counted from
          // kActionSortAscending.
          action = kActionSortAscending + sortKind;
        }
        break;
      default: apply = false; break;
    }
    if (!apply) return false;  // the selection stays extended to whole lines
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text.append("\r\n", 2);
      text += lines[i];
    }
    UndoGroup step(st);
    bool cleared = ClearSelection(st, false);
    // Inserting at column 0 of F needs no padding, and the undo record carries the command's
    // action code.
    bool inserted = InsertText(st, text, 0, F, true, true, action);
    changed = cleared || inserted;
    // Columns move by the command's shift: an indent with tab 4 turns column 2 into 6, while an
    // outdent of 4 from column 2 clamps to 0. Sorting leaves shift at 0.
    c1 = std::max(c1 + shift, 0);
    c2 = std::max(c2 + shift, 0);
    caretCol = std::max(caretCol + shift, 0);
  }

  // The caret line is clamped against the text as it now stands before it is set.
  caretLine = std::clamp<int32_t>(caretLine, 0, st.lastLine());
  if (st.clampCaret) {
    caretCol = std::min(caretCol, LineLength(st, caretLine));
    c1 = std::min(c1, LineLength(st, F));
    c2 = std::min(c2, LineLength(st, L));
  }
  st.SetCaret(caretCol, caretLine);
  SetSelection(st, c1, F, c2, L);
  return changed;
}

// A word starts at a byte IsCountLetter accepts and continues over letters, apostrophes, hyphens,
// underscores and bytes 96 and 180. A run of two or more bytes counts; a single byte counts only
// when IsVowel accepts it. Example: "a b it's" counts "a" and "it's", not "b", giving 2.
int64_t CountWords(std::string_view text) {
  int64_t words = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!IsCountLetter(c)) {
      ++i;
      continue;
    }
    size_t start = i;
    ++i;
    while (i < n) {
      unsigned char d = static_cast<unsigned char>(text[i]);
      if (IsCountLetter(d) || d == '\'' || d == '-' || d == '_' || d == 96 || d == 180) {
        ++i;
      } else {
        break;
      }
    }
    if (i - start > 1 || IsVowel(c)) ++words;
  }
  return words;
}

}  // namespace mirt
