/*
 * Shows rows of text records as a four-column grid (topic, name, date, forum), drawn from either
 * an owner's string array or a GridRowSource. Each window keeps a VListState as its user data,
 * made on WM_CREATE and deleted on WM_DESTROY, and every handler and public helper reaches it
 * through StateOf or GridState. Each paint draws into an off-screen surface and copies it to the
 * screen; RebuildBuffer sizes that surface and sets the row height and visible row count that
 * scrolling, keys, mouse hit-tests and the screen-reader description all use. GridProc wraps
 * GridProcInner so that row updates and selection moves are announced once, after the outermost of
 * any nested messages returns. The owner hears of keys, double clicks, focus changes and a painted
 * selection through VLN_* notifications.
 */
#include "controls/topic_grid.h"

#include <algorithm>
#include <memory>
#include <new>

#include "controls/cell_text.h"
#include "controls/control_util.h"
#include "platform/accessible.h"
#include "platform/dialog.h"
#include "platform/sys_colors.h"

namespace mirt {

using namespace platform;

namespace {

// One per grid window, behind Window::UserData.
struct VListState {
  // Taken from the window at WM_CREATE; it receives the VLN_* notifications and
  // WM_CTLCOLORLISTBOX.
  HWND parent = nullptr;
  HWND self = nullptr;
  int id = 0;
  // 0 until RebuildBuffer measures the font; the mouse handlers and Describe test it before
  // dividing by it or placing cells.
  int rowHeight = 0;
  int visibleRows = 0;
  int topIndex = 0;
  // Recomputed by each Paint, so between paints it describes the last frame drawn.
  int bottomIndex = 0;
  // -1 means an empty list; otherwise the index of the last row.
  int lastIndex = -1;
  std::unique_ptr<Surface> memory;  // the off-screen buffer
  // -1 when no row is selected.
  int selIndex = -1;
  Font font;  // null until chosen
  // The rows: the owner's array (VLM_SETLIST) or its source, never both.
  const std::string* records = nullptr;
  const GridRowSource* source = nullptr;
  bool rebuilding = false;
  // Text shown for forum numbers 1 to 4, in that order; SetGridForumNames replaces the list.
  std::vector<std::string> forumNames = {ForumCellText("1"), ForumCellText("2"), ForumCellText("3"),
                                         ForumCellText("4")};
  // The buttons over the columns, whose texts name them to a screen reader.
  std::array<HWND, 4> headers = {};
  // Lets GridProc hold its announcements until the outermost message finishes.
  int nesting = 0;            // messages being handled, one inside another
  bool rowsAnnounced = true;  // false from VLM_UPDATE until announced
};

VListState* StateOf(HWND w) { return static_cast<VListState*>(w->UserData()); }

// Both a count and a row store are needed; either one alone paints nothing.
bool HasRows(const VListState& st) { return st.lastIndex >= 0 && (st.records || st.source); }

// Row i of a list that HasRows, 0 <= i <= lastIndex.
std::string_view RowRecord(const VListState& st, int i) { return st.source ? st.source->Record(i) : st.records[i]; }

// Columns come from record fields 1, 2, 3 and 7. A forum field of "3" shows forumNames[2], while
// "0" or "5" (with four names) shows an empty cell.
std::string CellText(const VListState& st, std::string_view rec, GridColumn column) {
  switch (column) {
    case GridColumn::kTopic: return std::string(RecordField(rec, 1));
    case GridColumn::kName: return std::string(RecordField(rec, 2));
    case GridColumn::kDate: return DateCellText(RecordField(rec, 3));
    case GridColumn::kForum: {
      const int n = LeadingNumber(RecordField(rec, 7));
      return n >= 1 && static_cast<size_t>(n) <= st.forumNames.size() ? st.forumNames[static_cast<size_t>(n - 1)]
                                                                      : std::string();
    }
  }
  return std::string();
}

// Nothing is repainted or rescrolled here; the owner sends VLM_UPDATE afterwards. The selection
// and top row always start again from the first row.
void SetRows(VListState& st, const std::string* records, const GridRowSource* source, LPARAM last) {
  st.records = records;
  st.source = source;
  // A list without rows is an empty list, whatever its count says.
  st.lastIndex = (last < 0 || (!records && !source)) ? -1 : static_cast<int>(std::min<LPARAM>(last, 0x7FFFFFFE));
  st.selIndex = -1;
  st.topIndex = 0;
}

constexpr COLORREF kGridLine = RGB(223, 223, 223);

// Range 0..lastIndex with a page of visibleRows; with lastIndex 99 and 20 rows shown, the thumb
// goes up to 80. An empty list gets the range 0..0.
void UpdateScrollBar(HWND w, const VListState& st) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(st.lastIndex, 0);
  si.nPage = static_cast<UINT>(std::max(st.visibleRows, 0));
  si.nPos = st.topIndex;
  w->SetScrollInfo(SB_VERT, si, true);
}

// Moves only the thumb, leaving range and page as they were; this is used where the row count has
// not changed.
void SetScrollPosition(HWND w, const VListState& st) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = st.topIndex;
  w->SetScrollInfo(SB_VERT, si, true);
}

