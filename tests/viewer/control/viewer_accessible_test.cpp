// What a screen reader reads of the viewer through Qt's accessibility API:
// its role and states, the text, caret and selection as offsets, text by
// line, character rectangles and the events as the caret and text move.
#include <QAccessible>

#include "platform/accessible.h"
#include "platform/window_host.h"
#include "viewer/control/viewer_fixture.h"
#include "viewer/model/text_store.h"

namespace viewer_test {
namespace {

// One recorded accessibility event, copied out of Qt's event object into plain fields so the tests
// can compare them later. Fields the event's type does not carry keep -1 or an empty string.
struct Event {
  QAccessible::Event type;
  QObject* object;
  int cursor;  // caret offset carried by text events, else -1
  int selStart, selEnd;
  QString removed, inserted;
  int position;
};

// The list lives in a function-local static so that the free function Record can reach it. It
// outlives each test, which is why SetUp clears it.
std::vector<Event>& Events() {
  static std::vector<Event> e;
  return e;
}

// The hook handed to SetAccessibleEventHookForTest. The three casts are separate checks, not
// else-if, so an event of a class derived from the cursor event also fills its caret offset.
void Record(QAccessibleEvent* ev) {
  // Positional init in field order: type and object from the event, then cursor -1, selection -1
  // and -1, no removed or inserted text, position -1.
  Event e{ev->type(), ev->object(), -1, -1, -1, {}, {}, -1};
  if (auto* c = dynamic_cast<QAccessibleTextCursorEvent*>(ev)) e.cursor = c->cursorPosition();
  if (auto* s = dynamic_cast<QAccessibleTextSelectionEvent*>(ev)) {
    e.selStart = s->selectionStart();
    e.selEnd = s->selectionEnd();
  }
  if (auto* u = dynamic_cast<QAccessibleTextUpdateEvent*>(ev)) {
    e.removed = u->textRemoved();
    e.inserted = u->textInserted();
    e.position = u->changePosition();
  }
  Events().push_back(e);
}

class AccessibleTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // Starts each test with no events left from the previous one.
    Events().clear();
  }
  void TearDown() override {
    // Removes Record before the base fixture tears the viewer down, so no test leaves the hook
    // installed.
    SetAccessibleEventHookForTest(nullptr);
    ViewerTest::TearDown();
  }
  // Qt's interface for the viewer's host object. Tests assert it is not null before using it.
  QAccessibleInterface* Acc() { return QAccessible::queryAccessibleInterface(viewer->host()); }
  QAccessibleTextInterface* TextAcc() {
    QAccessibleInterface* a = Acc();
    // Null when either the interface or its text part is absent.
    return a ? a->textInterface() : nullptr;
  }
  // Keeps only events of one type raised on the viewer's host, so events from the parent window or
  // other objects never count.
  std::vector<Event> Of(QAccessible::Event type) {
    std::vector<Event> out;
    for (const Event& e : Events())
      if (e.type == type && e.object == viewer->host()) out.push_back(e);
    return out;
  }
};

TEST_F(AccessibleTest, MultiLineTextWithReadOnlyAndFocusStates) {
  QAccessibleInterface* a = Acc();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_TRUE(a->state().multiLine);
  EXPECT_TRUE(a->state().focusable);
  EXPECT_FALSE(a->state().readOnly);
  // The state is read again on each call, so the same interface pointer shows the change at once.
  Send(EDM_SETREADONLY, 1);
  EXPECT_TRUE(a->state().readOnly);
  Send(EDM_SETREADONLY, 0);
  EXPECT_FALSE(a->state().readOnly);
  viewer->SetFocus();
  ASSERT_TRUE(viewer->HasFocus());
  EXPECT_TRUE(a->state().focused);
  parent->SetFocus();
  EXPECT_FALSE(a->state().focused);
  ASSERT_NE(a->textInterface(), nullptr);
}

TEST_F(AccessibleTest, TextIsTheLinesJoinedAndConverted) {
  // e acute and the euro sign in Windows-1252.
  SetText("caf\xE9\r\n\r\n\x80 5\r\nlast");
  QAccessibleTextInterface* t = TextAcc();
  ASSERT_NE(t, nullptr);
  const QString whole = QString::fromUtf8("caf\u00e9\n\n\u20ac 5\nlast");
  // The count is in UTF-16 units of the joined text: 4 + 2 + 3 + 1 + 4 = 14. Each CR LF counts as
  // one offset.
  EXPECT_EQ(t->characterCount(), whole.size());
  EXPECT_EQ(t->text(0, t->characterCount()), whole);
  // Offsets: é is 3, the breaks are 4 and 5, so the euro sign is 6 and the text stops before the
  // break at 9.
  EXPECT_EQ(t->text(6, 9), QString::fromUtf8("\u20ac 5"));
  // A negative start is clamped to 0.
  EXPECT_EQ(t->text(-3, 2), QStringLiteral("ca"));
  EXPECT_EQ(t->text(2, 7), QString::fromUtf8("f\u00e9\n\n\u20ac"));  // across the breaks
  // An end past the count is clamped, so the text runs from 10 to the end, "last".
  EXPECT_EQ(t->text(10, 99), QStringLiteral("last"));
  // A start after the end gives empty text.
  EXPECT_EQ(t->text(5, 3), QString());
}

