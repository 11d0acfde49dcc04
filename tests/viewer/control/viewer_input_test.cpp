// Viewer input: clicks, margin and double-click selections, drag selection
// with the auto-scroll timers, drag and drop, keys and characters, the
// clipboard commands and their bad input.
#include <functional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/test_input.h"
#include "viewer/control/viewer_fixture.h"
#include "viewer/model/text_store.h"

namespace viewer_test {
namespace {

// Mouse helpers built on the fixture's Cell so that gestures land on given text positions.
class InputTest : public ViewerTest {
 protected:
  // Both the down and the up message carry the modifier flags, so MK_SHIFT makes the click extend
  // the selection from the caret.
  void Click(int col, int line, WPARAM mk = 0) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON | mk, Cell(col, line));
    Send(WM_LBUTTONUP, mk, Cell(col, line));
  }
  // x = 2 lies left of the text, in the margin. y is two pixels into the line's row relative to
  // firstLine. msg lets a caller send a double-click instead of a press.
  void MarginClick(int line, UINT msg = WM_LBUTTONDOWN) {
    const LPARAM p = MAKELPARAM(2, (line - St().model.firstLine) * St().lineHeight + 2);
    Send(msg, MK_LBUTTON, p);
    Send(WM_LBUTTONUP, 0, p);
  }
  // Sends the same order as a real double-click: a full click, then WM_LBUTTONDBLCLK and a second
  // release.
  void DoubleClick(int col, int line) {
    Click(col, line);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Cell(col, line));
    Send(WM_LBUTTONUP, 0, Cell(col, line));
  }
  std::string Selected() { return GetEditorText(St().model, true); }
};

TEST_F(InputTest, ClickPlacesTheCaretAndNotifies) {
  SetText("hello world\r\nsecond line");
  log.notes.clear();
  Click(4, 1);
  EXPECT_EQ(St().model.caretCol(), 4);
  EXPECT_EQ(St().model.caretLine(), 1);
  EXPECT_EQ(log.Count(WM_NOTIFY, NM_CLICK), 1);
  EXPECT_EQ(GetFocus(), viewer);
  // Right of the line end the caret stops at the end; below the text, on the last line.
  Click(40, 0);
  // Eleven is the length of "hello world", so a click past the end puts the caret at the line end.
  EXPECT_EQ(St().model.caretCol(), 11);
  Click(3, 9);
  EXPECT_EQ(St().model.caretLine(), 1);
  Click(2, 0, MK_SHIFT);
  EXPECT_EQ(Selected(), "llo world\r\nsec");
  // The release ends the mouse mode, so later moves without the button change nothing.
  EXPECT_EQ(St().mouseMode, 0);
}

TEST_F(InputTest, MarginClickSelectsTheLineWithItsBreak) {
  SetText("one\r\ntwo\r\nthree");
  // The selection takes the line's break with it, and the caret lands at the start of the
  // following line. The last line has no break, so selecting it gives only "three".
  MarginClick(1);
  EXPECT_EQ(Selected(), "two\r\n");
  EXPECT_EQ(St().model.caretLine(), 2);
  EXPECT_EQ(St().model.caretCol(), 0);
  MarginClick(2);
  EXPECT_EQ(Selected(), "three");
  // Dragging down the margin adds whole lines.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, St().lineHeight + 2));
  Send(WM_LBUTTONUP, 0, MAKELPARAM(2, St().lineHeight + 2));
  EXPECT_EQ(Selected(), "one\r\ntwo\r\n");
}

TEST_F(InputTest, DoubleClickSelectsAWord) {
  struct Case {
    const char* text;
    int col;
    const char* word;
  };
  // A single hyphen stays inside a word but a double hyphen splits it. The apostrophe is left out.
  // Column 4 of "word next" is the blank, and the word to its left is taken.
  const Case cases[] = {
      {"say hello-world now", 7, "hello-world"},
      {"one--two", 6, "two"},
      {"x 'quoted y", 5, "quoted"},
      {"word next", 4, "word"},
  };
  for (const Case& c : cases) {
    SetText(c.text);
    log.notes.clear();
    DoubleClick(c.col, 0);
    EXPECT_EQ(Selected(), c.word) << c.text;
    EXPECT_EQ(log.Count(WM_NOTIFY, NM_DBLCLK), 1);
  }
}

