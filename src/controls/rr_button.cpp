/*
 * Implements the rounded-rectangle button class. ButtonProc keeps a heap ButtonState in each
 * window's user data from WM_CREATE to WM_DESTROY; the RBM_ messages set and read its fields, and
 * Paint draws each frame off-screen from them. Mouse, Space, focus and timer messages move state
 * between rest, hot and pressed; Repaint tells screen readers of each change of pressed, and Click
 * sends BN_CLICKED to the parent. A non-zero fixedState freezes the look, and unless the button is
 * also focusable it then passes the focus on, takes no input and presents itself as status text.
 * InRoundRect is the hit test shared by clicks, hovering and the timer.
 */
#include "controls/rr_button.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "controls/control_util.h"
#include "platform/accessible.h"
#include "platform/dialog.h"
#include "platform/sys_colors.h"

namespace mirt {

using namespace platform;

namespace {

constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr LRESULT DLGC_BUTTON = 0x2000;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr int kMaxImageName = 39;

struct ButtonState {
  HWND self = nullptr;
  int id = 0;
  HWND parent = nullptr;
  Brush faceBrush;
  bool hasFaceBrush = false;
  Font font;    // null: the stock ANSI_VAR_FONT
  // Round rectangle in client coordinates, in InRoundRect's convention that the right and bottom
  // values lie one past the covered area.
  RECT region;  // round rectangle of the clip and hit test
  bool hasRegion = false;
  bool timerRunning = false;
  // Diameter of the corner curves for RoundRect and InRoundRect; never negative after
  // RBM_SETCORNER.
  int corner = 5;
  Cursor cursor;
  COLORREF faceColor = 0;
  int bkMode = TRANSPARENT;
  COLORREF bkColor = 0;
  COLORREF textColor = 0, downTextColor = 0, hotTextColor = 0;
  int text3D = 0;
  int raised = 0;
  int focusable = 1;
  int state = 0;                  // 0 rest, 1 hot, 2 pressed
  // Which input is holding the button down, so that a mouse press and a Space press never overlap.
  int downBy = 0;                 // 0, 1 mouse, 2 Space
  bool announcedPressed = false;  // what screen readers were last told
  // 0 is live; 1 to 3 freeze the button with state = fixedState - 1. 2 draws raised, 3 sunken and
  // reported as pressed, and 1 flat.
  int fixedState = 0;
  Image image, hotImage, downImage, disabledImage;
  // Kept only so that the next BM_SETIMAGE can return it as the previous image.
  const Image* externalImage = nullptr;  // what BM_SETIMAGE handed over
  int imageType = IMAGE_BITMAP;
  int imageX = 0, imageY = 0;
  int imageWidth = 16, imageHeight = 16;
  // -1 to -9 pick a place on a 3 x 3 grid, top-left to bottom-right row by row; 0 and values below
  // -9 place the picture at imageX, imageY.
  int imagePos = -4;
  int imageStill = 0;
  int imageMarginLeft = 0, imageMarginTop = 0, imageMarginRight = 0, imageMarginBottom = 0;
  UINT textFormat = 0x25;
  int textMarginLeft = 0, textMarginTop = 0, textMarginRight = 0, textMarginBottom = 0;
  // The system button face that faceColor was last compared with; all bits set means none yet.
  COLORREF knownFace = 0xFFFFFFFF;
  std::string imageName;
};

ButtonState* StateOf(HWND w) { return static_cast<ButtonState*>(w->UserData()); }

// Channel-wise, so a light face does not carry into the next channel.
COLORREF AddToChannels(COLORREF c, int d) {
  // Example: (250, 120, 0) lightened by 8 gives (255, 128, 8); adding 8 to the packed value would
  // instead run into the next channel.
  auto ch = [&](int v) { return std::clamp(v + d, 0, 255); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}
COLORREF LighterFace(COLORREF c) { return AddToChannels(c, 8); }
COLORREF DarkerFace(COLORREF c) { return AddToChannels(c, -16); }

bool BlackOrWhite(COLORREF c) { return c == RGB(0, 0, 0) || c == RGB(255, 255, 255); }

// A pure black or white system face is used as it is; any other is lightened by 8 per channel.
COLORREF InitialFace() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  return BlackOrWhite(face) ? face : LighterFace(face);
}

// A face that follows the system (equal to the last known face, or to it lightened) moves to the
// new face in the same form; any other set colour stays. The brush is rebuilt either way and
// hasFaceBrush set.
void ColourUpdate(ButtonState& st) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  if (st.knownFace != 0xFFFFFFFF) {
    if (st.faceColor == LighterFace(st.knownFace))
      st.faceColor = LighterFace(face);
    else if (st.faceColor == st.knownFace)
      st.faceColor = face;
  }
  st.knownFace = face;
  st.faceBrush = Brush::Solid(st.faceColor);
  st.hasFaceBrush = true;
}

// Every state change repaints through here, so it also tells screen readers
// when the button went down or came up.
void Repaint(HWND w) {
  if (ButtonState* st = StateOf(w)) {
    // A fixed sunken button counts as pressed as well as a live one held down.
    const bool pressed = st->state == 2 || st->fixedState == 3;
    if (pressed != st->announcedPressed) {
      st->announcedPressed = pressed;
      NotifyAccessibleEvent(w, AccEvent::StateChanged);
    }
  }
  w->Invalidate(nullptr, false);
  w->Update();
}

bool Interactive(const ButtonState& st) { return st.fixedState == 0 || st.focusable; }

bool InsideClient(HWND w, const ButtonState& st, POINT client) {
  if (!st.hasRegion) return false;
  const RECT c = w->ClientRect();
  // Points outside the client area fail before the round-rectangle test.
  if (client.x < 0 || client.y < 0 || client.x >= c.Width() || client.y >= c.Height()) return false;
  return InRoundRect(st.region.left, st.region.top, st.region.right, st.region.bottom, st.corner, client.x, client.y);
}

bool CursorInside(HWND w, const ButtonState& st) { return InsideClient(w, st, w->ScreenToClient(GetCursorPos())); }

// Paint clips its copy to the round rectangle, so the cut corners keep the system face painted
// here.
void FillWithSystemFace(HWND w) {
  Surface& s = w->GetDC();
  s.FillRect(w->ClientRect(), GetSysColor(COLOR_BTNFACE));
  w->ReleaseDC();
}

Cursor SystemCursor(int idc) {
  switch (idc) {
    case IDC_IBEAM: return Cursor::Standard(StdCursor::IBeam);
    case IDC_WAIT: return Cursor::Standard(StdCursor::Wait);
    case IDC_CROSS: return Cursor::Standard(StdCursor::Cross);
    case IDC_HAND: return Cursor::Standard(StdCursor::Hand);
    default: return Cursor::Standard(StdCursor::Arrow);
  }
}

Image LoadPicture(const char* name) {
  const std::string n(name);
  // A name with a dot is a picture file; anything else a resource name.
  return n.find('.') != std::string::npos ? Image::LoadFile(n) : Image::Load(n);
}

POINT PicturePosition(const ButtonState& st, int W, int H) {
  const int w = st.imageWidth, h = st.imageHeight;
  const int ml = st.imageMarginLeft, mt = st.imageMarginTop, mr = st.imageMarginRight, mb = st.imageMarginBottom;
  // Centred, then moved by the left or top margin: W = 75 and w = 16 give 59 / 2, rounded to the
  // even 30.
  const int cx = static_cast<int>(RoundHalfEvenDiv(W - w, 2)) + ml;
  const int cy = static_cast<int>(RoundHalfEvenDiv(H - h, 2)) + mt;
  switch (st.imagePos) {
    case -1: return {ml, mt};
    case -2: return {cx, mt};
    case -3: return {W - w - mr, mt};
    case -4: return {ml, cy};
    case -5: return {cx, cy};
    case -6: return {W - w - mr, cy};
    case -7: return {ml, H - h - mb};
    case -8: return {cx, H - h - mb};
    case -9: return {W - w - mr, H - h - mb};
    default: return {st.imageX, st.imageY};
  }
}

// Icons are scaled to imageWidth x imageHeight; bitmaps are drawn at their own size.
void DrawPicture(Surface& m, const ButtonState& st, const Image& img, int x, int y) {
  if (img.IsNull()) return;
  if (st.imageType == IMAGE_ICON)
    m.DrawImage(x, y, img, st.imageWidth, st.imageHeight);
  else
    m.DrawImage(x, y, img);
}

void Paint(HWND w, ButtonState& st) {
  // Colours are rederived when the system face changed since the last check or no brush exists
  // yet.
  if (GetSysColor(COLOR_BTNFACE) != st.knownFace || !st.hasFaceBrush) ColourUpdate(st);
  // Text past 1023 characters is not drawn.
  std::string text = w->Text().substr(0, 1023);
  Surface& screen = w->BeginPaint();
  const RECT c = w->ClientRect();
  const int W = c.Width(), H = c.Height();
  if (W <= 0 || H <= 0) {
    w->EndPaint();
    return;
  }
  Surface m(W, H);
  m.SelectFont(st.font.IsNull() ? Font::Stock(ANSI_VAR_FONT) : st.font);
  m.SetBkMode(st.bkMode);
  m.SetBkColor(st.bkColor);
  // The whole frame starts as the system face; the face brush selected here fills every ring drawn
  // next.
  m.FillRect(RECT{0, 0, W, H}, GetSysColor(COLOR_BTNFACE));
  m.SelectBrush(st.faceBrush);

  const bool hasPicture = !st.image.IsNull();
  const POINT pic = hasPicture ? PicturePosition(st, W, H) : POINT{0, 0};
  const RECT R{st.textMarginLeft, st.textMarginTop, W - st.textMarginRight, H - st.textMarginBottom};
  RECT Rp = R;
  // Pressed text moves one pixel right and down, only on live buttons.
  if (st.fixedState == 0) Rp = RECT{R.left + 1, R.top + 1, R.right + 1, R.bottom + 1};

  // A rounded rectangle from (e, e) to (W - f, H - f): the pairs (0, 1) and (1, 0) set the light
  // and dark edges one pixel apart, and (1, 1) in the face colour fills the inside over them.
  auto ring = [&](int e, int f, COLORREF colour) {
    m.SelectPen(Pen{PS_SOLID, 1, colour});
    m.RoundRect(e, e, W - f, H - f, st.corner, st.corner);
  };
  const bool focus = w->HasFocus();
  const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF darker = DarkerFace(GetSysColor(COLOR_BTNFACE));
  const bool raisedLook = st.fixedState == 2 || (st.fixedState == 0 && (st.state == 1 || (st.state == 0 && st.raised)));
  const bool sunkenLook = st.fixedState == 3 || (st.fixedState == 0 && st.state == 2);
  const WPARAM self = HandleToParam(w);
  if (raisedLook) {
    // Parents hear which look is drawn. Their handlers may destroy the button, hence the check
    // after the rings.
    SendMessage(st.parent, RBN_DRAWRAISED, self, st.id);
    ring(0, 1, highlight);
    ring(1, 0, shadow);
    ring(1, 1, st.faceColor);
    if (st.focusable && focus && (st.raised || st.fixedState)) ring(2, 2, darker);
  } else if (sunkenLook) {
    SendMessage(st.parent, RBN_DRAWSUNKEN, self, st.id);
    ring(1, 0, highlight);
    ring(0, 1, shadow);
    ring(1, 1, st.faceColor);
    if (st.focusable && st.fixedState && focus) ring(2, 2, GetSysColor(COLOR_INFOBK));
  } else {
    if (!st.raised) SendMessage(st.parent, RBN_DRAWFLAT, self, st.id);
    ring(0, st.fixedState == 0 ? 1 : 0, st.faceColor);
    if (st.focusable && !st.raised && focus) ring(0, 1, st.fixedState == 0 ? GetSysColor(COLOR_INFOBK) : darker);
  }
  if (!IsWindow(w) || StateOf(w) != &st) return;  // a notice handler destroyed us
  if (st.focusable && focus) {
    // The marks above are pale lines on a pale face that few can see: a
    // two-pixel ring in the desktop's highlight colour, inside them, shows
    // where the keyboard is.
    const COLORREF mark = FocusMarkColour(st.faceColor & 0xFFFFFF);
    // The focus mark sits one pixel further in when edges were drawn, so it stays inside them.
    const int e = (raisedLook || sunkenLook) ? 3 : 2;
    ring(e, e + 1, mark);
    ring(e + 1, e + 2, mark);
  }

  auto drawText = [&](RECT r, COLORREF colour) {
    m.SetTextColor(colour);
    m.DrawText(text, r, st.textFormat);
  };
  auto shadowText = [&](const RECT& r) {
    if (st.text3D) drawText(RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, highlight);
  };
  if (st.state == 2) {
    // A pressed button falls back from the down picture to the hot one and then the normal one;
    // the hot state below prefers them the other way round.
    const Image& img = !st.downImage.IsNull() ? st.downImage : !st.hotImage.IsNull() ? st.hotImage : st.image;
    // Fixed buttons and buttons with imageStill keep the picture in place when pressed.
    const int shift = (st.fixedState || st.imageStill) ? 0 : 1;
    if (hasPicture) DrawPicture(m, st, img, pic.x + shift, pic.y + shift);
    shadowText(Rp);
    drawText(Rp, st.downTextColor);
  } else if (st.state == 1) {
    const Image& img = !st.hotImage.IsNull() ? st.hotImage : !st.downImage.IsNull() ? st.downImage : st.image;
    if (hasPicture) DrawPicture(m, st, img, pic.x, pic.y);
    shadowText(R);
    drawText(R, st.hotTextColor);
  } else if (w->IsEnabled()) {
    if (hasPicture) DrawPicture(m, st, st.image, pic.x, pic.y);
    shadowText(R);
    drawText(R, st.textColor);
  } else {
    // Disabled text is embossed: highlight one pixel down and right, shadow on top, whatever
    // text3D says.
    if (hasPicture) DrawPicture(m, st, st.disabledImage.IsNull() ? st.image : st.disabledImage, pic.x, pic.y);
    drawText(RECT{R.left + 1, R.top + 1, R.right + 1, R.bottom + 1}, highlight);
    drawText(R, shadow);
  }

  // The copy to the screen is clipped to the round rectangle, and the clip is cleared again before
  // EndPaint.
  if (st.hasRegion) screen.SetClipRoundRect(st.region, st.corner, st.corner);
  screen.BitBlt(0, 0, W, H, m, 0, 0, SRCCOPY);
  screen.SetClipRect(nullptr);
  w->EndPaint();
}

void Click(HWND w, const ButtonState& st) {
  if (w->IsEnabled()) NotifyParent(st.parent, st.id, BN_CLICKED, w);
}

void PassFocusOn(HWND w, const ButtonState& st) {
  // Shift held down moves to the previous tab stop.
  HWND next = NextTabStop(st.parent, w, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
  if (next && next != w) next->SetFocus();
}

LRESULT SetPictureSlot(ButtonState& st, Image ButtonState::*slot, WPARAM type, LPARAM lp, bool isNormal) {
  const char* name = reinterpret_cast<const char*>(lp);
  // The type is stored whichever slot is set, so it governs how Paint draws all the pictures.
  st.imageType = static_cast<int>(type);
  // A null name empties the slot; for the normal slot it also forgets the image BM_SETIMAGE handed
  // over.
  if (!name) {
    st.*slot = Image();
    if (isNormal) st.externalImage = nullptr;
    return 0;
  }
  st.*slot = LoadPicture(name);
  if (isNormal) {
    st.externalImage = nullptr;
    // Only the normal slot keeps its name, cut to kMaxImageName characters, and resets the picture
    // size to 16 x 16, or 0 x 0 when loading failed.
    st.imageName = std::string(name).substr(0, kMaxImageName);
    const bool loaded = !st.image.IsNull();
    st.imageWidth = loaded ? 16 : 0;
    st.imageHeight = loaded ? 16 : 0;
  }
  return 0;
}

LRESULT ButtonProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ButtonState* st = StateOf(w);
  if (msg == WM_CREATE) {
    auto* fresh = new (std::nothrow) ButtonState();
    if (!fresh) return -1;
    fresh->self = w;
    fresh->id = w->Id();
    fresh->parent = w->Parent();
    fresh->cursor = Cursor::Standard(StdCursor::Arrow);
    fresh->faceColor = InitialFace();
    fresh->bkColor = fresh->faceColor;
    fresh->textColor = fresh->downTextColor = fresh->hotTextColor = GetSysColor(COLOR_BTNTEXT);
    w->SetUserData(fresh);
    // The first corner and hit region go through the same path as a later change; lParam 0 means
    // no repaint yet.
    SendMessage(w, RBM_SETCORNER, 5, 0);
    return 0;
  }
  if (!st) return msg >= WM_USER ? 0 : DefWindowProc(w, msg, wp, lp);
  // lParam non-zero asks the setters for a repaint; messages that use lParam as data (image
  // position and size, cursor, pictures) never repaint.
  const bool repaint = lp != 0;
  auto setAndMaybeRepaint = [&](auto& field, auto value) {
    field = value;
    if (repaint) Repaint(w);
    return LRESULT{0};
  };
  switch (msg) {
    case WM_DESTROY:
      // The hover timer's id is the button's id.
      if (st->timerRunning) w->KillTimer(static_cast<UINT>(st->id));
      w->SetUserData(nullptr);
      delete st;
      return 0;
    case RBM_SETCORNER: {
      FillWithSystemFace(w);
      st->corner = std::max(static_cast<int>(static_cast<std::intptr_t>(wp)), 0);
      const RECT c = w->ClientRect();
      // The region reaches one pixel beyond the client area on each side; the next WM_SIZE
      // replaces it.
      st->region = RECT{-1, -1, c.Width() + 2, c.Height() + 2};
      st->hasRegion = true;
      if (repaint) Repaint(w);
      return 0;
    }
    case RBM_SETFACECOLOR:
      st->faceColor = static_cast<COLORREF>(wp);
      ColourUpdate(*st);
      if (repaint) Repaint(w);
      return 0;
    case RBM_SETBKMODE: return setAndMaybeRepaint(st->bkMode, static_cast<int>(wp));
    case RBM_SETBKCOLOR: return setAndMaybeRepaint(st->bkColor, static_cast<COLORREF>(wp));
    case RBM_SETTEXTCOLOR: return setAndMaybeRepaint(st->textColor, static_cast<COLORREF>(wp));
    case RBM_SETDOWNTEXTCOLOR: return setAndMaybeRepaint(st->downTextColor, static_cast<COLORREF>(wp));
    case RBM_SETHOTTEXTCOLOR: return setAndMaybeRepaint(st->hotTextColor, static_cast<COLORREF>(wp));
    case RBM_SETTEXT3D: return setAndMaybeRepaint(st->text3D, static_cast<int>(wp));
    case RBM_SETRAISED: return setAndMaybeRepaint(st->raised, wp ? 1 : 0);
    case RBM_SETFIXEDSTATE: {
      // wParam outside 0 to 3 is clamped; any fixed state makes the button unfocusable, which
      // RBM_SETFOCUSABLE can undo afterwards.
      const int fixed = static_cast<int>(std::clamp<std::intptr_t>(static_cast<std::intptr_t>(wp), 0, 3));
      st->fixedState = fixed;
      if (fixed) st->focusable = 0;
      st->state = fixed ? fixed - 1 : 0;
      if (repaint) Repaint(w);
      return 0;
    }
    case RBM_SETCURSOR: {
      const auto* c = reinterpret_cast<const Cursor*>(lp);
      // A cursor in lParam wins; otherwise wParam picks a standard cursor by its IDC_ value, the
      // arrow for any other.
      st->cursor = (c && !c->IsNull()) ? *c : SystemCursor(static_cast<int>(wp));
      return 0;
    }
    case RBM_SETFOCUSABLE: return setAndMaybeRepaint(st->focusable, static_cast<int>(wp));
    case RBM_REDRAW: Repaint(w); return 0;
    case RBM_SETTEXTFORMAT: return setAndMaybeRepaint(st->textFormat, static_cast<UINT>(wp));
    case RBM_SETTEXTMARGINLEFT: return setAndMaybeRepaint(st->textMarginLeft, static_cast<int>(wp));
    case RBM_SETTEXTMARGINTOP: return setAndMaybeRepaint(st->textMarginTop, static_cast<int>(wp));
    case RBM_SETTEXTMARGINRIGHT: return setAndMaybeRepaint(st->textMarginRight, static_cast<int>(wp));
    case RBM_SETTEXTMARGINBOTTOM: return setAndMaybeRepaint(st->textMarginBottom, static_cast<int>(wp));
    case RBM_SETIMAGEPOS: {
      const auto v = static_cast<std::intptr_t>(wp);
      if (v < 0) {
        // Negative values select grid places, kept within int; zero or positive values are an
        // explicit position with y in lParam.
        st->imagePos = static_cast<int>(std::max<std::intptr_t>(v, -0x7FFFFFFF));
      } else {
        st->imagePos = 0;
        st->imageX = static_cast<int>(v);
        st->imageY = static_cast<int>(lp);
      }
      return 0;
    }
    case RBM_SETIMAGESIZE:
      st->imageWidth = static_cast<int>(wp);
      st->imageHeight = static_cast<int>(lp);
      return 0;
    case RBM_SETIMAGESTILL: st->imageStill = static_cast<int>(wp); return 0;
    case RBM_SETIMAGEMARGINLEFT: return setAndMaybeRepaint(st->imageMarginLeft, static_cast<int>(wp));
    case RBM_SETIMAGEMARGINTOP: return setAndMaybeRepaint(st->imageMarginTop, static_cast<int>(wp));
    case RBM_SETIMAGEMARGINRIGHT: return setAndMaybeRepaint(st->imageMarginRight, static_cast<int>(wp));
    case RBM_SETIMAGEMARGINBOTTOM: return setAndMaybeRepaint(st->imageMarginBottom, static_cast<int>(wp));
    case RBM_SETIMAGE: return SetPictureSlot(*st, &ButtonState::image, wp, lp, true);
    case RBM_SETHOTIMAGE: return SetPictureSlot(*st, &ButtonState::hotImage, wp, lp, false);
    case RBM_SETDOWNIMAGE: return SetPictureSlot(*st, &ButtonState::downImage, wp, lp, false);
    case RBM_SETDISABLEDIMAGE: return SetPictureSlot(*st, &ButtonState::disabledImage, wp, lp, false);
    case BM_SETIMAGE: {
      // Returns the pointer the previous BM_SETIMAGE handed over, or null after an RBM_SETIMAGE;
      // image takes *img by assignment, and the size becomes 16 x 16, or 0 x 0 for null.
      const Image* previous = st->externalImage;
      const auto* img = reinterpret_cast<const Image*>(lp);
      st->imageType = static_cast<int>(wp);
      st->image = img ? *img : Image();
      st->externalImage = img;
      st->imageWidth = img ? 16 : 0;
      st->imageHeight = img ? 16 : 0;
      return reinterpret_cast<LRESULT>(previous);
    }
    case RBM_GETCORNER: return st->corner;
    case RBM_GETFACECOLOR: return st->faceColor;
    // A pointer to the state's own brush, usable until the button is destroyed.
    case RBM_GETFACEBRUSH: return st->hasFaceBrush ? reinterpret_cast<LRESULT>(&st->faceBrush) : 0;
    case RBM_GETBKMODE: return st->bkMode;
    case RBM_GETBKCOLOR: return st->bkColor;
    case RBM_GETTEXTCOLOR: return st->textColor;
    case RBM_GETDOWNTEXTCOLOR: return st->downTextColor;
    case RBM_GETHOTTEXTCOLOR: return st->hotTextColor;
    case RBM_GETTEXT3D: return st->text3D;
    case RBM_GETRAISED: return st->raised;
    case RBM_GETFIXEDSTATE: return st->fixedState;
    case RBM_GETFOCUSABLE: return st->focusable;
    case RBM_GETTEXTFORMAT: return st->textFormat;
    case RBM_GETTEXTMARGINLEFT: return st->textMarginLeft;
    case RBM_GETTEXTMARGINTOP: return st->textMarginTop;
    case RBM_GETTEXTMARGINRIGHT: return st->textMarginRight;
    case RBM_GETTEXTMARGINBOTTOM: return st->textMarginBottom;
    case RBM_GETIMAGEPOS: return st->imagePos;
    case RBM_GETIMAGEWIDTH: return st->imageWidth;
    case RBM_GETIMAGEHEIGHT: return st->imageHeight;
    case RBM_GETIMAGEMARGINLEFT: return st->imageMarginLeft;
    case RBM_GETIMAGEMARGINTOP: return st->imageMarginTop;
    case RBM_GETIMAGEMARGINRIGHT: return st->imageMarginRight;
    case RBM_GETIMAGEMARGINBOTTOM: return st->imageMarginBottom;
    case RBM_GETIMAGENAME:
      // wParam is the caller's buffer for the name and its terminator, at most kMaxImageName + 1
      // bytes; a null wParam writes nothing.
      if (wp) {
        char* out = reinterpret_cast<char*>(wp);
        std::memcpy(out, st->imageName.c_str(), st->imageName.size() + 1);
      }
      return 0;
    case WM_COMMAND:
    case WM_NOTIFY: return SendMessage(st->parent, msg, wp, lp);
    case WM_SETFONT: {
      const auto* f = reinterpret_cast<const Font*>(wp);
      if (f && !f->IsNull()) st->font = *f;
      // The repaint is skipped while the button is hidden.
      if (lp && w->IsVisible()) Repaint(w);
      return 0;
    }
    case WM_GETFONT: return st->font.IsNull() ? 0 : reinterpret_cast<LRESULT>(&st->font);
    case WM_SIZE: {
      FillWithSystemFace(w);
      const RECT c = w->ClientRect();
      // InRoundRect drops the last column and row, so this hit region is exactly the client area.
      st->region = RECT{0, 0, c.Width() + 1, c.Height() + 1};
      st->hasRegion = true;
      return 0;
    }
    case WM_ENABLE: Repaint(w); return 0;
    case WM_SETFOCUS:
      // A fixed, unfocusable button hands the focus straight to the next tab stop, or the previous
      // one with Shift.
      if (st->fixedState != 0 && !st->focusable) {
        PassFocusOn(w, *st);
        return 0;
      }
      st->state = 0;
      Repaint(w);
      return 0;
    case WM_KILLFOCUS:
      st->state = 0;
      // Losing the focus mid-press cancels it: the Space release that follows finds downBy 0 and
      // clicks nothing.
      st->downBy = 0;
      Repaint(w);
      return 0;
    case WM_GETDLGCODE:
      if (st->fixedState == 0 || st->focusable) {
        // Return is asked for so that WM_KEYDOWN sees it; live buttons also declare themselves
        // push buttons that are not the default.
        if (wp == static_cast<WPARAM>(VK_RETURN)) return DLGC_WANTALLKEYS;
        if (st->fixedState == 0) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      }
      return 0;
    case WM_SYSCOLORCHANGE: {
      const COLORREF face = GetSysColor(COLOR_BTNFACE);
      // Only a black or white system face resets the face and text colours here; other changes
      // reach the face through Paint's knownFace check.
      if (BlackOrWhite(face)) {
        st->faceColor = face;
        st->textColor = st->hotTextColor = st->downTextColor = GetSysColor(COLOR_BTNTEXT);
        ColourUpdate(*st);
      }
      Repaint(w);
      return 0;
    }
    case WM_GETACCINFO: {
      if (wp != 0) return 0;
      auto* info = reinterpret_cast<AccInfo*>(lp);
      info->name = AccNameFromText(w->Text());
      if (!Interactive(*st)) {
        // A fixed, unfocusable button only shows a text: the status field,
        // the dialogs' headings.
        info->role = AccRole::StatusText;
        // Of the states the caller filled in, only disabled is kept.
        info->states = (info->states & ACC_DISABLED) | ACC_READONLY;
        info->actions = 0;
        info->shortcut.clear();
        return 1;
      }
      info->role = AccRole::PushButton;
      info->shortcut = AccShortcutFromText(w->Text());
      info->actions = ACC_ACTION_PRESS;
      info->states = st->focusable ? (info->states | ACC_FOCUSABLE) : (info->states & ~ACC_FOCUSABLE);
      if (st->state == 2 || st->fixedState == 3) info->states |= ACC_PRESSED;
      // Enter in a dialog presses OK whichever control has the focus.
      if (st->id == IDOK) info->states |= ACC_DEFAULT;
      return 1;
    }
    case WM_ACCDOACTION:
      // Only the control itself, only the press action, and only on interactive buttons.
      if (wp != 0 || !(static_cast<uint32_t>(lp) & ACC_ACTION_PRESS) || !Interactive(*st)) return 0;
      Click(w, *st);
      return 1;
    case 0x00F5:  // BM_CLICK, as the dialog manager sends it for a mnemonic
      if (Interactive(*st)) Click(w, *st);
      return 0;
    case WM_KEYDOWN:
      if (!Interactive(*st)) return 0;
      // Space presses the button and its release clicks; Return clicks at once unless a press is
      // already in progress.
      if (wp == static_cast<WPARAM>(VK_SPACE) && st->downBy == 0) {
        st->state = 2;
        st->downBy = 2;
        Repaint(w);
      } else if (wp == static_cast<WPARAM>(VK_RETURN) && st->downBy == 0) {
        Click(w, *st);
      }
      return 0;
    case WM_KEYUP:
      if (wp == static_cast<WPARAM>(VK_SPACE) && st->downBy == 2) {
        st->downBy = 0;
        // The click fires only when the press was not cancelled meanwhile; the parent's handler
        // may destroy the button, so st is used afterwards only when the window and its state
        // survive.
        if (st->state != 0) {
          st->state = 0;
          Repaint(w);
          Click(w, *st);
          if (!IsWindow(w) || StateOf(w) != st) return 0;
        }
        st->state = 0;
        Repaint(w);
      }
      return 0;
    case WM_MOUSEMOVE: {
      const bool inside = InsideClient(w, *st, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (!Interactive(*st)) {
        if (inside) w->SetCursor(st->cursor);
        return 0;
      }
      if (inside) {
        w->SetCursor(st->cursor);
        if (!st->timerRunning) {
          // A 10 ms timer watches for the cursor leaving, because moves beyond the window stop
          // arriving when no capture is held.
          w->SetTimer(static_cast<UINT>(st->id), 10);
          st->timerRunning = true;
        }
        // During a mouse press, hovering inside shows pressed; otherwise hot.
        const int next = st->downBy == 1 ? 2 : 1;
        if (next != st->state) {
          st->state = next;
          Repaint(w);
        }
      } else {
        w->SetCursor(Cursor::Standard(StdCursor::Arrow));
        if (st->state != 0) {
          st->state = 0;
          Repaint(w);
        }
      }
      return 0;
    }
    case WM_TIMER:
      // Once the cursor is outside the round rectangle the timer stops and the button returns to
      // rest.
      if (wp == static_cast<WPARAM>(st->id) && !CursorInside(w, *st)) {
        w->KillTimer(static_cast<UINT>(st->id));
        st->timerRunning = false;
        if (st->state != 0) {
          st->state = 0;
          Repaint(w);
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The cut corners are not part of the button.
      if (!InsideClient(w, *st, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) return 0;
      // Capture is taken even for display-only buttons, so their button-up still comes here and
      // releases it; a Space press in progress blocks a mouse press.
      w->SetCapture();
      if (!Interactive(*st) || st->downBy == 2) return 0;
      st->downBy = 1;
      // Taking the focus can run handlers that destroy the button, hence the check that follows.
      if (!w->HasFocus()) w->SetFocus();
      if (!IsWindow(w) || StateOf(w) != st) return 0;
      st->state = 2;
      Repaint(w);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (GetCapture() == w) ReleaseCapture();
      if (st->downBy == 0) return 0;
      const int before = st->state;
      const bool inside = InsideClient(w, *st, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // Moving out during the press set state to 0 through WM_MOUSEMOVE, so before is 0 and the
      // release clicks nothing; released inside, the button shows hot.
      st->state = inside ? 1 : 0;
      st->downBy = 0;
      Repaint(w);
      if (before != 0) Click(w, *st);
      return 0;
    }
    case WM_ERASEBKGND: return DefWindowProc(w, msg, wp, lp);
    case WM_PAINT: Paint(w, *st); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace

namespace {

// Null for a window of another class, so these helpers never read foreign user data as
// ButtonState.
const ButtonState* ButtonOf(HWND w) { return IsWindow(w) && w->ClassName() == kRRButtonClass ? StateOf(w) : nullptr; }

}  // namespace

SIZE RRButtonTextExtent(HWND button, const std::string& text) {
  const ButtonState* st = ButtonOf(button);
  if (!st) return SIZE{0, 0};
  return (st->font.IsNull() ? Font::Stock(ANSI_VAR_FONT) : st->font).TextExtent(text);
}

int RRButtonTextRoom(HWND button) {
  const ButtonState* st = ButtonOf(button);
  if (!st) return 0;
  // Client width less both text margins, 2 more pixels, and 1 for the text3D shadow; never below
  // 0.
  const int room = button->ClientRect().Width() - st->textMarginLeft - st->textMarginRight - 2 - (st->text3D ? 1 : 0);
  return std::max(room, 0);
}

bool InRoundRect(int left, int top, int right, int bottom, int corner, int x, int y) {
  // The region spans [left, right - 1) x [top, bottom - 1), as GDI regions
  // of round rectangles do.
  const int r = right - 1, b = bottom - 1;
  // Example: region {0, 0, 76, 26} with corner 5 covers x 0 to 74 and y 0 to 24.
  if (x < left || y < top || x >= r || y >= b) return false;
  // corner is a diameter, so rx and ry are half of it, limited to the rectangle's size; with no
  // curve left every point inside counts.
  const double rx = std::min(corner, r - left) / 2.0, ry = std::min(corner, b - top) / 2.0;
  if (rx <= 0 || ry <= 0) return true;
  // The test uses pixel centres.
  const double px = x + 0.5, py = y + 0.5;
  double cx = 0, cy = 0;
  // Points in the straight band, across or down, are inside at once; only the four corner squares
  // go to the ellipse test.
  if (px < left + rx)
    cx = left + rx;
  else if (px > r - rx)
    cx = r - rx;
  else
    return true;
  if (py < top + ry)
    cy = top + ry;
  else if (py > b - ry)
    cy = b - ry;
  else
    return true;
  const double dx = (px - cx) / rx, dy = (py - cy) / ry;
  // With corner 5, rx = ry = 2.5: pixel (0, 0) has centre (0.5, 0.5), dx = dy = -0.8, 1.28 > 1,
  // outside; pixel (1, 1) gives 0.32, inside.
  return dx * dx + dy * dy <= 1.0;
}

void InitRRButtonClass() {
  RegisterWindowClass(kRRButtonClass, ButtonProc, CS_DBLCLKS, COLOR_BTNFACE + 1, StdCursor::Arrow);
}

HWND CreateRRButton(HWND parent, int id, const std::string& text, int x, int y, int width, int height, DWORD style,
                    DWORD exStyle, bool inDialogUnits) {
  // The class is registered before every creation, so callers need no separate set-up.
  InitRRButtonClass();
  if (inDialogUnits && parent) {
    const RECT px = MapDialogRect(RECT{x, y, x + width, y + height}, GetWindowDialogUnits(parent));
    x = px.left;
    y = px.top;
    width = px.Width();
    height = px.Height();
  }
  return CreateWindowEx(exStyle, kRRButtonClass, text, style, x, y, width, height, parent, id);
}

HWND MakeRRButton(HWND parent, int id, const std::string& text, int x, int y, int width, int height, DWORD style,
                  DWORD exStyle, const std::string& imageName, const std::string& hotImageName, bool inDialogUnits) {
  HWND b = CreateRRButton(parent, id, text, x, y, width, height, style, exStyle, inDialogUnits);
  if (!b) return nullptr;
  SendMessage(b, RBM_SETCORNER, 5, 0);
  SendMessage(b, RBM_SETFOCUSABLE, 1, 0);
  // With text the picture sits at middle-left, 4 pixels in, and the text moves 12 pixels right;
  // without text the picture is centred.
  if (!imageName.empty() || !hotImageName.empty()) {
    if (!text.empty()) {
      SendMessage(b, RBM_SETIMAGEPOS, static_cast<WPARAM>(-4), 0);
      SendMessage(b, RBM_SETIMAGEMARGINLEFT, 4, 0);
      SendMessage(b, RBM_SETTEXTMARGINLEFT, 12, 0);
    } else {
      SendMessage(b, RBM_SETIMAGEPOS, static_cast<WPARAM>(-5), 0);
    }
    // Pictures go in as icons, so Paint scales them to imageWidth x imageHeight, 16 x 16 after the
    // normal picture loads.
    if (!imageName.empty()) SendMessage(b, RBM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(imageName.c_str()));
    if (!hotImageName.empty())
      SendMessage(b, RBM_SETHOTIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hotImageName.c_str()));
  }
  return b;
}

}  // namespace mirt