// Invalidates without erasing and then paints at once, so the new frame is on screen when this
// returns.
void Repaint(HWND w) {
  w->Invalidate(nullptr, false);
  w->Update();
}

// Counts a row that is more than half visible: a height of 100 with rows of 13 gives 7.69, so 8
// rows; a height of 97 gives 7.46, so 7 rows.
int VisibleRowsFor(int height, int rowHeight) {
  if (rowHeight <= 0) return 0;
  return static_cast<int>(RoundHalfEvenDiv(height, rowHeight));
}

// Throws away the old surface and makes one the size of the client area, so it must run again
// after any resize or font change.
void RebuildBuffer(HWND w, VListState& st) {
  st.memory.reset();
  const RECT c = w->ClientRect();
  st.memory = std::make_unique<Surface>(c.Width(), c.Height());
  Surface& m = *st.memory;
  m.SelectBrush(Brush::Solid(RGB(255, 255, 255)));
  // The stock font is used only until a font has been chosen; a font set by WM_SETFONT survives
  // later rebuilds.
  if (st.font.IsNull()) st.font = Font::Stock(ANSI_VAR_FONT);
  m.SelectFont(st.font);
  m.FillRect(RECT{0, 0, m.Width(), m.Height()}, RGB(255, 255, 255));
  const TEXTMETRIC tm = m.GetTextMetrics();
  // Rows are never shorter than 13 pixels, whatever the font reports.
  st.rowHeight = std::max(tm.tmHeight + tm.tmExternalLeading, 13);
  st.visibleRows = VisibleRowsFor(c.Height(), st.rowHeight);
  UpdateScrollBar(w, st);
  Repaint(w);
}

