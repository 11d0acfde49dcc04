// EDM32EDIT: the window procedure, creation, fonts, option and query
// messages and bookmarks. Painting is in viewer_paint.cpp, the shared view
// steps in viewer_view.cpp, keys in viewer_keys.cpp, the mouse in
// viewer_mouse.cpp, clipboard commands in viewer_clipboard.cpp and the
// screen reader's side in viewer_accessible.cpp.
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

// ViewerOf compares a window's class name with this string before it treats the window's user data
// as a ViewerState, so the public calls below do nothing for a window of any other class.
const char kClassName[] = "EDM32EDIT";

// Reports to the parent the way an edit control does: a WM_COMMAND whose low word is the control
// id, whose high word is EN_ERRSPACE and whose lParam is the viewer's handle.
void SendErrSpace(ViewerState& st) {
  SendMessage(st.hwndParent, WM_COMMAND, MAKEWPARAM(st.ctrlId, EN_ERRSPACE), HandleToParam(st.hwnd));
}

// The caret is only hidden and destroyed while this viewer owns it, so a caret that another window
// has since created is left alone.
void DropCaret(ViewerState& st) {
  if (GetCaretInfo().owner == st.hwnd) {
    st.hwnd->HideCaret();
    st.hwnd->DestroyCaret();
  }
}

// Turning read-only on drops the caret and shows the arrow over the text. Turning it off only
// restores the I-beam; the caret itself is created again on the next WM_SETFOCUS.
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
  // The preferred column is reset too, so that the first Up or Down after a new text does not aim
  // at a column remembered from the old one.
  st.model.SetPreferredCol(0);
  st.model.firstLine = 0;
  st.model.paintHint = PaintHint::kFull;
  HideSel(st, false);
}

// A null path becomes an empty string, because std::string cannot be built from a null pointer.
// The result is the loaded length, and a nonzero lParam is passed on to Refresh as true.
LRESULT LoadFileMessage(ViewerState& st, const char* path, LPARAM lp) {
  const std::string p = path ? std::string(path) : std::string();
  LoadResult r = LoadFile(st.model, p);
  // textLoads is compared by AnnounceChanges, so a reload counts as a text change even when the
  // text revision key comes out equal to the one last announced.
  st.hitsStale = true;
  ++st.textLoads;
  if (r.madeReadOnly) SetReadOnly(st, true);
  if (r.outOfSpace) SendErrSpace(st);
  ResetView(st);
  st.model.modified = false;
  Refresh(st, lp != 0);
  return static_cast<LRESULT>(r.length);
}

// Compares the underlying font objects, so a wrapper around the stock GUI or ANSI variable font is
// recognised. WM_SETFONT ignores these fonts.
bool IsStockFont(const Font* f) {
  return f->impl() == Font::Stock(DEFAULT_GUI_FONT).impl() || f->impl() == Font::Stock(ANSI_VAR_FONT).impl();
}

// The set messages lie below 1250 and each get message is its set message plus 50, so subtracting
// 50 reaches the same case. For example, EDM_GETBKCOLOR 1264 − 50 = 1214 = EDM_SETBKCOLOR, which
// selects clrBack and returns it. Numbers inside the ranges that have no case, such as 1212, fall
// to the default case and return 0.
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
  // For a set, wParam is the new colour and a nonzero lParam also repaints.
  if (lp) Refresh(st, false);
  return 0;
}

// Returns -1, the WM_CREATE failure code, when the record cannot be allocated; otherwise it fills
// in every default before any other message can use the record.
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
  // The page colour and the background behind text both start from the system window colour.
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
  // The margin and drag cursors come from resources; when a resource is absent, the standard arrow
  // is used instead.
  st->cursorMargin = Cursor::Load("CursorRight");
  if (st->cursorMargin.IsNull()) st->cursorMargin = Cursor::Standard(StdCursor::Arrow);
  st->cursorText = Cursor::Standard(StdCursor::IBeam);
  st->cursorArrow = Cursor::Standard(StdCursor::Arrow);
  st->cursorDrag = Cursor::Load("CursorDrag");
  if (st->cursorDrag.IsNull()) st->cursorDrag = Cursor::Standard(StdCursor::Arrow);
  st->model.language = kLanguageBasic;
  st->autoIndent = true;
  st->model.keywordCase = 1;
  // textX starts equal to the margin because firstCol is 0. EDM_SETMARGIN later recomputes it from
  // the scroll column.
  st->marginWidth = 15;
  st->textX = 15;
  // The low bit of GetKeyState is the toggle state, so this records whether Scroll Lock is on at
  // creation.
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

