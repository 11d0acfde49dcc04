// The editing commands as the model performs them: each command is one undo
// step whose undo gives back the text it started from and whose redo gives
// back its result.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_helpers.h"
#include "viewer/model/editing.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

using test::Whole;

// Each case runs one command on text with a selection from the anchor to the caret, then names the
// whole text and caret position it expects.
struct Case {
  const char* name;
  const char* text;
  int32_t selCol, selLine;  // the anchor; the caret is the other end
  int32_t caretCol, caretLine;
  std::function<void(EditorState&)> edit;
  const char* expected;
  // A negative expectCol, as in "indent lines", skips the caret check for that case.
  int32_t expectCol, expectLine;
};

// In "paste normalises", the tab becomes four spaces, the "\n" becomes CRLF and the NUL becomes a
// space. The caret ends after "z w", at (3, 1). In "move selection", "abc" moves to column 7 of
// "abc def", giving " defabc" with the caret at 7.
TEST(Editing, EachCommandIsOneUndoStepAndPlacesTheCaret) {
  const Case cases[] = {
      {"type", "abc", 1, 0, 1, 0, [](EditorState& st) { TypeCharacter(st, 'x', false); }, "axbc", 2, 0},
      {"type over selection", "say hello", 4, 0, 9, 0, [](EditorState& st) { TypeCharacter(st, 'X', false); },
       "say X", 5, 0},
      {"overwrite", "abc", 1, 0, 1, 0, [](EditorState& st) { TypeCharacter(st, 'x', true); }, "axc", 2, 0},
      {"enter indents a block", "  IF a THEN", 11, 0, 11, 0, [](EditorState& st) { NewLine(st, true); },
       "  IF a THEN\r\n      ", 6, 1},
      {"enter without indent", "  x", 3, 0, 3, 0, [](EditorState& st) { NewLine(st, false); }, "  x\r\n", 0, 1},
      {"tab", "ab", 1, 0, 1, 0, [](EditorState& st) { Tab(st, false); }, "a   b", 4, 0},
      {"tab over a word", "ab cd", 3, 0, 5, 0, [](EditorState& st) { Tab(st, false); }, "ab    ", 6, 0},
      {"shift tab", "        x", 8, 0, 8, 0, [](EditorState& st) { Tab(st, true); }, "    x", 4, 0},
      {"indent lines", "a\r\nb", 0, 0, 1, 1, [](EditorState& st) { Tab(st, false); }, "    a\r\n    b", -1, -1},
      {"backspace", "abc", 2, 0, 2, 0, [](EditorState& st) { Backspace(st); }, "ac", 1, 0},
      {"backspace joins", "ab\r\ncd", 0, 1, 0, 1, [](EditorState& st) { Backspace(st); }, "abcd", 2, 0},
      {"backspace selection", "abcd", 1, 0, 3, 0, [](EditorState& st) { Backspace(st); }, "ad", 1, 0},
      {"word back", "one two", 7, 0, 7, 0, [](EditorState& st) { DeleteWordBefore(st); }, "one ", 4, 0},
      {"word back joins", "ab\r\ncd", 0, 1, 0, 1, [](EditorState& st) { DeleteWordBefore(st); }, "abcd", 2, 0},
      {"delete", "abc", 1, 0, 1, 0, [](EditorState& st) { DeleteForward(st); }, "ac", 1, 0},
      {"delete joins", "ab\r\ncd", 2, 0, 2, 0, [](EditorState& st) { DeleteForward(st); }, "abcd", 2, 0},
      {"cut", "one two", 0, 0, 4, 0,
       [](EditorState& st) {
         // Cut hands the removed text back through the pointer. Here it is dropped, since only the
         // remaining text and the undo step are checked.
         std::string cut;
         Cut(st, &cut);
       },
       "two", 0, 0},
      {"paste normalises", "ab", 1, 0, 1, 0, [](EditorState& st) { Paste(st, std::string("x\ty\nz\0w", 7)); },
       "ax    y\r\nz wb", 3, 1},
      {"paste one byte", "ab", 1, 0, 1, 0, [](EditorState& st) { Paste(st, "x"); }, "axb", 2, 0},
      {"paste over selection", "abcd", 1, 0, 3, 0, [](EditorState& st) { Paste(st, "XY"); }, "aXYd", 3, 0},
      {"replace selection", "abcd", 1, 0, 3, 0, [](EditorState& st) { ReplaceSelection(st, "X"); }, "aXd", 2, 0},
      {"insert text", "ab", 2, 0, 2, 0, [](EditorState& st) { ReplaceSelection(st, "\r\nc"); }, "ab\r\nc", 1, 1},
      {"move selection", "abc def", 0, 0, 3, 0,
       [](EditorState& st) { MoveSelection(st, 7, 0); }, " defabc", 7, 0},
  };
  // For every case, the revision must grow on the edit, on the undo and on the redo. The store
  // must stay consistent, the edit must make exactly one undo step, undo must restore the starting
  // text and redo must restore the result.
  for (const Case& c : cases) {
    EditorState st;
    test::SetText(st, c.text);
    st.SetCaret(c.caretCol, c.caretLine);
    SetSelection(st, c.selCol, c.selLine, c.caretCol, c.caretLine);
    uint64_t revision = st.revision();
    c.edit(st);
    EXPECT_GT(st.revision(), revision) << c.name;
    revision = st.revision();
    EXPECT_EQ(Whole(st), c.expected) << c.name;
    if (c.expectCol >= 0) {
      EXPECT_EQ(st.caretCol(), c.expectCol) << c.name;
      EXPECT_EQ(st.caretLine(), c.expectLine) << c.name;
    }
    EXPECT_TRUE(test::StoreConsistent(st)) << c.name;
    EXPECT_EQ(UndoStepCount(st), 1) << c.name;
    ASSERT_TRUE(Undo(st)) << c.name;
    EXPECT_EQ(Whole(st), c.text) << c.name;
    EXPECT_GT(st.revision(), revision) << c.name;
    revision = st.revision();
    ASSERT_TRUE(Redo(st)) << c.name;
    EXPECT_GT(st.revision(), revision) << c.name;
    EXPECT_EQ(Whole(st), c.expected) << c.name;
  }
}