void Paint(HWND w, VListState& st) {
  // With no buffer, the paint only validates the region, so WM_PAINT does not repeat.
  if (!st.memory) {
    w->BeginPaint();
    w->EndPaint();
    return;
  }
  Surface& m = *st.memory;
  m.SetBkMode(TRANSPARENT);
  Brush background = Brush::Solid(RGB(255, 255, 255));
  // The parent may return a pointer to a Brush; 0 keeps the white page.
  if (LRESULT b = SendMessage(st.parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(&m), HandleToParam(w)))
    background = *reinterpret_cast<const Brush*>(b);
  // The rows' blue, red and black text was chosen for a light page: on a dark
  // desktop the grid keeps a white page, as the viewer does.
  if (IsDarkColor(background.color)) background = Brush::Solid(RGB(255, 255, 255));
  m.SelectBrush(background);

  Surface& screen = w->BeginPaint();
  const RECT c = w->ClientRect();
  // The buffer may lag a resize, so drawing stays within whichever of the two is narrower.
  const int W = std::min(c.Width(), m.Width());
  st.topIndex = std::max(st.topIndex, 0);
  // With top 10, 8 visible rows and last index 12, the bottom row is 12, not 17.
  st.bottomIndex = std::min(st.topIndex + st.visibleRows - 1, st.lastIndex);
  m.FillRect(RECT{0, 0, m.Width(), m.Height()}, background);

  // Column edges sit at 1/2, 4/6 and 5/6 of the width. With W = 600 that gives 300, 400 and 500,
  // so the topic runs 2–300, the name 304–400, the date 404–500 and the forum 504–600.
  const int r1 = static_cast<int>(RoundHalfEvenDiv(W, 2));
  const int r2 = static_cast<int>(RoundHalfEvenDiv(4LL * W, 6));
  const int r3 = static_cast<int>(RoundHalfEvenDiv(5LL * W, 6));
  if (HasRows(st)) {
    m.SelectFont(st.font);
    for (int i = st.topIndex; i <= st.bottomIndex; ++i) {
      const std::string_view rec = RowRecord(st, i);
      const int y = (i - st.topIndex) * st.rowHeight;
      const bool selected = i == st.selIndex;
      // With DT_NOPREFIX an ampersand shows as itself, and a long cell ends in an ellipsis instead
      // of spilling into the next column.
      const UINT fmt = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
      RECT topic{2, y, r1, y + st.rowHeight};
      RECT name{r1 + 4, y, r2, y + st.rowHeight};
      RECT date{r2 + 4, y, r3, y + st.rowHeight};
      RECT forum{r3 + 4, y, W, y + st.rowHeight};
      // A selected row's cells are all black before the selection fill is mixed over them; other
      // rows draw the topic in blue and the name in red.
      m.SetTextColor(selected ? RGB(0, 0, 0) : RGB(0, 0, 255));
      m.DrawText(CellText(st, rec, GridColumn::kTopic), topic, fmt);
      m.SetTextColor(selected ? RGB(0, 0, 0) : RGB(255, 0, 0));
      m.DrawText(CellText(st, rec, GridColumn::kName), name, fmt);
      m.SetTextColor(RGB(0, 0, 0));
      m.DrawText(CellText(st, rec, GridColumn::kDate), date, fmt);
      m.DrawText(CellText(st, rec, GridColumn::kForum), forum, fmt);
    }

    const Pen oldPen = m.SelectPen(Pen{PS_SOLID, 1, kGridLine});
    // One line per row boundary, stopping at the last row or the window's last full row. With 8
    // rows visible and last index 2, n = 3 draws lines above and below three rows; with last index
    // 99, n = 7.
    const int n = std::min(st.visibleRows - 1, st.lastIndex + 1);
    for (int k = 0; k <= n; ++k) {
      m.MoveTo(0, k * st.rowHeight);
      m.LineTo(W, k * st.rowHeight);
    }
    if (n >= 0) {
      // Each separator sits 2 pixels right of its column edge, in the 4-pixel gap before the next
      // cell: with W = 600 it is at 302, 402 and 502.
      for (int x : {static_cast<int>(RoundHalfEvenDiv(W + 4LL, 2)), static_cast<int>(RoundHalfEvenDiv(4LL * W + 12, 6)),
                    static_cast<int>(RoundHalfEvenDiv(5LL * W + 12, 6))}) {
        m.MoveTo(x, 0);
        m.LineTo(x, n * st.rowHeight);
      }
    }
    m.SelectPen(oldPen);
  }

  // The selection is drawn only when its row is on screen.
  if (st.selIndex >= 0 && st.topIndex <= st.selIndex && st.selIndex <= st.bottomIndex) {
    const int y = (st.selIndex - st.topIndex) * st.rowHeight;
    const bool focused = w->HasFocus();
    // The fill and the dotted frame are mixed with what is already drawn instead of covering it;
    // the old mix mode is restored afterwards.
    const int oldMix = m.SetROP2(R2_MERGEPENNOT);
    // Without the focus the row keeps the desktop's shadow grey, darkened
    // where needed so that its white text still reads (4.5:1).
    const COLORREF fill =
        focused ? GetSysColor(COLOR_HIGHLIGHT) : ReadableSelectionFill(GetSysColor(COLOR_BTNSHADOW), background.color);
    const Brush oldBrush = m.SelectBrush(Brush::Solid(fill));
    const Pen oldPen = m.SelectPen(Pen{PS_DOT, 1, GetSysColor(COLOR_HIGHLIGHTTEXT)});
    // Spans a pixel past the row on each side, so the frame's left and right edges fall outside
    // the buffer and only its top and bottom lines show.
    m.Rectangle(-1, y - 1, W + 1, y + st.rowHeight + 1);
    if (focused) m.DrawFocusRect(RECT{0, y, W, y + st.rowHeight});
    m.SelectPen(oldPen);
    m.SelectBrush(oldBrush);
    m.SetROP2(oldMix);
    // The parent may act on this notice by destroying the grid, replacing its state or dropping
    // its buffer, so each of these is checked before going on.
    NotifyParent(st.parent, st.id, VLN_SELSHOWN, w);
    if (!IsWindow(w)) return;
    if (StateOf(w) != &st || !st.memory) {
      w->EndPaint();
      return;
    }
  }
  // With no selected row in view nothing else would show the focus: a ring
  // just inside the edges, in the highlight colour (or near it, at 3:1).
  const bool rowShown = st.selIndex >= 0 && st.topIndex <= st.selIndex && st.selIndex <= st.bottomIndex;
  if (!rowShown && w->HasFocus()) {
    // The mask drops the top byte of the colour value before the ring colour is chosen from it.
    const COLORREF ring = FocusMarkColour(background.color & 0xFFFFFF);
    const int H = std::min(c.Height(), m.Height());
    // Bands 2 pixels wide along all four edges.
    for (const RECT& edge : {RECT{0, 0, W, 2}, RECT{0, H - 2, W, H}, RECT{0, 0, 2, H}, RECT{W - 2, 0, W, H}})
      m.FillRect(edge, ring);
  }
  screen.BitBlt(0, 0, st.memory->Width(), st.memory->Height(), *st.memory, 0, 0, SRCCOPY);
  w->EndPaint();
}

