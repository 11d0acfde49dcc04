/*
 * Implements the PGBAR3D window class. BarProc keeps a heap BarState in each window's user data,
 * from WM_CREATE until WM_DESTROY, and the P3DM_ messages read and set its fields. Build renders
 * the shaded cylinder into barDC after resizes and after setters that ask for it. Paint then
 * composes each frame off-screen: the back brush, the optional back text, the filled part copied
 * from barDC (or from textBarDC, the bar carrying its own text), and last a single copy to the
 * screen. Until Build has made the three surfaces, Paint only validates the window without
 * drawing.
 */
#include "controls/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "controls/control_util.h"
#include "platform/accessible.h"
#include "platform/dialog.h"

namespace mirt {

using namespace platform;

namespace {

struct BarState {
  // SETPOS and the step messages keep position within 0..maximum when they change it; SETRANGE
  // leaves position alone, so Paint and the accessibility reply clamp it again.
  int position = 0;
  int maximum = 0;
  Brush backBrush;
  // Off-screen surfaces of client size, all null until Build succeeds: barDC holds the bare shaded
  // bar, textBarDC the bar with the bar text on it, and composeDC the frame being assembled.
  std::unique_ptr<Surface> barDC, textBarDC, composeDC;
  Font font;
  // Bold font on the stock face, made at creation; font starts as it, and WM_SETFONT replaces only
  // font.
  Font ownFont;
  Font angleFont;  // null unless a text angle was set
  // 0 fills from the left, 1 from the right, 2 from the bottom, 3 from the top; values outside 1
  // to 3 act as 0 (see Paint).
  int direction = 0;
  // 0 shades in one-pixel rows across the height; any other value shades in one-pixel columns
  // across the width.
  int shading = 0;
  // In degrees; Paint turns it into tenths of a degree.
  int textAngle = 0;
  COLORREF backColor = RGB(128, 128, 128);
  // First table entry of the current scheme, 24 * scheme + 1: 1, 25, ..., 169.
  int schemeStart = 1;
  COLORREF barTextColor = RGB(0, 0, 0);
  COLORREF backTextColor = RGB(255, 255, 0);
  // 0 draws no text; 1 replaces both texts with the position and "%" on every paint; any other
  // value draws the texts set by message.
  int textMode = 0;
  UINT textFormat = 0x925;
  std::string backText;
  std::string barText;
  std::array<COLORREF, 193> colourTable{};
};

// Null before WM_CREATE has stored the state and after WM_DESTROY has cleared it.
BarState* StateOf(HWND w) { return static_cast<BarState*>(w->UserData()); }

void Redraw(HWND w) {
  w->Invalidate(nullptr, false);
  w->Update();
}

void Build(HWND w, BarState& st) {
  // The old surfaces are dropped first, so a zero-sized client area leaves none and Paint draws
  // nothing.
  st.composeDC.reset();
  st.barDC.reset();
  st.textBarDC.reset();
  const RECT c = w->ClientRect();
  const int W = c.Width(), H = c.Height();
  if (W <= 0 || H <= 0) return;  // nothing to draw into
  st.composeDC = std::make_unique<Surface>(W, H);
  st.barDC = std::make_unique<Surface>(W, H);
  st.textBarDC = std::make_unique<Surface>(W, H);
  st.composeDC->SetBkMode(TRANSPARENT);
  st.textBarDC->SetBkMode(TRANSPARENT);
  st.colourTable = BarColourTable();

  // Single precision on purpose: the shade sequence of thin bars depends on it.
  const int n = st.shading == 0 ? H - 1 : W - 1;
  float shade = static_cast<float>(st.schemeStart);
  // One line of shade per pixel across n + 1 lines: lines with i < half - 1 raise the shade after
  // drawing, later ones lower it, capped at schemeStart + 23 and floored at schemeStart. With H =
  // 9 (n = 8, step 6, half 4) the rows get offsets 0, 6, 12, 18, 12, 6, 0, 0, 0 from schemeStart.
  const float step = n > 0 ? 48.0f / static_cast<float>(n) : 0.0f;
  const float half = static_cast<float>(n) / 2.0f;
  const float darkest = static_cast<float>(st.schemeStart), brightest = static_cast<float>(st.schemeStart + 23);
  for (int i = 0; i <= n; ++i) {
    // floor and then clamp keep the index on one of the table's entries 1 to 192.
    const int entry = std::clamp(static_cast<int>(std::floor(shade)), 1, 192);
    const COLORREF colour = st.colourTable[static_cast<size_t>(entry)];
    if (st.shading == 0)
      st.barDC->FillRect(RECT{0, i, W, i + 1}, colour);
    else
      st.barDC->FillRect(RECT{i, 0, i + 1, H}, colour);
    if (static_cast<float>(i) < half - 1.0f)
      shade = std::min(shade + step, brightest);
    else
      shade = std::max(shade - step, darkest);
  }
}

// Where DrawText would put a single line, so that rotated text starts from
// the same reference point.
POINT TextOrigin(const Surface& s, const std::string& text, const RECT& r, UINT fmt) {
  // Only DT_CENTER and DT_RIGHT, and on single lines DT_VCENTER and DT_BOTTOM, move the point;
  // with none of them it stays at the top-left of r.
  const SIZE ext = s.GetTextExtent(text);
  POINT p{r.left, r.top};
  if (fmt & DT_CENTER)
    p.x = r.left + (r.Width() - ext.cx) / 2;
  else if (fmt & DT_RIGHT)
    p.x = r.right - ext.cx;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER)
      p.y = r.top + (r.Height() - ext.cy) / 2;
    else if (fmt & DT_BOTTOM)
      p.y = r.bottom - ext.cy;
  }
  return p;
}

