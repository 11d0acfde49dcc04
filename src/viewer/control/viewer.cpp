// EDM32EDIT: the window procedure, creation, fonts, option and query
// messages, bookmarks and notifications. Painting is in viewer_paint.cpp,
// caret, mouse and keyboard in viewer_input.cpp.
#include "viewer/control/viewer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/sys_colors.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/caret_moves.h"
#include "viewer/model/text_commands.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace mirt {

using namespace platform;

namespace {

const char kClassName[] = "EDM32EDIT";

int ClampLine(const ViewerState& st, int line) { return std::clamp(line, 0, st.model.lastLine()); }

// Offsets from callers are clamped to the text.
void ToPosition(const ViewerState& st, LPARAM offset, int32_t* col, int32_t* line) {
  OffsetToPosition(st.model, static_cast<int64_t>(offset), col, line);
}

void SendErrSpace(ViewerState& st) {
  SendMessage(st.hwndParent, WM_COMMAND, MAKEWPARAM(st.ctrlId, EN_ERRSPACE), HandleToParam(st.hwnd));
}

void DropCaret(ViewerState& st) {
  if (GetCaretInfo().owner == st.hwnd) {
    st.hwnd->HideCaret();
    st.hwnd->DestroyCaret();
  }
}

void SetReadOnly(ViewerState& st, bool on) {
  st.model.readOnly = on;
  if (on) {
    DropCaret(st);
    st.cursorText = Cursor::Standard(StdCursor::Arrow);
  } else {
    st.cursorText = Cursor::Standard(StdCursor::IBeam);
  }
  st.shownCursor = nullptr;  // the text cursor changed under the same field
}

// After a new text: caret, selection and view at the top.
void ResetView(ViewerState& st) {
  st.model.SetCaret(0, 0);
  st.model.SetPreferredCol(0);
  st.model.firstLine = 0;
  st.model.paintHint = PaintHint::kFull;
  HideSel(st, false);
}

LRESULT LoadFileMessage(ViewerState& st, const char* path, LPARAM lp) {
  const std::string p = path ? std::string(path) : std::string();
  LoadResult r = LoadFile(st.model, p);
  st.hitsStale = true;
  ++st.textLoads;
  if (r.madeReadOnly) SetReadOnly(st, true);
  if (r.outOfSpace) SendErrSpace(st);
  ResetView(st);
  st.model.modified = false;
  Refresh(st, lp != 0);
  return static_cast<LRESULT>(r.length);
}

void FindBookmark(ViewerState& st, bool next, int start) {
  const int last = st.model.lastLine();
  int found = -1;
  if (next) {
    for (int k = std::max(start + 1, 0); k <= last; ++k)
      if (IsBookmarked(st.model, k)) {
        found = k;
        break;
      }
  } else {
    for (int k = std::min(start - 1, last); k >= 0; --k)
      if (IsBookmarked(st.model, k)) {
        found = k;
        break;
      }
  }
  if (found < 0) {
    if (next) {
      for (int k = 0; k <= last; ++k)
        if (IsBookmarked(st.model, k)) {
          found = k;
          break;
        }
    } else {
      for (int k = last; k >= 0; --k)
        if (IsBookmarked(st.model, k)) {
          found = k;
          break;
        }
    }
    if (found < 0) return;
    MessageBeep(0xFFFFFFFF);
  }
  st.model.SetCaret(0, found);
  st.model.firstLine = std::min(found, std::max(st.model.lastLine() - st.model.visibleLines + 1, 0));
  HideSel(st, false);
  st.model.paintHint = PaintHint::kFull;
  Refresh(st, true);
}

int BookmarkCount(const ViewerState& st) {
  int n = 0;
  for (int k = 0; k <= st.model.lastLine(); ++k) n += IsBookmarked(st.model, k) ? 1 : 0;
  return n;
}

bool IsStockFont(const Font* f) {
  return f->impl() == Font::Stock(DEFAULT_GUI_FONT).impl() || f->impl() == Font::Stock(ANSI_VAR_FONT).impl();
}

LRESULT ColourMessage(ViewerState& st, UINT msg, WPARAM wp, LPARAM lp) {
  const bool set = msg < 1250;
  COLORREF* field = nullptr;
  switch (set ? msg : msg - 50) {
    case EDM_SETGRIDCOLOR: field = &st.clrGrid; break;
    case EDM_SETASMCOLOR: field = &st.syntax.clrAsm; break;
    case EDM_SETKEYWORDCOLOR: field = &st.syntax.clrKeyword; break;
    case EDM_SETCOMMENTCOLOR: field = &st.syntax.clrComment; break;
    case EDM_SETSTRINGCOLOR: field = &st.syntax.clrString; break;
    case EDM_SETDIRECTIVECOLOR: field = &st.syntax.clrDirective; break;
    case EDM_SETBKCOLOR: field = &st.clrBack; break;
    case EDM_SETTEXTCOLOR: field = &st.clrText; break;
    case EDM_SETTEXTBKCOLOR: field = &st.clrTextBack; break;
    default: return 0;
  }
  if (!set) return static_cast<LRESULT>(*field);
  *field = static_cast<COLORREF>(wp);
  if (lp) Refresh(st, false);
  return 0;
}

LRESULT OnCreate(HWND w) {
  auto* st = new (std::nothrow) ViewerState();
  if (!st) return -1;
  // The record outlives a message during which the viewer is destroyed
  // (Escape: the owner may destroy the viewer on its IDCANCEL while the key
  // is still being handled); the window releases it when that returns.
  w->SetOwnedUserData(st, [](void* p) { delete static_cast<ViewerState*>(p); });
  st->hwnd = w;
  st->hwndParent = w->Parent();
  st->ctrlId = w->Id();
  st->clrBack = st->clrTextBack = GetSysColor(COLOR_WINDOW);
  st->clrText = GetSysColor(COLOR_WINDOWTEXT);
  // The colouring's keyword, comment and string colours were chosen for a
  // light page: on a dark desktop the viewer keeps a light page of its own
  // rather than showing dark blue on near-black.
  if (IsDarkColor(st->clrBack)) {
    st->clrBack = st->clrTextBack = RGB(255, 255, 255);
    st->clrText = RGB(0, 0, 0);
  }
  st->clrGrid = GetSysColor(COLOR_BTNFACE);
  st->cursorMargin = Cursor::Load("CursorRight");
  if (st->cursorMargin.IsNull()) st->cursorMargin = Cursor::Standard(StdCursor::Arrow);
  st->cursorText = Cursor::Standard(StdCursor::IBeam);
  st->cursorArrow = Cursor::Standard(StdCursor::Arrow);
  st->cursorDrag = Cursor::Load("CursorDrag");
  if (st->cursorDrag.IsNull()) st->cursorDrag = Cursor::Standard(StdCursor::Arrow);
  st->model.language = kLanguageBasic;
  st->autoIndent = true;
  st->model.keywordCase = 1;
  st->marginWidth = 15;
  st->textX = 15;
  st->scrollLock = (GetKeyState(VK_SCROLL) & 1) != 0;
  st->showScrollTip = true;
  st->syntaxColor = true;
  st->model.tabSize = 4;
  st->model.clampCaret = true;
  BuildMarginColours(*st);
  st->keywords = BuildKeywordTables();
  return 0;
}

}  // namespace