// maxTop is the highest top row that still fills the window; it is negative when the list is
// shorter than the window.
void VScroll(HWND w, VListState& st, WPARAM wp) {
  if (st.lastIndex < 0) return;
  const int maxTop = st.lastIndex - st.visibleRows + 1;
  int d = 0;
  switch (LOWORD(wp)) {
    case SB_LINEUP: d = -1; break;
    case SB_LINEDOWN: d = maxTop > st.topIndex ? 1 : 0; break;
    case SB_PAGEUP: d = std::min(-st.visibleRows, -1); break;
    case SB_PAGEDOWN: d = std::max(st.visibleRows, 1); break;
    // For lists of up to 65536 rows the 16-bit position in wParam is used, and only once the thumb
    // is released. Longer lists follow the 32-bit track position while dragging and ignore the
    // release.
    case SB_THUMBPOSITION: d = st.lastIndex < 65536 ? HIWORD(wp) - st.topIndex : 0; break;
    case SB_THUMBTRACK:
      if (st.lastIndex > 65535) {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        w->GetScrollInfo(SB_VERT, si);
        d = si.nTrackPos - st.topIndex;
      }
      break;
    case SB_TOP: d = -st.topIndex; break;
    case SB_BOTTOM: d = maxTop - st.topIndex; break;
    default: break;
  }
  // With last index 99 and 20 rows visible, maxTop is 80; at top 75 a page down gives d = 20, and
  // the top stops at min(95, 80) = 80.
  d = std::max(std::min(d, maxTop), -st.topIndex);
  // A list shorter than the window has a maxTop below its top, so it never scrolls.
  if (d != 0 && st.topIndex <= maxTop) {
    st.topIndex = std::min(st.topIndex + d, maxTop);
    UpdateScrollBar(w, st);
    w->Invalidate(nullptr, false);
  }
}