void DrawBarText(Surface& s, const std::string& text, RECT r, UINT fmt, COLORREF colour, int escapement) {
  s.SetTextColor(colour);
  // escapement is in tenths of a degree; zero uses plain DrawText with all of fmt.
  if (escapement != 0) {
    const POINT p = TextOrigin(s, text, r, fmt);
    s.TextOutRotated(p.x, p.y, text, escapement);
  } else {
    s.DrawText(text, r, fmt);
  }
}

void Paint(HWND w, BarState& st) {
  // Build has not made surfaces yet (or the client area is empty), so only the paint cycle runs,
  // leaving the window validated and undrawn.
  if (!st.composeDC || !st.barDC || !st.textBarDC) {
    w->BeginPaint();
    w->EndPaint();
    return;
  }
  Surface& compose = *st.composeDC;
  const int W = compose.Width(), H = compose.Height();
  compose.FillRect(RECT{0, 0, W, H}, st.backBrush);
  int fillX = 0, fillY = 0;
  // With maximum 0 or below nothing is filled. Example: W = 200 with position 1 of 3 gives 200 / 3
  // = 66.67, rounded to 67 pixels; exact halves go to the even pixel.
  if (st.maximum > 0) {
    const long long pos = std::clamp(st.position, 0, st.maximum);
    fillX = static_cast<int>(RoundHalfEvenDiv(static_cast<long long>(W) * pos, st.maximum));
    fillY = static_cast<int>(RoundHalfEvenDiv(static_cast<long long>(H) * pos, st.maximum));
  }
  RECT filled;
  // Each direction anchors the filled part at its own edge: case 1 grows leftwards from the right,
  // case 2 upwards from the bottom, case 3 downwards from the top.
  switch (st.direction) {
    case 1: filled = RECT{W - fillX, 0, W, H}; break;
    case 2: filled = RECT{0, H - fillY, W, H}; break;
    case 3: filled = RECT{0, 0, W, fillY}; break;
    default: filled = RECT{0, 0, fillX, H}; break;
  }

  const Surface* source = st.barDC.get();
  if (st.textMode != 0) {
    if (st.textMode == 1) st.barText = st.backText = std::to_string(st.position) + "%";
    RECT r{0, 0, W, H};
    Surface& textBar = *st.textBarDC;
    int escapement = 0;
    // angleFont exists only after P3DM_SETTEXTANGLE, and from then on every paint draws rotated
    // text in it, whatever font WM_SETFONT has set.
    if (!st.angleFont.IsNull()) {
      compose.SelectFont(st.angleFont);
      textBar.SelectFont(st.angleFont);
      // Example: an angle of 450 gives (450 % 360) * 10 = 900 tenths, a quarter turn.
      escapement = (st.textAngle % 360) * 10;
      const SIZE ext = compose.GetTextExtent(st.barText);
      // These cases overwrite textFormat, so a later P3DM_GETTEXTFORMAT returns the format chosen
      // here. r is rebuilt from the client rectangle on each paint, so the shifts do not add up.
      switch (st.direction) {
        case 1:
          st.textFormat = 0x925;
          r.right += 2 * ext.cx;
          r.bottom += 2 * ext.cy;
          break;
        case 2:
          st.textFormat = 0x924;
          r.left = RoundHalfEven((r.right - ext.cy) / 2.0);
          r.bottom = RoundHalfEven(r.bottom + 1.25 * ext.cx);
          break;
        case 3:
          st.textFormat = 0x924;
          r.left = RoundHalfEven((r.right + ext.cy) / 2.0);
          r.top = RoundHalfEven(r.top - ext.cx / 1.35f);
          break;
        default: break;
      }
    } else {
      compose.SelectFont(st.font);
      textBar.SelectFont(st.font);
    }
    // textBar gets a fresh copy of the bare bar each frame before the bar text goes on it, so no
    // earlier text remains; compose already holds the back text over the back brush.
    textBar.BitBlt(0, 0, W, H, *st.barDC, 0, 0, SRCCOPY);
    DrawBarText(textBar, st.barText, r, st.textFormat, st.barTextColor, escapement);
    DrawBarText(compose, st.backText, r, st.textFormat, st.backTextColor, escapement);
    source = st.textBarDC.get();
  }
  // Only the filled rectangle comes from the source, so text over the filled part shows in
  // barTextColor and text over the rest in backTextColor.
  compose.BitBlt(filled.left, filled.top, filled.Width(), filled.Height(), *source, filled.left, filled.top, SRCCOPY);

  Surface& screen = w->BeginPaint();
  screen.BitBlt(0, 0, W, H, compose, 0, 0, SRCCOPY);
  w->EndPaint();
}

