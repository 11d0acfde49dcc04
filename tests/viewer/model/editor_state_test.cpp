// Caret and selection as the model keeps them: every change moves the
// revision, only text changes move the text revision, and the caret and the
// selection length stay consistent with the text whatever a caller asks.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_helpers.h"
#include "viewer/model/caret_moves.h"
#include "viewer/model/editing.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

using test::SetText;

struct RevisionCase {
  const char* name;
  std::function<void(EditorState&)> change;
  bool textChanges;
};

// Starting from "abc\r\ndef" with the caret at (1, 0) and nothing selected.
TEST(EditorStateRevision, EveryChangeCountsAndOnlyTextChangesCountAsText) {
  const RevisionCase cases[] = {
      {"caret moved", [](EditorState& st) { st.SetCaret(2, 1); }, false},
      {"caret moved by a key", [](EditorState& st) { MoveCaretTo(st, 3, 0); }, false},
      {"selection made", [](EditorState& st) { SetSelection(st, 0, 0, 2, 1); }, false},
      {"everything selected", [](EditorState& st) { SelectAll(st); }, false},
      {"line selected", [](EditorState& st) { SelectLine(st, 1); }, false},
      {"aimed-at column", [](EditorState& st) { st.SetPreferredCol(9); }, false},
      {"typed", [](EditorState& st) { TypeCharacter(st, 'x', false); }, true},
      {"bookmark", [](EditorState& st) { SetBookmark(st, 1, true); }, true},
  };
  for (const RevisionCase& c : cases) {
    EditorState st;
    SetText(st, "abc\r\ndef");
    st.SetCaret(1, 0);
    HideSelection(st);
    const uint64_t revision = st.revision();
    const uint64_t textRevision = st.textRevision();
    c.change(st);
    EXPECT_GT(st.revision(), revision) << c.name;
    if (c.textChanges)
      EXPECT_GT(st.textRevision(), textRevision) << c.name;
    else
      EXPECT_EQ(st.textRevision(), textRevision) << c.name;
  }
}

// A position taken at a revision stays current while nothing moves it.
TEST(EditorStateRevision, PuttingThingsWhereTheyAreChangesNothing) {
  EditorState st;
  SetText(st, "abc\r\ndef");
  st.SetCaret(1, 1);
  SetSelection(st, 0, 0, 1, 1);
  const uint64_t revision = st.revision();
  st.SetCaret(1, 1);
  SetSelection(st, 0, 0, 1, 1);
  st.Restore(st.Place());
  st.OrderSelection();  // already in order
  EXPECT_EQ(st.revision(), revision);
}

TEST(EditorStateCaret, StaysOnALineOfTheText) {
  EditorState st;
  SetText(st, "abc\r\ndef");
  st.SetCaret(-5, 40);
  EXPECT_EQ(st.caretLine(), 1);
  EXPECT_EQ(st.caretCol(), 0);
  st.SetCaret(2, -1);
  EXPECT_EQ(st.caretLine(), 0);
  // Right of the line end is the caller's choice (free space).
  st.SetCaret(9, 0);
  EXPECT_EQ(st.caretCol(), 9);
}

// selLength is the distance between the ends, in either order, whichever
// operation set them.
TEST(EditorStateSelection, LengthFollowsTheEnds) {
  EditorState st;
  SetText(st, "abc\r\ndef");
  st.SetSelection(1, 0, 2, 1);
  EXPECT_EQ(st.selLength(), 6);
  st.SetSelection(st.selStartCol(), st.selStartLine(), 1, 0);
  EXPECT_EQ(st.selLength(), 0);
  EXPECT_FALSE(st.HasSelection());
  st.SetSelection(3, 1, 0, 0);
  EXPECT_EQ(st.selLength(), 8);
  st.OrderSelection();
  EXPECT_EQ(st.selStartLine(), 0);
  EXPECT_EQ(st.selStartCol(), 0);
  EXPECT_EQ(st.selEndLine(), 1);
  EXPECT_EQ(st.selEndCol(), 3);
  EXPECT_EQ(st.selLength(), 8);
  st.SetSelection(0, -2, 1, 99);
  EXPECT_EQ(st.selStartLine(), 0);
  EXPECT_EQ(st.selEndLine(), 1);
  EXPECT_EQ(st.selLength(), 6);
}

// Cut names its own undo step.
TEST(EditorStateUndo, CutIsUndoneAsCut) {
  EditorState st;
  SetText(st, "abc");
  SetSelection(st, 0, 0, 2, 0);
  std::string clip;
  ASSERT_TRUE(Cut(st, &clip));
  EXPECT_EQ(clip, "ab");
  EXPECT_EQ(UndoMenuText(st, true), "Undo  Cut");
  EXPECT_EQ(st.undo().pos, 1);
  EXPECT_EQ(st.undo().count, 1);
}

}  // namespace
}  // namespace mirt
