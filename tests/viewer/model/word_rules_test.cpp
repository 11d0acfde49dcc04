/*
 * Tests the word rules of the editor: which bytes delimit words, how FindWordEdge finds the edge
 * of a run of like bytes to the left or right on one line, how SelectWordAt selects the word at
 * the caret, and how SelectProcedureAt selects a whole SUB or FUNCTION block, returning 0, or a
 * single line outside one, returning -1.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_helpers.h"
#include "viewer/model/word_rules.h"

namespace mirt {
namespace {

using test::SetText;

TEST(WordRules, Delimiters) {
  const std::string delimiters = " \"()*+,./:;<=>[\\]^{|}~";
  for (char c : delimiters) EXPECT_TRUE(IsWordDelimiter(static_cast<unsigned char>(c))) << c;
  const std::string wordBytes = "aZ09!#$%&'-?@_`";
  for (char c : wordBytes) EXPECT_FALSE(IsWordDelimiter(static_cast<unsigned char>(c))) << c;
  // Every control byte and the blank are delimiters, as is every byte from 123 to 191 and the two
  // single bytes 215 and 247, while 192 and 255 are word bytes.
  for (int c = 0; c <= 32; ++c) EXPECT_TRUE(IsWordDelimiter(static_cast<unsigned char>(c)));
  for (int c = 123; c <= 191; ++c) EXPECT_TRUE(IsWordDelimiter(static_cast<unsigned char>(c)));
  EXPECT_TRUE(IsWordDelimiter(215));
  EXPECT_TRUE(IsWordDelimiter(247));
  EXPECT_FALSE(IsWordDelimiter(192));
  EXPECT_FALSE(IsWordDelimiter(255));
}

// The second argument picks the direction. With true, the call looks at the byte at the column and
// returns where its run starts, so column 10 in "world" gives 6. With false, it looks at the byte
// before the column and returns where its run ends, so column 1 in "hello" gives 5.
TEST(WordRules, FindWordEdge) {
  EditorState st;
  SetText(st, "foo(\r\nhello world\r\nx ==  y");
  EXPECT_EQ(FindWordEdge(st, true, 3, 0), 3);  // the bracket is a run of one
  EXPECT_EQ(FindWordEdge(st, true, 2, 0), 0);
  EXPECT_EQ(FindWordEdge(st, false, 1, 1), 5);
  EXPECT_EQ(FindWordEdge(st, false, 6, 1), 6);  // right after a blank: the run of blanks ends here
  EXPECT_EQ(FindWordEdge(st, false, 7, 1), 11);
  EXPECT_EQ(FindWordEdge(st, true, 10, 1), 6);
  EXPECT_EQ(FindWordEdge(st, false, 3, 2), 4);  // run of '='
  EXPECT_EQ(FindWordEdge(st, true, 5, 2), 4);   // run of blanks
  // A column past the line end comes back unchanged going right, and a negative column going left
  // gives 0.
  EXPECT_EQ(FindWordEdge(st, false, 99, 2), 99);
  EXPECT_EQ(FindWordEdge(st, true, -3, 2), 0);
  EXPECT_EQ(FindWordEdge(st, true, 4, 7), 4);  // no such line: nothing to cross
}

struct WordCase {
  const char* line;
  int32_t caret;
  const char* word;
};

TEST(WordRules, SelectWordAt) {
  // Caret 4 in "word next" sits just right of "word", and the empty line selects nothing.
  const WordCase cases[] = {
      {"say hello-world now", 6, "hello-world"},
      {"one--two", 5, "two"},
      {"one--two", 1, "one"},
      {"it 'quoted' x", 5, "quoted'"},
      {"word next", 4, "word"},  // just right of a word
      {"a.b", 2, "b"},
      {"", 0, ""},
  };
  for (const WordCase& c : cases) {
    EditorState st;
    SetText(st, std::string("first\r\n") + c.line);
    st.SetCaret(c.caret, 1);
    SelectWordAt(st);
    EXPECT_EQ(GetEditorText(st, true), c.word) << c.line;
    // The caret ends at the end of the selection, and the selected length equals the byte count of
    // the word.
    EXPECT_EQ(st.caretCol(), st.selEndCol());
    EXPECT_EQ(st.selLength(), static_cast<int64_t>(std::string(c.word).size()));
  }
}

TEST(WordRules, SelectWordAtBeyondLineEndIsEmpty) {
  EditorState st;
  st.clampCaret = false;
  SetText(st, "abc");
  st.SetCaret(9, st.caretLine());
  SelectWordAt(st);
  // Beyond the line end there is no word, so nothing is selected.
  EXPECT_EQ(st.selLength(), 0);
}

TEST(WordRules, SelectProcedureAt) {
  EditorState st;
  SetText(st, "x = 1\r\n\r\nSUB Foo\r\n  y = 2\r\n\r\nEND SUB\r\nz\r\nFUNCTION = 5\r\nq");
  for (int32_t line : {3, 4, 5}) {
    st.SetCaret(0, line);
    SetSelection(st, 0, line, 0, line);
    EXPECT_EQ(SelectProcedureAt(st), 0) << line;
    EXPECT_EQ(st.selStartLine(), 2);
    EXPECT_EQ(st.selStartCol(), 0);
    EXPECT_EQ(st.selEndLine(), 6);
    EXPECT_EQ(st.selEndCol(), 0);
    EXPECT_EQ(st.caretLine(), 2);
  }
  // Below END SUB, and a FUNCTION = assignment is no header: just the line.
  st.SetCaret(3, 7);
  SetSelection(st, 0, 7, 0, 7);
  EXPECT_EQ(SelectProcedureAt(st), -1);
  EXPECT_EQ(GetEditorText(st, true), "FUNCTION = 5\r\n");
  EXPECT_EQ(st.caretLine(), 8);
  EXPECT_EQ(st.caretCol(), 0);
}

TEST(WordRules, SelectProcedureAtFunctionOnLastLineAndEmptyFirstLine) {
  EditorState st;
  SetText(st, "  callback function Dlg()\r\n  x\r\nend function");
  st.SetCaret(st.caretCol(), 1);
  EXPECT_EQ(SelectProcedureAt(st), 0);
  // The closing line is the last one and has no break, so the selection ends at the end of the
  // text.
  EXPECT_EQ(GetEditorText(st, true), "  callback function Dlg()\r\n  x\r\nend function");
  SetText(st, "\r\nplain");
  st.SetCaret(2, 1);
  SetSelection(st, 0, 1, 0, 1);
  // On "plain" under an empty first line, the call returns -1 but selects nothing and leaves the
  // caret at column 2.
  EXPECT_EQ(SelectProcedureAt(st), -1);
  EXPECT_EQ(st.caretCol(), 2);
  EXPECT_EQ(st.selLength(), 0);
}

}  // namespace
}  // namespace mirt
