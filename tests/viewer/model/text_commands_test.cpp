/*
 * Tests the text commands of the viewer model: Latin-1 case rules, the OEM/ANSI byte maps, case
 * conversion of a selection, line-block commands and word counting. Commands run on an EditorState
 * filled with SetText, which leaves undo empty. Each test can therefore check that a command adds
 * exactly one undo step and that Undo restores the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"
#include "viewer/model/char_classes.h"
#include "viewer/model/code_pages.h"
#include "viewer/model/text_commands.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

using test::Lines;
using test::SetText;
using test::Whole;
using V = std::vector<std::string>;

TEST(CaseRules, Latin1Letters) {
  // Bytes in the upper half convert in pairs; some, such as \xF7 and \xFF here, have no partner
  // and stay as they are.
  EXPECT_EQ(UpperCase("abc\xE0\xF6\xF7\xF8\xFE\xFF"), "ABC\xC0\xD6\xF7\xD8\xDE\xFF");
  EXPECT_EQ(LowerCase("XYZ\xC0\xD6\xD7\xD8\xDE"), "xyz\xE0\xF6\xD7\xF8\xFE");
  EXPECT_EQ(ToggleCase("aB\xC0\xE0 1"), "Ab\xE0\xC0 1");
  // A letter after a digit starts a word ('3rd' gives '3Rd'), while an apostrophe or hyphen inside
  // a word does not.
  EXPECT_EQ(CapitalizeWords("o'neil-smith 3rd"), "O'neil-smith 3Rd");
  EXPECT_EQ(CapitalizeWords("HELLO wORLD"), "Hello World");
  // After a blank, a leading '-' or quote does not stop the next letter from being capitalised.
  EXPECT_EQ(CapitalizeWords("\xFFgh -x 'y"), "\xFFgh -X 'Y");
}

TEST(CodePages, KnownCharactersAndRoundTrip) {
  EXPECT_EQ(OemToAnsiByte(0x81), 0xFC);  // u with diaeresis
  EXPECT_EQ(OemToAnsiByte(0xE1), 0xDF);  // sharp s
  EXPECT_EQ(OemToAnsiByte(0xC4), '-');   // box line: a look-alike
  EXPECT_EQ(AnsiToOemByte(0xE9), 0x82);  // e acute
  EXPECT_EQ(AnsiToOemByte(0xC0), 'A');   // A grave is missing in 437
  for (int c = 0; c < 128; ++c) {
    EXPECT_EQ(OemToAnsiByte(static_cast<unsigned char>(c)), c);
    EXPECT_EQ(AnsiToOemByte(static_cast<unsigned char>(c)), c);
  }
  // Every character that both pages have survives the round trip.
  for (int c = 128; c < 256; ++c) {
    unsigned char a = OemToAnsiByte(static_cast<unsigned char>(c));
    // An upper-half OEM byte passes when its ANSI image maps back to itself; any other must have
    // been mapped to a plain ASCII look-alike.
    if (a >= 128 && OemToAnsiByte(AnsiToOemByte(a)) == a) continue;
    EXPECT_LT(a, 128) << c;  // otherwise it must have been a look-alike
  }
}

TEST(CaseCommand, ConvertsSelectionAsOneUndoStep) {
  EditorState st;
  SetText(st, "say hello\r\nworld now");
  SetSelection(st, 4, 0, 5, 1);
  st.SetCaret(5, 1);
  ASSERT_TRUE(CaseCommand(st, kActionUpperCase));
  EXPECT_EQ(Whole(st), "say HELLO\r\nWORLD now");
  EXPECT_EQ(UndoStepCount(st), 1);
  EXPECT_EQ(UndoMenuText(st, true), "Undo  Upper case");
  ASSERT_TRUE(Undo(st));
  EXPECT_EQ(Whole(st), "say hello\r\nworld now");
}

TEST(CaseCommand, RefusedWithoutSelectionOrWhenReadOnly) {
  EditorState st;
  SetText(st, "abc");
  EXPECT_FALSE(CaseCommand(st, kActionUpperCase));
  SetSelection(st, 0, 0, 3, 0);
  st.readOnly = true;
  EXPECT_FALSE(CaseCommand(st, kActionUpperCase));
  st.readOnly = false;
  // An action that is not a conversion is refused even with a valid selection.
  EXPECT_FALSE(CaseCommand(st, kActionIndent));  // not a conversion
  EXPECT_EQ(Whole(st), "abc");
  // A conversion that leaves ASCII text unchanged still succeeds and records its named undo step.
  ASSERT_TRUE(CaseCommand(st, kActionAnsiToOem));
  EXPECT_EQ(UndoMenuText(st, true), "Undo  Ansi to Oem");
}

struct BlockCase {
  const char* name;
  const char* before;
  int32_t command, sortKind, tabSize;
  const char* after;
};

class BlockCommands : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockCommands, TransformWholeLinesAndUndoAtOnce) {
  const BlockCase& c = GetParam();
  EditorState st;
  st.tabSize = c.tabSize;
  // Fixed head and tail lines frame the block, so any spill outside the selected lines shows in
  // the whole text.
  SetText(st, std::string("head\r\n") + c.before + "\r\ntail");
  int32_t last = st.lastLine() - 1;
  // The selection starts and ends inside lines, yet the commands work on the whole lines from 1 to
  // last.
  SetSelection(st, 1, 1, 1, last);  // from inside the first line to inside the last
  st.SetCaret(1, last);
  bool changed = BlockCommand(st, c.sortKind, c.command);
  EXPECT_EQ(Whole(st), std::string("head\r\n") + c.after + "\r\ntail");
  EXPECT_EQ(st.selStartLine(), 1);
  EXPECT_EQ(st.selEndLine(), last);
  if (changed) {
    EXPECT_EQ(UndoStepCount(st), 1);
    Undo(st);
    EXPECT_EQ(Whole(st), std::string("head\r\n") + c.before + "\r\ntail");
  }
}

// Outdent removes a full tab width only when every line has it; when some line is shorter it
// removes one blank, and a flush line refuses the whole block. Sorting compares bytes, so 'C'
// precedes lowercase. The no-case kinds fold ASCII only, leaving Latin-1 bytes in byte order after
// 'z'. An unknown sort kind keeps the order.
INSTANTIATE_TEST_SUITE_P(
    TextCommands, BlockCommands,
    ::testing::Values(
        BlockCase{"RemOutSkipsEmpty", "a\r\n\r\nb", kBlockRemOut, 0, 4, "'a\r\n\r\n'b"},
        BlockCase{"RemoveRemOut", "  'x\r\n'\r\ny'", kBlockRemoveRemOut, 0, 4, "  x\r\n\r\ny'"},
        BlockCase{"Indent", "a\r\n\r\nb", kBlockIndent, 0, 3, "   a\r\n\r\n   b"},
        BlockCase{"OutdentByOneWhenSomeLineIsShort", "    a\r\n  b", kBlockOutdent, 0, 4, "   a\r\n b"},
        BlockCase{"OutdentByTab", "    a\r\n      b", kBlockOutdent, 0, 4, "a\r\n  b"},
        BlockCase{"OutdentRefusedByFlushLine", "    a\r\nb", kBlockOutdent, 0, 4, "    a\r\nb"},
        BlockCase{"SortAscending", "b\r\na\r\nC", kBlockSort, kSortAscending, 4, "C\r\na\r\nb"},
        BlockCase{"SortAscendingNoCase", "b\r\na\r\nC", kBlockSort, kSortAscendingNoCase, 4, "a\r\nb\r\nC"},
        BlockCase{"SortDescending", "b\r\na\r\nC", kBlockSort, kSortDescending, 4, "b\r\na\r\nC"},
        BlockCase{"SortDescendingNoCase", "b\r\na\r\nC", kBlockSort, kSortDescendingNoCase, 4, "C\r\nb\r\na"},
        BlockCase{"SortLatin1NotFolded", "\xE9\r\n\xC9\r\nz", kBlockSort, kSortAscendingNoCase, 4, "z\r\n\xC9\r\n\xE9"},
        BlockCase{"UnknownSortKindKeepsOrder", "b\r\na", kBlockSort, 9, 4, "b\r\na"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockCommand, ShiftsSelectionAndCaretColumns) {
  EditorState st;
  SetText(st, "abc\r\ndef");
  SetSelection(st, 1, 0, 2, 1);
  st.SetCaret(2, 1);
  // Indent adds four blanks here, so selection columns 1 and 2 move to 5 and 6, and the caret
  // column 2 moves to 6.
  ASSERT_TRUE(BlockCommand(st, 0, kBlockIndent));
  EXPECT_EQ(st.selStartCol(), 5);
  EXPECT_EQ(st.selEndCol(), 6);
  EXPECT_EQ(st.caretCol(), 6);
  EXPECT_EQ(st.caretLine(), 1);
  EXPECT_EQ(GetEditorText(st, true), "bc\r\n    de");
}

TEST(BlockCommand, OneLineSortOnlySelectsTheLine) {
  EditorState st;
  SetText(st, "zyx\r\nabc");
  SetSelection(st, 1, 0, 2, 0);
  // A one-line sort is refused, leaves no undo step, and only widens the selection to the whole
  // line, columns 0 to 3.
  EXPECT_FALSE(BlockCommand(st, kSortAscending, kBlockSort));
  EXPECT_EQ(Whole(st), "zyx\r\nabc");
  EXPECT_EQ(st.undo().count, 0);
  EXPECT_EQ(st.selStartCol(), 0);
  EXPECT_EQ(st.selEndCol(), 3);
}

TEST(BlockCommand, RefusedReadOnlyOrEmpty) {
  EditorState st;
  // An empty viewer has nothing selected, so the block command is refused.
  EXPECT_FALSE(BlockCommand(st, 0, kBlockRemOut));
  SetText(st, "a\r\nb");
  SetSelection(st, 0, 0, 1, 1);
  st.readOnly = true;
  EXPECT_FALSE(BlockCommand(st, 0, kBlockRemOut));
  EXPECT_EQ(Whole(st), "a\r\nb");
}

TEST(CountWords, Rules) {
  struct Case {
    const char* text;
    int64_t words;
  } cases[] = {
      {"", 0},    {"I am x", 2},         {"I am a", 3},    {"123 456", 0}, {"don't stop", 2}, {"e-mail a_b `q", 2},
      {"x1y", 1}, {"\xC0 \xE9t\xE9", 2}, {"abc123def", 2}, {"\x92s", 1},   {"   ", 0},
  };
  // The cases fix the counting rules: digits alone form no word, a lone 'x' is not counted while
  // 'I' and 'a' are, and digits split 'abc123def' into two words.
  for (const Case& c : cases) EXPECT_EQ(CountWords(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace mirt