TEST_F(InputTest, MarginDoubleClickSelectsTheProcedure) {
  std::string text = "a\r\nb\r\nc\r\nd\r\nSUB Foo\r\n  x = 1\r\nEND SUB\r\nafter";
  for (int i = 0; i < 60; ++i) text += "\r\nfill";
  SetText(text);
  MarginClick(5);
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 5 * St().lineHeight + 2));
  Send(WM_LBUTTONUP, 0, MAKELPARAM(2, 5 * St().lineHeight + 2));
  EXPECT_EQ(Selected(), "SUB Foo\r\n  x = 1\r\nEND SUB\r\n");
  EXPECT_EQ(St().model.firstLine, 1);  // the header three lines below the top

  SetText("FUNCTION = 5\r\nline\r\nmore");
  MarginClick(1);
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, St().lineHeight + 2));
  Send(WM_LBUTTONUP, 0, MAKELPARAM(2, St().lineHeight + 2));
  EXPECT_EQ(Selected(), "line\r\n");
  EXPECT_EQ(St().model.caretLine(), 2);
  EXPECT_EQ(St().model.caretCol(), 0);
}

TEST_F(InputTest, DragBelowTheWindowScrollsByTimerAndStopsInside) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "row " + std::to_string(i) + "\r\n";
  SetText(text);
  const int lines = St().model.visibleLines;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Cell(1, 0));
  const int below = viewer->ClientRect().bottom + 5;
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, below));
  // A move below the client area starts the down timer. Each tick then moves the caret down one
  // line.
  EXPECT_EQ(St().scrollTimer, static_cast<int>(kScrollDownTimer));
  const int line = St().model.caretLine();
  Send(WM_TIMER, kScrollDownTimer);
  Send(WM_TIMER, kScrollDownTimer);
  EXPECT_EQ(St().model.caretLine(), line + 2);
  EXPECT_EQ(St().model.selEndLine(), line + 2);
  EXPECT_EQ(St().model.selStartLine(), 0);
  EXPECT_GE(St().model.firstLine, line + 2 - lines + 1);
  // Back inside the window, the timer is stopped at once.
  Send(WM_MOUSEMOVE, MK_LBUTTON, Cell(2, St().model.firstLine + 1));
  EXPECT_EQ(St().scrollTimer, 0);
  Send(WM_LBUTTONUP, 0, Cell(2, St().model.firstLine + 1));
  EXPECT_EQ(St().mouseMode, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_GT(St().model.selLength(), 0);

  // Losing the capture without a release stops the auto-scroll too.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Cell(1, St().model.firstLine));
  // A move above the client area (y = −5) starts the up timer instead.
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, -5));
  EXPECT_EQ(St().scrollTimer, static_cast<int>(kScrollUpTimer));
  // Losing the capture alone must end the mouse mode and stop the timer.
  ReleaseCapture();
  EXPECT_EQ(St().scrollTimer, 0);
  EXPECT_EQ(St().mouseMode, 0);
}

TEST_F(InputTest, DragAndDropMovesTheSelectionAsOneUndoStep) {
  SetText("abc def");
  Send(EDM_SETDRAGDROP, 1);
  SetSelection(St().model, 0, 0, 3, 0);
  // Hovering over the selection with no button down arms the drag. The following press then starts
  // a move rather than a new selection.
  Send(WM_MOUSEMOVE, 0, Cell(1, 0));  // hover arms the drag
  ASSERT_TRUE(St().dragPending);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Cell(1, 0));
  Send(WM_MOUSEMOVE, MK_LBUTTON, Cell(7, 0));
  Send(WM_LBUTTONUP, 0, Cell(7, 0));
  // Dropping "abc" at column 7, past " def", removes it from the front and appends it.
  EXPECT_EQ(Text(), " defabc");
  EXPECT_FALSE(St().dragPending);
  // One undo reverses both the removal and the insertion.
  Send(EDM_UNDO, 0, 1);
  EXPECT_EQ(Text(), "abc def");

  // A plain click inside an armed selection collapses it where clicked.
  SetSelection(St().model, 0, 0, 3, 0);
  // A press and release at the same cell with no move drops nothing. The selection collapses to
  // the caret at column 2.
  Send(WM_MOUSEMOVE, 0, Cell(2, 0));
  ASSERT_TRUE(St().dragPending);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Cell(2, 0));
  Send(WM_LBUTTONUP, 0, Cell(2, 0));
  EXPECT_EQ(Text(), "abc def");
  EXPECT_EQ(St().model.selLength(), 0);
  EXPECT_EQ(St().model.caretCol(), 2);
  // The next click is an ordinary click again.
  log.notes.clear();
  Click(5, 0);
  EXPECT_EQ(St().model.caretCol(), 5);
  EXPECT_EQ(log.Count(WM_NOTIFY, NM_CLICK), 1);
  EXPECT_EQ(Text(), "abc def");
}