// Read-only text: no command changes a byte, a bookmark or the undo store.
TEST(Editing, ReadOnlyRefusesEveryCommand) {
  // Each entry returns whether the command acted. The commands that return an EditResult count as
  // acting on anything but kNothing.
  const std::function<bool(EditorState&)> commands[] = {
      [](EditorState& st) { return TypeCharacter(st, 'x', false); },
      [](EditorState& st) { return NewLine(st, true); },
      [](EditorState& st) { return Tab(st, false); },
      [](EditorState& st) { return Backspace(st) != EditResult::kNothing; },
      [](EditorState& st) { return DeleteWordBefore(st) != EditResult::kNothing; },
      [](EditorState& st) { return DeleteForward(st) != EditResult::kNothing; },
      [](EditorState& st) {
        std::string cut;
        return Cut(st, &cut);
      },
      [](EditorState& st) { return Paste(st, "x"); },
      [](EditorState& st) { return ReplaceSelection(st, "x"); },
      [](EditorState& st) { return MoveSelection(st, 0, 1); },
  };
  // A bookmark and a one-byte selection are set before readOnly, so each refusal is checked
  // against a pending selection and a line flag.
  int i = 0;
  for (const auto& command : commands) {
    EditorState st;
    test::SetText(st, "ab\r\ncd");
    SetBookmark(st, 1, true);
    st.SetCaret(1, st.caretLine());
    SetSelection(st, 0, 0, 1, 0);
    st.readOnly = true;
    const uint64_t revision = st.revision();
    EXPECT_FALSE(command(st)) << i;
    EXPECT_EQ(Whole(st), "ab\r\ncd") << i;
    EXPECT_TRUE(IsBookmarked(st, 1)) << i;
    // A refused command must leave no undo record and must not move the revision, not even the
    // non-text revision.
    EXPECT_EQ(st.undo().count, 0) << i;
    EXPECT_EQ(st.revision(), revision) << i;
    ++i;
  }
}

// At the ends of the text the keys are refused and say so; the bookmark of
// an empty first or a last line goes, as the control has always done.
TEST(Editing, KeysAtTheEndsOfTheTextBeep) {
  EditorState st;
  test::SetText(st, "\r\nx");
  SetBookmark(st, 0, true);
  SetBookmark(st, 1, true);
  EXPECT_EQ(Backspace(st), EditResult::kBeep);
  EXPECT_FALSE(IsBookmarked(st, 0));
  st.SetCaret(1, 1);
  // The selection is hidden so that Delete sees only the caret and is not taken as deleting a
  // selection.
  HideSelection(st);
  EXPECT_EQ(DeleteForward(st), EditResult::kBeep);
  EXPECT_FALSE(IsBookmarked(st, 1));
  EXPECT_EQ(Whole(st), "\r\nx");
  EXPECT_EQ(st.undo().count, 0);
}

}  // namespace
}  // namespace mirt