ViewerState* ViewerOf(HWND w) {
  if (!IsWindow(w) || w->ClassName() != kClassName) return nullptr;
  return static_cast<ViewerState*>(w->UserData());
}

EditorState* GetEditorState(HWND viewer) {
  ViewerState* st = ViewerOf(viewer);
  return st ? &st->model : nullptr;
}

void Notify(ViewerState& st, UINT code) {
  NMHDR hdr;
  hdr.hwndFrom = st.hwnd;
  hdr.idFrom = static_cast<std::uintptr_t>(st.ctrlId);
  hdr.code = code;
  SendMessage(st.hwndParent, WM_NOTIFY, static_cast<WPARAM>(st.ctrlId), reinterpret_cast<LPARAM>(&hdr));
}

void NotifyStatus(ViewerState& st, int lParam) { SendMessage(st.hwndParent, EDN_STATUSCHANGE, 0, lParam); }

bool HasSel(const ViewerState& st) { return st.model.HasSelection(); }

void HideSel(ViewerState& st, bool repaintNow) {
  HideSelection(st.model);
  if (repaintNow) Repaint(st);
}

void Repaint(ViewerState& st) {
  st.hwnd->Invalidate(nullptr, false);
  st.hwnd->Update();
}

void BringCaretColumnIntoView(ViewerState& st) {
  if (st.model.caretCol() < st.firstCol) st.firstCol = std::max(st.model.caretCol() - 10, 0);
  if (st.model.caretCol() > st.firstCol + st.model.visibleCols)
    st.firstCol = st.model.caretCol() - st.model.visibleCols + 10;
  st.textX = st.marginWidth - st.charWidth * st.firstCol;
}