TEST_F(InputTest, TabAndShiftTab) {
  struct Case {
    const char* line;
    int col;
    bool shift;
    const char* after;
    int caret;
  };
  // Tab stops come every four columns: from column 6, Tab pads to 8. Shift+Tab removes blanks left
  // of the caret back to the previous stop. With no blank before the caret, Shift+Tab changes
  // nothing.
  const Case cases[] = {
      {"abcdef", 6, false, "abcdef  ", 8},
      {"ab    x", 6, true, "ab  x", 4},
      {"        x", 8, true, "    x", 4},
      {"abc", 3, true, "abc", 3},
  };
  for (const Case& c : cases) {
    SetText(c.line);
    Caret(c.col, 0);
    Char(9, c.shift ? MK_SHIFT : 0);
    EXPECT_EQ(Text(), c.after) << c.line;
    EXPECT_EQ(St().model.caretCol(), c.caret) << c.line;
  }
}

TEST_F(InputTest, EnterIndentsAfterBlockStatements) {
  struct Case {
    const char* line;
    int col;
    const char* inserted;
  };
  // FOR, DO and an IF ending in THEN add four columns to the line's indent. A one-line IF keeps
  // the indent. At column 0, nothing lies left of the caret, so only the break is inserted.
  const Case cases[] = {
      {"    FOR i = 1 TO 9", 18, "\r\n        "}, {"    x = 1", 9, "\r\n    "},  {"    IF a THEN b", 15, "\r\n    "},
      {"    if a then", 13, "\r\n        "},      {"    DO", 6, "\r\n        "}, {"    x = 1", 0, "\r\n"},
  };
  Send(EDM_SETKEYWORDCASE, 0);  // keep the typed case of the keywords
  for (const Case& c : cases) {
    SetText(c.line);
    Caret(c.col, 0);
    Char(13);
    std::string expected = c.line;
    // The expected text is the line with the insertion placed at the caret column.
    expected.insert(static_cast<size_t>(c.col), c.inserted);
    EXPECT_EQ(Text(), expected) << c.line;
    EXPECT_EQ(St().model.caretLine(), 1);
  }
  // With auto-indent off, Enter inserts only the break, even after FOR.
  Send(EDM_SETAUTOINDENT, 0);
  SetText("    FOR i = 1 TO 9");
  Caret(18, 0);
  Char(13);
  EXPECT_EQ(Text(), "    FOR i = 1 TO 9\r\n");
}

TEST_F(InputTest, TypingOverASelectionUndoesInOneStep) {
  SetText("hello world");
  SetSelection(St().model, 0, 0, 5, 0);
  Char('J');
  EXPECT_EQ(Text(), "J world");
  EXPECT_EQ(St().model.caretCol(), 1);
  // The deletion of "hello" and the typed 'J' form one undo step.
  Send(WM_UNDO);
  EXPECT_EQ(Text(), "hello world");
}

TEST_F(InputTest, TypingABlankReCasesTheKeywordJustCompleted) {
  SetText("");
  Type("print x");
  EXPECT_EQ(Text(), "PRINT x");
  // With language 1 set, the same typing keeps "print" lower case.
  Send(EDM_SETLANGUAGE, 1, 0);
  SetText("");
  Type("print x");
  EXPECT_EQ(Text(), "print x");
}

TEST_F(InputTest, OverwriteModeReplacesTheCharacter) {
  SetText("abcd");
  Key(VK_INSERT);
  // Overwrite mode reports −1 when on and 0 when off.
  EXPECT_EQ(Send(EDM_GETOVERWRITE), -1);
  Caret(1, 0);
  Type("XY");
  EXPECT_EQ(Text(), "aXYd");
  // Column 4 is the end of "aXYd", so the character is appended there rather than replacing
  // anything.
  Caret(4, 0);
  Type("Z");
  EXPECT_EQ(Text(), "aXYdZ");
  viewer->SetFocus();
  Send(WM_SETFOCUS);
  // In overwrite mode the caret is one cell wide. In insert mode it is 2 pixels.
  EXPECT_EQ(GetCaretInfo().width, St().charWidth);  // a block caret
  Send(EDM_TOGGLEOVERWRITE);
  EXPECT_EQ(Send(EDM_GETOVERWRITE), 0);
  EXPECT_EQ(GetCaretInfo().width, 2);
}

