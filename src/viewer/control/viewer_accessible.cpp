// Viewer accessibility: how the viewer describes itself and its text to a
// screen reader, the reader's selection and edit requests, and the batching
// that tells the desktop once per message what changed.
#include <algorithm>
#include <string>

#include "platform/accessible.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/text_store.h"

namespace mirt {

using namespace platform;

// ---- Accessibility ------------------------------------------------------

// How the viewer describes itself: multi-line text, read-only while its
// text is.
LRESULT DescribeViewer(const ViewerState& st, AccInfo* info) {
  info->role = AccRole::Text;
  info->states |= ACC_MULTILINE | ACC_FOCUSABLE;
  if (st.model.readOnly) info->states |= ACC_READONLY;
  if (st.hwnd->HasFocus()) info->states |= ACC_FOCUSED;
  return 1;
}

namespace {

// Selection and caret as a screen reader asks for them.
void SelectForReader(ViewerState& st, int anchorLine, int anchorCol, int line, int col) {
  const int32_t last = st.model.lastLine();
  anchorLine = std::clamp(anchorLine, 0, last);
  line = std::clamp(line, 0, last);
  anchorCol = std::clamp(anchorCol, 0, LineLength(st.model, anchorLine));
  col = std::clamp(col, 0, LineLength(st.model, line));
  st.model.SetCaret(col, line);
  st.model.SetPreferredCol(col);
  if (anchorLine == line && anchorCol == col)
    HideSelection(st.model);
  else
    SetSelection(st.model, anchorCol, anchorLine, col, line);
  ScrollCaret(st);
  Refresh(st, false);
}

// An edit asked for by a screen reader: the span selected and replaced as a
// paste would, so that one undo step takes it back.
void ReplaceForReader(ViewerState& st, int line1, int col1, int line2, int col2, const std::string& bytes) {
  if (st.model.readOnly) return;
  std::string text;
  for (char c : bytes) {
    if (c == '\n') text += '\r';
    text += c;
  }
  SelectForReader(st, line1, col1, line2, col2);
  ReplaceSel(st, text.c_str(), false);
  Refresh(st, false);
}

}  // namespace

// The lines, caret, selection and cell grid for the text interface. A
// bookmarked line says so as a text attribute of its characters.
LRESULT DescribeViewerText(ViewerState& st, AccText* text) {
  const EditorState& m = st.model;
  ViewerState* sp = &st;
  text->select = [sp](int al, int ac, int l, int c) {
    AnnounceBatch batch(*sp);
    SelectForReader(*sp, al, ac, l, c);
  };
  if (!m.readOnly)
    text->replace = [sp](int l1, int c1, int l2, int c2, const std::string& bytes) {
      AnnounceBatch batch(*sp);
      ReplaceForReader(*sp, l1, c1, l2, c2, bytes);
    };
  text->lineCount = m.lastLine() + 1;
  text->line = [&m](int k) { return std::string(LineView(m, k)); };
  text->lineLength = [&m](int k) { return static_cast<int>(LineLength(m, k)); };
  text->bookmarked = [&m](int k) { return IsBookmarked(m, k); };
  text->caretLine = m.caretLine();
  text->caretCol = m.caretCol();
  if (m.selLength() != 0) {
    text->anchorLine = m.selStartLine();
    text->anchorCol = m.selStartCol();
    text->endLine = m.selEndLine();
    text->endCol = m.selEndCol();
  }
  text->charWidth = st.charWidth;
  text->lineHeight = st.lineHeight;
  text->firstLine = m.firstLine;
  text->originX = st.textX;
  text->originY = 0;
  return 1;
}

namespace {

ViewerState::HitsKey TextKeyOf(const ViewerState& st) {
  ViewerState::HitsKey k;
  k.textRevision = st.model.textRevision();
  return k;
}

}  // namespace

// Announces the differences of caret, selection and text from what the
// desktop was last told; when silent, only takes them as told. What changed
// while nobody listened is taken silently before the next change, so that a
// listener is told of that change alone.
void AnnounceChanges(ViewerState& st, bool silent) {
  if (!AccessibleEventsWanted() || !IsWindow(st.hwnd)) return;
  const EditorState& m = st.model;
  ViewerState::Announced& was = st.announced;
  const ViewerState::HitsKey text = TextKeyOf(st);
  const bool textChanged = !(text == was.text) || st.textLoads != was.textLoads;
  const bool caretMoved = m.caretLine() != was.caretLine || m.caretCol() != was.caretCol;
  const bool selChanged =
      m.selLength() != was.selLength ||
      (m.selLength() != 0 && (m.selStartLine() != was.selStartLine || m.selStartCol() != was.selStartCol ||
                            m.selEndLine() != was.selEndLine || m.selEndCol() != was.selEndCol));
  was = ViewerState::Announced{m.caretLine(), m.caretCol(),  m.selStartLine(), m.selStartCol(), m.selEndLine(),
                               m.selEndCol(), m.selLength(), text,           st.textLoads};
  if (silent) {
    if (textChanged) ResetAccessibleText(st.hwnd);
    return;
  }
  if (textChanged) NotifyAccessibleTextEvent(st.hwnd, AccTextEvent::TextChanged);
  if (selChanged) NotifyAccessibleTextEvent(st.hwnd, AccTextEvent::SelectionChanged);
  if (caretMoved) NotifyAccessibleTextEvent(st.hwnd, AccTextEvent::CaretMoved);
}


}  // namespace mirt
