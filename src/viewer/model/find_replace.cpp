/*
 * Searches run on a flat copy of the whole text with lines joined by CR LF, taken from
 * GetEditorText and upper-cased on both sides when case does not matter; a match offset is mapped
 * back to column and line by counting CR LF pairs before it. FindText selects one match after the
 * caret or before the selection. ReplaceAll collects non-overlapping hits, rebuilds the text from
 * the original bytes and puts it in as one undo group. The find-next commands run FindText per
 * word from one start, keep the nearest hit, and count through ReplaceAll before wrapping once.
 */
#include "viewer/model/find_replace.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "viewer/model/char_classes.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace mirt {

namespace {

// A hit is a whole word when neither the byte before it nor the byte after it is alphanumeric by
// IsAlphaNumeric1252; the ends of the text count as non-word. Example: "FOR" inside "FORMAT" is
// rejected because 'M' follows it.
bool IsWordCandidate(std::string_view text, size_t pos, size_t len) {
  if (pos > 0 && IsAlphaNumeric1252(static_cast<unsigned char>(text[pos - 1]))) return false;
  size_t after = pos + len;
  if (after < text.size() && IsAlphaNumeric1252(static_cast<unsigned char>(text[after]))) return false;
  return true;
}

// Line and column of a 0-based offset in a CR LF text.
void PositionInText(std::string_view text, size_t offset, int32_t* col, int32_t* line) {
  int32_t l = 0;
  size_t lineStart = 0;
  const size_t end = std::min(offset, text.size());
  size_t i = 0;
  while (i < end) {
    const void* cr = std::memchr(text.data() + i, '\r', end - i);
    if (cr == nullptr) break;
    size_t at = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
    if (at + 2 <= offset && at + 1 < text.size() && text[at + 1] == '\n') {
      ++l;
      lineStart = at + 2;
      i = at + 2;
    } else {
      i = at + 1;
    }
  }
  *line = l;
  *col = static_cast<int32_t>(offset - lineStart);
}

// Only blanks are stripped, not tabs; a text of blanks alone gives "".
std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::string ExpandLineBreakCode(std::string_view text) {
  auto isCode = [&](size_t i) {
    return i + 1 < text.size() && text[i] == '^' && (text[i + 1] == 'P' || text[i + 1] == 'p');
  };
  if (text.size() == 2 && isCode(0)) return "\r\n";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (isCode(i)) {
      // The check looks at the byte already written, so in "a^^pb" the first caret is copied, the
      // code then sees it and writes only 'p', giving "a^pb".
      if (!out.empty() && out.back() == '^') {
        out.push_back(text[i + 1]);  // "^^P": the extra caret goes, "^P" stays literal
      } else {
        out.append("\r\n", 2);
      }
      i += 2;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

int64_t FindText(EditorState& st, std::string_view search, bool backwards, bool matchCase, bool wholeWord, bool show) {
  // A search longer than the whole text cannot match, so it returns 0 before the text is copied.
  if (search.empty() || static_cast<int64_t>(search.size()) > st.textLength()) return 0;
  std::string needle = ExpandLineBreakCode(search);
  // The caret offset is taken from the model before the flat copy, and both count CR LF as two
  // bytes, so it indexes the copy directly.
  int64_t caretOffset = PositionToOffset(st, st.caretCol(), st.caretLine());
  std::string text = GetEditorText(st, false);
  if (!matchCase) {
    text = UpperCase(text);
    needle = UpperCase(needle);
  }
  std::string_view hay(text);
  const size_t L = needle.size();
  if (L == 0) return 0;
  size_t found = std::string_view::npos;
  if (!backwards) {
    // Forward search starts at the caret; since a find leaves the caret at the end of its match,
    // the next call passes that match over. A rejected whole-word candidate is skipped completely
    // (from = p + L).
    size_t from = static_cast<size_t>(std::clamp<int64_t>(caretOffset, 0, st.textLength()));
    while (from + L <= hay.size()) {
      size_t p = hay.find(needle, from);
      if (p == std::string_view::npos) break;
      if (!wholeWord || IsWordCandidate(hay, p, L)) {
        found = p;
        break;
      }
      from = p + L;
    }
  } else {
    // Example: a previous match at offsets 10..13 is selected with the caret at 13, selLength 3,
    // so limit is 10 and only matches ending at or before offset 10 qualify.
    int64_t limit = caretOffset - st.selLength();  // bytes before the previous find's selection
    if (limit >= static_cast<int64_t>(L)) {
      size_t endLimit = static_cast<size_t>(std::min<int64_t>(limit, static_cast<int64_t>(hay.size())));
      while (endLimit >= L) {
        // rfind returns the last occurrence starting at or before its position, so starting at
        // endLimit - L keeps the whole match inside endLimit.
        size_t p = hay.rfind(needle, endLimit - L);
        if (p == std::string_view::npos) break;
        if (!wholeWord || IsWordCandidate(hay, p, L)) {
          found = p;
          break;
        }
        // The next candidate must end at or before the rejected one's start, so candidates
        // overlapping it are not tried.
        endLimit = p;  // only bytes before the rejected candidate
      }
    }
  }
  if (found == std::string_view::npos) return 0;
  int32_t c1, l1, c2, l2;
  PositionInText(hay, found, &c1, &l1);
  PositionInText(hay, found + L, &c2, &l2);
  // The caret goes to the match end before the selection is set, so the anchor is the match start
  // and the moving end follows the caret.
  st.SetCaret(c2, l2);
  st.SetSelection(c1, l1, c2, l2);
  if (show) {
    // The match line goes to the second row, but firstLine is capped so that the last page stays
    // full. Example: l1 = 50, lastLine 100, visibleLines 30 gives min(49, 71) = 49.
    st.firstLine = std::min(std::max(l1 - 1, 0), std::max(st.lastLine() - st.visibleLines + 1, 0));
  }
  // 1-based, so that 0 can mean nothing found.
  return static_cast<int64_t>(found) + 1;
}

int64_t ReplaceAll(EditorState& st, std::string_view search, std::string_view replacement, bool matchCase,
                   bool wholeWord, bool countOnly) {
  if (search.empty() || static_cast<int64_t>(search.size()) > st.textLength()) return 0;
  std::string needle = ExpandLineBreakCode(search);
  if (needle.empty()) return 0;
  const std::string original = GetEditorText(st, false);
  std::string work;
  if (!matchCase) {
    work = UpperCase(original);
    needle = UpperCase(needle);
  }
  std::string_view hay = matchCase ? std::string_view(original) : std::string_view(work);
  const size_t L = needle.size();

  // Occurrences do not overlap; a whole-word rejection moves on by one byte.
  std::vector<size_t> hits;
  size_t pos = 0;
  while (pos + L <= hay.size()) {
    size_t p = hay.find(needle, pos);
    if (p == std::string_view::npos) break;
    if (wholeWord && !IsWordCandidate(hay, p, L)) {
      pos = p + 1;
      continue;
    }
    hits.push_back(p);
    pos = p + L;
  }
  int64_t count = static_cast<int64_t>(hits.size());
  // Counting ends here, before the read-only check, so counts work in a read-only viewer.
  if (countOnly) return count;
  if (st.readOnly || count == 0) return 0;

  std::string repl = ExpandLineBreakCode(replacement);
  std::string result;
  // Hit offsets from the search copy are applied to the original bytes, so the text between hits
  // keeps its case.
  result.reserve(original.size() + hits.size() * repl.size());
  size_t copied = 0;
  for (size_t p : hits) {
    result.append(original, copied, p - copied);
    result += repl;
    copied = p + L;
  }
  result.append(original, copied, std::string::npos);
  // The oversize check comes after the new text is built but before anything is changed, so a
  // refusal leaves text, undo and caret untouched.
  if (static_cast<int64_t>(result.size()) > kMaxTextLength) return 0;

  int32_t keptCol = st.caretCol();
  int32_t keptLine = st.caretLine();
  int32_t keptFirst = st.firstLine;
  std::vector<uint8_t> marks;
  bool anyMark = false;
  // Bookmark flags are copied only when at least one line has a bookmark; bit 0 of each saved flag
  // byte is put back on the same line number afterwards.
  for (int32_t k = 0; k <= st.lastLine(); ++k) anyMark = anyMark || IsBookmarked(st, k);
  if (anyMark) {
    marks.resize(static_cast<size_t>(st.lastLine()) + 1);
    for (int32_t k = 0; k <= st.lastLine(); ++k) marks[static_cast<size_t>(k)] = st.buffer().Flags(k);
  }

  {
    // The clearing and the insertion of the whole new text at (0, 0) are recorded inside one
    // UndoGroup, closed by the brace, so a single undo restores the old text.
    UndoGroup step(st);
    ClearSelection(st, true);
    InsertText(st, result, 0, 0, true, true, kActionReplaceAll);
  }

  // Bookmarks for lines past the new last line are dropped; lines added beyond the old count get
  // none back.
  for (size_t k = 0; k < marks.size() && static_cast<int32_t>(k) <= st.lastLine(); ++k) {
    SetBookmark(st, static_cast<int32_t>(k), (marks[k] & 1) != 0);
  }
  // The caret comes back to its line and column, kept inside the new text.
  keptLine = std::clamp<int32_t>(keptLine, 0, st.lastLine());
  keptCol = std::max<int32_t>(keptCol, 0);
  // The column is held to the line's length only when clampCaret is on; otherwise free space right
  // of the line end is kept.
  if (st.clampCaret) keptCol = std::min(keptCol, LineLength(st, keptLine));
  st.SetCaret(keptCol, keptLine);
  st.firstLine = std::clamp<int32_t>(keptFirst, 0, st.lastLine());
  HideSelection(st);
  return count;
}

namespace {

// F3 forwards, Shift+F3 backwards: the nearest occurrence of any of the words
// after the caret (before the selection going back), wrapping round once.
FindNextResult FindInViewer(EditorState& st, std::string_view searchBoxText, int32_t searchMode, bool backwards) {
  FindNextResult result;
  // The trimmed text only decides emptiness and gives the words; a single-word search uses the box
  // text as typed.
  std::string trimmed = Trim(searchBoxText);
  if (trimmed.empty()) return result;
  std::vector<std::string> words;
  // Only the all-words and any-word modes split at blanks, and both then look for the nearest of
  // any word; the exact mode searches the whole box text.
  if (searchMode == kSearchAllWords || searchMode == kSearchAnyWord) {
    size_t i = 0;
    while (i < trimmed.size()) {
      size_t j = trimmed.find(' ', i);
      if (j == std::string::npos) j = trimmed.size();
      if (j > i) words.push_back(trimmed.substr(i, j - i));
      i = j + 1;
    }
  }
  if (words.size() <= 1) words.assign(1, std::string(searchBoxText));
  // Going back, each word starts from the selection; a miss puts it back.
  const CaretAndSelection kept = st.Place();

  // The second attempt runs after the caret has wrapped to the start (forward) or to the end of
  // the text (backward).
  for (int attempt = 0; attempt < 2; ++attempt) {
    int64_t best = 0;
    int64_t bestLen = 0;
    if (backwards) {
      // Every word looks back from the start of the selection, so that the
      // occurrence a find left selected is passed over whichever end the
      // caret is at.
      int64_t from = PositionToOffset(st, st.caretCol(), st.caretLine());
      if (st.selLength() > 0) from = std::min(from, PositionToOffset(st, st.selStartCol(), st.selStartLine()));
      for (const std::string& w : words) {
        int32_t c, l;
        OffsetToPosition(st, from, &c, &l);
        st.SetCaret(c, l);
        HideSelection(st);
        // Each word runs case-insensitively, not whole-word and without moving the view, from the
        // same start; the largest 1-based position is the hit nearest before that start.
        int64_t p = FindText(st, w, true, false, false, false);
        if (p != 0 && p > best) {
          best = p;
          // The length is taken after expanding "^P", so a line-break code counts as the two bytes
          // of CR LF.
          bestLen = static_cast<int64_t>(ExpandLineBreakCode(w).size());
        }
      }
    } else if (words.size() > 1) {
      int64_t caretOffset = PositionToOffset(st, st.caretCol(), st.caretLine());
      for (const std::string& w : words) {
        int32_t c, l;
        OffsetToPosition(st, caretOffset, &c, &l);
        st.SetCaret(c, l);
        HideSelection(st);
        int64_t p = FindText(st, w, false, false, false, false);
        // Forward, the smallest nonzero position is the hit nearest after the caret.
        if (p != 0 && (best == 0 || p < best)) {
          best = p;
          bestLen = static_cast<int64_t>(ExpandLineBreakCode(w).size());
        }
      }
    } else {
      // With one word, FindText starts from the caret as it stands, which after a previous find is
      // the end of that match.
      best = FindText(st, words[0], false, false, false, false);
      bestLen = static_cast<int64_t>(ExpandLineBreakCode(words[0]).size());
    }
    if (best != 0) {
      int32_t c1, l1, c2, l2;
      // FindText's positions are 1-based; subtracting 1 gives the offset of the match start.
      OffsetToPosition(st, best - 1, &c1, &l1);
      OffsetToPosition(st, best - 1 + bestLen, &c2, &l2);
      st.SetCaret(c2, l2);
      st.SetSelection(c1, l1, c2, l2);
      st.firstLine = std::max(st.caretLine() - 2, 0);
      result.outcome = FindNextOutcome::kFound;
      result.position = best;
      result.length = bestLen;
      return result;
    }
    if (attempt == 1) break;
    bool anywhere = false;
    for (const std::string& w : words) {
      // ReplaceAll in counting mode changes nothing, so it only tells whether any word occurs
      // anywhere; without one, wrapping cannot help.
      if (ReplaceAll(st, w, "", false, false, true) != 0) {
        anywhere = true;
        break;
      }
    }
    if (!anywhere) {
      if (backwards) st.Restore(kept);
      result.outcome = FindNextOutcome::kNotFound;
      return result;
    }
    if (backwards) {
      st.SetCaret(LineLength(st, st.lastLine()), st.lastLine());
    } else {
      st.SetCaret(0, 0);
    }
    HideSelection(st);
    result.wrapped = true;
  }
  // Reached when the search after the wrap still finds nothing.
  result.outcome = FindNextOutcome::kNotFound;
  return result;
}

}  // namespace

FindNextResult FindNextInViewer(EditorState& st, std::string_view searchBoxText, int32_t searchMode) {
  return FindInViewer(st, searchBoxText, searchMode, false);
}

FindNextResult FindPrevInViewer(EditorState& st, std::string_view searchBoxText, int32_t searchMode) {
  return FindInViewer(st, searchBoxText, searchMode, true);
}

}  // namespace mirt
