/*
 * Tests the undo store through the editing commands. Each typed character is its own step, while
 * typing over a selection and other joined pairs of records count as one step. A new edit drops
 * the redo steps, and free-space padding and line joins are undone together with their text.
 * Bookmarks and the selection come back on undo, the menu texts name the next step, a read-only
 * state holds undo and redo back, and UndoGroup joins the records of its scope. UndoStepCount and
 * RedoStepCount count steps, undo().count counts records and undo().pos is the current record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"
#include "viewer/model/editing.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

using test::Lines;
using test::SetText;
using test::Whole;
using V = std::vector<std::string>;

TEST(Undo, TypingIsUndoneCharacterByCharacterThenRefuses) {
  EditorState st;
  TypeCharacter(st, 'a', false);
  TypeCharacter(st, 'b', false);
  EXPECT_EQ(Whole(st), "ab");
  EXPECT_EQ(UndoStepCount(st), 2);
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Whole(st), "a");
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Whole(st), "");
  EXPECT_FALSE(Undo(st));  // the control beeps
  // With nothing left to undo, the undo text says so, while the redo text names the action of the
  // next record.
  EXPECT_EQ(UndoMenuText(st, true), "  Nothing to Undo");
  EXPECT_EQ(UndoMenuText(st, false), "Redo  Input text");
  ASSERT_TRUE(Redo(st));
  ASSERT_TRUE(Redo(st));
  EXPECT_EQ(Whole(st), "ab");
  EXPECT_FALSE(Redo(st));
  EXPECT_EQ(UndoMenuText(st, false), "  Nothing to Redo");
}

TEST(Undo, TypingOverASelectionIsOneStepThatRestoresAndSelects) {
  EditorState st;
  SetText(st, "say hello now");
  st.SetCaret(9, st.caretLine());
  SetSelection(st, 4, 0, 9, 0);
  TypeCharacter(st, 'X', false);
  EXPECT_EQ(Whole(st), "say X now");
  // Deleting the selection and inserting the X are two records that count as one step.
  EXPECT_EQ(st.undo().count, 2);
  EXPECT_EQ(UndoStepCount(st), 1);
  EXPECT_EQ(UndoMenuText(st, true), "Undo  Input and replace");
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Whole(st), "say hello now");
  // The undo selects the restored "hello" again.
  EXPECT_EQ(GetEditorText(st, true), "hello");
  EXPECT_EQ(st.selLength(), 5);
  // Redo names and treats the two records as one step again.
  EXPECT_EQ(UndoMenuText(st, false), "Redo  Input and replace");
  EXPECT_EQ(RedoStepCount(st), 1);
  ASSERT_TRUE(Redo(st));
  EXPECT_EQ(Whole(st), "say X now");
  // Redo replays both records, so the position moves past both of them.
  EXPECT_EQ(st.undo().pos, 2);
}

TEST(Undo, StepCountsWithJoinedRecords) {
  EditorState st;
  SetText(st, "aaa bbb ccc");
  for (int i = 0; i < 3; ++i) {
    SetSelection(st, 0, 0, 2, 0);
    st.SetCaret(2, st.caretLine());
    TypeCharacter(st, 'z', false);
  }
  // Three replacements make two records each.
  EXPECT_EQ(st.undo().count, 6);
  EXPECT_EQ(UndoStepCount(st), 3);
  Undo(st);
  EXPECT_EQ(UndoStepCount(st), 2);
  EXPECT_EQ(RedoStepCount(st), 1);
}

TEST(Undo, NewEditDiscardsRedo) {
  EditorState st;
  TypeCharacter(st, 'a', false);
  TypeCharacter(st, 'b', false);
  Undo(st);
  EXPECT_EQ(RedoStepCount(st), 1);
  TypeCharacter(st, 'c', false);
  EXPECT_EQ(RedoStepCount(st), 0);
  // The new 'c' record took the place of the undone 'b' record, so two records remain.
  EXPECT_EQ(st.undo().count, 2);
  EXPECT_EQ(Whole(st), "ac");
  Undo(st);
  Undo(st);
  EXPECT_EQ(Whole(st), "");
  // The discarded record's text must not leak into later records.
  Redo(st);
  Redo(st);
  EXPECT_EQ(Whole(st), "ac");
}

TEST(Undo, TypingInFreeSpaceIsUndoneWithItsPadding) {
  EditorState st;
  st.clampCaret = false;
  SetText(st, "ab");
  st.SetCaret(6, st.caretLine());
  TypeCharacter(st, 'x', false);
  // Typing at column 6 of "ab" pads four blanks, and the caret then moves past the x to column 7.
  EXPECT_EQ(Whole(st), "ab    x");
  EXPECT_EQ(st.caretCol(), 7);
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(st.caretCol(), 6);  // checked first: reading the text pulls a free caret back
  EXPECT_EQ(Whole(st), "ab");
  ASSERT_TRUE(Redo(st));
  EXPECT_EQ(Whole(st), "ab    x");
}

TEST(Undo, DeleteAtLineEndFromFreeSpaceIsOneStep) {
  EditorState st;
  st.clampCaret = false;
  SetText(st, "ab\r\ncd");
  st.SetCaret(4, st.caretLine());
  DeleteForward(st);
  // Delete at column 4, beyond "ab", pads to column 4 and joins the next line: "ab", two blanks,
  // then "cd".
  EXPECT_EQ(Lines(st), V{"ab  cd"});
  EXPECT_EQ(UndoStepCount(st), 1);
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Lines(st), (V{"ab", "cd"}));
  // Undo puts the free caret back at column 4.
  EXPECT_EQ(st.caretCol(), 4);
}

TEST(Undo, EnterAndBackspaceAcrossLines) {
  EditorState st;
  SetText(st, "abcd");
  st.SetCaret(2, st.caretLine());
  NewLine(st, true);
  EXPECT_EQ(Lines(st), (V{"ab", "cd"}));
  Backspace(st);
  EXPECT_EQ(Lines(st), V{"abcd"});
  EXPECT_EQ(UndoMenuText(st, true), "Undo  Backspace");
  Undo(st);
  EXPECT_EQ(Lines(st), (V{"ab", "cd"}));
  // An undone deletion is selected again.
  EXPECT_EQ(st.selLength(), 2);
  // The second undo takes back the Enter.
  Undo(st);
  EXPECT_EQ(Lines(st), V{"abcd"});
}

TEST(Undo, EnterInsideABookmarkedLineKeepsTheBookmarkThroughUndo) {
  EditorState st;
  SetText(st, "first\r\nsecond");
  SetBookmark(st, 0, true);
  st.SetCaret(2, st.caretLine());
  NewLine(st, true);
  // The split keeps the flag on the first half and leaves the new line unflagged.
  EXPECT_TRUE(IsBookmarked(st, 0));
  EXPECT_FALSE(IsBookmarked(st, 1));
  ASSERT_TRUE(Undo(st));
  EXPECT_TRUE(IsBookmarked(st, 0));
  EXPECT_FALSE(IsBookmarked(st, 1));
  ASSERT_TRUE(Redo(st));
  EXPECT_TRUE(IsBookmarked(st, 0));
}

TEST(Undo, CutIsRelabelled) {
  EditorState st;
  SetText(st, "one two");
  SetSelection(st, 0, 0, 4, 0);
  st.SetCaret(4, st.caretLine());
  std::string cut;
  ASSERT_TRUE(Cut(st, &cut));
  EXPECT_EQ(cut, "one ");
  // The undo menu names the step after Cut.
  EXPECT_EQ(UndoMenuText(st, true), "Undo  Cut");
}

// A read-only text is not changed by undo or redo either; the steps wait
// until the text may be changed again.
TEST(Undo, WaitsWhileReadOnly) {
  EditorState st;
  TypeCharacter(st, 'a', false);
  NewLine(st, true);
  TypeCharacter(st, 'b', false);
  st.readOnly = true;
  // While the text is read-only, Undo returns false and the text stays as it is.
  EXPECT_FALSE(Undo(st));
  EXPECT_EQ(Whole(st), "a\r\nb");
  st.readOnly = false;
  ASSERT_TRUE(Undo(st));
  ASSERT_TRUE(Undo(st));
  // Two undos take back the 'b' and the line break, which leaves "a".
  EXPECT_EQ(Whole(st), "a");
  st.readOnly = true;
  EXPECT_FALSE(Redo(st));
  EXPECT_EQ(Whole(st), "a");
  st.readOnly = false;
  ASSERT_TRUE(Redo(st));
  ASSERT_TRUE(Redo(st));
  EXPECT_EQ(Whole(st), "a\r\nb");
}

TEST(Undo, ActionNames) {
  // Names come by action number, and numbers without a name, such as 0, 28 and -1, give an empty
  // string.
  EXPECT_EQ(UndoActionName(0), "");
  EXPECT_EQ(UndoActionName(13), "Paste");
  EXPECT_EQ(UndoActionName(19), "Sort ascending");
  EXPECT_EQ(UndoActionName(21), "Sort descending");
  EXPECT_EQ(UndoActionName(24), "Drag && Drop text");
  EXPECT_EQ(UndoActionName(28), "");
  EXPECT_EQ(UndoActionName(-1), "");
}

// Every record pushed inside one UndoGroup is one step, however many there
// are; fewer than two records leave the steps made before the group alone.
TEST(UndoGroup, JoinsWhatItsScopeRecordedAndNothingBefore) {
  struct Case {
    const char* name;
    int inside;  // insertions made inside the group
    int steps;   // steps after the typing before it
  };
  // An empty group adds no step, so only the typing counts. One insertion adds one step, and two
  // or three insertions still add just one.
  for (const Case c : {Case{"none", 0, 1}, Case{"one", 1, 2}, Case{"two", 2, 2}, Case{"three", 3, 2}}) {
    EditorState st;
    TypeCharacter(st, 'a', false);
    {
      UndoGroup step(st);
      for (int i = 0; i < c.inside; ++i) InsertText(st, "xy", st.caretCol(), st.caretLine(), true, true, kActionPaste);
    }
    const std::string edited = Whole(st);
    EXPECT_EQ(UndoStepCount(st), c.steps) << c.name;
    // An empty group leaves nothing of its own to undo, so only the step count is checked.
    if (c.inside == 0) continue;
    ASSERT_TRUE(Undo(st)) << c.name;
    EXPECT_EQ(Whole(st), "a") << c.name;  // the whole group, not the typing
    EXPECT_EQ(RedoStepCount(st), 1) << c.name;
    ASSERT_TRUE(Redo(st)) << c.name;
    EXPECT_EQ(Whole(st), edited) << c.name;
    EXPECT_EQ(UndoStepCount(st), c.steps) << c.name;
    EXPECT_TRUE(test::StoreConsistent(st)) << c.name;
  }
}

// A replacement whose insertion adds nothing is the deletion alone: undoing
// it must not also take back the typing made before.
TEST(UndoGroup, RefusedInsertionDoesNotSwallowThePreviousStep) {
  EditorState st;
  SetText(st, "abc");
  st.SetCaret(3, st.caretLine());
  TypeCharacter(st, 'd', false);
  // The selection covers the "ab" of "abcd".
  SetSelection(st, 0, 0, 2, 0);
  {
    UndoGroup step(st);
    ClearSelection(st, false);
    // The empty insertion is refused, so the group holds only the deletion record.
    EXPECT_FALSE(InsertText(st, "", st.caretCol(), st.caretLine(), true, true, kActionReplace));
  }
  EXPECT_EQ(Whole(st), "cd");
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Whole(st), "abcd");
  // The typed 'd' is its own step, undone second.
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Whole(st), "abc");
}

TEST(Undo, ResetEmptiesTheStore) {
  EditorState st;
  TypeCharacter(st, 'a', false);
  ResetUndo(st);
  EXPECT_EQ(st.undo().count, 0);
  EXPECT_EQ(st.undo().pos, 0);
  EXPECT_FALSE(Undo(st));
  // ResetUndo empties the store but keeps the text.
  EXPECT_EQ(Whole(st), "a");
}

}  // namespace
}  // namespace mirt