TEST_F(InputTest, ScrollLockMakesTheArrowsScrollTheView) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "row\r\n";
  SetText(text);
  // Sets Scroll Lock's toggle state before the key press the viewer reads.
  SetKeyStateForTest(VK_SCROLL, false, true);
  Key(VK_SCROLL);
  ASSERT_TRUE(St().scrollLock);
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(St().model.firstLine, 2);
  EXPECT_EQ(St().model.caretLine(), 0);
  Key(VK_NEXT);
  EXPECT_EQ(St().model.firstLine, 2 + St().model.visibleLines);
  EXPECT_EQ(St().model.caretLine(), 0);
  SetKeyStateForTest(VK_SCROLL, false, false);
  Key(VK_SCROLL);
  Key(VK_DOWN);
  EXPECT_EQ(St().model.caretLine(), 1);
}

TEST_F(InputTest, CaretKeys) {
  SetText("abcdef\r\nab\r\nabcdef\r\nhello world\r\nfoo(");
  Caret(5, 0);
  Key(VK_DOWN);
  EXPECT_EQ(St().model.caretCol(), 2);
  Key(VK_DOWN);
  EXPECT_EQ(St().model.caretCol(), 5);  // the preferred column comes back
  Key(VK_DOWN, MK_SHIFT);
  // Shift+Down from (5, 2) to (5, 3) selects "f\r\nhello".
  EXPECT_EQ(Selected(), "f\r\nhello");
  Key(VK_HOME);
  EXPECT_EQ(St().model.selLength(), 0);
  Key(VK_RIGHT, MK_CONTROL);
  EXPECT_EQ(St().model.caretCol(), 5);
  Caret(4, 4);
  // In "foo(", Ctrl+Left from column 4 stops first before "(" at column 3 and then at 0.
  Key(VK_LEFT, MK_CONTROL);
  EXPECT_EQ(St().model.caretCol(), 3);
  Key(VK_LEFT, MK_CONTROL);
  EXPECT_EQ(St().model.caretCol(), 0);
  // Left at column 0 wraps to the end of the previous line, column 11. Right at a line end wraps
  // forward.
  Key(VK_LEFT);
  EXPECT_EQ(St().model.caretLine(), 3);
  EXPECT_EQ(St().model.caretCol(), 11);
  Key(VK_RIGHT);
  EXPECT_EQ(St().model.caretLine(), 4);
  EXPECT_EQ(St().model.caretCol(), 0);
  Key(VK_END, MK_CONTROL);
  EXPECT_EQ(St().model.caretCol(), 4);
  Key(VK_HOME, MK_CONTROL);
  EXPECT_EQ(St().model.caretLine(), 0);
  Key(VK_NEXT);  // shorter than the window: to the last line, view stays
  EXPECT_EQ(St().model.caretLine(), 4);
  EXPECT_EQ(St().model.firstLine, 0);
  Key(VK_PRIOR);
  EXPECT_EQ(St().model.caretLine(), 0);
  // The auto-scroll timers act as Up and Down.
  Send(WM_TIMER, kScrollDownTimer);
  EXPECT_EQ(St().model.caretLine(), 1);
  Send(WM_TIMER, kScrollUpTimer);
  EXPECT_EQ(St().model.caretLine(), 0);
  // A timer id other than the two scroll timers moves nothing.
  Send(WM_TIMER, 99);
  EXPECT_EQ(St().model.caretLine(), 0);
}