TEST_F(AccessibleTest, CaretAndSelectionOffsetsFollowTheKeys) {
  SetText("abcdef\r\nab\r\nabcdef\r\nxyz");
  QAccessibleTextInterface* t = TextAcc();
  ASSERT_NE(t, nullptr);
  struct Step {
    int vk;
    WPARAM mk;
    int caret;             // offset after the key
    int selStart, selEnd;  // equal when nothing is selected
  };
  // Line starts: 0, 7, 10, 17.
  const Step steps[] = {
      {VK_RIGHT, 0, 1, 0, 0},          {VK_END, 0, 6, 0, 0},
      {VK_DOWN, 0, 9, 0, 0},           {VK_RIGHT, MK_SHIFT, 10, 9, 10},
      {VK_RIGHT, MK_SHIFT, 11, 9, 11}, {VK_UP, MK_SHIFT, 8, 8, 9},
      {VK_HOME, 0, 7, 0, 0},           {VK_END, MK_CONTROL, 20, 0, 0},
      {VK_LEFT, MK_SHIFT, 19, 19, 20}, {VK_HOME, MK_CONTROL, 0, 0, 0},
  };
  Caret(0, 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "key " << s.vk << " mk " << s.mk << " to " << s.caret);
    Key(s.vk, s.mk);
    EXPECT_EQ(t->cursorPosition(), s.caret);
    int start = -1, end = -1;
    // With nothing selected the test expects 0 and 0 here, not the -1 it started from.
    t->selection(0, &start, &end);
    EXPECT_EQ(t->selectionCount(), s.selStart != s.selEnd ? 1 : 0);
    EXPECT_EQ(start, s.selStart);
    EXPECT_EQ(end, s.selEnd);
  }
}