void Refresh(ViewerState& st, bool focus) {
  if (st.model.caretCol() < st.firstCol - 1 || st.model.selStartCol() < st.firstCol - 1 ||
      st.model.selEndCol() < st.firstCol - 1) {
    st.firstCol = std::max(st.model.caretCol() - 10, 0);
    st.model.paintHint = PaintHint::kFull;
  }
  if (st.model.caretCol() > st.firstCol + st.model.visibleCols) {
    st.firstCol = st.model.caretCol() - st.model.visibleCols + 10;
    st.model.paintHint = PaintHint::kFull;
  }
  st.textX = st.marginWidth - st.charWidth * st.firstCol;
  PlaceCaret(st);
  Repaint(st);
  UpdateScrollBars(st);
  NotifyStatus(st, 1);
  if (focus) st.hwnd->SetFocus();
}

void ScrollCaret(ViewerState& st) {
  if (st.model.caretLine() > st.model.firstLine + st.model.visibleLines - 1) {
    st.model.firstLine =
        std::min(st.model.lastLine() - st.model.visibleLines + 1, st.model.caretLine() - st.model.visibleLines + 1);
    st.model.paintHint = PaintHint::kFull;
  } else if (st.model.caretLine() < st.model.firstLine) {
    st.model.firstLine = std::max(st.model.caretLine(), 0);
    st.model.paintHint = PaintHint::kFull;
  }
  if (st.model.firstLine > st.model.lastLine() - st.model.visibleLines + 1)
    st.model.firstLine = std::max(st.model.lastLine() - st.model.visibleLines + 1, 0);
}

namespace {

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

void AnnounceChanges(ViewerState& st, bool silent = false);

// The changes made while a batch runs (a message with the messages it sends
// on, a reader's request) are announced once, when the outermost batch
// ends; what changed before it while nobody listened is taken silently.
class AnnounceBatch {
 public:
  explicit AnnounceBatch(ViewerState& st) : st_(st) {
    if (st_.announceDepth++ == 0) AnnounceChanges(st_, true);
  }
  ~AnnounceBatch() {
    if (--st_.announceDepth == 0) AnnounceChanges(st_);
  }
  AnnounceBatch(const AnnounceBatch&) = delete;
  AnnounceBatch& operator=(const AnnounceBatch&) = delete;

 private:
  ViewerState& st_;
};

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

ViewerState::HitsKey TextKeyOf(const ViewerState& st) {
  ViewerState::HitsKey k;
  k.textRevision = st.model.textRevision();
  return k;
}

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

LRESULT HandleViewerMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);

LRESULT ViewerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Questions from the bridge change nothing; nor does the end of the window.
  auto* sp = static_cast<ViewerState*>(w->UserData());
  if (!sp || msg == WM_GETACCINFO || msg == WM_GETACCTEXT || msg == WM_DESTROY || msg == WM_NCDESTROY)
    return HandleViewerMessage(w, msg, wp, lp);
  AnnounceBatch batch(*sp);
  return HandleViewerMessage(w, msg, wp, lp);
}

// ---- end of accessibility -----------------------------------------------