TEST_F(InputTest, BackspaceAndDeleteJoinLinesAndKeepBookmarksRight) {
  SetText("\r\nnext\r\nthird");
  Send(EDM_TOGGLEBOOKMARK, 0, 1);
  Send(EDM_SETCARETLINE, 0);
  // An lParam of −1 marks the caret line, set to 0 just before.
  Send(EDM_TOGGLEBOOKMARK, 0, -1);  // line 0 too
  Caret(0, 0);
  Key(VK_DELETE);  // an empty line joins the next: the next line's mark stays
  EXPECT_EQ(Text(), "next\r\nthird");
  EXPECT_EQ(Send(EDM_GETBOOKMARK, 0, 0), 1);
  EXPECT_EQ(Send(EDM_GETBOOKMARKCOUNT), 1);

  Send(EDM_TOGGLEBOOKMARK, 0, 1);
  Caret(0, 1);
  Key(VK_BACK);  // the caret line's mark goes with its line break
  EXPECT_EQ(Text(), "nextthird");
  EXPECT_EQ(St().model.caretCol(), 4);
  EXPECT_EQ(Send(EDM_GETBOOKMARKCOUNT), 1);

  // Backspace at the very start and Delete at the very end beep once each and change nothing.
  int beeps = BeepCount();
  Caret(0, 0);
  Key(VK_BACK);
  EXPECT_EQ(BeepCount(), beeps + 1);
  Key(VK_END, MK_CONTROL);
  beeps = BeepCount();
  Key(VK_DELETE);
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_EQ(Text(), "nextthird");

  SetText("next third");
  Key(VK_END);
  // Ctrl+Backspace at the end removes the word "third" and keeps the blank before it.
  Key(VK_BACK, MK_CONTROL);
  EXPECT_EQ(Text(), "next ");
  SetText("ab cd");
  Caret(2, 0);
  Key(VK_BACK);
  EXPECT_EQ(Text(), "a cd");
  Key(VK_DELETE);
  EXPECT_EQ(Text(), "acd");
}

TEST_F(InputTest, ReadOnlyBlocksTypingAndEnter) {
  SetText("abc");
  Send(EDM_SETREADONLY, 1);
  Caret(1, 0);
  Type("xyz");
  Char(13);
  // wParam points to the new text and lParam is 1. In read-only mode the replacement, like the
  // typing, Enter and paste, must leave the text and the modified flag untouched.
  Send(EDM_REPLACESEL, reinterpret_cast<WPARAM>("q"), 1);
  SetClipboardText("pasted");
  Send(WM_PASTE);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Send(EDM_GETMODIFY), 0);
}

