// Viewer messages that read or move the caret, the selection and the view
// (first line and column, hit marks) and the bookmark messages, which move
// the caret between marked lines.
#include <algorithm>

#include "platform/application.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/caret_moves.h"
#include "viewer/model/text_store.h"

namespace mirt {

using namespace platform;

namespace {

// Lines outside the text are pulled to the nearest real line: with 100 lines, -4 gives 0 and 250
// gives 99.
int ClampLine(const ViewerState& st, int line) { return std::clamp(line, 0, st.model.lastLine()); }

// Offsets from callers are clamped to the text.
void ToPosition(const ViewerState& st, LPARAM offset, int32_t* col, int32_t* line) {
  // Offsets are read as signed 64-bit, so a negative LPARAM stays negative on its way into the
  // model.
  OffsetToPosition(st.model, static_cast<int64_t>(offset), col, line);
}

// Searches from the line after or before start towards that end of the text. When nothing is found
// there, it starts again from the other end and beeps to mark the wrap. With no bookmark at all it
// returns without moving anything. A bookmark on start itself is reached only through the wrap.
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
    // start - 1 is capped at the last line, so a start past the text still searches from the
    // bottom.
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
  // The caret goes to column 0 of the found line. That line becomes the first line unless the last
  // page would then be short: with 100 lines and 20 visible, the first line never goes past 80.
  st.model.SetCaret(0, found);
  st.model.firstLine = std::min(found, std::max(st.model.lastLine() - st.model.visibleLines + 1, 0));
  HideSel(st, false);
  st.model.paintHint = PaintHint::kFull;
  Refresh(st, true);
}

// Counts by testing every line in turn, so the cost grows with the line count.
int BookmarkCount(const ViewerState& st) {
  int n = 0;
  for (int k = 0; k <= st.model.lastLine(); ++k) n += IsBookmarked(st.model, k) ? 1 : 0;
  return n;
}


}  // namespace

LRESULT CaretMessage(ViewerState& st, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // wp is read as signed: a negative start hides the selection and a negative end selects
    // everything. Otherwise both offsets become positions, and the caret is put at the end offset.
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
      // A negative wp means the caret's line; a nonzero lp asks for an immediate refresh.
      const int line = static_cast<LPARAM>(wp) < 0 ? st.model.caretLine() : ClampLine(st, static_cast<int>(wp));
      SelectLine(st.model, line);
      if (lp) Refresh(st, true);
      return 0;
    }
    case EDM_HIDESEL: HideSel(st, wp != 0); return 0;
    case EDM_REFRESH: Refresh(st, lp != 0); return 0;
    case EDM_GETCARETOFFSET:
      // Offsets are not stored; each request works one out from the caret's column and line.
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
    // wp is capped at kMaxColumn while it is still unsigned, so a large value cannot wrap to a
    // negative int.
    case EDM_SETCARETCOL:
      st.model.SetCaret(static_cast<LPARAM>(wp) < 0 ? LineLength(st.model, st.model.lastLine())
                                                     : static_cast<int>(std::min<WPARAM>(wp, kMaxColumn)),
                        st.model.caretLine());
      return 0;
    case EDM_SETCARETLINE:
      // A negative wp moves the caret to the last line and keeps its column.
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
    // Only the start of the selection changes; the end keeps its stored position.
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
      // Line setters go through ClampLine, so a negative or too large wp lands on the first or
      // last line.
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
    // lastLine is zero-based, hence the + 1.
    case EDM_GETLINECOUNT: return st.model.lastLine() + 1;
    case EDM_GETFIRSTCOL: return st.firstCol;
    case EDM_GETMAXFIRSTCOL: return st.maxFirstCol;
    case EDM_GETLINEHEIGHT: return st.lineHeight;
    case EDM_GETCHARWIDTH: return st.charWidth;
    case EDM_SETFIRSTLINE: {
      const int v = static_cast<int>(static_cast<intptr_t>(wp));
      // Values below 1 give 0, and the top is capped at the last line, not at the last full page,
      // so the last line can be scrolled to the top of the view.
      st.model.firstLine = std::min(v < 1 ? 0 : v, st.model.lastLine());
      st.model.paintHint = PaintHint::kFull;
      ScrollCaret(st);
      if (lp) Refresh(st, true);
      return 0;
    }
    case EDM_SETFIRSTCOL:
      // The text origin moves with the column: margin 40, character width 8 and first column 5
      // give textX 0.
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
      // A null lp clears the words; the count of hits after the search is returned.
      const char* text = reinterpret_cast<const char*>(lp);
      SetHitWords(st, text ? std::string_view(text) : std::string_view(), static_cast<int>(wp));
      return static_cast<LRESULT>(st.hitCount);
    }
    case EDM_GETHITCOUNT: UpdateHits(st); return static_cast<LRESULT>(st.hitCount);
    case EDM_MOVECARET: MoveCaret(st, static_cast<int>(static_cast<intptr_t>(wp)), static_cast<int>(lp)); return 0;

    // Bookmarks.
    case EDM_TOGGLEBOOKMARK: {
      // An lp of 0 or less toggles the caret's line. A line past the end is ignored, but the view
      // is refreshed anyway.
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
    // An lp of 0 searches from the caret's line, any other lp from that line.
    case EDM_NEXTBOOKMARK: FindBookmark(st, true, lp == 0 ? st.model.caretLine() : static_cast<int>(lp)); return 0;
    case EDM_PREVBOOKMARK: FindBookmark(st, false, lp == 0 ? st.model.caretLine() : static_cast<int>(lp)); return 0;
    case EDM_GETBOOKMARKCOUNT: return BookmarkCount(st);
    case EDM_GETBOOKMARK: return IsBookmarked(st.model, static_cast<int>(lp)) ? 1 : 0;
    default: return 0;
  }
}

}  // namespace mirt