void KeyDown(HWND w, VListState& st, int vk) {
  // WM_GETDLGCODE asks for all keys, so the dialog does not move the focus on Tab; the grid moves
  // it to the parent's next or previous tab stop itself.
  if (vk == VK_TAB) {
    const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    HWND next = NextTabStop(st.parent, w, back);
    if (next && next != w) next->SetFocus();
    return;
  }
  if (st.lastIndex < 0) return;
  const int maxTop = st.lastIndex - st.visibleRows + 1;
  switch (vk) {
    case VK_UP:
    case VK_LEFT: {
      // With no selection, the first Up (or Down below) selects the top row.
      int sel = st.selIndex == -1 ? st.topIndex + 1 : st.selIndex;
      st.selIndex = std::max(sel - 1, 0);
      if (st.selIndex < st.topIndex || st.selIndex > st.bottomIndex) {
        // For a short list maxTop is negative; Paint raises the top back to 0.
        st.topIndex = std::min(st.selIndex, maxTop);
        UpdateScrollBar(w, st);
      }
      break;
    }
    case VK_DOWN:
    case VK_RIGHT: {
      int sel = st.selIndex == -1 ? st.topIndex - 1 : st.selIndex;
      st.selIndex = std::min(sel + 1, st.lastIndex);
      if (st.selIndex > st.bottomIndex || st.selIndex < st.topIndex) {
        // Puts the selected row at the bottom: selecting row 25 with 20 rows visible makes 6 the
        // top row. A negative result is raised to 0 by Paint.
        st.topIndex = std::min(st.lastIndex, st.selIndex) - st.visibleRows + 1;
        UpdateScrollBar(w, st);
      }
      break;
    }
    case VK_PRIOR:
      // From the top row this moves a page less one row up; from any other row it first jumps to
      // the top row. With top 40, 20 rows visible and row 40 selected, row 21 is selected and
      // becomes the top.
      if (st.selIndex == st.topIndex)
        st.selIndex = std::max(st.selIndex - st.visibleRows + 1, 0);
      else
        st.selIndex = st.topIndex;
      if (st.selIndex <= st.topIndex) {
        st.topIndex = st.selIndex;
        SetScrollPosition(w, st);
      }
      break;
    case VK_NEXT:
      // From the bottom row this moves a page less one row down, so the old bottom row becomes the
      // new top: with bottom 59 and 20 rows visible, row 78 is selected and 59 becomes the top.
      if (st.selIndex == st.bottomIndex)
        st.selIndex = std::min(st.lastIndex, st.selIndex + st.visibleRows - 1);
      else
        st.selIndex = st.bottomIndex;
      if (st.selIndex > st.bottomIndex) {
        st.topIndex = std::min(st.lastIndex, st.selIndex) - st.visibleRows + 1;
        SetScrollPosition(w, st);
      }
      break;
    case VK_HOME:
      st.selIndex = 0;
      st.topIndex = 0;
      SetScrollPosition(w, st);
      break;
    case VK_END:
      st.selIndex = st.lastIndex;
      // Negative for a list shorter than the window; Paint raises it to 0.
      st.topIndex = maxTop;
      SetScrollPosition(w, st);
      break;
    // These keys only notify the owner and change nothing, so no repaint follows.
    case VK_RETURN: NotifyParent(st.parent, st.id, VLN_RETURN, w); return;
    case VK_SPACE: NotifyParent(st.parent, st.id, VLN_SPACE, w); return;
    case VK_DELETE: NotifyParent(st.parent, st.id, VLN_DELETE, w); return;
    default: return;
  }
  w->Invalidate(nullptr, false);
}

// With y = 40, rows of 13 and top row 10, the row is 3 + 10 = 13, clamped to the last row.
int RowAt(const VListState& st, LPARAM lp) {
  const int y = HIWORD(static_cast<std::uintptr_t>(lp));  // unsigned, as the message carries it
  const long long row = static_cast<long long>(y / st.rowHeight) + st.topIndex;
  return static_cast<int>(std::clamp<long long>(row, 0, st.lastIndex));
}