// Read-only: no key, drop, clear, paste, cut, undo or text command changes
// the text or its bookmarks; caret moves and selections still work.
TEST_F(InputTest, ReadOnlyTextKeepsItsBytesAndBookmarksWhateverIsDone) {
  // Each case rebuilds this text and then applies the selection given by the case, with the caret
  // at its second end.
  const std::string text = "first\r\nsecond line\r\n    third\r\nfourth\r\nlast";
  struct Case {
    const char* name;
    int c1, l1, c2, l2;  // selection, the caret at its second end
    std::function<void()> act;
  } cases[] = {
      {"Backspace at a line start", 0, 2, 0, 2, [&] { Key(VK_BACK); }},
      {"Backspace inside a line", 3, 1, 3, 1, [&] { Key(VK_BACK); }},
      {"Backspace over a selection", 1, 1, 4, 3, [&] { Key(VK_BACK); }},
      {"Ctrl+Backspace inside a line", 6, 1, 6, 1, [&] { Key(VK_BACK, MK_CONTROL); }},
      {"Ctrl+Backspace at a line start", 0, 2, 0, 2, [&] { Key(VK_BACK, MK_CONTROL); }},
      {"Delete inside a line", 1, 1, 1, 1, [&] { Key(VK_DELETE); }},
      {"Delete at a line end", 5, 0, 5, 0, [&] { Key(VK_DELETE); }},
      {"Delete at the end of the text", 4, 4, 4, 4, [&] { Key(VK_DELETE); }},
      {"Delete over a selection", 0, 0, 2, 2, [&] { Key(VK_DELETE); }},
      {"Tab", 2, 1, 2, 1, [&] { Char(9); }},
      {"Tab over a selection in a line", 1, 1, 4, 1, [&] { Char(9); }},
      {"Tab over lines", 0, 1, 3, 3, [&] { Char(9); }},
      {"Shift+Tab after blanks", 4, 2, 4, 2, [&] { Char(9, MK_SHIFT); }},
      {"Shift+Tab over lines", 0, 2, 3, 3, [&] { Char(9, MK_SHIFT); }},
      {"Enter", 2, 1, 2, 1, [&] { Char(13); }},
      {"a letter", 2, 1, 2, 1, [&] { Char('x'); }},
      {"a letter over a selection", 0, 0, 3, 1, [&] { Char('x'); }},
      {"Insert then a letter", 2, 1, 2, 1,
       [&] {
         Key(VK_INSERT);
         Char('x');
       }},
      {"Shift+Insert", 2, 1, 2, 1, [&] { Key(VK_INSERT, MK_SHIFT); }},
      {"WM_PASTE", 2, 1, 2, 1, [&] { Send(WM_PASTE); }},
      {"WM_CUT", 0, 1, 3, 2, [&] { Send(WM_CUT); }},
      {"WM_CLEAR", 0, 1, 3, 2, [&] { Send(WM_CLEAR); }},
      {"EDM_CLEAR of everything", 0, 0, 0, 0, [&] { Send(EDM_CLEAR, 1, 1); }},
      {"EDM_REPLACESEL", 0, 1, 3, 1, [&] { Send(EDM_REPLACESEL, reinterpret_cast<WPARAM>("new"), 1); }},
      {"EDM_UPPERCASE", 0, 0, 3, 3, [&] { Send(EDM_UPPERCASE, 0, -1); }},
      {"EDM_ANSITOOEM", 0, 0, 3, 3, [&] { Send(EDM_ANSITOOEM, 0, -1); }},
      {"indent block", 0, 0, 3, 3, [&] { Send(EDM_BLOCKCOMMAND, 0, 2); }},
      {"sort block", 0, 0, 3, 4, [&] { Send(EDM_BLOCKCOMMANDEX, 2, 0); }},
      {"Ctrl+U with the viewer's keys", 0, 0, 3, 3,
       [&] {
         Send(EDM_SETCTRLKEYS, 1);
         Char(21, MK_CONTROL);
       }},
      {"Ctrl+X with the viewer's keys", 0, 0, 3, 3,
       [&] {
         Send(EDM_SETCTRLKEYS, 1);
         Char(24, MK_CONTROL);
       }},
      {"undo", 2, 1, 2, 1,
       [&] {
         Send(EDM_UNDO, 0, 1);
         Send(WM_UNDO);
       }},
      {"drag and drop", 0, 1, 6, 1,
       [&] {
         Send(EDM_SETDRAGDROP, 1);
         Send(WM_MOUSEMOVE, 0, Cell(2, 1));
         Send(WM_LBUTTONDOWN, MK_LBUTTON, Cell(2, 1));
         Send(WM_MOUSEMOVE, MK_LBUTTON, Cell(3, 3));
         Send(WM_LBUTTONUP, 0, Cell(3, 3));
       }},
  };
  // The clipboard is filled once, so the paste cases have something to insert.
  SetClipboardText("pasted");
  for (const Case& c : cases) {
    // An edit made before the text became read-only gives undo something to do.
    Send(EDM_SETREADONLY, 0);
    SetText(text);
    Caret(0, 3);
    Char('!');
    const std::string before = Text();
    for (int line : {0, 2, 3, 4}) SetBookmark(St().model, line, true);
    Send(EDM_SETMODIFY, 0);
    Send(EDM_SETREADONLY, 1);
    SetSelection(St().model, c.c1, c.l1, c.c2, c.l2);
    // The caret is placed after the selection is set, at the selection's second end.
    St().model.SetCaret(c.c2, c.l2);
    c.act();
    EXPECT_EQ(Text(), before) << c.name;
    std::vector<int> marks;
    for (int line = 0; line <= St().model.lastLine(); ++line)
      if (Send(EDM_GETBOOKMARK, 0, line)) marks.push_back(line);
    EXPECT_EQ(marks, (std::vector<int>{0, 2, 3, 4})) << c.name;
    EXPECT_EQ(Send(EDM_GETMODIFY), 0) << c.name;
    // Some cases turn on the viewer's Ctrl keys or drag and drop. Both are switched off so the
    // next case starts plain.
    Send(EDM_SETCTRLKEYS, 0);
    Send(EDM_SETDRAGDROP, 0);
  }
  // Moving and selecting still work.
  Key(VK_HOME, MK_CONTROL);
  Key(VK_DOWN);
  Key(VK_END, MK_SHIFT);
  EXPECT_EQ(St().model.caretLine(), 1);
  EXPECT_EQ(GetEditorText(St().model, true), "second line");
}

TEST_F(InputTest, EscapeAndKeyReleasesNotifyTheParent) {
  SetText("abc");
  log.notes.clear();
  // Character 27 is Escape. It is reported to the parent as WM_COMMAND with IDCANCEL and is not
  // typed.
  Char(27);
  ASSERT_EQ(log.Count(WM_COMMAND), 1);
  EXPECT_EQ(log.notes.back().wp, static_cast<WPARAM>(IDCANCEL));
  EXPECT_EQ(Text(), "abc");
  Send(WM_KEYUP, 'A', 1);
  EXPECT_EQ(log.Count(WM_NOTIFY, NM_RETURN), 1);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, Cell(0, 0));
  EXPECT_EQ(log.Count(WM_NOTIFY, NM_RCLICK), 1);
  log.notes.clear();
  Key(VK_CAPITAL);
  // Caps Lock reports EDN_STATUSCHANGE with lParam 1.
  EXPECT_EQ(log.Status(1), 1);
}