// IsWindow and the class check run first because callers may pass any handle, including a
// destroyed one.
ViewerState* ViewerOf(HWND w) {
  if (!IsWindow(w) || w->ClassName() != kClassName) return nullptr;
  return static_cast<ViewerState*>(w->UserData());
}

EditorState* GetEditorState(HWND viewer) {
  ViewerState* st = ViewerOf(viewer);
  return st ? &st->model : nullptr;
}

namespace {

LRESULT HandleViewerMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// Each message except the listed ones runs inside an AnnounceBatch, so the accessibility changes
// made while it is handled are reported when the batch ends. Messages that arrive before WM_CREATE
// has stored the record run without one.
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
  // WM_CREATE is handled before the user-data lookup because the record does not exist until
  // OnCreate makes it.
  if (msg == WM_CREATE) return OnCreate(w);
  ViewerState* sp = static_cast<ViewerState*>(w->UserData());
  // Messages with no record, such as those before WM_CREATE, get default handling.
  if (!sp) return DefWindowProc(w, msg, wp, lp);
  ViewerState& st = *sp;
  switch (msg) {
    // Only the timer and the caret are released here; the record itself is deleted by the window
    // through the releaser given to SetOwnedUserData.
    case WM_DESTROY:
      KillScrollTimer(st);
      DropCaret(st);
      return 0;
    // The font passed in is not stored here; MeasureFont works from st.hFont, which
    // SetEdm32editFont assigns before it sends this message.
    case WM_SETFONT: {
      const auto* f = reinterpret_cast<const Font*>(wp);
      if (!f || f->IsNull() || IsStockFont(f)) return 0;
      MeasureFont(st);
      return 0;
    }
    // The answer is the address of the viewer's own Font member, not a font handle, and it points
    // into the viewer's record.
    case WM_GETFONT: return st.hFont.IsNull() ? 0 : reinterpret_cast<LRESULT>(&st.hFont);
    case WM_SIZE:
      // A minimized window is not laid out; otherwise Layout gets the new client height from the
      // high word.
      if (wp == SIZE_MINIMIZED) return 0;
      Layout(st, HIWORD(static_cast<std::uintptr_t>(lp)));
      return 0;
    case WM_PAINT: Paint(st); return 0;
    // Returning 1 reports the background as erased, so the system does not erase it before Paint.
    case WM_ERASEBKGND: return 1;
    case WM_VSCROLL: {
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      w->GetScrollInfo(SB_VERT, si);
      // The high word carries only 16 bits of the thumb position.
      const int hi = HIWORD(wp);
      // nTrackPos holds the full position, and it is used when its low 16 bits agree with the
      // message. For example, a track position of 70000 has low bits 4464; HIWORD is 4464, so the
      // thumb is 70000. A synthesised message whose high word disagrees uses the high word.
      const int thumb = (si.nTrackPos & 0xFFFF) == hi ? si.nTrackPos : hi;
      VScroll(st, LOWORD(wp), thumb);
      return 0;
    }
    case WM_HSCROLL: HScroll(st, LOWORD(wp), HIWORD(wp)); return 0;
    // Each wheel message scrolls one line whatever the size of delta. With the middle button held,
    // it scrolls sideways. Update repaints at once.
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
      // The caret column is brought into view first, so the caret is placed against the new scroll
      // position. A read-only viewer gets no caret but still sends its notifications.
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
      // Only a writable viewer has a caret to drop; read-only ones never created one on focus.
      if (!st.model.readOnly) DropCaret(st);
      return 0;
    case WM_KEYDOWN: return OnKeyDown(st, wp, lp);
    case WM_CHAR: OnChar(st, wp); return 0;
    case WM_KEYUP: Notify(st, NM_RETURN); return 0;
    // When the dialog passes a message (nonzero lParam), the viewer asks for all keys, including
    // Tab, Enter and Escape; with no message it asks for none.
    case WM_GETDLGCODE: return lp ? DLGC_WANTALLKEYS : 0;
    case WM_LBUTTONDOWN: OnLButtonDown(st, wp, lp); return 0;
    case WM_LBUTTONUP: OnLButtonUp(st); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(st, wp, lp); return 0;
    case WM_MOUSEMOVE: OnMouseMove(st, wp, lp); return 0;
    case WM_TIMER:
      // Auto-scroll moves the caret by synthesising Up or Down key presses, one per timer tick.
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
      // A context menu that arrives while the left button is down only stops the auto-scroll and
      // shows nothing; otherwise the parent handles it.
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
    // EM_SETSEL is translated to EDM_SETSEL; a negative start, such as -1, skips the repaint.
    case EM_SETSEL:
      SendMessage(w, EDM_SETSEL, wp, lp);
      if (static_cast<LPARAM>(wp) >= 0) Refresh(st, true);
      return 0;
    case EM_UNDO:
    case WM_UNDO:
      if (!Undo(st.model)) MessageBeep(0xFFFFFFFF);
      return 0;
    // -1 is returned as the nonzero true answer when at least one undo step exists.
    case EM_CANUNDO: return UndoStepCount(st.model) > 0 ? -1 : 0;

    // Text, clipboard and editing.
    case EDM_LOADFILE: return LoadFileMessage(st, reinterpret_cast<const char*>(wp), lp);
    case EDM_COPY: CopySelection(st, true); return 0;
    case EDM_GETTEXT: {
      // The caller must pass a buffer address and, in lParam, exactly the current text length;
      // otherwise nothing is copied. No terminating zero is written and the result is always 0.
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
    // Only the basic keyword table is consulted, whatever language is set.
    case EDM_ISKEYWORD: return lp && IsKeyword(reinterpret_cast<const char*>(lp), st.keywords.basic) ? 1 : 0;
    case EDM_GETWORDCOUNT: return static_cast<LRESULT>(CountWords(GetEditorText(st.model, lp != 0)));

    // Undo.
    case EDM_UNDO:
    case EDM_REDO: {
      const bool done = msg == EDM_UNDO ? Undo(st.model) : Redo(st.model);
      // A failed undo or redo beeps and returns focus to the viewer. A successful one scrolls to
      // the caret, marks the whole page for repaint and refreshes only when lParam is nonzero.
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

    // Caret, selection, scrolling, hit marks and bookmarks all go through CaretMessage with the
    // message unchanged.
    case EDM_SETSEL:
    case EDM_SELECTLINE:
    case EDM_HIDESEL:
    case EDM_REFRESH:
    case EDM_GETCARETOFFSET:
    case EDM_GETCARETCOL:
    case EDM_GETCARETLINE:
    case EDM_SETCARETOFFSET:
    case EDM_SETCARETCOL:
    case EDM_SETCARETLINE:
    case EDM_GETSELSTARTOFFSET:
    case EDM_GETSELENDOFFSET:
    case EDM_GETSELSTARTCOL:
    case EDM_GETSELSTARTLINE:
    case EDM_GETSELENDCOL:
    case EDM_GETSELENDLINE:
    case EDM_GETSELLENGTH:
    case EDM_SETSELSTARTOFFSET:
    case EDM_SETSELENDOFFSET:
    case EDM_SETSELSTARTCOL:
    case EDM_SETSELSTARTLINE:
    case EDM_SETSELENDCOL:
    case EDM_SETSELENDLINE:
    case EDM_GETFIRSTLINE:
    case EDM_GETVISIBLECOLS:
    case EDM_GETVISIBLELINES:
    case EDM_GETLINECOUNT:
    case EDM_GETFIRSTCOL:
    case EDM_GETMAXFIRSTCOL:
    case EDM_GETLINEHEIGHT:
    case EDM_GETCHARWIDTH:
    case EDM_SETFIRSTLINE:
    case EDM_SETFIRSTCOL:
    case EDM_GOTOLINE:
    case EDM_SCROLLCARET:
    case EDM_SETHITWORDS:
    case EDM_GETHITCOUNT:
    case EDM_MOVECARET:
    case EDM_TOGGLEBOOKMARK:
    case EDM_CLEARBOOKMARKS:
    case EDM_SETBOOKMARKCOLOR:
    case EDM_NEXTBOOKMARK:
    case EDM_PREVBOOKMARK:
    case EDM_GETBOOKMARKCOUNT:
    case EDM_GETBOOKMARK: return CaretMessage(st, msg, wp, lp);


    // Options.
    case EDM_SETLANGUAGE:
      st.model.language = static_cast<int>(wp);
      if (lp) Refresh(st, true);
      return 0;
    case EDM_GETLANGUAGE: return st.model.language;
    case EDM_USERVALUE:
      // A nonzero lParam stores wParam; with lParam 0 the message only reads. Both return the
      // stored value, so (5, 1) stores and returns 5.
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
      // For whitespace and syntax colouring, a nonzero lParam suppresses the repaint, the reverse
      // of the language, tab and keyword-case messages.
      if (!lp) Refresh(st, true);
      return 0;
    case EDM_GETSHOWWHITESPACE: return st.showWhitespace ? 1 : 0;
    case EDM_SETSYNTAXCOLOR:
      st.syntaxColor = wp != 0;
      if (!lp) Refresh(st, true);
      return 0;
    case EDM_GETSYNTAXCOLOR: return st.syntaxColor ? 1 : 0;
    // Word wrap only records the flag; nothing is re-laid out or repainted here.
    case EDM_SETWORDWRAP: st.model.wordWrap = wp != 0; return 0;
    case EDM_GETWORDWRAP: return st.model.wordWrap ? 1 : 0;
    case EDM_SETSCROLLTIP: st.showScrollTip = wp != 0; return 0;
    case EDM_SETAUTOINDENT: st.autoIndent = wp != 0; return 0;
    case EDM_GETAUTOINDENT: return st.autoIndent ? 1 : 0;
    case EDM_SETCLAMPCARET:
      st.model.clampCaret = wp != 0;
      // Turning clamping on moves the caret back into the text immediately.
      if (st.model.clampCaret) ClampCaretToText(st.model);
      return 0;
    case EDM_GETCLAMPCARET: return st.model.clampCaret ? 1 : 0;
    case EDM_SETWORDSELECT: st.wordSelect = wp != 0; return 0;
    case EDM_GETWORDSELECT: return st.wordSelect ? 1 : 0;
    case EDM_SETDRAGDROP:
      st.dragDrop = wp != 0;
      // Turning drag and drop off also cancels a drag that is waiting to start.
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
      // textX is the margin shifted left by the horizontally scrolled columns. For example, margin
      // 20, charWidth 8 and firstCol 3 give 20 − 24 = −4.
      st.textX = st.marginWidth - st.charWidth * st.firstCol;
      st.model.paintHint = PaintHint::kFull;
      if (lp) Refresh(st, false);
      return 0;
    case EDM_GETMARGIN: return st.marginWidth;
    case EDM_SETREADONLY: SetReadOnly(st, wp != 0); return 0;
    case EDM_GETREADONLY: return st.model.readOnly ? 1 : 0;
    case EDM_GETOVERWRITE: return st.overwrite;
    // Overwrite mode is toggled by simulating an Insert key press, so it shares the key handler's
    // logic.
    case EDM_TOGGLEOVERWRITE: return OnKeyDown(st, VK_INSERT, 0);
    // Each lock query returns the toggle bit, 1 when the lock is on.
    case EDM_GETCAPSLOCK: return GetKeyState(VK_CAPITAL) & 1;
    case EDM_GETNUMLOCK: return GetKeyState(VK_NUMLOCK) & 1;
    case EDM_GETSCROLLLOCK: return GetKeyState(VK_SCROLL) & 1;
    case WM_GETACCINFO: return wp == 0 ? DescribeViewer(st, reinterpret_cast<AccInfo*>(lp)) : 0;
    case WM_GETACCTEXT: return DescribeViewerText(st, reinterpret_cast<AccText*>(lp));
    default:
      // The ranges also cover numbers with no colour, which ColourMessage answers with 0.
      if ((msg >= EDM_SETGRIDCOLOR && msg <= EDM_SETTEXTBKCOLOR) ||
          (msg >= EDM_GETGRIDCOLOR && msg <= EDM_GETTEXTBKCOLOR))
        return ColourMessage(st, msg, wp, lp);
      return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace

void InitEDM32EDITClass() {
  if (IsClassRegistered(kClassName)) return;
  // CS_DBLCLKS is what makes the WM_LBUTTONDBLCLK and WM_RBUTTONDBLCLK cases receive double
  // clicks.
  RegisterWindowClass(kClassName, ViewerProc, CS_DBLCLKS, 0, StdCursor::IBeam);
}

HWND CreateEdm32edit(HWND parent, int id, int x, int y, int width, int height, DWORD style, DWORD exStyle,
                     bool inDialogUnits) {
  InitEDM32EDITClass();
  // Dialog units are converted with the parent's font, or with the dialog font when the parent has
  // none; without a parent the numbers are used as pixels.
  if (inDialogUnits && parent) {
    const DialogUnits u = GetDialogUnits(parent->GetFont().IsNull() ? DialogFont() : parent->GetFont());
    const RECT r = MapDialogRect(RECT{x, y, x + width, y + height}, u);
    x = r.left;
    y = r.top;
    width = r.Width();
    height = r.Height();
  }
  // Negative sizes are passed as 0. The initial font is set only after the window exists, because
  // SetEdm32editFont needs its record.
  HWND w = CreateWindowEx(exStyle, kClassName, "", style, x, y, std::max(width, 0), std::max(height, 0), parent, id);
  if (!w) return nullptr;
  SetEdm32editFont(w, "Fixedsys", 9, 0, false, false);
  return w;
}

Font MakeEditorFont(const std::string& faceName, int pointSize, int weight, bool italic, bool underline) {
  // A negative height asks for the character height at 96 dots per inch. For example, 9 points
  // gives 9·96/72 = 12, so -12; 10 points gives 960/72 = 13 after integer division.
  const int height = -(pointSize * 96 / 72);
  Font f = Font::Create(faceName, height, weight, italic, underline);
  if (f.Metrics().fixedPitch) return f;
  // Columns are computed from one character width, so a face that turned
  // out proportional only because it is missing gives way to a fixed one.
  bool installed = false;
  // The face is looked up case-insensitively. An installed face is kept even if it is
  // proportional, and only a missing face is replaced by Courier New.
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
  // An empty face changes nothing and returns the current font. Other point sizes are clamped to
  // 1–500, the new font is stored, and WM_SETFONT is sent with its address so that the handler
  // measures it.
  if (faceName.empty()) return st->hFont;
  st->hFont = MakeEditorFont(faceName, std::clamp(pointSize, 1, 500), weight, italic, underline);
  SendMessage(viewer, WM_SETFONT, reinterpret_cast<WPARAM>(&st->hFont), 0);
  return st->hFont;
}

bool SetEdm32editText(HWND viewer, std::string_view text) {
  ViewerState* st = ViewerOf(viewer);
  if (!st) return false;
  // The call runs outside the window procedure, so it opens its own AnnounceBatch. It then takes
  // the same steps as EDM_LOADFILE, except that read-only is never changed and Refresh always gets
  // false.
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
  // A handle that is not a viewer is ignored.
  if (ViewerState* st = ViewerOf(viewer)) MarkReplyLines(st->model);
}

}  // namespace mirt