void SetText(std::string& field, WPARAM wp) {
  const char* text = reinterpret_cast<const char*>(wp);
  field.clear();
  if (!text) return;
  // Copies at most kMaxBarText characters and stops at the terminator; a null pointer leaves the
  // text empty.
  for (int i = 0; i < kMaxBarText && text[i]; ++i) field += text[i];
}

LRESULT BarProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  BarState* st = StateOf(w);
  // nothrow: a failed allocation is answered with -1 from WM_CREATE and leaves no state behind.
  if (msg == WM_CREATE) {
    auto* fresh = new (std::nothrow) BarState();
    if (!fresh) return -1;
    fresh->backBrush = Brush::Solid(fresh->backColor);
    const Font stock = Font::Stock(ANSI_VAR_FONT);
    fresh->ownFont = Font::Create(stock.Face(), stock.Height(), FW_BOLD);
    fresh->font = fresh->ownFont;
    fresh->colourTable = BarColourTable();
    w->SetUserData(fresh);
    return 0;
  }
  // Without state (before WM_CREATE, after WM_DESTROY), private messages answer 0 and the rest go
  // to the default handler.
  if (!st) return msg >= WM_USER ? 0 : DefWindowProc(w, msg, wp, lp);
  const auto rebuildIf = [&](LPARAM flag) {
    // Setters with a non-zero lParam rebuild and repaint through P3DM_BUILDBAR with lParam 1; with
    // 0 they only store, and the next WM_SIZE or P3DM_BUILDBAR applies the change.
    if (flag) SendMessage(w, P3DM_BUILDBAR, 0, 1);
  };
  switch (msg) {
    case WM_DESTROY:
      // The user data is cleared before the delete, so any message that arrives later takes the
      // no-state path.
      w->SetUserData(nullptr);
      delete st;
      return 0;
    case P3DM_SETRANGE: st->maximum = static_cast<int>(static_cast<std::intptr_t>(wp)); return 0;
    case P3DM_STEPUP:
      if (st->position < st->maximum) {
        ++st->position;
        Redraw(w);
        NotifyAccessibleEvent(w, AccEvent::ValueChanged);
      }
      return 0;
    case P3DM_STEPDOWN:
      if (st->position > 0) {
        --st->position;
        Redraw(w);
        NotifyAccessibleEvent(w, AccEvent::ValueChanged);
      }
      return 0;
    case P3DM_SETPOS: {
      const auto v = static_cast<std::intptr_t>(wp);
      const int before = st->position;
      // Negative positions mean nothing done yet.
      st->position = static_cast<int>(std::max<std::intptr_t>(0, std::min<std::intptr_t>(v, st->maximum)));
      // Without lParam the new position waits for the next repaint, though screen readers are told
      // of it at once.
      if (lp) Redraw(w);
      if (st->position != before) NotifyAccessibleEvent(w, AccEvent::ValueChanged);
      return 0;
    }
    case WM_GETACCINFO: {
      // Only the control itself (child id 0) is described.
      if (wp != 0) return 0;
      auto* info = reinterpret_cast<AccInfo*>(lp);
      info->role = AccRole::ProgressBar;
      info->states |= ACC_READONLY;
      info->hasRange = true;
      info->minimum = 0;
      info->maximum = std::max(0, st->maximum);
      info->current = std::clamp(st->position, 0, std::max(0, st->maximum));
      // Percent of maximum: position 1 of 3 gives 100 / 3, rounded to 33%.
      const int percent = st->maximum > 0 ? static_cast<int>(RoundHalfEvenDiv(100LL * info->current, st->maximum)) : 0;
      info->value = std::to_string(percent) + "%";
      return 1;
    }
    case P3DM_BUILDBAR:
      Build(w, *st);
      if (lp) Redraw(w);
      return 0;
    case P3DM_REDRAW: Redraw(w); return 0;
    case P3DM_GETRANGE: return st->maximum;
    case P3DM_GETPOS: return st->position;
    case P3DM_GETTEXTMODE: return st->textMode;
    case P3DM_GETTEXTFORMAT: return st->textFormat;
    case P3DM_GETBARTEXTCOLOR: return st->barTextColor;
    case P3DM_GETBACKTEXTCOLOR: return st->backTextColor;
    case P3DM_GETBACKCOLOR: return st->backColor;
    // The inverse of P3DM_SETSCHEME: (24s + 1) / 24 rounds back to s, e.g. 49 / 24 gives 2.
    case P3DM_GETSCHEME: return RoundHalfEvenDiv(st->schemeStart, 24);
    case P3DM_GETDIRECTION: return st->direction;
    case P3DM_GETSHADING: return st->shading;
    case P3DM_GETTEXTANGLE: return st->textAngle;
    case P3DM_SETTEXTMODE: st->textMode = static_cast<int>(lp); return 0;
    case P3DM_SETBARTEXT:
      SetText(st->barText, wp);
      if (lp) Redraw(w);
      return 0;
    case P3DM_SETBACKTEXT:
      SetText(st->backText, wp);
      if (lp) Redraw(w);
      return 0;
    case P3DM_SETTEXTFORMAT: st->textFormat = static_cast<UINT>(wp); return 0;
    case P3DM_SETBARTEXTCOLOR: st->barTextColor = static_cast<COLORREF>(wp); return 0;
    case P3DM_SETBACKTEXTCOLOR: st->backTextColor = static_cast<COLORREF>(wp); return 0;
    case P3DM_SETBACKCOLOR:
      st->backColor = static_cast<COLORREF>(wp);
      st->backBrush = Brush::Solid(st->backColor);
      rebuildIf(lp);
      return 0;
    case P3DM_SETSCHEME: {
      // Only eight schemes exist; others would read past the table.
      const auto s = std::clamp<std::intptr_t>(static_cast<std::intptr_t>(wp), 0, 7);
      // Scheme s owns entries 24s + 1 to 24s + 24 of BarColourTable.
      st->schemeStart = static_cast<int>(24 * s + 1);
      rebuildIf(lp);
      return 0;
    }
    case P3DM_SETDIRECTION:
      st->direction = static_cast<int>(wp);
      rebuildIf(lp);
      return 0;
    case P3DM_SETSHADING:
      st->shading = static_cast<int>(wp);
      rebuildIf(lp);
      return 0;
    case P3DM_SETTEXTANGLE: {
      st->textAngle = static_cast<int>(static_cast<std::intptr_t>(wp));
      const Font stock = Font::Stock(ANSI_VAR_FONT);
      // Each call makes a new Arial font at the stock font's height; the earlier one is replaced.
      st->angleFont = Font::Create("Arial", stock.Height(), FW_BOLD);
      rebuildIf(lp);
      return 0;
    }
    case WM_SETFONT: {
      const auto* f = reinterpret_cast<const Font*>(wp);
      // A null pointer or a null font keeps the current font.
      if (f && !f->IsNull()) st->font = *f;
      if (lp) Redraw(w);
      return 0;
    }
    case WM_SIZE:
      // A resize rebuilds the surfaces without repainting; minimising keeps the old ones.
      if (wp != SIZE_MINIMIZED) SendMessage(w, P3DM_BUILDBAR, 0, 0);
      return 0;
    // Paint covers the whole client area itself, so the background is never erased separately.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w, *st); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace

std::array<COLORREF, 193> BarColourTable() {
  std::array<COLORREF, 193> t{};
  for (int k = 0; k < 24; ++k) {
    // v runs 117 to 255 in steps of 6 and d runs 0 to 138; the eight schemes mix v, d and their
    // offsets per channel, so scheme 0 is a grey ramp from (117, 117, 117) to white.
    const int v = 117 + 6 * k, d = v - 117;
    const COLORREF colours[8] = {
        RGB(v, v, v),
        RGB(v, d, d),
        RGB(d, v, d),
        RGB(d, d, v),
        RGB(d, v, v),
        RGB(v, d, v),
        RGB(std::min(255, v + 64), v, d),
        RGB(std::min(255, v + 16), v - 48, d),
    };
    // Shade k of scheme s goes to entry 24s + 1 + k; entry 0 stays zero.
    for (int s = 0; s < 8; ++s) t[static_cast<size_t>(24 * s + 1 + k)] = colours[s];
  }
  return t;
}

void InitPGBar3DClass() { RegisterWindowClass(kProgressBarClass, BarProc, CS_DBLCLKS, 0, StdCursor::Arrow); }

HWND CreatePGBar3D(HWND parent, int id, const std::string& text, int x, int y, int width, int height, DWORD style,
                   DWORD exStyle, bool inDialogUnits) {
  // The class is registered before every creation, so callers need no separate set-up.
  InitPGBar3DClass();
  if (inDialogUnits && parent) {
    // Dialog units are mapped to pixels with the parent's own dialog units before the window is
    // made.
    const RECT px = MapDialogRect(RECT{x, y, x + width, y + height}, GetWindowDialogUnits(parent));
    x = px.left;
    y = px.top;
    width = px.Width();
    height = px.Height();
  }
  return CreateWindowEx(exStyle, kProgressBarClass, text, style, x, y, width, height, parent, id);
}

}  // namespace mirt