TEST_F(InputTest, CtrlShortcutsOnlyWhenTheViewerHandlesThem) {
  SetText("abc def");
  // Character 1 is Ctrl+A. It selects nothing until EDM_SETCTRLKEYS hands the Ctrl keys to the
  // viewer, and then it selects all seven characters.
  Char(1, MK_CONTROL);
  EXPECT_EQ(St().model.selLength(), 0);
  Send(EDM_SETCTRLKEYS, 1);
  Char(1, MK_CONTROL);
  EXPECT_EQ(St().model.selLength(), 7);
  Char(21, MK_CONTROL);  // upper case
  EXPECT_EQ(Text(), "ABC DEF");
  Char(26, MK_CONTROL);  // undo
  EXPECT_EQ(Text(), "abc def");
  // Character 7 with Ctrl turns the grid lines on. Ctrl+F2 marks the caret line.
  Char(7, MK_CONTROL);
  EXPECT_TRUE(St().gridLines);
  Send(EDM_SETCARETLINE, 0);
  Key(VK_F2, MK_CONTROL);
  EXPECT_EQ(Send(EDM_GETBOOKMARK, 0, 0), 1);
}

TEST_F(InputTest, PasteNormalisesLineBreaksAndBytes) {
  struct Case {
    std::string clip;
    std::string text;
  };
  // LF, CR CR LF and a lone CR each become CRLF. A tab becomes four blanks and NUL becomes one
  // blank.
  const Case cases[] = {
      {"one\ntwo\nthree", "one\r\ntwo\r\nthree"},
      {std::string("a\r\r\nb"), "a\r\nb"},
      {"x\ry", "x\r\ny"},
      {std::string("t\tu\0v", 5), "t    u v"},
  };
  for (const Case& c : cases) {
    SetText("");
    SetClipboardText(c.clip);
    // If the clipboard cannot hold the embedded NUL, the case is skipped.
    if (GetClipboardText() != c.clip) continue;  // the clipboard cannot hold it
    Send(WM_PASTE);
    EXPECT_EQ(Text(), c.text);
  }
  // Pasting over a selection, then undo, restores the selection's text.
  SetText("keep this");
  SetClipboardText("that");
  SetSelection(St().model, 5, 0, 9, 0);
  Send(EDM_PASTE);
  EXPECT_EQ(Text(), "keep that");
  Send(WM_UNDO);
  EXPECT_EQ(Text(), "keep this");
}

TEST_F(InputTest, LongClipboardLinesAreWrappedAtTheirBlanks) {
  std::string clip;
  // 20000 × "word " is 100000 bytes on one line, longer than the 32767-byte limit checked below.
  for (int i = 0; i < 20000; ++i) clip += "word ";
  SetText("");
  SetClipboardText(clip);
  Send(WM_PASTE);
  EXPECT_GT(Send(EDM_GETLINECOUNT), 1);
  for (int k = 0; k <= St().model.lastLine(); ++k) EXPECT_LE(LineLength(St().model, k), 32767);
  // Each wrap turns one blank into a CRLF and so adds one byte. The length is therefore the
  // clipboard's size plus one byte per line after the first.
  EXPECT_EQ(Send(EDM_GETTEXTLENGTH), static_cast<LRESULT>(clip.size() + (St().model.lastLine()) * 1));
}

