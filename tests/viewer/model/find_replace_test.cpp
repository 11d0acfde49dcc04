/*
 * Checks the model's search and replace commands: ExpandLineBreakCode turning ^P into a CRLF,
 * FindText in both directions with its case, whole-word and scroll options, ReplaceAll as a single
 * undo step, and the viewer's word-based FindNextInViewer and FindPrevInViewer with wrap-around.
 * The positions these return are one-based byte offsets into the whole text, with each CRLF
 * counting two bytes, and 0 means no match. A found match becomes the selection, with the caret at
 * its end, and the next search starts from that state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"
#include "viewer/model/find_replace.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

using test::SetText;
using test::Whole;

// "^^P" is read as one unit giving a literal "^P". In "^^^P", the first "^" does not start "^^P"
// and stays; the unit at index 1 then gives "^P", so the result is "^^P". A caret not followed by
// P, or by "^P", is kept.
TEST(LineBreakCode, Expansion) {
  EXPECT_EQ(ExpandLineBreakCode("^P"), "\r\n");
  EXPECT_EQ(ExpandLineBreakCode("^p"), "\r\n");
  EXPECT_EQ(ExpandLineBreakCode("a^Pb^pc"), "a\r\nb\r\nc");
  EXPECT_EQ(ExpandLineBreakCode("x^^P"), "x^P");
  EXPECT_EQ(ExpandLineBreakCode("^^P^P"), "^P\r\n");  // a produced literal is not converted again
  EXPECT_EQ(ExpandLineBreakCode("^^^P"), "^^P");
  EXPECT_EQ(ExpandLineBreakCode("^x^"), "^x^");
}

// The flags after the search string read as backwards, match case, whole word and scroll into
// view, as the calls show. From column 4, the "two" at byte 4 is found as 5, then the "two" at 9
// as 10, then the one at 19 as 20, and then there is a miss. With match case on, "TWO" is not
// found.
TEST(FindText, ForwardFromCaretIncludingMatchAtCaret) {
  EditorState st;
  SetText(st, "one two\r\ntwo three two");
  st.SetCaret(4, st.caretLine());
  EXPECT_EQ(FindText(st, "TWO", false, false, false, false), 5);
  EXPECT_EQ(st.selStartCol(), 4);
  EXPECT_EQ(st.caretCol(), 7);
  EXPECT_EQ(FindText(st, "two", false, false, false, false), 10);
  EXPECT_EQ(st.selStartLine(), 1);
  EXPECT_EQ(st.selStartCol(), 0);
  EXPECT_EQ(FindText(st, "two", false, false, false, false), 20);
  EXPECT_EQ(FindText(st, "two", false, false, false, false), 0);
  EXPECT_EQ(st.caretCol(), 13);  // unchanged by the miss
  EXPECT_EQ(FindText(st, "TWO", false, true, false, false), 0);
}

TEST(FindText, LineBreakCodeSelectsAcrossLines) {
  EditorState st;
  SetText(st, "ab\r\ncd");
  // "b" sits at byte 1, so the result is 2. The selection runs from (1, 0) to (1, 1) and holds the
  // four bytes b, CR, LF, c.
  EXPECT_EQ(FindText(st, "b^Pc", false, true, false, false), 2);
  EXPECT_EQ(st.selStartCol(), 1);
  EXPECT_EQ(st.selStartLine(), 0);
  EXPECT_EQ(st.selEndCol(), 1);
  EXPECT_EQ(st.selEndLine(), 1);
  EXPECT_EQ(st.selLength(), 4);
  EXPECT_EQ(GetEditorText(st, true), "b\r\nc");
  st.SetCaret(0, 0);
  // Searching from (0, 0), "^P" alone finds the CRLF at byte 2, reported as 3.
  EXPECT_EQ(FindText(st, "^P", false, true, false, false), 3);
}

// Going back from column 8, the matches at 6, 3 and 0 come as 7, 4 and 1, then 0. Each backward
// search starts before the current selection, so it never finds the same match twice.
TEST(FindText, BackwardsSkipsThePreviousMatch) {
  EditorState st;
  SetText(st, "ab ab ab");
  st.SetCaret(8, 0);
  EXPECT_EQ(FindText(st, "ab", true, true, false, false), 7);
  EXPECT_EQ(FindText(st, "ab", true, true, false, false), 4);
  EXPECT_EQ(FindText(st, "ab", true, true, false, false), 1);
  EXPECT_EQ(FindText(st, "ab", true, true, false, false), 0);
}

TEST(FindText, WholeWord) {
  EditorState st;
  SetText(st, "cat concat cat caty");
  // "concat" is skipped because letters come before "cat". The standalone "cat" at byte 11 gives
  // 12, and "caty" is never accepted.
  EXPECT_EQ(FindText(st, "cat", false, true, true, false), 1);
  EXPECT_EQ(FindText(st, "cat", false, true, true, false), 12);
  // Followed by one letter at the very end of the text: rejected.
  EXPECT_EQ(FindText(st, "cat", false, true, true, false), 0);
  st.SetCaret(19, st.caretLine());
  HideSelection(st);
  EXPECT_EQ(FindText(st, "cat", true, true, true, false), 12);
}

TEST(FindText, ShowPutsMatchOnSecondRow) {
  EditorState st;
  std::string text;
  for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + "\r\n";
  SetText(st, text);
  st.visibleLines = 10;
  EXPECT_NE(FindText(st, "line 20", false, true, false, true), 0);
  EXPECT_EQ(st.firstLine, 19);
  EXPECT_NE(FindText(st, "line 48", false, true, false, true), 0);
  EXPECT_EQ(st.firstLine, 41);  // the text ends first
}

// An empty search, and a search longer than the 3-byte text, both return 0.
TEST(FindText, RefusesEmptyOrTooLongSearch) {
  EditorState st;
  SetText(st, "abc");
  EXPECT_EQ(FindText(st, "", false, false, false, false), 0);
  EXPECT_EQ(FindText(st, "abcd", false, false, false, false), 0);
}

TEST(ReplaceAll, CountsAndReplacesAsOneStepKeepingBookmarksAndCaret) {
  EditorState st;
  SetText(st, "foo bar\r\nFOO\r\nbaz foo\r\nend");
  SetBookmark(st, 1, true);
  SetBookmark(st, 3, true);
  st.SetCaret(6, 2);
  st.firstLine = 1;
  // The arguments after the replacement read as match case, whole word and count only. This
  // count-only call finds "foo" three times, ignoring case, and changes nothing.
  EXPECT_EQ(ReplaceAll(st, "foo", "", false, false, true), 3);
  EXPECT_EQ(Whole(st), "foo bar\r\nFOO\r\nbaz foo\r\nend");
  EXPECT_EQ(ReplaceAll(st, "foo", "quux", false, false, false), 3);
  EXPECT_EQ(Whole(st), "quux bar\r\nquux\r\nbaz quux\r\nend");
  EXPECT_TRUE(IsBookmarked(st, 1));
  EXPECT_TRUE(IsBookmarked(st, 3));
  EXPECT_FALSE(IsBookmarked(st, 0));
  EXPECT_EQ(st.caretLine(), 2);
  EXPECT_EQ(st.caretCol(), 6);
  EXPECT_EQ(st.firstLine, 1);
  EXPECT_EQ(UndoStepCount(st), 1);
  EXPECT_EQ(UndoMenuText(st, true), "Undo  Replace all");
  // The caret set here survives the undo, which leaves no selection.
  st.SetCaret(1, 3);
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Whole(st), "foo bar\r\nFOO\r\nbaz foo\r\nend");
  EXPECT_EQ(st.caretLine(), 3);
  EXPECT_EQ(st.caretCol(), 1);
  EXPECT_EQ(st.selLength(), 0);
  ASSERT_TRUE(Redo(st));
  EXPECT_EQ(Whole(st), "quux bar\r\nquux\r\nbaz quux\r\nend");
}

TEST(ReplaceAll, UndoShortensRememberedColumnToTheLine) {
  EditorState st;
  SetText(st, "a long line here");
  ReplaceAll(st, "long line here", "x", true, false, false);
  st.SetCaret(3, st.caretLine());
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(st.caretCol(), 3);
  ASSERT_TRUE(Redo(st));
  EXPECT_EQ(Whole(st), "a x");
  EXPECT_EQ(st.caretCol(), 3);
  // Caret beyond the shorter text is kept inside it.
  SetText(st, "aa\r\nbb\r\ncc");
  st.SetCaret(2, 2);
  ReplaceAll(st, "^P", "", true, false, false);
  EXPECT_EQ(Whole(st), "aabbcc");
  EXPECT_EQ(st.caretLine(), 0);
  EXPECT_EQ(st.caretCol(), 2);
}

TEST(ReplaceAll, NonOverlappingAndWholeWordAndReadOnly) {
  EditorState st;
  SetText(st, "aaaa cat scat");
  // "aaaa" holds two non-overlapping "aa", not three. Whole word counts the standalone "cat" but
  // not the one inside "scat".
  EXPECT_EQ(ReplaceAll(st, "aa", "", true, false, true), 2);
  EXPECT_EQ(ReplaceAll(st, "cat", "", true, true, true), 1);
  st.readOnly = true;
  // Read-only text refuses the real replace and returns 0, while the count-only call still finds
  // both "cat".
  EXPECT_EQ(ReplaceAll(st, "cat", "dog", true, false, false), 0);
  EXPECT_EQ(ReplaceAll(st, "cat", "dog", true, false, true), 2);
  st.readOnly = false;
  // The replacement is expanded too, so "^P" puts a CRLF where the whole-word "cat" was.
  EXPECT_EQ(ReplaceAll(st, "cat", "^P", true, true, false), 1);
  EXPECT_EQ(Whole(st), "aaaa \r\n scat");
}

TEST(FindNext, WordsWrapAndMisses) {
  EditorState st;
  SetText(st, "alpha beta\r\ngamma alpha\r\nbeta");
  // In any-word mode, blanks split the search into words and the nearest one after the caret wins.
  // Here that is "beta" at byte 6, reported as 7.
  FindNextResult r = FindNextInViewer(st, "  gamma   beta ", kSearchAnyWord);
  ASSERT_EQ(r.outcome, FindNextOutcome::kFound);
  EXPECT_EQ(r.position, 7);  // beta comes first after the caret
  EXPECT_FALSE(r.wrapped);
  r = FindNextInViewer(st, "gamma beta", kSearchAllWords);
  EXPECT_EQ(r.position, 13);
  EXPECT_EQ(st.caretLine(), 1);
  EXPECT_EQ(st.firstLine, 0);
  r = FindNextInViewer(st, "gamma beta", kSearchAllWords);
  EXPECT_EQ(r.position, 26);
  r = FindNextInViewer(st, "gamma beta", kSearchAllWords);
  EXPECT_TRUE(r.wrapped);
  EXPECT_EQ(r.position, 7);
  EXPECT_EQ(GetEditorText(st, true), "beta");
  // Exact mode keeps the blanks.
  r = FindNextInViewer(st, "a alpha", kSearchExact);
  EXPECT_EQ(r.outcome, FindNextOutcome::kFound);
  // Exact mode keeps the blank, so "a alpha" is found inside "gamma alpha".
  EXPECT_EQ(GetEditorText(st, true), "a alpha");
  // Missing everywhere: selection untouched.
  SetSelection(st, 0, 0, 5, 0);
  r = FindNextInViewer(st, "delta", kSearchAnyWord);
  EXPECT_EQ(r.outcome, FindNextOutcome::kNotFound);
  EXPECT_EQ(st.selLength(), 5);
  EXPECT_EQ(FindNextInViewer(st, "   ", kSearchAnyWord).outcome, FindNextOutcome::kEmptySearch);
}

TEST(FindNext, CaretAtStartOfOccurrenceSelectsIt) {
  EditorState st;
  SetText(st, "xx foo foo");
  st.SetCaret(3, st.caretLine());
  // The caret at column 3 stands on the start of the first "foo" (reported as 4), so that
  // occurrence is selected rather than skipped.
  FindNextResult r = FindNextInViewer(st, "foo", kSearchAnyWord);
  EXPECT_EQ(r.position, 4);
  r = FindNextInViewer(st, "foo", kSearchAnyWord);
  EXPECT_EQ(r.position, 8);
}

// Shift+F3 walks the same places as F3, backwards, and wraps to the end.
TEST(FindPrev, WalksBackTheWayFindNextWalksForward) {
  EditorState st;
  SetText(st, "alpha beta\r\ngamma alpha\r\nbeta");
  std::vector<int64_t> forward;
  // The forward walk wraps from 26 back to 7, which leaves "beta" at 7 selected for the backward
  // walk below.
  for (int i = 0; i < 4; ++i) forward.push_back(FindNextInViewer(st, "gamma beta", kSearchAnyWord).position);
  EXPECT_EQ(forward, (std::vector<int64_t>{7, 13, 26, 7}));
  // From the selected first occurrence, back: wrap to the last, then down the list.
  FindNextResult r = FindPrevInViewer(st, "gamma beta", kSearchAnyWord);
  EXPECT_TRUE(r.wrapped);
  EXPECT_EQ(r.position, 26);
  EXPECT_EQ(GetEditorText(st, true), "beta");
  EXPECT_EQ(st.caretLine(), 2);
  EXPECT_EQ(st.caretCol(), 4);  // caret at the end of the find, as F3 leaves it
  r = FindPrevInViewer(st, "gamma beta", kSearchAnyWord);
  EXPECT_FALSE(r.wrapped);
  EXPECT_EQ(r.position, 13);
  EXPECT_EQ(FindPrevInViewer(st, "gamma beta", kSearchAnyWord).position, 7);
  // F3 after Shift+F3 goes on forward from there.
  EXPECT_EQ(FindNextInViewer(st, "gamma beta", kSearchAnyWord).position, 13);

  // A selection made from the right still counts from its start; the caret
  // alone counts from itself.
  SetSelection(st, 5, 1, 0, 1);  // "gamma", caret at its start
  // The selection runs from (0, 1) to (5, 1). The backward search counts from its start at byte 12
  // and finds "beta" at 6, reported as 7.
  EXPECT_EQ(FindPrevInViewer(st, "beta", kSearchAnyWord).position, 7);
  st.SetCaret(3, 2);
  HideSelection(st);
  EXPECT_EQ(FindPrevInViewer(st, "alpha", kSearchAnyWord).position, 19);
  // Overlapping places and exact mode with its blanks.
  SetText(st, "aaaa a a");
  st.SetCaret(4, st.caretLine());
  // The match ending at the caret may overlap another match: "aa" is taken at byte 2, reported as
  // 3.
  EXPECT_EQ(FindPrevInViewer(st, "aa", kSearchExact).position, 3);
  st.SetCaret(8, st.caretLine());
  HideSelection(st);
  EXPECT_EQ(FindPrevInViewer(st, "a a", kSearchExact).position, 6);
  // Nowhere: the selection stays; nothing to look for.
  SetSelection(st, 0, 0, 2, 0);
  // A miss leaves the two-byte selection as it was, and a search of blanks only is reported as
  // kEmptySearch.
  EXPECT_EQ(FindPrevInViewer(st, "zz", kSearchAnyWord).outcome, FindNextOutcome::kNotFound);
  EXPECT_EQ(st.selLength(), 2);
  EXPECT_EQ(FindPrevInViewer(st, "  ", kSearchAnyWord).outcome, FindNextOutcome::kEmptySearch);
}

}  // namespace
}  // namespace mirt
