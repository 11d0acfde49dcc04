// The viewer's message interface: creation and fonts, offsets and the
// selection, text access, bookmarks, option setters and their refresh
// quirks, and messages carrying bad values.
#include <cstring>

#include "platform/application.h"
#include "platform/clipboard.h"
#include "viewer/control/viewer_fixture.h"
#include "viewer/model/text_store.h"

namespace viewer_test {
namespace {

// Reads each getter right after the fixture has made the viewer, before any setter runs.
// WM_GETDLGCODE is expected to ask for all keys only when lParam is nonzero: 0 with lParam 0,
// DLGC_WANTALLKEYS with lParam 1.
TEST_F(ViewerTest, CreationGivesTheDocumentedDefaults) {
  const ViewerState& st = St();
  EXPECT_EQ(Send(EDM_GETLANGUAGE), 2);
  EXPECT_EQ(Send(EDM_GETKEYWORDCASE), 1);
  EXPECT_EQ(Send(EDM_GETMARGIN), 15);
  EXPECT_EQ(Send(EDM_GETTABSIZE), 4);
  EXPECT_EQ(Send(EDM_GETAUTOINDENT), 1);
  EXPECT_EQ(Send(EDM_GETCLAMPCARET), 1);
  EXPECT_EQ(Send(EDM_GETSYNTAXCOLOR), 1);
  EXPECT_EQ(Send(EDM_GETLINECOUNT), 1);
  EXPECT_EQ(Send(EDM_GETCOMMENTCOLOR), static_cast<LRESULT>(RGB(0, 128, 0)));
  EXPECT_EQ(Send(EDM_GETKEYWORDCOLOR), static_cast<LRESULT>(RGB(0, 0, 255)));
  EXPECT_EQ(Send(EDM_GETDIRECTIVECOLOR), static_cast<LRESULT>(RGB(192, 0, 128)));
  EXPECT_EQ(st.scrollTipLabel, "Line");
  EXPECT_GT(st.charWidth, 2);
  EXPECT_GT(st.lineHeight, 5);
  EXPECT_EQ(Send(WM_GETDLGCODE, 0, 0), 0);
  EXPECT_EQ(Send(WM_GETDLGCODE, 0, 1), DLGC_WANTALLKEYS);
}

// Sends WM_SETFONT twice, first with the stock GUI font and then with a null wParam. The test
// expects neither call to change the character width, the line height or the face, which stays
// Courier New.
TEST_F(ViewerTest, StockGuiFontLeavesTheFontAndMetricsAlone) {
  const int cw = St().charWidth, lh = St().lineHeight;
  const Font* before = reinterpret_cast<const Font*>(Send(WM_GETFONT));
  ASSERT_NE(before, nullptr);
  const Font gui = Font::Stock(DEFAULT_GUI_FONT);
  Send(WM_SETFONT, reinterpret_cast<WPARAM>(&gui), 1);
  Send(WM_SETFONT, 0, 1);
  EXPECT_EQ(St().charWidth, cw);
  EXPECT_EQ(St().lineHeight, lh);
  EXPECT_EQ(reinterpret_cast<const Font*>(Send(WM_GETFONT))->Face(), "Courier New");
}

// Comparing the widths of a narrow 'i' and a wide 'W' shows that the font used for an unknown face
// is fixed-pitch.
TEST_F(ViewerTest, MissingFaceFallsBackToFixedPitch) {
  const Font f = SetEdm32editFont(viewer, "No Such Face Anywhere", 12, 0, false, false);
  EXPECT_TRUE(f.Metrics().fixedPitch);
  EXPECT_EQ(f.CharWidth('i'), f.CharWidth('W'));
  // An empty face or a foreign window changes nothing.
  const int cw = St().charWidth;
  SetEdm32editFont(viewer, "", 40, 0, false, false);
  EXPECT_EQ(St().charWidth, cw);
  EXPECT_TRUE(SetEdm32editFont(parent, "Courier New", 9, 0, false, false).IsNull());
  EXPECT_TRUE(SetEdm32editFont(nullptr, "Courier New", 9, 0, false, false).IsNull());
}

TEST_F(ViewerTest, SelectionByOffsets) {
  SetText("abc\r\ndef");
  Send(EDM_SETSEL, 0, 5);
  EXPECT_EQ(St().model.selStartCol(), 0);
  EXPECT_EQ(St().model.selEndCol(), 0);
  EXPECT_EQ(St().model.selEndLine(), 1);
  EXPECT_EQ(St().model.caretLine(), 1);
  EXPECT_EQ(Send(EDM_GETSELLENGTH), 5);
  EXPECT_EQ(Send(EDM_GETSELENDOFFSET), 5);

  Caret(1, 0);
  // An end of -1 selects the whole 8 bytes (3 + 2 + 3).
  Send(EDM_SETSEL, 0, -1);  // all, caret stays
  EXPECT_EQ(Send(EDM_GETSELLENGTH), 8);
  EXPECT_EQ(St().model.caretCol(), 1);
  EXPECT_EQ(St().model.caretLine(), 0);

  // A start of -1 clears the selection.
  Send(EDM_SETSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(Send(EDM_GETSELLENGTH), 0);

  // Offsets past the text are held to its end.
  Send(EDM_SETSEL, 2, 100000);
  EXPECT_EQ(St().model.selEndLine(), 1);
  EXPECT_LE(St().model.selEndCol(), 3);
  Send(EDM_SETCARETOFFSET, 5);
  EXPECT_EQ(Send(EDM_GETCARETOFFSET), 5);
  EXPECT_EQ(St().model.caretCol(), 0);
  EXPECT_EQ(St().model.caretLine(), 1);
}

// "abc\r\ndefgh" is 10 bytes. EDM_GETTEXT copies only when lParam equals that length exactly, and
// the 'x' fill shows which bytes were written.
TEST_F(ViewerTest, TextAndLineLengths) {
  SetText("abc\r\ndefgh");
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(Send(EDM_GETTEXT, reinterpret_cast<WPARAM>(buf), 9), 0);
  EXPECT_EQ(buf[0], 'x');  // wrong size: nothing copied
  Send(EDM_GETTEXT, reinterpret_cast<WPARAM>(buf), 10);
  EXPECT_EQ(std::string(buf, 10), "abc\r\ndefgh");
  EXPECT_EQ(buf[10], 'x');  // no terminator
  // A null buffer copies nothing and returns 0.
  EXPECT_EQ(Send(EDM_GETTEXT, 0, 10), 0);

  EXPECT_EQ(Send(EDM_GETLINELENGTH, 0), 3);
  EXPECT_EQ(Send(EDM_GETLINELENGTH, 2), 5);
  EXPECT_EQ(Send(EDM_GETLINELENGTH, 99), 5);
  EXPECT_EQ(Send(EDM_GETLINELENGTH, static_cast<WPARAM>(-7)), 3);
}

// Six one-letter lines, indices 0 to 5. EDM_GOTOLINE returns the line it lands on.
TEST_F(ViewerTest, GoToLineEdges) {
  SetText("a\r\nb\r\nc\r\nd\r\ne\r\nf");
  Send(EDM_SETCARETLINE, 5);
  EXPECT_EQ(Send(EDM_GOTOLINE, 0), 5);  // next line, held at the last
  Send(EDM_SETCARETLINE, 0);
  EXPECT_EQ(Send(EDM_GOTOLINE, static_cast<WPARAM>(-1)), 0);
  Send(EDM_SETCARETLINE, 4);
  EXPECT_EQ(Send(EDM_GOTOLINE, 1), 0);
  EXPECT_EQ(St().model.firstLine, 0);
  // A far-off line is held to the last line, 5, with the caret at column 0.
  EXPECT_EQ(Send(EDM_GOTOLINE, 1000), 5);
  EXPECT_EQ(St().model.caretCol(), 0);
}

TEST_F(ViewerTest, BookmarksWrapWithABeep) {
  SetText("one\r\ntwo\r\nthree\r\nfour");
  int beeps = BeepCount();
  Send(EDM_NEXTBOOKMARK);
  EXPECT_EQ(BeepCount(), beeps);  // none anywhere: no beep, no move
  EXPECT_EQ(St().model.caretLine(), 0);

  Send(EDM_SETCARETLINE, 2);
  Send(EDM_TOGGLEBOOKMARK, 0, 0);
  EXPECT_EQ(Send(EDM_GETBOOKMARK, 0, 2), 1);
  EXPECT_EQ(Send(EDM_GETBOOKMARKCOUNT), 1);
  beeps = BeepCount();
  // When the only bookmark is the caret's own line, next wraps around to it and beeps once.
  Send(EDM_NEXTBOOKMARK);
  EXPECT_EQ(St().model.caretLine(), 2);
  EXPECT_EQ(BeepCount(), beeps + 1);

  Send(EDM_TOGGLEBOOKMARK, 0, 3);
  Send(EDM_SETCARETLINE, 0);
  beeps = BeepCount();
  Send(EDM_NEXTBOOKMARK);
  EXPECT_EQ(St().model.caretLine(), 2);
  Send(EDM_NEXTBOOKMARK);
  EXPECT_EQ(St().model.caretLine(), 3);
  Send(EDM_PREVBOOKMARK);
  EXPECT_EQ(St().model.caretLine(), 2);
  EXPECT_EQ(BeepCount(), beeps);
  Send(EDM_PREVBOOKMARK);  // wraps to the last one
  EXPECT_EQ(St().model.caretLine(), 3);
  EXPECT_EQ(BeepCount(), beeps + 1);

  // Lines outside the text are ignored.
  Send(EDM_TOGGLEBOOKMARK, 0, 999);
  // The line index for EDM_GETBOOKMARK goes in lParam. Indices past the end or below zero read as
  // not marked.
  EXPECT_EQ(Send(EDM_GETBOOKMARK, 0, 999), 0);
  EXPECT_EQ(Send(EDM_GETBOOKMARK, 0, -5), 0);
  Send(EDM_CLEARBOOKMARKS);
  EXPECT_EQ(Send(EDM_GETBOOKMARKCOUNT), 0);
}

TEST_F(ViewerTest, ReplyLinesAreBookmarked) {
  SetText("http://x\r\nhello\r\n## REPLY ##\r\nthere");
  MarkReplyLines(viewer);
  EXPECT_EQ(Send(EDM_GETBOOKMARK, 0, 0), 1);
  EXPECT_EQ(Send(EDM_GETBOOKMARK, 0, 1), 0);
  EXPECT_EQ(Send(EDM_GETBOOKMARK, 0, 2), 1);
}

// Which setters refresh (one EDN_STATUSCHANGE with lParam 1) for which lParam.
TEST_F(ViewerTest, SettersRefreshOnlyWhenTheirLParamAsks) {
  // refreshes is the number of EDN_STATUSCHANGE notices with lParam 1 that one send must produce.
  struct Case {
    UINT msg;
    LPARAM lp;
    int refreshes;
  };
  const Case cases[] = {
      {EDM_SETLANGUAGE, 0, 0},       {EDM_SETLANGUAGE, 1, 1},       {EDM_SETCOMMENTMODE, 0, 1},
      {EDM_SETGRIDLINES, 0, 1},      {EDM_SETKEYWORDCASE, 0, 0},    {EDM_SETKEYWORDCASE, 1, 1},
      {EDM_SETSHOWWHITESPACE, 0, 1}, {EDM_SETSHOWWHITESPACE, 1, 0}, {EDM_SETSYNTAXCOLOR, 0, 1},
      {EDM_SETSYNTAXCOLOR, 1, 0},    {EDM_SETWORDWRAP, 1, 0},       {EDM_SETSCROLLTIP, 1, 0},
      {EDM_SETWORDSELECT, 1, 0},     {EDM_SETDRAGDROP, 1, 0},       {EDM_SETTABSIZE, 0, 0},
      {EDM_SETTABSIZE, 1, 1},        {EDM_SETMARGIN, 0, 0},         {EDM_SETMARGIN, 1, 1},
      {EDM_SETTEXTCOLOR, 0, 0},      {EDM_SETTEXTCOLOR, 1, 1},      {EDM_SETBOOKMARKCOLOR, 0, 0},
      {EDM_SETBOOKMARKCOLOR, 1, 1},
  };
  viewer->SetFocus();  // so that a refresh's SetFocus adds no focus notices
  for (const Case& c : cases) {
    // Margin, tab size and language get the values CreationGivesTheDocumentedDefaults reads back
    // (15, 4, 2); every other setter gets 1. A refresh therefore depends on lParam, not on a
    // changed setting.
    const WPARAM value = c.msg == EDM_SETMARGIN ? 15 : c.msg == EDM_SETTABSIZE ? 4 : c.msg == EDM_SETLANGUAGE ? 2 : 1;
    // Clearing the log first makes Status(1) count only this message's notices.
    log.notes.clear();
    Send(c.msg, value, c.lp);
    EXPECT_EQ(log.Status(1), c.refreshes) << "message " << c.msg << " lParam " << c.lp;
  }
  // The getters read back what the setters stored.
  Send(EDM_SETGRIDCOLOR, RGB(1, 2, 3), 0);
  EXPECT_EQ(Send(EDM_GETGRIDCOLOR), static_cast<LRESULT>(RGB(1, 2, 3)));
  Send(EDM_SETTEXTBKCOLOR, RGB(9, 8, 7), 0);
  EXPECT_EQ(Send(EDM_GETTEXTBKCOLOR), static_cast<LRESULT>(RGB(9, 8, 7)));
  // With lParam 0 EDM_USERVALUE returns 0. With lParam 1 it returns the wParam, 77.
  EXPECT_EQ(Send(EDM_USERVALUE, 77, 0), 0);
  EXPECT_EQ(Send(EDM_USERVALUE, 77, 1), 77);
}

// With clamping off, the caret can sit at column 10, past the end of "abc". Turning clamping on
// pulls it back at once to column 3, the line's length.
TEST_F(ViewerTest, ClampCaretPullsTheCaretBackToTheLineEnd) {
  SetText("abc");
  Send(EDM_SETCLAMPCARET, 0);
  Caret(10, 0);
  EXPECT_EQ(St().model.caretCol(), 10);
  Send(EDM_SETCLAMPCARET, 1);
  EXPECT_EQ(St().model.caretCol(), 3);
}

// SetFocus followed by an explicit WM_SETFOCUS makes the viewer own the caret. Read-only drops the
// caret immediately, but leaving read-only does not restore it; only the next WM_SETFOCUS does.
TEST_F(ViewerTest, ReadOnlyDropsTheCaretAtOnceAndGetsItBackOnFocus) {
  viewer->SetFocus();
  Send(WM_SETFOCUS);
  EXPECT_EQ(GetCaretInfo().owner, viewer);
  Send(EDM_SETREADONLY, 1);
  EXPECT_NE(GetCaretInfo().owner, viewer);
  Send(EDM_SETREADONLY, 0);
  EXPECT_NE(GetCaretInfo().owner, viewer);
  Send(WM_SETFOCUS);
  EXPECT_EQ(GetCaretInfo().owner, viewer);
}

TEST_F(ViewerTest, LoadFileReadsAndReportsMissingFiles) {
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/viewer_load.bas";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("sub a\n\tx = 1\nend sub\n", f);
  std::fclose(f);
  // The language is set to 1 before the load so the later check can show that loading leaves it at
  // 2.
  Send(EDM_SETLANGUAGE, 1, 0);
  // The file has three newline-ended lines. The load is expected to return 27, to count 4 lines
  // (the empty one after the last break included) and to leave the text unmodified.
  EXPECT_EQ(Send(EDM_LOADFILE, reinterpret_cast<WPARAM>(path.c_str()), 0), 27);
  EXPECT_EQ(Send(EDM_GETLANGUAGE), 2);
  EXPECT_EQ(Send(EDM_GETLINECOUNT), 4);
  EXPECT_EQ(Send(EDM_GETMODIFY), 0);
  const std::string missing = dir + "/no_such_file.txt";
  // A missing file returns -1 and leaves the text empty.
  EXPECT_EQ(Send(EDM_LOADFILE, reinterpret_cast<WPARAM>(missing.c_str()), 0), -1);
  EXPECT_EQ(Send(EDM_GETTEXTLENGTH), 0);
  EXPECT_EQ(Send(EDM_LOADFILE, 0, 0), 0);  // no path only clears
  EXPECT_EQ(Send(EDM_LOADFILE, reinterpret_cast<WPARAM>(""), 0), 0);
  std::remove(path.c_str());
}

TEST_F(ViewerTest, NullPointersAndStrayValuesAreHarmless) {
  SetText("abc\r\ndef");
  Send(EDM_REPLACESEL, 0, 1);
  // A null keyword pointer answers 0. The other two checks show that keyword matching is
  // case-sensitive: "PRINT" matches and "print" does not.
  EXPECT_EQ(Send(EDM_ISKEYWORD, 0, 0), 0);
  EXPECT_EQ(Send(EDM_ISKEYWORD, 0, reinterpret_cast<LPARAM>("PRINT")), 1);
  EXPECT_EQ(Send(EDM_ISKEYWORD, 0, reinterpret_cast<LPARAM>("print")), 0);
  Send(EDM_SETCARETLINE, 500);
  EXPECT_EQ(St().model.caretLine(), 1);
  Send(EDM_SETSELSTARTLINE, static_cast<WPARAM>(-3));
  EXPECT_EQ(St().model.selStartLine(), 0);
  Send(EDM_SETFIRSTLINE, 1000, 1);
  EXPECT_LE(St().model.firstLine, 1);
  Send(EDM_SETFIRSTCOL, static_cast<WPARAM>(-50), 1);
  EXPECT_EQ(St().firstCol, 0);
  Send(EDM_SETMARGIN, static_cast<WPARAM>(-100), 1);
  EXPECT_GE(St().marginWidth, 0);
  Send(EDM_MOVECARET, static_cast<WPARAM>(-4), 99);
  EXPECT_EQ(St().model.caretLine(), 1);
  EXPECT_EQ(St().model.caretCol(), 0);
  // Far-away columns neither overflow pixel positions nor paint forever.
  Send(EDM_SETCLAMPCARET, 0);
  // 0x7FFFFFF0 is close to the int maximum, so multiplying it by a character width cannot fit an
  // int. The test expects the caret column to be held at kMaxColumn or below after a refresh.
  Send(EDM_SETCARETCOL, 0x7FFFFFF0);
  Send(EDM_SETSELSTARTCOL, 0);
  Send(EDM_SETSELSTARTLINE, 1);
  Send(EDM_SETSELENDCOL, 0x7FFFFFF0);
  Send(EDM_SETSELENDLINE, 1);
  Send(EDM_GETSELLENGTH);
  Send(EDM_REFRESH);
  EXPECT_LE(St().model.caretCol(), kMaxColumn);
  Send(EDM_SETCLAMPCARET, 1);
  Send(EDM_SELECTLINE, 99, 1);
  EXPECT_EQ(Send(EDM_GETSELLENGTH), 3);
  EXPECT_EQ(Text(), "abc\r\ndef");
}

// A selection set end by end counts as one at once: Copy takes it without
// anyone asking for its length first.
TEST_F(ViewerTest, SelectionSetEndByEndIsCopied) {
  SetText("abc\r\ndef");
  // "old" is put on the clipboard first, so a Copy that did nothing would show up as a stale
  // result.
  SetClipboardText("old");
  // Selection from (1, 0) to (2, 1): "bc", the break, then "de".
  Send(EDM_SETSELSTARTCOL, 1);
  Send(EDM_SETSELSTARTLINE, 0);
  Send(EDM_SETSELENDCOL, 2);
  Send(EDM_SETSELENDLINE, 1);
  Send(WM_COPY);
  EXPECT_EQ(GetClipboardText(), "bc\r\nde");
  // End offset 3 is the end of "abc", which shrinks the selection to "bc".
  Send(EDM_SETSELENDOFFSET, 3);
  Send(WM_COPY);
  EXPECT_EQ(GetClipboardText(), "bc");
}

TEST_F(ViewerTest, UndoMessagesBeepWhenThereIsNothingToDo) {
  SetText("abc");
  const int beeps = BeepCount();
  // Undo with an empty history beeps, and EM_CANUNDO then answers 0.
  Send(EDM_UNDO, 0, 1);
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_EQ(Send(EM_CANUNDO), 0);
  // The text is inserted at the caret, which is at column 0. The caret ends after "xy", and
  // EM_CANUNDO now answers -1.
  Send(EDM_REPLACESEL, reinterpret_cast<WPARAM>("xy"), 1);
  EXPECT_EQ(Text(), "xyabc");
  EXPECT_EQ(Send(EM_CANUNDO), -1);
  EXPECT_EQ(Send(EDM_GETUNDOCOUNT), 1);
  EXPECT_EQ(St().model.caretCol(), 2);
  Send(EDM_REPLACESEL, reinterpret_cast<WPARAM>("z"), 1);
  EXPECT_EQ(Text(), "xyzabc");
  EXPECT_EQ(St().model.caretCol(), 3);  // after a one-byte text too
  // Two undos remove both insertions and leave two redo steps; one redo brings back "xy".
  Send(EDM_UNDO, 0, 1);
  Send(EDM_UNDO, 0, 1);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Send(EDM_GETREDOCOUNT), 2);
  Send(EDM_REDO, 0, 1);
  EXPECT_EQ(Text(), "xyabc");
}

// A thumb drag creates the scroll tip, and a scroll timer is both recorded in the state and
// started. Destroying the viewer with both alive must remove the window and its editor state.
TEST_F(ViewerTest, DestroyingTheViewerWithATipAndTimerIsClean) {
  SetText(std::string(200, 'x'));
  Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0));
  St().scrollTimer = kScrollDownTimer;
  viewer->SetTimer(kScrollDownTimer, 10);
  viewer->Destroy();
  EXPECT_FALSE(IsWindow(viewer));
  EXPECT_EQ(GetEditorState(viewer), nullptr);
}

}  // namespace
}  // namespace viewer_test