TEST_F(InputTest, CutCopyAndClear) {
  SetText("alpha beta");
  SetSelection(St().model, 0, 0, 6, 0);
  Send(WM_COPY);
  EXPECT_EQ(GetClipboardText(), "alpha ");
  Send(WM_CUT);
  EXPECT_EQ(Text(), "beta");
  EXPECT_EQ(GetClipboardText(), "alpha ");
  Send(EDM_HIDESEL);
  SetClipboardText("none");
  // EDM_HIDESEL is sent after the cut has left nothing selected.
  Send(WM_COPY);  // nothing selected: clipboard untouched
  EXPECT_EQ(GetClipboardText(), "none");
  Send(EDM_COPY);  // the whole text
  EXPECT_EQ(GetClipboardText(), "beta");
  Send(EDM_CLEAR, 1, 1);
  EXPECT_EQ(Text(), "");
  // Clearing everything is undone in one step.
  Send(EDM_UNDO, 0, 1);
  EXPECT_EQ(Text(), "beta");
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

// The same gestures as real input events, through the platform's
// translation into messages.
TEST_F(InputTest, RealInputEventsReachTheViewer) {
  SetText("hello world\r\nsecond");
  // +1 puts the press one pixel inside column 6. It goes through the platform's translation rather
  // than straight to the window procedure.
  SimulateMouse(viewer, MouseAction::Press, 15 + 6 * St().charWidth + 1, 2, MouseButton::Left, 0);
  SimulateMouse(viewer, MouseAction::Release, 15 + 6 * St().charWidth + 1, 2, MouseButton::Left, 0);
  EXPECT_EQ(St().model.caretCol(), 6);
  EXPECT_EQ(GetFocus(), viewer);
  SimulateKey(viewer, 'X', true, MK_SHIFT, "X");
  SimulateKey(viewer, 'X', false, MK_SHIFT);
  EXPECT_EQ(Text(), "hello Xworld\r\nsecond");
  SimulateKey(viewer, VK_DOWN, true, 0);
  SimulateKey(viewer, VK_DOWN, false, 0);
  EXPECT_EQ(St().model.caretLine(), 1);
  SimulateMouse(viewer, MouseAction::DoubleClick, 15 + 2 * St().charWidth, 2, MouseButton::Left, 0);
  SimulateMouse(viewer, MouseAction::Release, 15 + 2 * St().charWidth, 2, MouseButton::Left, 0);
  EXPECT_EQ(GetEditorText(St().model, true), "hello");
  // One −120 notch scrolls nothing, because both lines already fit.
  SimulateWheel(viewer, 50, 10, -120);
  EXPECT_EQ(St().model.firstLine, 0);  // two lines: nothing to scroll
}

// Delete and Home as the desktop sends them: Delete comes with the DEL
// character as its text, which must not be typed.
TEST_F(InputTest, RealDeleteKeyRemovesTheCharacterAndTypesNothing) {
  SetText("abc def");
  viewer->SetFocus();
  Caret(4, 0);
  auto press = [&](int vk, const std::string& text) {
    SimulateKey(viewer, vk, true, 0, text);
    SimulateKey(viewer, vk, false, 0);
  };
  press(VK_HOME, "");
  EXPECT_EQ(St().model.caretCol(), 0);
  // The DEL character that arrives with the Delete key must not be typed. Only one character is
  // removed and the caret stays at column 0.
  press(VK_DELETE, "\x7F");
  EXPECT_EQ(Text(), "bc def");
  EXPECT_EQ(St().model.caretCol(), 0);
  // Ctrl+Backspace deletes the word left of the caret and types nothing
  // either (its character, 127, is ignored).
  Caret(6, 0);
  SimulateKey(viewer, VK_BACK, true, MK_CONTROL, "\b");
  SimulateKey(viewer, VK_BACK, false, MK_CONTROL);
  EXPECT_EQ(Text(), "bc ");
}

// In a plain frame window, as the stand-alone viewer program has it, Tab and
// Shift+Tab are the viewer's and do not move the focus away.
TEST_F(InputTest, RealTabKeysIndentInAFrameWindow) {
  // A sibling with WS_TABSTOP gives the focus somewhere to go if Tab were treated as dialog
  // navigation.
  HWND other = CreateWindowEx(0, "VIEWERTESTPARENT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 450, 50, 20, parent, 7);
  viewer->SetStyle(viewer->Style() | WS_TABSTOP);
  SetText("ab\r\ncd\r\nef");
  viewer->SetFocus();
  Caret(1, 0);
  auto press = [&](WPARAM mk) {
    SimulateKey(viewer, VK_TAB, true, mk, "\t");
    SimulateKey(viewer, VK_TAB, false, mk);
    DoEvents();
  };
  press(0);
  EXPECT_EQ(GetFocus(), viewer);
  // From column 1, Tab pads with three blanks to column 4.
  EXPECT_EQ(Text(), "a   b\r\ncd\r\nef");
  // A selection over all three lines makes Tab indent each line by four. Shift+Tab then removes
  // those four blanks from every line.
  SetSelection(St().model, 0, 0, 1, 2);
  press(0);
  EXPECT_EQ(Text(), "    a   b\r\n    cd\r\n    ef");
  press(MK_SHIFT);
  EXPECT_EQ(GetFocus(), viewer);
  EXPECT_EQ(Text(), "a   b\r\ncd\r\nef");
  other->Destroy();
}

}  // namespace
}  // namespace viewer_test