void MouseMove(HWND w, VListState& st, WPARAM wp, LPARAM lp) {
  // Only a drag with the left button alone changes the selection.
  if (wp != MK_LBUTTON) return;
  const RECT wr = w->WindowRect();
  const POINT cursor = w->ClientToScreen(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
  long long row;
  // When the cursor is above the window, rows above the top are selected, one more per row height:
  // 30 pixels above, with rows of 13 and top row 10, gives row 10 − 2 − 1 = 7.
  if (cursor.y < wr.top + 3)
    row = st.topIndex - (wr.top - cursor.y) / st.rowHeight - 1;
  else
    row = static_cast<long long>(HIWORD(static_cast<std::uintptr_t>(lp)) / st.rowHeight) + st.topIndex;
  const int r = static_cast<int>(std::clamp<long long>(row, 0, st.lastIndex));
  if (r == st.selIndex) return;
  // Scrolls just far enough that the dragged-to row is the last or the first row shown.
  if (r > st.bottomIndex) st.topIndex = r - st.visibleRows + 1;
  if (r < st.topIndex) st.topIndex = r;
  st.selIndex = r;
  // A list that fits in the window keeps its scroll bar as it is.
  if (st.visibleRows - 1 < st.lastIndex) UpdateScrollBar(w, st);
  w->Invalidate(nullptr, false);
}

// What a screen reader reads: a table of the rows as painted, cells as
// virtual children row by row.
constexpr int kColumns = 4;

LRESULT Describe(HWND w, const VListState& st, UINT msg, WPARAM wp, LPARAM lp) {
  // An empty list reports no rows even when a row store is set.
  const int rows = HasRows(st) ? st.lastIndex + 1 : 0;
  if (msg == WM_GETACCTABLE) {
    auto* t = reinterpret_cast<AccTable*>(lp);
    t->rows = rows;
    t->columns.clear();
    // Column names come from the header buttons' texts; a missing button gives an empty name.
    for (HWND h : st.headers) t->columns.push_back(IsWindow(h) ? AccNameFromText(h->Text()) : std::string());
    t->selectedRow = st.selIndex;
    return 1;
  }
  auto* info = reinterpret_cast<AccInfo*>(lp);
  // Child 0 is the grid itself; child k + 1 is cell k, counted row by row.
  if (wp == 0) {
    info->role = AccRole::Table;
    info->states |= ACC_READONLY;
    info->childCount = rows * kColumns;
    return 1;
  }
  const int k = static_cast<int>(wp) - 1;
  // Child 7 is k = 6: row 1, column 2 (the date).
  const int row = k / kColumns;
  info->role = AccRole::Cell;
  info->name = row < rows ? CellText(st, RowRecord(st, row), static_cast<GridColumn>(k % kColumns)) : std::string();
  info->shortcut.clear();
  info->description.clear();
  // Only the caller's disabled flag is kept; every other state is set afresh here.
  info->states = (info->states & ACC_DISABLED) | ACC_READONLY | ACC_SELECTABLE;
  // The cell's place: its row where the paint puts it (above or below the
  // window while scrolled away), between the column edges the paint uses.
  if (st.rowHeight > 0 && row < rows) {
    // 0 when there is no buffer, so every cell then has zero width.
    const int W = std::min(w->ClientRect().Width(), st.memory ? st.memory->Width() : 0);
    const int edges[] = {0, static_cast<int>(RoundHalfEvenDiv(W, 2)), static_cast<int>(RoundHalfEvenDiv(4LL * W, 6)),
                         static_cast<int>(RoundHalfEvenDiv(5LL * W, 6)), W};
    const int column = k % kColumns;
    const int y = (row - st.topIndex) * st.rowHeight;
    info->hasRect = true;
    info->rect = RECT{edges[column], y, edges[column + 1], y + st.rowHeight};
    // Rows scrolled away get their painted place (above or below the window) and are marked
    // off-screen.
    if (row < st.topIndex || row >= st.topIndex + st.visibleRows) info->states |= ACC_OFFSCREEN;
  }
  if (row == st.selIndex) {
    info->states |= ACC_SELECTED;
    if (w->HasFocus()) info->states |= ACC_FOCUSED;
  }
  return 1;
}

LRESULT GridProcInner(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// Announces a moved selection, and rows handed over or shown again, whatever
// message brought them; once, when the outermost message is done.
LRESULT GridProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  VListState* before = StateOf(w);
  // The selection before this message, against which any change is judged.
  const int sel = before ? before->selIndex : -1;
  if (before) ++before->nesting;
  const LRESULT result = GridProcInner(w, msg, wp, lp);
  VListState* st = IsWindow(w) ? StateOf(w) : nullptr;
  // A destroyed grid, or one whose state was replaced, announces nothing.
  if (!st || st != before) return result;
  // Marked even inside a nested message, so the outermost one announces it.
  if (msg == VLM_UPDATE) st->rowsAnnounced = false;
  // Nested calls stop here; only the outermost one announces.
  if (--st->nesting > 0) return result;
  if (!st->rowsAnnounced) {
    st->rowsAnnounced = true;
    NotifyAccessibleEvent(w, AccEvent::TableReset);
  }
  if (st->selIndex != sel && st->selIndex >= 0) {
    // The event names the selected row's first cell: row 2 is child 9. Clearing the selection is
    // not announced.
    const int firstCell = st->selIndex * kColumns + 1;
    NotifyAccessibleEvent(w, AccEvent::SelectionChanged, firstCell);
    if (w->HasFocus()) NotifyAccessibleEvent(w, AccEvent::Focus, firstCell);
  }
  return result;
}

LRESULT GridProcInner(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  VListState* st = StateOf(w);
  switch (msg) {
    case WM_CREATE: {
      auto* fresh = new (std::nothrow) VListState();
      // Returning -1 makes window creation fail when the state cannot be allocated.
      if (!fresh) return -1;
      fresh->parent = w->Parent();
      fresh->self = w;
      fresh->id = w->Id();
      w->SetUserData(fresh);
      // Builds the buffer and measures the rows right away, so they are known before the first
      // paint.
      SendMessage(w, VLM_RESETBUFFER, 0, 0);
      return 0;
    }
    case WM_DESTROY:
      // The user data is cleared before deletion, so later messages find no state and do not use
      // the freed one.
      w->SetUserData(nullptr);
      delete st;
      return 0;
    // Nothing is erased; each paint covers the whole client area from the buffer.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    default: break;
  }
  if (!st) {
    // Before the state exists, or after it is gone, grid messages do nothing and return 0.
    if (msg >= VLM_SETLIST && msg <= VLM_RESETBUFFER) return 0;
    return DefWindowProc(w, msg, wp, lp);
  }
  switch (msg) {
    case WM_GETACCINFO:
    case WM_GETACCTABLE: return Describe(w, *st, msg, wp, lp);
    case WM_ACCSELECTROW:
      // Only rows that exist can be selected this way.
      if (!HasRows(*st) || static_cast<std::intptr_t>(wp) < 0 || static_cast<std::intptr_t>(wp) > st->lastIndex)
        return 0;
      // The repaint shows the row and tells the owner, as a click does.
      SendMessage(w, VLM_SETCURSEL, wp, 1);
      return 1;
    // wParam is the owner's array, which must stay alive while the grid shows it; lParam is the
    // last index. Any row source set before is dropped.
    case VLM_SETLIST: SetRows(*st, reinterpret_cast<const std::string*>(wp), nullptr, lp); return 0;
    case VLM_UPDATE:
      // Sent by the owner after changing the rows; GridProc then announces a table reset.
      UpdateScrollBar(w, *st);
      Repaint(w);
      return 0;
    case VLM_GETCURSEL: return st->selIndex;
    case VLM_SETCURSEL: {
      const auto v = static_cast<std::intptr_t>(wp);
      // A negative value clears the selection; a value past the end selects the last row. The top
      // row is not moved to show it.
      st->selIndex = v < 0 ? -1 : static_cast<int>(std::min<std::intptr_t>(v, st->lastIndex));
      UpdateScrollBar(w, *st);
      if (lp) Repaint(w);
      return st->selIndex;
    }
    case VLM_GETTOPINDEX: return st->topIndex;
    case VLM_SETTOPINDEX: {
      const auto v = static_cast<std::intptr_t>(wp);
      // Never below 0: a list shorter than the window has no other top row.
      st->topIndex = v < 0 ? 0
                           : std::max(0, static_cast<int>(std::min<std::intptr_t>(
                                             v, static_cast<std::intptr_t>(st->lastIndex) - st->visibleRows + 1)));
      UpdateScrollBar(w, *st);
      if (lp) Repaint(w);
      return st->topIndex;
    }
    case VLM_RESETBUFFER: RebuildBuffer(w, *st); return 0;
    case WM_SETFONT: {
      const auto* f = reinterpret_cast<const Font*>(wp);
      // A null font, the font already in use, or a grid without a buffer leaves everything as it
      // is.
      if (!f || f->IsNull() || !st->memory || f->impl() == st->font.impl()) return 0;
      st->font = *f;
      st->memory->SelectFont(st->font);
      const TEXTMETRIC tm = st->memory->GetTextMetrics();
      st->rowHeight = std::max(tm.tmHeight + tm.tmExternalLeading, 10);
      // RebuildBuffer, sent below, measures the rows again with its own minimum.
      st->visibleRows = w->WindowRect().Height() / st->rowHeight;
      // Makes the window a whole number of rows tall plus 4 pixels: 200 pixels with rows of 14
      // gives 14 rows and stays 200, while 205 shrinks to 200.
      w->SetPos(0, 0, w->WindowRect().Width(), st->visibleRows * st->rowHeight + 4, SWP_NOMOVE | SWP_NOZORDER);
      // Resizing may have destroyed the grid or removed its state, so both are checked first.
      if (IsWindow(w) && StateOf(w)) SendMessage(w, VLM_RESETBUFFER, 0, 0);
      return 0;
    }
    case WM_SIZE: {
      const int h = HIWORD(static_cast<std::uintptr_t>(lp));
      // A zero height, or one that arrives before the rows are measured, leaves the buffer as it
      // is.
      if (h != 0 && st->rowHeight > 0) {
        st->visibleRows = VisibleRowsFor(h, st->rowHeight);
        SendMessage(w, VLM_RESETBUFFER, 0, 0);
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      // One row per wheel message, whatever the size of the delta.
      SendMessage(w, WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      return 0;
    case WM_VSCROLL: VScroll(w, *st, wp); return 0;
    case WM_KEYDOWN: KeyDown(w, *st, static_cast<int>(wp)); return 0;
    case WM_MOUSEMOVE:
      if (st->lastIndex >= 0 && st->rowHeight > 0) MouseMove(w, *st, wp, lp);
      return 0;
    case WM_LBUTTONDOWN:
      if (st->lastIndex >= 0 && st->rowHeight > 0) {
        // Capturing the mouse keeps drag messages coming when the cursor leaves the grid, so
        // MouseMove can scroll.
        w->SetCapture();
        st->selIndex = RowAt(*st, lp);
        if (!w->HasFocus()) w->SetFocus();
        w->Invalidate(nullptr, false);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st->lastIndex >= 0 && st->rowHeight > 0 && GetCapture() == w) ReleaseCapture();
      return 0;
    // Double clicks arrive because the class is registered with CS_DBLCLKS.
    case WM_LBUTTONDBLCLK:
      if (st->lastIndex >= 0 && st->rowHeight > 0) {
        st->selIndex = RowAt(*st, lp);
        w->Invalidate(nullptr, false);
        // The owner is told after the clicked row has been selected.
        NotifyParent(st->parent, st->id, VLN_DBLCLK, w);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Without a selected row too: the focus ring comes and goes.
      Repaint(w);
      if (IsWindow(w)) NotifyParent(st->parent, st->id, msg == WM_SETFOCUS ? VLN_SETFOCUS : VLN_KILLFOCUS, w);
      return 0;
    case WM_PAINT: Paint(w, *st); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

// The state of a live grid; null for any other window.
VListState* GridState(HWND w) { return IsWindow(w) && w->ClassName() == kTopicGridClass ? StateOf(w) : nullptr; }

}  // namespace

HWND CreateVList32(HWND parent, int id, int x, int y, int width, int height, bool asDialogControl) {
  // Registered with CS_DBLCLKS, so the grid receives double clicks.
  RegisterWindowClass(kTopicGridClass, GridProc, CS_DBLCLKS, COLOR_WINDOW + 1, StdCursor::Arrow);
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP;
  if (asDialogControl) {
    // Dialog units are mapped to pixels, and a dialog control gets a sunken client edge.
    const RECT px = MapDialogRect(RECT{x, y, x + width, y + height}, GetWindowDialogUnits(parent));
    if (!CreateWindowEx(WS_EX_CLIENTEDGE, kTopicGridClass, "", style, px.left, px.top, px.Width(), px.Height(), parent,
                        id))
      return nullptr;
    return parent ? parent->GetDlgItem(id) : nullptr;
  }
  return CreateWindowEx(0, kTopicGridClass, "", style, x, y, width, height, parent, id);
}

// The source is kept by pointer and replaces any array. Nothing is repainted until VLM_UPDATE.
void SetGridRowSource(HWND grid, const GridRowSource* source, int lastIndex) {
  VListState* st = GridState(grid);
  if (st) SetRows(*st, nullptr, source, lastIndex);
}

// 0 for an empty list and for any window that is not a grid.
int GridRowCount(HWND grid) {
  const VListState* st = GridState(grid);
  return st && HasRows(*st) ? st->lastIndex + 1 : 0;
}

// The same text the paint draws and a screen reader reads.
std::string GridCellText(HWND grid, int row, GridColumn column) {
  const VListState* st = GridState(grid);
  if (!st || !HasRows(*st) || row < 0 || row > st->lastIndex) return std::string();
  return CellText(*st, RowRecord(*st, row), column);
}

// These buttons' texts become the column names given to screen readers.
void SetGridColumnHeaders(HWND grid, const std::array<HWND, 4>& headers) {
  if (VListState* st = GridState(grid)) st->headers = headers;
}

void SetGridForumNames(HWND grid, const std::vector<std::string>& names) {
  VListState* st = grid ? StateOf(grid) : nullptr;
  if (!st) return;
  st->forumNames = names;
  // Forum cells show the new names at once.
  Repaint(grid);
}

}  // namespace mirt