TEST_F(AccessibleTest, TextAroundAnOffsetByLineWordAndCharacter) {
  SetText("first line\r\nsecond one\r\nthird");
  QAccessibleTextInterface* t = TextAcc();
  ASSERT_NE(t, nullptr);
  struct Case {
    int offset;
    QAccessible::TextBoundaryType boundary;
    const char* at;
    const char* before;
    const char* after;
  };
  // Offsets: the lines start at 0, 11 and 22. Offset 13 is the "c" of "second", between "e" and
  // "o".
  const Case cases[] = {
      {0, QAccessible::LineBoundary, "first line\n", "", "second one\n"},
      {14, QAccessible::LineBoundary, "second one\n", "first line\n", "third"},
      {25, QAccessible::LineBoundary, "third", "second one\n", ""},
      {13, QAccessible::CharBoundary, "c", "e", "o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    int s = 0, e = 0;
    EXPECT_EQ(t->textAtOffset(c.offset, c.boundary, &s, &e), QString::fromUtf8(c.at));
    EXPECT_EQ(t->textBeforeOffset(c.offset, c.boundary, &s, &e), QString::fromUtf8(c.before));
    EXPECT_EQ(t->textAfterOffset(c.offset, c.boundary, &s, &e), QString::fromUtf8(c.after));
  }
  int s = 0, e = 0;
  // The word around 14 runs from the line start 11 to the space at 17.
  EXPECT_EQ(t->textAtOffset(14, QAccessible::WordBoundary, &s, &e), QStringLiteral("second"));
  EXPECT_EQ(s, 11);
  EXPECT_EQ(e, 17);
}

TEST_F(AccessibleTest, CharacterRectIsThePaintedCell) {
  std::string text;
  for (int k = 0; k < 40; ++k) text += "line " + std::to_string(k) + "\r\n";
  text += "..   W   ..";
  SetText(text);
  Caret(0, 0);
  QAccessibleTextInterface* t = TextAcc();
  ASSERT_NE(t, nullptr);
  // Bring the last line into view so that the rectangle must follow the
  // scrolled view.
  Send(EDM_MOVECARET, 0, 40);
  // The test needs the view scrolled, so that a rectangle ignoring the scroll would land on the
  // wrong row.
  ASSERT_GT(St().model.firstLine, 0);
  Caret(0, 39);  // the caret away from the row measured
  DoEvents();
  // The grab comes after DoEvents so that the scrolled view has been painted.
  const Image img = viewer->Grab();
  // The last line has no break and is 11 long, so it starts 11 before the end. Its W is at 5, and
  // 2 to 4 and 6 to 8 are spaces.
  const int lastStart = t->characterCount() - 11;
  const COLORREF back = St().clrTextBack;
  // Converts the rectangle's screen corner to client pixels and counts the pixels in the cell that
  // differ from the text background.
  auto inkIn = [&](int offset) {
    const QRect r = t->characterRect(offset);
    const POINT p = viewer->ScreenToClient(POINT{r.x(), r.y()});
    EXPECT_EQ(r.width(), St().charWidth);
    EXPECT_EQ(r.height(), St().lineHeight);
    int ink = 0;
    for (int y = p.y; y < p.y + r.height(); ++y)
      for (int x = p.x; x < p.x + r.width(); ++x) ink += At(img, x, y) != back ? 1 : 0;
    return ink;
  };
  EXPECT_GT(inkIn(lastStart + 5), 0);  // the W
  for (int blank : {2, 3, 4, 6, 7, 8}) EXPECT_EQ(inkIn(lastStart + blank), 0) << blank;
  // And back from the point.
  const QRect w = t->characterRect(lastStart + 5);
  EXPECT_EQ(t->offsetAtPoint(w.center()), lastStart + 5);
  // One cell width right of the centre lands in the next character, 6.
  EXPECT_EQ(t->offsetAtPoint(w.center() + QPoint(St().charWidth, 0)), lastStart + 6);
}

TEST_F(AccessibleTest, BannersAndBookmarksReadAsTextAndAttributes) {
  // A message with a reply: its first line and the banner get bookmarks;
  // a bookmark toggled by hand reads the same.
  SetText("Subject\r\nbody\r\n'#### REPLY ####\r\nanswer\r\nend");
  MarkReplyLines(viewer);
  Send(EDM_TOGGLEBOOKMARK, 0, 4);
  QAccessibleTextInterface* t = TextAcc();
  ASSERT_NE(t, nullptr);
  struct Line {
    int offset;  // any offset in the line
    const char* text;
    int start, end;  // the attribute run: the line and its break
    bool bookmarked;
  };
  // Offsets 13 and 30 are line starts and belong to the line that starts there. "'#### REPLY ####"
  // is 16 long, so its run is 13 to 30.
  const Line lines[] = {
      {3, "Subject\n", 0, 8, true},    {10, "body\n", 8, 13, false}, {13, "'#### REPLY ####\n", 13, 30, true},
      {30, "answer\n", 30, 37, false}, {38, "end", 37, 40, true},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    int s = -1, e = -1;
    EXPECT_EQ(t->textAtOffset(l.offset, QAccessible::LineBoundary, &s, &e), QString::fromUtf8(l.text));
    // The run bounds are checked for plain lines too: s and e give the line and its break, whether
    // or not there is an attribute.
    EXPECT_EQ(t->attributes(l.offset, &s, &e), l.bookmarked ? QStringLiteral("bookmark:true;") : QString());
    EXPECT_EQ(s, l.start);
    EXPECT_EQ(e, l.end);
  }
}

TEST_F(AccessibleTest, CaretSelectionAndTextChangesAreAnnounced) {
  SetText("abc\r\ndef");
  Caret(0, 0);
  ASSERT_NE(TextAcc(), nullptr);
  SetAccessibleEventHookForTest(&Record);
  Key(VK_RIGHT);
  ASSERT_EQ(Of(QAccessible::TextCaretMoved).size(), 1u);
  EXPECT_EQ(Of(QAccessible::TextCaretMoved)[0].cursor, 1);
  EXPECT_TRUE(Of(QAccessible::TextSelectionChanged).empty());

  Key(VK_DOWN, MK_SHIFT);
  ASSERT_EQ(Of(QAccessible::TextSelectionChanged).size(), 1u);
  EXPECT_EQ(Of(QAccessible::TextSelectionChanged)[0].selStart, 1);
  EXPECT_EQ(Of(QAccessible::TextSelectionChanged)[0].selEnd, 5);
  EXPECT_EQ(Of(QAccessible::TextCaretMoved).back().cursor, 5);

  Events().clear();
  // The caret goes to 7. The selection collapses, which is announced with equal bounds, and no
  // text event is raised.
  Key(VK_END);  // the selection goes
  ASSERT_EQ(Of(QAccessible::TextSelectionChanged).size(), 1u);
  EXPECT_EQ(Of(QAccessible::TextSelectionChanged)[0].selStart, Of(QAccessible::TextSelectionChanged)[0].selEnd);
  EXPECT_TRUE(Of(QAccessible::TextUpdated).empty());

  Events().clear();
  Type("X");
  ASSERT_EQ(Of(QAccessible::TextUpdated).size(), 1u);
  // X is typed at the end of "def", offset 7.
  EXPECT_EQ(Of(QAccessible::TextUpdated)[0].position, 7);
  EXPECT_EQ(Of(QAccessible::TextUpdated)[0].removed, QString());
  EXPECT_EQ(Of(QAccessible::TextUpdated)[0].inserted, QStringLiteral("X"));

  Events().clear();
  SetText("new");
  ASSERT_EQ(Of(QAccessible::TextUpdated).size(), 1u);
  // Replacing the text reports the whole old text as removed, with its breaks as "\n".
  EXPECT_EQ(Of(QAccessible::TextUpdated)[0].removed, QStringLiteral("abc\ndefX"));
  EXPECT_EQ(Of(QAccessible::TextUpdated)[0].inserted, QStringLiteral("new"));

  // Another message of the same length and shape is a change too.
  Events().clear();
  SetText("old");
  ASSERT_EQ(Of(QAccessible::TextUpdated).size(), 1u);
  EXPECT_EQ(Of(QAccessible::TextUpdated)[0].removed, QStringLiteral("new"));
  EXPECT_EQ(Of(QAccessible::TextUpdated)[0].inserted, QStringLiteral("old"));

  // A key that changes nothing says nothing.
  Caret(0, 0);
  // Cleared after Caret so that only the key's own events would show.
  Events().clear();
  Key(VK_HOME);
  EXPECT_TRUE(Events().empty());
}

TEST_F(AccessibleTest, AReaderMovesTheCaretAndSelection) {
  SetText("abc\r\ndefgh\r\nij");
  QAccessibleTextInterface* t = TextAcc();
  ASSERT_NE(t, nullptr);
  t->setCursorPosition(6);
  EXPECT_EQ(St().model.caretLine(), 1);
  EXPECT_EQ(St().model.caretCol(), 2);
  EXPECT_EQ(St().model.selLength(), 0);
  t->setSelection(0, 2, 8);
  // Offsets 2 to 8 cover "c", the break at 3 and "defg" at 4 to 7. The model returns the break as
  // CR LF.
  EXPECT_EQ(GetEditorText(St().model, true), "c\r\ndefg");
  EXPECT_EQ(t->cursorPosition(), 8);
  t->addSelection(10, 8);  // backwards: the caret at the start
  // The reversed pair selects 8..10, "h" and its break, and replaces the earlier selection.
  EXPECT_EQ(GetEditorText(St().model, true), "h\r\n");
  EXPECT_EQ(t->cursorPosition(), 8);
  t->removeSelection(0);
  EXPECT_EQ(t->selectionCount(), 0);
  EXPECT_EQ(t->cursorPosition(), 8);
  t->setCursorPosition(500);  // clamped to the end
  EXPECT_EQ(t->cursorPosition(), t->characterCount());
}

TEST_F(AccessibleTest, ReaderEditsGoThroughUndoAndNotWhileReadOnly) {
  const std::string original = "one two\r\nthree";
  struct Edit {
    const char* what;
    int start, end;
    QString text;  // empty: delete
    bool insert;
    const char* after;
  };
  // Offsets: the break is 7 and "three" starts at 8. Deleting 6..10 removes "o", the break, "t"
  // and "h". Text inserted with "\n" is stored with CR LF. The euro sign is stored as the
  // Windows-1252 byte.
  const Edit edits[] = {
      {"insert", 3, 3, QStringLiteral(" and"), true, "one and two\r\nthree"},
      {"insert lines", 8, 8, QStringLiteral("x\ny"), true, "one two\r\nx\r\nythree"},
      {"delete across a break", 6, 10, QString(), false, "one twree"},
      {"replace", 4, 7, QString::fromUtf8("\u20ac"), false, "one \x80\r\nthree"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    SetText(original);
    QAccessibleInterface* a = Acc();
    ASSERT_NE(a, nullptr);
    QAccessibleEditableTextInterface* ed = a->editableTextInterface();
    ASSERT_NE(ed, nullptr);
    Events().clear();
    SetAccessibleEventHookForTest(&Record);
    if (e.insert)
      ed->insertText(e.start, e.text);
    else if (e.text.isEmpty())
      ed->deleteText(e.start, e.end);
    else
      ed->replaceText(e.start, e.end, e.text);
    EXPECT_EQ(Text(), e.after);
    // The reader's own edit is announced: it cannot tell what its call did.
    EXPECT_EQ(Of(QAccessible::TextUpdated).size(), 1u);
    SetAccessibleEventHookForTest(nullptr);
    // One undo brings back the original, so each reader edit is a single undo step. The hook is
    // already off, so the undo's events are not recorded.
    Send(WM_UNDO);
    EXPECT_EQ(Text(), original);
  }
  Send(EDM_SETREADONLY, 1);
  // While read-only the viewer offers no editable interface at all.
  EXPECT_EQ(Acc()->editableTextInterface(), nullptr);
}

}  // namespace
}  // namespace viewer_test
