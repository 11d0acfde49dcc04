/*
 * Tests the line-based text store of the editor state: the empty store, conversion between byte
 * offsets and (column, line) positions where each CR LF counts as two bytes, selection text,
 * insertion and deletion with a clamped or a free caret, bookmark flags that follow their lines
 * through edits and undo, reply-line marking, reset and raw byte write-back. Each test builds a
 * fresh EditorState, fills it with the SetText helper, edits it through the free functions and
 * reads it back with Lines, Whole and LineView. StoreConsistent is asserted after edits that split
 * or join lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

using test::Lines;
using test::SetText;
using test::Whole;
using V = std::vector<std::string>;

TEST(TextStore, EmptyStoreIsOneEmptyLine) {
  EditorState st;
  EXPECT_EQ(st.lastLine(), 0);
  EXPECT_EQ(st.textLength(), 0);
  EXPECT_EQ(Lines(st), V{""});
  // Even an empty store has flag storage, and the test pins its size at 128.
  EXPECT_EQ(st.buffer().FlagStorageSize(), 128u);
  EXPECT_EQ(Whole(st), "");
}

TEST(TextStore, OffsetsCountTwoBytesPerLineBreak) {
  EditorState st;
  SetText(st, "abc\r\ndef\r\n");
  EXPECT_EQ(st.lastLine(), 2);
  EXPECT_EQ(st.textLength(), 10);
  EXPECT_EQ(PositionToOffset(st, 0, 1), 5);
  int32_t c = -1, l = -1;
  OffsetToPosition(st, 5, &c, &l);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(l, 1);
  OffsetToPosition(st, 4, &c, &l);  // the LF after "abc"
  EXPECT_EQ(c, 4);
  EXPECT_EQ(l, 0);
  // Round trip for every position up to one right of each line end.
  for (int32_t line = 0; line <= st.lastLine(); ++line) {
    for (int32_t col = 0; col <= LineLength(st, line) + 1; ++col) {
      // The last line has no break after it, so no column past its end has an offset of its own to
      // round-trip.
      if (line == st.lastLine() && col > LineLength(st, line)) continue;
      OffsetToPosition(st, PositionToOffset(st, col, line), &c, &l);
      EXPECT_EQ(c, col);
      EXPECT_EQ(l, line);
    }
  }
  // Out of range clamps to the text.
  OffsetToPosition(st, 1000, &c, &l);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(c, 0);
  OffsetToPosition(st, -7, &c, &l);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(PositionToOffset(st, 1, 99), 11);
}

TEST(TextStore, SelectionTextInEitherOrder) {
  EditorState st;
  SetText(st, "hello\r\nbig\r\nworld");
  SetSelection(st, 3, 2, 2, 0);  // reversed
  EXPECT_EQ(st.selLength(), 13);
  EXPECT_EQ(GetEditorText(st, true), "llo\r\nbig\r\nwor");
  SetSelection(st, 1, 1, 3, 1);
  EXPECT_EQ(GetEditorText(st, true), "ig");
}

TEST(TextStore, SelectionBeyondLineEndsIsClampedWhenCaretIsFree) {
  EditorState st;
  st.clampCaret = false;
  SetText(st, "ab\r\ncd");
  st.SetCaret(9, 1);
  SetSelection(st, 7, 0, 9, 1);
  // Reading the selection clamps both ends to their line ends, column 7 to 2 on "ab" and column 9
  // to 2 on "cd", and the free caret is pulled back with them.
  std::string sel = GetEditorText(st, true);
  EXPECT_EQ(sel, "\r\ncd");
  EXPECT_EQ(st.caretCol(), 2);
  EXPECT_EQ(st.selEndCol(), 2);
}

// One row of the parameterized insertion test: the text before, what is inserted at (col, line),
// the expected lines after, and where the caret must end.
struct InsertCase {
  const char* name;
  const char* before;
  const char* text;
  int32_t col, line;
  V after;
  int32_t caretCol, caretLine;
};

class InsertTextCases : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertTextCases, SplitsAndMovesTheCaret) {
  const InsertCase& c = GetParam();
  EditorState st;
  SetText(st, c.before);
  st.SetCaret(c.col, c.line);
  ASSERT_TRUE(InsertText(st, c.text, c.col, c.line, true, false, 0));
  EXPECT_EQ(Lines(st), c.after);
  EXPECT_EQ(st.caretCol(), c.caretCol);
  EXPECT_EQ(st.caretLine(), c.caretLine);
  EXPECT_TRUE(test::StoreConsistent(st));
  // Every successful insertion marks the state as modified.
  EXPECT_TRUE(st.modified);
}

INSTANTIATE_TEST_SUITE_P(
    TextStore, InsertTextCases,
    ::testing::Values(InsertCase{"TwoLinesInMiddle", "ab", "1\r\n2", 1, 0, {"a1", "2b"}, 1, 1},
                      InsertCase{"CrLfAtEnd", "ab", "\r\n", 2, 0, {"ab", ""}, 0, 1},
                      InsertCase{"CrLfAtStart", "ab", "\r\n", 0, 0, {"", "ab"}, 0, 1},
                      InsertCase{"CrLfInMiddle", "abcd\r\nx", "\r\n", 2, 0, {"ab", "cd", "x"}, 0, 1},
                      InsertCase{"ManyLines", "<>", "a\r\nb\r\nc\r\n", 1, 0, {"<a", "b", "c", ">"}, 0, 3},
                      InsertCase{"LoneCrAndLfBreakLines", "ab", "x\ry\nz", 1, 0, {"ax", "y", "zb"}, 1, 2},
                      InsertCase{"PlainText", "ab", "xyz", 2, 0, {"abxyz"}, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextStore, InsertingManyLinesUsesSharedBlockAndStaysEditable) {
  EditorState st;
  std::string text;
  // Each line is "line" plus its number and a CR LF, so the text ends in a break and lastLine is
  // 100, one empty line after the 100 filled ones.
  for (int i = 0; i < 100; ++i) text += "line" + std::to_string(i) + "\r\n";
  ASSERT_TRUE(InsertText(st, text, 0, 0, true, true, kActionPaste));
  EXPECT_EQ(st.lastLine(), 100);
  EXPECT_EQ(Whole(st), text);
  // Edit a borrowed line in the middle both ways.
  InsertText(st, "XYZ", 2, 50, true, false, 0);
  EXPECT_EQ(LineView(st, 50), "liXYZne50");
  st.SetCaret(4, 51);
  // Backspace at column 4 of "line51" removes the 'e' before the caret, which leaves "lin51".
  DeleteText(st, kDeletePrevious, false, 0);
  EXPECT_EQ(LineView(st, 51), "lin51");
  EXPECT_TRUE(test::StoreConsistent(st));
}

TEST(TextStore, LoneBreakBytesCannotPairUpAcrossInsertions) {
  // A CR inserted now and an LF inserted right after it later must not turn
  // into a line break hidden inside line bytes: undo would then lose text.
  EditorState st;
  SetText(st, "ab");
  InsertText(st, "\r", 1, 0, true, true, kActionInsertText);
  InsertText(st, "\n", 0, 1, true, true, kActionInsertText);
  EXPECT_EQ(Lines(st), (V{"a", "", "b"}));
  EXPECT_TRUE(test::StoreConsistent(st));
  // One undo per insertion, two in all, must give back "ab" exactly.
  ASSERT_TRUE(Undo(st));
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Whole(st), "ab");
}

TEST(TextStore, InsertPadsBeyondLineEndWhenCaretIsFree) {
  EditorState st;
  st.clampCaret = false;
  SetText(st, "ab");
  st.SetCaret(5, st.caretLine());
  InsertText(st, "x", 5, 0, true, true, kActionInputText);
  // The line is padded with blanks from its end at column 2 up to column 5, three of them, and
  // then the x follows.
  EXPECT_EQ(LineView(st, 0), "ab   x");
  ASSERT_EQ(st.undo().count, 1);
  // The single record covers both the padding and the text: savedCol keeps the requested column 5
  // and startCol the line end 2, where the recorded insertion begins.
  EXPECT_EQ(st.undo().records[0].savedCol, 5);
  EXPECT_EQ(st.undo().records[0].startCol, 2);
  // Typing code advances the caret itself after the insertion.
  EXPECT_EQ(st.caretCol(), 5);
}

TEST(TextStore, InsertBeyondLineEndIsClampedWhenCaretIsClamped) {
  EditorState st;
  SetText(st, "ab");
  InsertText(st, "x", 50, 7, true, false, 0);
  EXPECT_EQ(Lines(st), V{"abx"});
}

TEST(TextStore, DeleteTextKinds) {
  EditorState st;
  SetText(st, "one\r\ntwo\r\nthree\r\nfour");
  // Previous character at column 0 of line 3 joins it onto line 2.
  st.SetCaret(0, 3);
  ASSERT_TRUE(DeleteText(st, kDeletePrevious, true, kActionBackspace));
  EXPECT_EQ(Lines(st), (V{"one", "two", "threefour"}));
  // The caret lands on the join point, the former end of "three", at column 5.
  EXPECT_EQ(st.caretCol(), 5);
  EXPECT_EQ(st.caretLine(), 2);
  // The deleted line break is recorded as two bytes.
  EXPECT_EQ(st.undo().records.back().textLength, 2);
  // Next character at the end of the last line has nothing to delete.
  st.SetCaret(9, st.caretLine());
  EXPECT_FALSE(DeleteText(st, kDeleteNext, true, kActionDelete));
  // Next character at a line end joins the next line.
  st.SetCaret(3, 0);
  ASSERT_TRUE(DeleteText(st, kDeleteNext, true, kActionDelete));
  EXPECT_EQ(Lines(st), (V{"onetwo", "threefour"}));
  // A selection reversed across lines.
  SetSelection(st, 5, 1, 3, 0);
  st.SetCaret(5, 1);
  ASSERT_TRUE(DeleteText(st, kDeleteSelection, true, kActionDelete));
  EXPECT_EQ(Lines(st), V{"onefour"});
  EXPECT_EQ(st.caretCol(), 3);
  EXPECT_EQ(st.selLength(), 0);
  EXPECT_TRUE(test::StoreConsistent(st));
}

TEST(TextStore, PreviousCharacterInFreeSpaceDeletesNothing) {
  EditorState st;
  st.clampCaret = false;
  SetText(st, "abc");
  st.SetCaret(5, st.caretLine());
  // Column 5 lies beyond the end of "abc", so there is no byte before the caret to remove and the
  // call returns false.
  EXPECT_FALSE(DeleteText(st, kDeletePrevious, true, kActionBackspace));
  st.SetCaret(3, st.caretLine());
  EXPECT_TRUE(DeleteText(st, kDeletePrevious, true, kActionBackspace));
  EXPECT_EQ(Whole(st), "ab");
}

TEST(TextStore, DeleteRefusedWhenReadOnlyOrEmpty) {
  EditorState st;
  st.SetCaret(0, st.caretLine());
  // The empty store has nothing after column 0.
  EXPECT_FALSE(DeleteText(st, kDeleteNext, true, kActionDelete));
  SetText(st, "abc");
  st.readOnly = true;
  // A read-only text refuses the deletion and records no undo step.
  EXPECT_FALSE(DeleteText(st, kDeleteNext, true, kActionDelete));
  EXPECT_EQ(Whole(st), "abc");
  EXPECT_EQ(st.undo().count, 0);
}

TEST(TextStore, BookmarkFlagsMoveWithTheirLines) {
  EditorState st;
  SetText(st, "a\r\nb\r\nc\r\nd");
  SetBookmark(st, 1, true);
  SetBookmark(st, 3, true);
  st.SetCaret(0, 1);
  InsertText(st, "x\r\ny\r\n", 0, 1, true, true, kActionPaste);
  EXPECT_TRUE(IsBookmarked(st, 3));  // "b" moved from 1 to 3
  EXPECT_TRUE(IsBookmarked(st, 5));
  EXPECT_FALSE(IsBookmarked(st, 1));
  // Undo brings them back.
  ASSERT_TRUE(Undo(st));
  EXPECT_TRUE(IsBookmarked(st, 1));
  EXPECT_TRUE(IsBookmarked(st, 3));
  EXPECT_FALSE(IsBookmarked(st, 2));
  // Clearing a multi-line selection drops the flags of the removed lines.
  SetSelection(st, 0, 1, 0, 3);
  ASSERT_TRUE(ClearSelection(st, false));
  EXPECT_EQ(Lines(st), (V{"a", "d"}));
  // Line "d" was flagged at 3 and now sits at 1 with its flag, while the flag of the removed "b"
  // is gone.
  EXPECT_TRUE(IsBookmarked(st, 1));
  EXPECT_FALSE(IsBookmarked(st, 0));
}

TEST(TextStore, MarkReplyLines) {
  EditorState st;
  SetText(st, "only line ## REPLY ##");
  MarkReplyLines(st);
  EXPECT_FALSE(IsBookmarked(st, 0));
  SetText(st, "url\r\ntext\r\n## REPLY ## by x\r\nmore\r\n  ## REPLY ##");
  SetBookmark(st, 3, true);
  MarkReplyLines(st);
  std::vector<bool> marks;
  for (int32_t k = 0; k <= st.lastLine(); ++k) marks.push_back(IsBookmarked(st, k));
  EXPECT_EQ(marks, (std::vector<bool>{true, false, true, true, true}));
}

TEST(TextStore, ResetFreesEverything) {
  EditorState st;
  SetText(st, "a\r\nb");
  InsertText(st, "zz", 0, 0, true, true, kActionPaste);
  SetBookmark(st, 1, true);
  st.SetPreferredCol(7);
  ResetTextStore(st);
  EXPECT_EQ(Lines(st), V{""});
  EXPECT_EQ(st.undo().count, 0);
  EXPECT_FALSE(IsBookmarked(st, 1));
  // The preferred column survives the reset.
  EXPECT_EQ(st.preferredCol(), 7);
  // No shared blocks remain after the reset.
  EXPECT_TRUE(st.buffer().SharedBlockCount() == 0);
}

TEST(TextStore, WriteBackChangesBytesOnly) {
  EditorState st;
  SetText(st, "print x");
  WriteBackLineBytes(st, 0, 0, "PRINT");
  // Column 6 of the 7-byte line leaves room for one byte only, so only the x becomes 'Y'.
  WriteBackLineBytes(st, 0, 6, "YYYY");  // clipped at the line end
  WriteBackLineBytes(st, 4, 0, "zz");    // no such line
  EXPECT_EQ(LineView(st, 0), "PRINT Y");
  // Write-back neither marks the text as modified nor records an undo step.
  EXPECT_FALSE(st.modified);
  EXPECT_EQ(st.undo().count, 0);
}

}  // namespace
}  // namespace mirt