LRESULT HandleViewerMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) return OnCreate(w);
  ViewerState* sp = static_cast<ViewerState*>(w->UserData());
  if (!sp) return DefWindowProc(w, msg, wp, lp);
  ViewerState& st = *sp;
  switch (msg) {
    case WM_DESTROY:
      KillScrollTimer(st);
      DropCaret(st);
      return 0;
    case WM_SETFONT: {
      const auto* f = reinterpret_cast<const Font*>(wp);
      if (!f || f->IsNull() || IsStockFont(f)) return 0;
      MeasureFont(st);
      return 0;
    }
    case WM_GETFONT: return st.hFont.IsNull() ? 0 : reinterpret_cast<LRESULT>(&st.hFont);
    case WM_SIZE:
      if (wp == SIZE_MINIMIZED) return 0;
      Layout(st, HIWORD(static_cast<std::uintptr_t>(lp)));
      return 0;
    case WM_PAINT: Paint(st); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_VSCROLL: {
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      w->GetScrollInfo(SB_VERT, si);
      // The high word carries only 16 bits of the thumb position.
      const int hi = HIWORD(wp);
      const int thumb = (si.nTrackPos & 0xFFFF) == hi ? si.nTrackPos : hi;
      VScroll(st, LOWORD(wp), thumb);
      return 0;
    }
    case WM_HSCROLL: HScroll(st, LOWORD(wp), HIWORD(wp)); return 0;
    case WM_MOUSEWHEEL: {
      const int delta = GET_WHEEL_DELTA_WPARAM(wp);
      if (LOWORD(wp) & MK_MBUTTON)
        SendMessage(w, WM_HSCROLL, delta > 0 ? SB_LINELEFT : SB_LINERIGHT, 0);
      else
        SendMessage(w, WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      w->Update();
      return 0;
    }
    case WM_SETFOCUS:
      BringCaretColumnIntoView(st);
      if (!st.model.readOnly) CreateViewerCaret(st);
      PlaceCaret(st);
      if (!st.model.readOnly) w->ShowCaret();
      UpdateScrollBars(st);
      NotifyStatus(st, 1);
      Notify(st, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(st, NM_KILLFOCUS);
      if (!st.model.readOnly) DropCaret(st);
      return 0;
    case WM_KEYDOWN: return OnKeyDown(st, wp, lp);
    case WM_CHAR: OnChar(st, wp); return 0;
    case WM_KEYUP: Notify(st, NM_RETURN); return 0;
    case WM_GETDLGCODE: return lp ? DLGC_WANTALLKEYS : 0;
    case WM_LBUTTONDOWN: OnLButtonDown(st, wp, lp); return 0;
    case WM_LBUTTONUP: OnLButtonUp(st); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(st, wp, lp); return 0;
    case WM_MOUSEMOVE: OnMouseMove(st, wp, lp); return 0;
    case WM_TIMER:
      if (wp == kScrollUpTimer) return OnKeyDown(st, VK_UP, 0);
      if (wp == kScrollDownTimer) return OnKeyDown(st, VK_DOWN, 0);
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the mouse without a release (another window took it) must not
      // leave the auto-scroll running.
      if (GetCapture() != w) {
        KillScrollTimer(st);
        st.mouseMode = 0;
      }
      return 0;
    case WM_RBUTTONDOWN:
      KillScrollTimer(st);
      Notify(st, NM_RCLICK);
      return 0;
    case WM_RBUTTONDBLCLK: Notify(st, NM_RDBLCLK); return 0;
    case WM_CONTEXTMENU:
      if (GetKeyState(VK_LBUTTON) & 0x8000) {
        KillScrollTimer(st);
        return 0;
      }
      return SendMessage(st.hwndParent, WM_CONTEXTMENU, wp, lp);
    case WM_COMMAND: return SendMessage(st.hwndParent, WM_COMMAND, wp, lp);
    case WM_SYSCOLORCHANGE: BuildMarginColours(st); return 0;
    case WM_CUT: Cut(st); return 0;
    case WM_COPY: CopySelection(st, false); return 0;
    case WM_PASTE:
    case EDM_PASTE: Paste(st); return 0;
    case WM_CLEAR: Clear(st, false, true); return 0;
    case EDM_CLEAR: Clear(st, wp != 0, lp != 0); return 0;
    case EM_SETSEL:
      SendMessage(w, EDM_SETSEL, wp, lp);
      if (static_cast<LPARAM>(wp) >= 0) Refresh(st, true);
      return 0;
    case EM_UNDO:
    case WM_UNDO:
      if (!Undo(st.model)) MessageBeep(0xFFFFFFFF);
      return 0;
    case EM_CANUNDO: return UndoStepCount(st.model) > 0 ? -1 : 0;

    // Text, clipboard and editing.
    case EDM_LOADFILE: return LoadFileMessage(st, reinterpret_cast<const char*>(wp), lp);
    case EDM_COPY: CopySelection(st, true); return 0;
    case EDM_GETTEXT: {
      if (!wp || lp != static_cast<LPARAM>(st.model.textLength())) return 0;
      const std::string text = GetEditorText(st.model, false);
      std::memcpy(reinterpret_cast<char*>(wp), text.data(), text.size());
      return 0;
    }
    case EDM_GETTEXTLENGTH: return static_cast<LRESULT>(st.model.textLength());
    case EDM_GETLINELENGTH: {
      const int line = std::clamp(static_cast<int>(static_cast<intptr_t>(wp)), 1, st.model.lastLine() + 1);
      return LineLength(st.model, line - 1);
    }
    case EDM_REPLACESEL: ReplaceSel(st, reinterpret_cast<const char*>(wp), lp != 0); return 0;
    case EDM_SETMODIFY: st.model.modified = wp != 0; return 0;
    case EDM_GETMODIFY: return st.model.modified ? 1 : 0;
    case EDM_UPPERCASE: CaseCommandFrame(st, kActionUpperCase); return 0;
    case EDM_CAPITALIZE: CaseCommandFrame(st, kActionCapitalize); return 0;
    case EDM_LOWERCASE: CaseCommandFrame(st, kActionLowerCase); return 0;
    case EDM_TOGGLECASE: CaseCommandFrame(st, kActionToggleCase); return 0;
    case EDM_OEMTOANSI: CaseCommandFrame(st, kActionOemToAnsi); return 0;
    case EDM_ANSITOOEM: CaseCommandFrame(st, kActionAnsiToOem); return 0;
    case EDM_BLOCKCOMMANDEX:
      if (BlockCommand(st.model, static_cast<int32_t>(wp), kBlockSort)) Refresh(st, true);
      return 0;
    case EDM_BLOCKCOMMAND:
      if (BlockCommand(st.model, static_cast<int32_t>(wp), static_cast<int32_t>(lp))) Refresh(st, true);
      return 0;
    case EDM_ISKEYWORD: return lp && IsKeyword(reinterpret_cast<const char*>(lp), st.keywords.basic) ? 1 : 0;
    case EDM_GETWORDCOUNT: return static_cast<LRESULT>(CountWords(GetEditorText(st.model, lp != 0)));

    // Undo.
    case EDM_UNDO:
    case EDM_REDO: {
      const bool done = msg == EDM_UNDO ? Undo(st.model) : Redo(st.model);
      if (!done) {
        MessageBeep(0xFFFFFFFF);
        w->SetFocus();
        return 0;
      }
      ScrollCaret(st);
      st.model.paintHint = PaintHint::kFull;
      if (lp) Refresh(st, true);
      return 0;
    }
    case EDM_GETUNDOCOUNT: return UndoStepCount(st.model);
    case EDM_GETREDOCOUNT: return RedoStepCount(st.model);
    case EDM_EMPTYUNDOBUFFER: ResetUndo(st.model); return 0;

    // Caret, selection and view.
    case EDM_SETSEL: {
      const auto a = static_cast<LPARAM>(wp);
      if (a < 0) {
        HideSel(st, false);
        return 0;
      }
      if (lp < 0) {
        SelectAll(st.model);
      } else {
        int32_t c1, l1, c2, l2;
        ToPosition(st, a, &c1, &l1);
        ToPosition(st, lp, &c2, &l2);
        st.model.SetSelection(c1, l1, c2, l2);
        st.model.SetCaret(c2, l2);
      }
      return 0;
    }
    case EDM_SELECTLINE: {
      const int line = static_cast<LPARAM>(wp) < 0 ? st.model.caretLine() : ClampLine(st, static_cast<int>(wp));
      SelectLine(st.model, line);
      if (lp) Refresh(st, true);
      return 0;
    }
    case EDM_HIDESEL: HideSel(st, wp != 0); return 0;
    case EDM_REFRESH: Refresh(st, lp != 0); return 0;
    case EDM_GETCARETOFFSET:
      return static_cast<LRESULT>(PositionToOffset(st.model, st.model.caretCol(), st.model.caretLine()));
    case EDM_GETCARETCOL: return st.model.caretCol();
    case EDM_GETCARETLINE: return st.model.caretLine();
    case EDM_SETCARETOFFSET: {
      int32_t col, line;
      ToPosition(st, static_cast<LPARAM>(wp), &col, &line);
      st.model.SetCaret(col, line);
      HideSel(st, false);
      ScrollCaret(st);
      return 0;
    }
    case EDM_SETCARETCOL:
      st.model.SetCaret(static_cast<LPARAM>(wp) < 0 ? LineLength(st.model, st.model.lastLine())
                                                     : static_cast<int>(std::min<WPARAM>(wp, kMaxColumn)),
                        st.model.caretLine());
      return 0;
    case EDM_SETCARETLINE:
      st.model.SetCaret(st.model.caretCol(),
                        static_cast<LPARAM>(wp) < 0 ? st.model.lastLine() : ClampLine(st, static_cast<int>(wp)));
      return 0;
    case EDM_GETSELSTARTOFFSET:
      return static_cast<LRESULT>(PositionToOffset(st.model, st.model.selStartCol(), st.model.selStartLine()));
    case EDM_GETSELENDOFFSET:
      return static_cast<LRESULT>(PositionToOffset(st.model, st.model.selEndCol(), st.model.selEndLine()));
    case EDM_GETSELSTARTCOL: return st.model.selStartCol();
    case EDM_GETSELSTARTLINE: return st.model.selStartLine();
    case EDM_GETSELENDCOL: return st.model.selEndCol();
    case EDM_GETSELENDLINE: return st.model.selEndLine();
    case EDM_GETSELLENGTH: return static_cast<LRESULT>(GetSelectionLength(st.model));
    case EDM_SETSELSTARTOFFSET: {
      int32_t col, line;
      ToPosition(st, static_cast<LPARAM>(wp), &col, &line);
      st.model.SetSelection(col, line, st.model.selEndCol(), st.model.selEndLine());
      ScrollCaret(st);
      return 0;
    }
    case EDM_SETSELENDOFFSET: {
      int32_t col, line;
      ToPosition(st, static_cast<LPARAM>(wp), &col, &line);
      st.model.SetSelection(st.model.selStartCol(), st.model.selStartLine(), col, line);
      ScrollCaret(st);
      return 0;
    }
    case EDM_SETSELSTARTCOL:
      st.model.SetSelection(static_cast<int>(std::min<WPARAM>(wp, kMaxColumn)), st.model.selStartLine(),
                            st.model.selEndCol(), st.model.selEndLine());
      return 0;
    case EDM_SETSELSTARTLINE:
      st.model.SetSelection(st.model.selStartCol(), ClampLine(st, static_cast<int>(wp)), st.model.selEndCol(),
                            st.model.selEndLine());
      return 0;
    case EDM_SETSELENDCOL:
      st.model.SetSelection(st.model.selStartCol(), st.model.selStartLine(),
                            static_cast<int>(std::min<WPARAM>(wp, kMaxColumn)), st.model.selEndLine());
      return 0;
    case EDM_SETSELENDLINE:
      st.model.SetSelection(st.model.selStartCol(), st.model.selStartLine(), st.model.selEndCol(),
                            ClampLine(st, static_cast<int>(wp)));
      return 0;
    case EDM_GETFIRSTLINE: return st.model.firstLine;
    case EDM_GETVISIBLECOLS: return st.model.visibleCols;
    case EDM_GETVISIBLELINES: return st.model.visibleLines;
    case EDM_GETLINECOUNT: return st.model.lastLine() + 1;
    case EDM_GETFIRSTCOL: return st.firstCol;
    case EDM_GETMAXFIRSTCOL: return st.maxFirstCol;
    case EDM_GETLINEHEIGHT: return st.lineHeight;
    case EDM_GETCHARWIDTH: return st.charWidth;
    case EDM_SETFIRSTLINE: {
      const int v = static_cast<int>(static_cast<intptr_t>(wp));
      st.model.firstLine = std::min(v < 1 ? 0 : v, st.model.lastLine());
      st.model.paintHint = PaintHint::kFull;
      ScrollCaret(st);
      if (lp) Refresh(st, true);
      return 0;
    }
    case EDM_SETFIRSTCOL:
      st.firstCol = std::clamp(static_cast<int>(static_cast<intptr_t>(wp)), 0, std::max(st.maxFirstCol, 0));
      st.textX = st.marginWidth - st.charWidth * st.firstCol;
      ScrollCaret(st);
      if (lp) Refresh(st, true);
      return 0;
    case EDM_GOTOLINE: {
      const auto v = static_cast<intptr_t>(wp);
      int line;
      if (v > 0)
        line = static_cast<int>(std::min<intptr_t>(v - 1, st.model.lastLine()));
      else if (v == 0)
        line = std::min(st.model.caretLine() + 1, st.model.lastLine());
      else
        line = std::max(st.model.caretLine() - 1, 0);
      st.model.SetCaret(0, line);
      st.model.firstLine = std::max(line - 3, 0);
      HideSel(st, false);
      st.model.paintHint = PaintHint::kFull;
      ScrollCaret(st);
      if (lp) Refresh(st, true);
      return st.model.caretLine();
    }
    case EDM_SCROLLCARET: ScrollCaret(st); return 0;
    case EDM_SETHITWORDS: {
      const char* text = reinterpret_cast<const char*>(lp);
      SetHitWords(st, text ? std::string_view(text) : std::string_view(), static_cast<int>(wp));
      return static_cast<LRESULT>(st.hitCount);
    }
    case EDM_GETHITCOUNT: UpdateHits(st); return static_cast<LRESULT>(st.hitCount);
    case EDM_MOVECARET: MoveCaret(st, static_cast<int>(static_cast<intptr_t>(wp)), static_cast<int>(lp)); return 0;

    // Bookmarks.
    case EDM_TOGGLEBOOKMARK: {
      const int line = lp <= 0 ? st.model.caretLine() : static_cast<int>(lp);
      if (line <= st.model.lastLine()) SetBookmark(st.model, line, !IsBookmarked(st.model, line));
      Refresh(st, true);
      return 0;
    }
    case EDM_CLEARBOOKMARKS:
      ClearAllBookmarks(st.model);
      Refresh(st, true);
      return 0;
    case EDM_SETBOOKMARKCOLOR:
      st.clrBookmark = static_cast<COLORREF>(wp);
      if (lp) Refresh(st, true);
      return 0;
    case EDM_NEXTBOOKMARK: FindBookmark(st, true, lp == 0 ? st.model.caretLine() : static_cast<int>(lp)); return 0;
    case EDM_PREVBOOKMARK: FindBookmark(st, false, lp == 0 ? st.model.caretLine() : static_cast<int>(lp)); return 0;
    case EDM_GETBOOKMARKCOUNT: return BookmarkCount(st);
    case EDM_GETBOOKMARK: return IsBookmarked(st.model, static_cast<int>(lp)) ? 1 : 0;

    // Options.
    case EDM_SETLANGUAGE:
      st.model.language = static_cast<int>(wp);
      if (lp) Refresh(st, true);
      return 0;
    case EDM_GETLANGUAGE: return st.model.language;
    case EDM_USERVALUE:
      if (lp) st.userValue = static_cast<int>(wp);
      return st.userValue;
    case EDM_SETCOMMENTMODE:
      st.commentMode = static_cast<int>(wp);
      Refresh(st, false);
      return 0;
    case EDM_GETCOMMENTMODE: return st.commentMode;
    case EDM_SETGRIDLINES:
      st.gridLines = wp != 0;
      Refresh(st, true);
      return 0;
    case EDM_GETGRIDLINES: return st.gridLines ? 1 : 0;
    case EDM_SETCTRLKEYS: st.ctrlKeys = wp != 0; return 0;
    case EDM_SETKEYWORDCASE:
      st.model.keywordCase = static_cast<int>(wp);
      if (lp) Refresh(st, false);
      return 0;
    case EDM_GETKEYWORDCASE: return st.model.keywordCase;
    case EDM_SETSHOWWHITESPACE:
      st.showWhitespace = wp != 0;
      if (!lp) Refresh(st, true);
      return 0;
    case EDM_GETSHOWWHITESPACE: return st.showWhitespace ? 1 : 0;
    case EDM_SETSYNTAXCOLOR:
      st.syntaxColor = wp != 0;
      if (!lp) Refresh(st, true);
      return 0;
    case EDM_GETSYNTAXCOLOR: return st.syntaxColor ? 1 : 0;
    case EDM_SETWORDWRAP: st.model.wordWrap = wp != 0; return 0;
    case EDM_GETWORDWRAP: return st.model.wordWrap ? 1 : 0;
    case EDM_SETSCROLLTIP: st.showScrollTip = wp != 0; return 0;
    case EDM_SETAUTOINDENT: st.autoIndent = wp != 0; return 0;
    case EDM_GETAUTOINDENT: return st.autoIndent ? 1 : 0;
    case EDM_SETCLAMPCARET:
      st.model.clampCaret = wp != 0;
      if (st.model.clampCaret) ClampCaretToText(st.model);
      return 0;
    case EDM_GETCLAMPCARET: return st.model.clampCaret ? 1 : 0;
    case EDM_SETWORDSELECT: st.wordSelect = wp != 0; return 0;
    case EDM_GETWORDSELECT: return st.wordSelect ? 1 : 0;
    case EDM_SETDRAGDROP:
      st.dragDrop = wp != 0;
      if (!st.dragDrop) st.dragPending = false;
      return 0;
    case EDM_GETDRAGDROP: return st.dragDrop ? 1 : 0;
    case EDM_SETTABSIZE:
      st.model.tabSize = static_cast<int>(wp);
      if (lp) Refresh(st, false);
      return 0;
    case EDM_GETTABSIZE: return st.model.tabSize;
    case EDM_SETMARGIN:
      // Negative or huge margins would push the text out of reach.
      st.marginWidth = std::clamp(static_cast<int>(static_cast<intptr_t>(wp)), 0, 4096);
      st.textX = st.marginWidth - st.charWidth * st.firstCol;
      st.model.paintHint = PaintHint::kFull;
      if (lp) Refresh(st, false);
      return 0;
    case EDM_GETMARGIN: return st.marginWidth;
    case EDM_SETREADONLY: SetReadOnly(st, wp != 0); return 0;
    case EDM_GETREADONLY: return st.model.readOnly ? 1 : 0;
    case EDM_GETOVERWRITE: return st.overwrite;
    case EDM_TOGGLEOVERWRITE: return OnKeyDown(st, VK_INSERT, 0);
    case EDM_GETCAPSLOCK: return GetKeyState(VK_CAPITAL) & 1;
    case EDM_GETNUMLOCK: return GetKeyState(VK_NUMLOCK) & 1;
    case EDM_GETSCROLLLOCK: return GetKeyState(VK_SCROLL) & 1;
    case WM_GETACCINFO: return wp == 0 ? DescribeViewer(st, reinterpret_cast<AccInfo*>(lp)) : 0;
    case WM_GETACCTEXT: return DescribeViewerText(st, reinterpret_cast<AccText*>(lp));
    default:
      if ((msg >= EDM_SETGRIDCOLOR && msg <= EDM_SETTEXTBKCOLOR) ||
          (msg >= EDM_GETGRIDCOLOR && msg <= EDM_GETTEXTBKCOLOR))
        return ColourMessage(st, msg, wp, lp);
      return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace

void InitEDM32EDITClass() {
  if (IsClassRegistered(kClassName)) return;
  RegisterWindowClass(kClassName, ViewerProc, CS_DBLCLKS, 0, StdCursor::IBeam);
}

HWND CreateEdm32edit(HWND parent, int id, int x, int y, int width, int height, DWORD style, DWORD exStyle,
                     bool inDialogUnits) {
  InitEDM32EDITClass();
  if (inDialogUnits && parent) {
    const DialogUnits u = GetDialogUnits(parent->GetFont().IsNull() ? DialogFont() : parent->GetFont());
    const RECT r = MapDialogRect(RECT{x, y, x + width, y + height}, u);
    x = r.left;
    y = r.top;
    width = r.Width();
    height = r.Height();
  }
  HWND w = CreateWindowEx(exStyle, kClassName, "", style, x, y, std::max(width, 0), std::max(height, 0), parent, id);
  if (!w) return nullptr;
  SetEdm32editFont(w, "Fixedsys", 9, 0, false, false);
  return w;
}

Font MakeEditorFont(const std::string& faceName, int pointSize, int weight, bool italic, bool underline) {
  const int height = -(pointSize * 96 / 72);
  Font f = Font::Create(faceName, height, weight, italic, underline);
  if (f.Metrics().fixedPitch) return f;
  // Columns are computed from one character width, so a face that turned
  // out proportional only because it is missing gives way to a fixed one.
  bool installed = false;
  for (const FontFaceInfo& info : EnumFontFaces()) {
    if (info.face.size() == faceName.size() &&
        std::equal(info.face.begin(), info.face.end(), faceName.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      installed = true;
      break;
    }
  }
  if (installed) return f;
  return Font::Create("Courier New", height, weight, italic, underline);
}

Font SetEdm32editFont(HWND viewer, const std::string& faceName, int pointSize, int weight, bool italic,
                      bool underline) {
  ViewerState* st = ViewerOf(viewer);
  if (!st) return Font();
  if (faceName.empty()) return st->hFont;
  st->hFont = MakeEditorFont(faceName, std::clamp(pointSize, 1, 500), weight, italic, underline);
  SendMessage(viewer, WM_SETFONT, reinterpret_cast<WPARAM>(&st->hFont), 0);
  return st->hFont;
}

bool SetEdm32editText(HWND viewer, std::string_view text) {
  ViewerState* st = ViewerOf(viewer);
  if (!st) return false;
  AnnounceBatch batch(*st);
  const bool ok = SetEdm32editText(st->model, text);
  st->hitsStale = true;
  ++st->textLoads;
  if (!ok) SendErrSpace(*st);
  ResetView(*st);
  st->model.modified = false;
  Refresh(*st, false);
  return ok;
}

void MarkReplyLines(HWND viewer) {
  if (ViewerState* st = ViewerOf(viewer)) MarkReplyLines(st->model);
}

}  // namespace mirt
