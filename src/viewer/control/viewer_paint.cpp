// Viewer painting and scrolling: font measurement, layout, the back buffer,
// rows with margin, bookmarks, colouring and selection, grid lines, the
// scroll bars, the wheel and the scroll tip.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/sys_colors.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"
#include "viewer/model/text_store.h"

namespace mirt {

using namespace platform;

namespace {

// Width of a window scroll bar, as the platform lays them out.
constexpr int kScrollBarWidth = 17;
// Rows are drawn only up to this many bytes. Later bytes never show.
constexpr int kMaxDrawnBytes = 32767;
constexpr unsigned char kPilcrow = 182;
constexpr unsigned char kMiddleDot = 183;

// Integer division rounded to nearest, halves to even.
int DivRound(int a, int b) {
  if (b == 0) return 0;
  const bool neg = (a < 0) != (b < 0);
  // Magnitudes are taken in 64 bits so the sign goes on after rounding and no int magnitude can
  // overflow: -25/10 rounds 25/10 to 2, giving -2.
  const long long aa = std::llabs(static_cast<long long>(a)), bb = std::llabs(static_cast<long long>(b));
  long long q = aa / bb;
  const long long r = aa % bb;
  if (2 * r > bb || (2 * r == bb && (q & 1))) ++q;
  return static_cast<int>(neg ? -q : q);
}

// Spaces become middle dots, one byte for one, so columns stay aligned with the text. The optional
// pilcrow adds a single byte after the line end.
void ShowWhitespace(std::string& s, bool pilcrow) {
  for (char& c : s)
    if (c == ' ') c = static_cast<char>(kMiddleDot);
  if (pilcrow) s.push_back(static_cast<char>(kPilcrow));
}

// A line counts as a comment when its first non-space byte is an apostrophe.
bool IsCommentLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  return i < line.size() && line[i] == '\'';
}

// The margin's checkerboard for a band starting at x = left, as an image that
// the painter clips to the rows it repaints.
const Image& MarginImage(ViewerState& st, int left, int width, int height) {
  // Only the parity of left changes the pattern, so the cached image is rebuilt when its size or
  // that parity changes, not for every left.
  const int parity = left & 1;
  if (st.marginImage.IsNull() || st.marginImage.Width() != width || st.marginImage.Height() != height ||
      st.marginImageParity != parity) {
    std::vector<std::uint32_t> px(static_cast<size_t>(width) * static_cast<size_t>(height));
    // COLORREF keeps red in its low byte, and the image wants opaque 0xAARRGGBB, so the channels
    // are reordered.
    auto argb = [](COLORREF c) {
      return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
             (static_cast<std::uint32_t>(GetGValue(c)) << 8) | static_cast<std::uint32_t>(GetBValue(c));
    };
    const std::uint32_t light = argb(st.marginLight), dark = argb(st.marginDark);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            ((left + x + y) & 1) == 0 ? light : dark;
    st.marginImage = Image::FromPixels(width, height, px);
    st.marginImageParity = parity;
  }
  return st.marginImage;
}

// The selected text is drawn over the painted rows in the highlight colours.
void DrawSelection(ViewerState& st, Surface& dc) {
  dc.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
  dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
  // breakCell gives a row the selection runs past one extra highlighted cell (a space, or the
  // pilcrow when whitespace shows), so the selected line break is visible.
  auto piece = [&](int line, int from, int to, bool breakCell, bool isLower) {
    const std::string_view text = LineView(st.model, line);
    const int len = std::min<int>(static_cast<int>(text.size()), kMaxDrawnBytes);
    from = std::clamp(from, 0, len);
    to = std::clamp(to, from, len);
    std::string s(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    if (st.showWhitespace)
      ShowWhitespace(s, true);
    else if (breakCell && !isLower)
      s.push_back(' ');
    dc.TextOut(st.textX + from * st.charWidth, (line - st.model.firstLine) * st.lineHeight, s);
  };
  if (st.model.selStartLine() == st.model.selEndLine()) {
    const int k = st.model.selStartLine();
    // Nothing right of the longest drawn line can show.
    const int a = std::clamp(std::min(st.model.selStartCol(), st.model.selEndCol()), 0, kMaxDrawnBytes + 1);
    const int b = std::clamp(std::max(st.model.selStartCol(), st.model.selEndCol()), a, kMaxDrawnBytes + 1);
    if (k >= st.model.firstLine && k < st.model.firstLine + st.model.visibleLines) {
      const std::string_view text = LineView(st.model, k);
      const int len = std::min<int>(static_cast<int>(text.size()), kMaxDrawnBytes);
      // Columns past the line end (free caret space) are drawn as blanks.
      std::string s;
      for (int c = a; c < b; ++c) s.push_back(c < len ? text[static_cast<size_t>(c)] : ' ');
      if (st.showWhitespace) ShowWhitespace(s, true);
      dc.TextOut(st.textX + a * st.charWidth, (k - st.model.firstLine) * st.lineHeight, s);
    }
  } else {
    int ct = st.model.selStartCol(), kt = st.model.selStartLine(), cb = st.model.selEndCol(), kb = st.model.selEndLine();
    if (kb < kt) {
      std::swap(ct, cb);
      std::swap(kt, kb);
    }
    // last is one past the bottom visible row. Middle rows are drawn from the first visible one,
    // and the bottom row only if it is in view.
    const int last = st.model.firstLine + st.model.visibleLines;
    const int kb2 = std::min(kb, last);
    auto visible = [&](int k) { return k >= st.model.firstLine && k < last; };
    if (visible(kt)) piece(kt, ct, kMaxDrawnBytes, true, false);
    for (int k = std::max(kt + 1, st.model.firstLine); k < kb2; ++k) piece(k, 0, kMaxDrawnBytes, true, false);
    if (kb2 == kb && visible(kb2)) piece(kb2, 0, cb, false, true);
  }
  dc.SetBkColor(st.clrTextBack);
}

// Marks read on light and dark desktops alike: the desktop's selection colour
// let through the text background, so they stay apart from a selection.
COLORREF HitBackColour(COLORREF textBack) {
  const COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
  // The highlight gets 2/5 and the background 3/5, rounded: highlight 0 on background 255 gives
  // (765+2)/5 = 153.
  auto mix = [](int a, int b) { return (a * 2 + b * 3 + 2) / 5; };
  return RGB(mix(GetRValue(h), GetRValue(textBack)), mix(GetGValue(h), GetGValue(textBack)),
             mix(GetBValue(h), GetBValue(textBack)));
}

// The hit layer of one row: each mark gets the hit background under its
// bytes, which keep the colours the row gave them.
void DrawRowHits(ViewerState& st, Surface& dc, int k, int y, COLORREF plain, bool coloured) {
  const std::string_view line = LineView(st.model, k);
  st.rowHits.clear();
  // Hits are found in the raw line, cut to the drawn length, and drawn from rowText. That text
  // swaps spaces for dots one for one, so offsets agree.
  st.hitWords.FindIn(line.substr(0, std::min<size_t>(line.size(), kMaxDrawnBytes)), st.rowHits);
  if (st.rowHits.empty()) return;
  const COLORREF back = HitBackColour(st.clrTextBack);
  // Transparent mode keeps the filled hit background behind the redrawn text.
  dc.SetBkMode(TRANSPARENT);
  for (const HitSpan& h : st.rowHits) {
    const int a = static_cast<int>(h.offset), b = static_cast<int>(h.offset + h.length);
    dc.FillRect(RECT{st.textX + a * st.charWidth, y, st.textX + b * st.charWidth, y + st.lineHeight}, back);
    dc.SetTextColor(plain);
    dc.TextOut(st.textX + a * st.charWidth, y, st.rowText.substr(h.offset, h.length));
    if (!coloured) continue;
    // Coloured runs overlapping the hit are redrawn clipped to it. A hit at columns 4 to 9 over a
    // run at 6 to 12 redraws columns 6 to 9 from the run's first byte.
    for (const ColourRun& run : st.coloured.runs) {
      const int from = std::max(a, run.column);
      const std::string_view bytes = st.coloured.RunBytes(run);
      const int to = std::min(b, run.column + static_cast<int>(bytes.size()));
      if (from >= to) continue;
      dc.SetTextColor(ColourOfRole(run.role, st.syntax));
      dc.TextOut(st.textX + from * st.charWidth, y,
                 std::string(bytes.substr(static_cast<size_t>(from - run.column), static_cast<size_t>(to - from))));
    }
  }
  dc.SetBkMode(OPAQUE);
}

void DrawBookmark(ViewerState& st, Surface& dc, int r) {
  const int y = r * st.lineHeight;
  dc.SelectBrush(Brush::Solid(st.clrBookmark));
  dc.SelectPen(Pen{PS_SOLID, 1, RGB(128, 0, 0)});
  // A triangle in the margin points right, from the row's top and bottom (2 pixels in) to its
  // middle, just before the margin line.
  const int left = st.textX - st.marginWidth + 2;
  dc.Polygon(
      {POINT{left, y + 2}, POINT{st.textX - 4, y + DivRound(st.lineHeight, 2)}, POINT{left, y + st.lineHeight - 2}});
  dc.SelectBrush(Brush::Solid(st.clrBack));
}

void DrawRow(ViewerState& st, Surface& dc, int r) {
  const int k = st.model.firstLine + r;
  // Rows past the text stay as background.
  if (k > st.model.lastLine()) return;
  const int y = r * st.lineHeight;
  const bool sel = HasSel(st);
  const int selTop = std::min(st.model.selStartLine(), st.model.selEndLine()),
            selBottom = std::max(st.model.selStartLine(), st.model.selEndLine());
  // Rows strictly inside a multi-line selection are skipped, because DrawSelection draws them
  // whole. Their bookmarks are still drawn.
  if (!(sel && k > selTop && k < selBottom)) {
    const std::string_view line = LineView(st.model, k);
    st.rowText.assign(line.data(), std::min<size_t>(line.size(), kMaxDrawnBytes));
    if (st.showWhitespace) ShowWhitespace(st.rowText, true);
    // commentMode 1 puts only lines starting with an apostrophe in the comment colour. Any other
    // non-zero value colours every line that way.
    const bool comment = (st.commentMode != 0 && st.commentMode != 1) || (st.commentMode == 1 && IsCommentLine(line));
    const COLORREF plain = comment ? st.syntax.clrComment : st.clrText;
    dc.SetTextColor(plain);
    // Plain text is drawn first, and coloured runs are then drawn over their columns.
    dc.TextOut(st.textX, y, st.rowText);
    const bool coloured =
        st.syntaxColor && st.model.language >= kLanguageBasic && st.model.language <= kLanguageResource;
    if (coloured) {
      ColourLine(st.model.language, st.rowText, st.keywords, st.model.keywordCase, st.coloured);
      for (const ColourRun& run : st.coloured.runs) {
        dc.SetTextColor(ColourOfRole(run.role, st.syntax));
        dc.TextOut(st.textX + run.column * st.charWidth, y, std::string(st.coloured.RunBytes(run)));
      }
      WriteBackTypedKeywords(st.model, k, st.coloured);
    }
    if (!st.hitWords.empty()) DrawRowHits(st, dc, k, y, plain, coloured);
  }
  if (IsBookmarked(st.model, k)) DrawBookmark(st, dc, r);
}

// The rows a one-line scroll keeps, moved within the back buffer.
void ShiftRows(ViewerState& st, bool up) {
  Surface& dc = *st.memDC;
  const int w = dc.Width();
  // A view moved down shifts the buffer up by one row over visibleLines+1 rows, bringing the
  // partly shown row along. A view moved up shifts visibleLines rows down. Paint then draws the
  // uncovered row.
  if (up)
    dc.ScrollDC(0, -st.lineHeight, RECT{0, 0, w, st.lineHeight * (st.model.visibleLines + 1)});
  else
    dc.ScrollDC(0, st.lineHeight, RECT{0, 0, w, st.lineHeight * st.model.visibleLines});
}

// The tip beside the vertical thumb: a bordered box in the tooltip colours
// with its text centred.
LRESULT ScrollTipProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Erasing is skipped because WM_PAINT fills the whole client area.
  if (msg == WM_ERASEBKGND) return 1;
  if (msg != WM_PAINT) return DefWindowProc(w, msg, wp, lp);
  Surface& dc = w->BeginPaint();
  RECT r = w->ClientRect();
  dc.FillRect(r, GetSysColor(COLOR_INFOBK));
  dc.FrameRect(r, GetSysColor(COLOR_WINDOWFRAME));
  dc.SelectFont(w->GetFont().IsNull() ? Font::Stock(ANSI_VAR_FONT) : w->GetFont());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
  dc.DrawText(w->Text(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  w->EndPaint();
  return 0;
}

void ShowScrollTip(ViewerState& st) {
  HWND w = st.hwnd;
  // Created on first use and kept until a scroll request VScroll does not handle destroys it.
  if (!st.scrollTip) {
    if (!IsClassRegistered("EDMSCROLLTIP")) RegisterWindowClass("EDMSCROLLTIP", ScrollTipProc, 0, 0);
    const Font& tipFont = Font::Stock(ANSI_VAR_FONT);
    // Height comes from the stock font's height, at least 12, times 96/72, and at least 16: a
    // height of 13 gives 17.
    const int h = std::max(16, std::max(std::abs(tipFont.Height()), 12) * 96 / 72);
    st.scrollTip = CreateWindowEx(0, "EDMSCROLLTIP", "", WS_CHILD, 0, 0, 100, h, w, 0);
    if (!st.scrollTip) return;
    st.scrollTip->SetFont(tipFont);
  }
  // The label shows the 1-based first and last visible line numbers.
  const std::string text = st.scrollTipLabel + " " + std::to_string(st.model.firstLine + 1) + " - " +
                           std::to_string(st.model.firstLine + st.model.visibleLines);
  st.scrollTip->SetText(text);
  st.scrollTip->Invalidate(nullptr, false);
  const RECT c = w->ClientRect();
  st.scrollTip->SetPos(c.Width() - 105, DivRound(c.Height(), 2) - 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  st.scrollTip->Update();
}

}  // namespace

void BuildMarginColours(ViewerState& st) {
  st.marginDark = GetSysColor(COLOR_SCROLLBAR);
  st.marginLight = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Clearing the image makes MarginImage rebuild it in the new colours.
  st.marginImage = Image();
}

void UpdateScrollBars(ViewerState& st) {
  SCROLLINFO v;
  // The vertical range is 0 to lastLine with a page of visibleLines, so the position is firstLine
  // itself. SIF_DISABLENOSCROLL leaves a bar disabled rather than hidden when everything fits.
  v.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  v.nMin = 0;
  v.nMax = std::max(st.model.lastLine(), 0);
  v.nPage = static_cast<UINT>(std::max(st.model.visibleLines, 0));
  v.nPos = st.model.firstLine;
  st.hwnd->SetScrollInfo(SB_VERT, v, true);
  UpdateHits(st);
  SCROLLINFO h;
  h.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  h.nMin = 0;
  h.nMax = st.maxFirstCol;
  // The horizontal page is a third of the visible columns, the same step HScroll pages by, and the
  // range ends at maxFirstCol.
  h.nPage = static_cast<UINT>(std::max(DivRound(st.model.visibleCols, 3), 0));
  h.nPos = st.firstCol;
  st.hwnd->SetScrollInfo(SB_HORZ, h, true);
}

void UpdateHits(ViewerState& st) {
  // When the search is cleared, the marks and count are cleared once, and later calls do nothing.
  if (st.hitWords.empty()) {
    if (!st.hitLines.empty() || st.hitCount != 0) {
      st.hitLines.clear();
      st.hitCount = 0;
      st.hwnd->SetScrollMarks(SB_VERT, {}, 0);
    }
    return;
  }
  const ViewerState::HitsKey key{st.model.textRevision()};
  // The whole text is rescanned only after new search words (hitsStale) or a new text revision.
  if (!st.hitsStale && key == st.hitsKey) return;
  st.hitsKey = key;
  st.hitsStale = false;
  st.hitLines.clear();
  st.hitCount = 0;
  for (int k = 0; k <= st.model.lastLine(); ++k) {
    const std::string_view line = LineView(st.model, k);
    // A line is checked with AnyIn before FindIn collects each hit. hitCount sums the hits, and
    // hitLines lists each hit line once.
    if (!st.hitWords.AnyIn(line)) continue;
    st.rowHits.clear();
    st.hitWords.FindIn(line, st.rowHits);
    st.hitCount += static_cast<int64_t>(st.rowHits.size());
    st.hitLines.push_back(k);
  }
  st.hwnd->SetScrollMarks(SB_VERT, st.hitLines, GetSysColor(COLOR_HIGHLIGHT));
}

void SetHitWords(ViewerState& st, std::string_view searchText, int searchMode) {
  st.hitWords = HitWords(searchText, searchMode);
  // hitsStale forces a rescan even when the text has not changed.
  st.hitsStale = true;
  UpdateHits(st);
  st.model.paintHint = PaintHint::kFull;
  Repaint(st);
}

void PlaceCaret(ViewerState& st) {
  // x includes the horizontal scroll through textX. y is relative to firstLine, so a caret off the
  // view gets a position outside the client area.
  st.hwnd->SetCaretPos(st.charWidth * st.model.caretCol() + st.textX,
                       st.lineHeight * (st.model.caretLine() - st.model.firstLine));
}

void CreateViewerCaret(ViewerState& st) { st.hwnd->CreateCaret(st.overwrite ? st.charWidth : 2, st.lineHeight); }

void MeasureFont(ViewerState& st) {
  const TEXTMETRIC tm = st.hFont.IsNull() ? TEXTMETRIC{} : st.hFont.Metrics();
  // The floors keep the layout's divisions nonzero: with no font, charWidth is 3 and lineHeight 6.
  // Sending WM_SIZE with the current size reruns the layout for the new metrics.
  st.charWidth = std::max(tm.tmAveCharWidth, 3);
  st.lineHeight = std::max(tm.tmHeight, 6);
  const RECT c = st.hwnd->ClientRect();
  SendMessage(st.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
}

void RebuildBackBuffer(ViewerState& st, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // A surface of the same size is reused. Its background mode and colour are set again each time.
  if (!st.memDC || st.memDC->Width() != width || st.memDC->Height() != height)
    st.memDC = std::make_unique<Surface>(width, height);
  st.memDC->SetBkMode(OPAQUE);
  st.memDC->SetBkColor(st.clrTextBack);
}

void Layout(ViewerState& st, int clientHeight) {
  if (st.charWidth == 0 || st.lineHeight == 0) return;
  st.model.paintHint = PaintHint::kFull;
  const int s = kScrollBarWidth;
  const RECT c = st.hwnd->ClientRect();
  const int w = c.Width();
  // Columns that fit beside a scroll bar, less one: width 817 with charWidth 8 gives 100 - 1 = 99.
  st.model.visibleCols = std::max(1, DivRound(w - s, st.charWidth) - 1);
  // A partly shown bottom row counts: height 317 with lineHeight 16 gives 18 + 1 = 19.
  st.model.visibleLines = std::max(1, (clientHeight - s) / st.lineHeight + 1);
  // The horizontal range is fixed at 1024 columns, so 99 visible columns allow firstCol up to 925.
  st.maxFirstCol = std::max(0, 1024 - st.model.visibleCols);
  st.firstCol = std::min(st.firstCol, st.maxFirstCol);
  st.textX = st.marginWidth - st.charWidth * st.firstCol;
  UpdateScrollBars(st);
  // The next paint redraws everything (paintHint 0) and makes the back buffer
  // at the size it then has; a window laid out several times before it is
  // shown allocates it once.
  if (st.memDC && (st.memDC->Width() != std::max(c.Width(), 1) || st.memDC->Height() != std::max(c.Height(), 1)))
    st.memDC.reset();
  Repaint(st);
}

void Paint(ViewerState& st) {
  // A horizontal scroll moves every row, so only a full paint is right.
  if (st.firstCol != st.paintedFirstCol) st.model.paintHint = PaintHint::kFull;
  const RECT C = st.hwnd->ClientRect();
  RECT rcPaint;
  Surface& paintDC = st.hwnd->BeginPaint(&rcPaint);
  // With no metrics or an empty client area nothing is drawn, but EndPaint still ends the paint.
  if (st.lineHeight == 0 || st.charWidth == 0 || C.IsEmpty()) {
    st.hwnd->EndPaint();
    return;
  }
  if (st.model.paintHint == PaintHint::kFull || !st.memDC) RebuildBackBuffer(st, C.Width(), C.Height());
  Surface& dc = *st.memDC;
  const Brush backBrush = Brush::Solid(st.clrBack);
  const Brush oldBrush = dc.SelectBrush(backBrush);
  const Font oldFont = dc.SelectFont(st.hFont);

  // Text rows only, at most the visible ones: lastLine 5 with firstLine 0 draws rows 0 to 5.
  int firstRow = 0,
      lastRow = std::min(st.model.visibleLines - 1, std::max(st.model.lastLine() - st.model.firstLine, 0));
  RECT R = C;
  PaintHint hint = st.model.paintHint;
  // The local hint can only fall back to full: a selection, a scroll other than one line, a caret
  // row off the view, or a changed line layout all force it.
  if (hint != PaintHint::kFull && HasSel(st)) hint = PaintHint::kFull;
  // A shift is only right for a view that moved exactly one line that way.
  if ((hint == PaintHint::kScrolledDown && st.model.firstLine != st.paintedFirstLine + 1) ||
      (hint == PaintHint::kScrolledUp && st.model.firstLine != st.paintedFirstLine - 1))
    hint = PaintHint::kFull;
  if (hint == PaintHint::kCaretRow &&
      (st.model.caretLine() < st.model.firstLine || st.model.caretLine() >= st.model.firstLine + st.model.visibleLines))
    hint = PaintHint::kFull;
  // Lines that came or went since the last paint move every row below them,
  // whatever the last edit promised (typing over a selection of several
  // lines deletes them, then inserts one character on the caret's row).
  if (st.model.buffer().LineLayout() != st.paintedLayout) hint = PaintHint::kFull;
  // The buffer is reset here too when the model asked for less, since the earlier reset ran only
  // for a full request.
  if (hint == PaintHint::kFull && st.model.paintHint != PaintHint::kFull) RebuildBackBuffer(st, C.Width(), C.Height());
  if (hint == PaintHint::kCaretRow) {
    // A caret-row paint draws only that row.
    firstRow = lastRow = st.model.caretLine() - st.model.firstLine;
    st.model.paintHint = PaintHint::kFull;
  } else if (hint == PaintHint::kScrolledDown || hint == PaintHint::kScrolledUp) {
    // After a one-line scroll only the uncovered row is drawn: the bottom row when the view moved
    // down, the top row when it moved up.
    firstRow = lastRow = (st.paintedFirstLine + 1 == st.model.firstLine) ? st.model.visibleLines - 1 : 0;
  }
  if (hint != PaintHint::kFull) {
    R.top = firstRow * st.lineHeight;
    R.bottom = (firstRow + 1) * st.lineHeight;
  }
  if (hint == PaintHint::kScrolledDown)
    ShiftRows(st, true);
  else if (hint == PaintHint::kScrolledUp)
    ShiftRows(st, false);

  dc.FillRect(R, st.clrBack);
  // After a shift the margin is redrawn whole: the checkerboard must not move
  // with the rows when the line height is odd.
  const bool shifted = hint == PaintHint::kScrolledDown || hint == PaintHint::kScrolledUp;
  // The margin band runs from textX-marginWidth to the margin line. Scrolled sideways it may start
  // left of 0 or vanish, so its left edge is clamped and it is skipped when empty.
  RECT M = shifted ? C : R;
  M.left = st.textX - st.marginWidth;
  M.right = st.textX - 2;
  // Reset so the next paint is full unless something asks for less.
  st.model.paintHint = PaintHint::kFull;
  if (M.right > 0 && M.right > M.left) {
    const int left = std::max(M.left, 0);
    dc.SetClipRect(&M);
    // The image spans the client height and is clipped to the band being repainted.
    dc.DrawImage(left, 0, MarginImage(st, left, M.right - left, C.Height()));
    dc.SetClipRect(nullptr);
  }
  const COLORREF marginLine = GetSysColor(COLOR_SCROLLBAR);
  dc.FillRect(RECT{st.textX - 2, M.top, st.textX - 1, M.bottom}, marginLine);

  if (firstRow >= 0 && firstRow <= lastRow)
    for (int r = firstRow; r <= lastRow; ++r) DrawRow(st, dc, r);
  // The margin was repainted whole after a shift, wiping the bookmarks on rows that were not
  // redrawn, so they are drawn again.
  if (shifted && M.right > 0) {
    for (int r = 0; r < st.model.visibleLines && st.model.firstLine + r <= st.model.lastLine(); ++r)
      if (r != firstRow && IsBookmarked(st.model, st.model.firstLine + r)) DrawBookmark(st, dc, r);
  }
  // The selection goes on after the rows so it covers them.
  if (HasSel(st)) DrawSelection(st, dc);
  if (st.gridLines) {
    // A one-pixel grid line runs under each row.
    for (int i = 1; i <= st.model.visibleLines; ++i)
      dc.FillRect(RECT{0, i * st.lineHeight, C.right, i * st.lineHeight + 1}, st.clrGrid);
  }
  // Only the part up to the update region's right and bottom edges is copied to the window.
  paintDC.BitBlt(0, 0, rcPaint.right, rcPaint.bottom, dc, 0, 0);
  // The painted state is kept for the next paint's checks on shifts, column scroll and line
  // layout.
  st.paintedFirstLine = st.model.firstLine;
  st.paintedFirstCol = st.firstCol;
  st.paintedLayout = st.model.buffer().LineLayout();
  dc.SelectFont(oldFont);
  dc.SelectBrush(oldBrush);
  st.hwnd->EndPaint();
}

void VScroll(ViewerState& st, int request, int thumb) {
  const bool selected = HasSel(st);
  switch (request) {
    case SB_LINEUP:
      // A line scroll asks for a one-row shift only when there is no selection and the painted
      // view can move that way.
      if (st.model.paintHint != PaintHint::kScrolledUp && !selected && st.paintedFirstLine > 0)
        st.model.paintHint = PaintHint::kScrolledUp;
      st.model.firstLine = std::max(st.model.firstLine - 1, 0);
      break;
    case SB_LINEDOWN:
      if (st.model.paintHint != PaintHint::kScrolledDown && !selected &&
          st.model.lastLine() - st.model.visibleLines > st.paintedFirstLine)
        st.model.paintHint = PaintHint::kScrolledDown;
      // firstLine is capped so the last page stays full: lastLine 100 with 20 visible lines gives
      // at most 81. The floor below lifts a negative cap for short texts to 0.
      st.model.firstLine = std::min(st.model.lastLine() - st.model.visibleLines + 1, st.model.firstLine + 1);
      break;
    case SB_PAGEUP: st.model.firstLine = std::max(st.model.firstLine - st.model.visibleLines, 0); break;
    case SB_PAGEDOWN:
      st.model.firstLine =
          std::min(st.model.lastLine() - st.model.visibleLines + 1, st.model.firstLine + st.model.visibleLines);
      break;
    case SB_THUMBTRACK: st.model.firstLine = std::min(thumb, st.model.lastLine()); break;
    case SB_TOP: st.model.firstLine = 0; break;
    case SB_BOTTOM: st.model.firstLine = st.model.lastLine() - st.model.visibleLines + 1; break;
    // Any other request, such as the end of a scroll, removes the scroll tip and moves nothing.
    default:
      if (st.scrollTip) {
        st.scrollTip->Destroy();
        st.scrollTip = nullptr;
      }
      return;
  }
  st.model.firstLine = std::max(st.model.firstLine, 0);
  // A scroll that moved nothing must not shift the buffer.
  if ((st.model.paintHint == PaintHint::kScrolledDown || st.model.paintHint == PaintHint::kScrolledUp) &&
      st.model.firstLine == st.paintedFirstLine)
    st.model.paintHint = PaintHint::kFull;
  UpdateScrollBars(st);
  st.hwnd->Invalidate(nullptr, false);
  // While the thumb is tracked the paint is left to the message loop. Other requests paint at
  // once.
  if (request != SB_THUMBTRACK) st.hwnd->Update();
  if (request == SB_THUMBTRACK && st.showScrollTip) ShowScrollTip(st);
  PlaceCaret(st);
}

void HScroll(ViewerState& st, int request, int thumb) {
  // A page is a third of the visible columns, rounded.
  const int page = DivRound(st.model.visibleCols, 3);
  int d = 0;
  switch (request) {
    case SB_LINELEFT: d = -1; break;
    case SB_LINERIGHT: d = 1; break;
    case SB_PAGELEFT: d = -page; break;
    case SB_PAGERIGHT: d = page; break;
    case SB_THUMBTRACK: d = thumb - st.firstCol; break;
    default: d = 0; break;
  }
  // d keeps firstCol within 0 to maxFirstCol: with firstCol 3, a page left of 33 becomes -3. The
  // inner max keeps the upper bound no lower than the lower one.
  d = std::clamp(d, -st.firstCol, std::max(st.maxFirstCol - st.firstCol, -st.firstCol));
  // A scroll that moves nothing returns without repainting.
  if (d == 0) return;
  st.firstCol += d;
  st.textX = st.marginWidth - st.charWidth * st.firstCol;
  UpdateScrollBars(st);
  st.hwnd->Invalidate(nullptr, false);
  PlaceCaret(st);
}

}  // namespace mirt
