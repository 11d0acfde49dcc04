// Drawing surfaces in the manner of GDI device contexts: a window's paint
// surface, a memory bitmap or a printer page, with the selected font, pen,
// brush, text colours and mix mode, and the primitives the program draws with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// Text metrics in Win32 terms, in pixels.
struct TEXTMETRIC {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 0;
  bool tmItalic = false;
  bool tmUnderlined = false;
  bool fixedPitch = false;
};

// A font as LOGFONT describes it. height < 0 is the character (em) height in
// pixels, height > 0 the cell height, 0 a default size.
class Font {
 public:
  Font();
  static Font Create(const std::string& face, int height, int weight = FW_DONTCARE, bool italic = false,
                     bool underline = false);
  // Height from a point size on the 96 pixels-per-inch screen.
  static Font FromPoints(const std::string& face, int points, int weight = FW_DONTCARE, bool italic = false,
                         bool underline = false);
  // The stock fonts the program uses: ANSI_VAR_FONT, ANSI_FIXED_FONT, SYSTEM_FONT, DEFAULT_GUI_FONT.
  static Font Stock(int which);

  bool IsNull() const { return !impl_; }
  const std::string& Face() const;
  int Height() const;
  int Weight() const;
  bool Italic() const;
  bool Underline() const;
  // The face that is really used after substitution (for a missing face, a
  // fixed-pitch or proportional fallback).
  std::string ResolvedFace() const;
  TEXTMETRIC Metrics() const;
  SIZE TextExtent(const std::string& text) const;
  int CharWidth(unsigned char c) const;

  struct Impl;
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Font families installed on the system, each once by its own name: no
// generic names ("Monospace"), one entry for a family that several
// foundries make.
struct FontFaceInfo {
  std::string face;
  bool fixedPitch = false;
  bool scalable = true;
  std::vector<int> pointSizes;  // for bitmap faces: the sizes it has
};
std::vector<FontFaceInfo> EnumFontFaces();

struct Pen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

// A brush of one colour, or the null brush (nothing filled).
struct Brush {
  bool null = false;
  COLORREF color = 0;
  static Brush Null() { return Brush{true, 0}; }
  static Brush Solid(COLORREF c) { return Brush{false, c}; }
};

// A picture (icon, bitmap) from the program's resources or made in memory.
class Image {
 public:
  Image();
  // Looks the picture up by its resource name; IsNull() when there is none.
  static Image Load(const std::string& name);
  static Image FromPixels(int width, int height, const std::vector<std::uint32_t>& argb);
  // A picture file (PNG, BMP, ICO) from disk; IsNull() when it can't be read.
  static Image LoadFile(const std::string& path);
  bool IsNull() const;
  // Size in logical pixels.
  int Width() const;
  int Height() const;
  // 0xAARRGGBB of the logical pixel at (x, y) (its top-left device pixel).
  std::uint32_t Pixel(int x, int y) const;
  // The device pixels behind the logical ones: a window's back store holds
  // DeviceScale() of them per logical pixel on a high-density screen.
  double DeviceScale() const;
  int DeviceWidth() const;
  int DeviceHeight() const;
  std::uint32_t DevicePixel(int x, int y) const;
  bool SavePng(const std::string& path) const;

  struct Impl;
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<Impl> impl_;
};

class Surface {
 public:
  // A memory surface (a compatible bitmap selected into a memory DC).
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int Width() const;
  int Height() const;
  // Pixels per logical inch (96 on screen surfaces, the printer's
  // resolution on a printer page).
  int LogPixelsX() const;
  int LogPixelsY() const;

  // Selection state.
  Font SelectFont(const Font& f);  // returns the previous font
  const Font& CurrentFont() const;
  Pen SelectPen(const Pen& p);
  Brush SelectBrush(const Brush& b);
  COLORREF SetTextColor(COLORREF c);
  COLORREF SetBkColor(COLORREF c);
  int SetBkMode(int mode);
  int SetROP2(int mode);
  void SetClipRect(const RECT* r);  // nullptr: no clipping
  // Clips to a rounded rectangle as CreateRoundRectRgn shapes it (the right
  // and bottom edges excluded); SetClipRect(nullptr) ends it.
  void SetClipRoundRect(const RECT& r, int ellipseWidth, int ellipseHeight);
  POINT SetViewportOrg(int x, int y);

  // Primitives. Rectangles exclude their right and bottom edges; a line
  // excludes its end point.
  void FillRect(const RECT& r, COLORREF color);
  void FillRect(const RECT& r, const Brush& b);
  void FrameRect(const RECT& r, COLORREF color);
  void InvertRect(const RECT& r);
  void Rectangle(int left, int top, int right, int bottom);
  void RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
  void Ellipse(int left, int top, int right, int bottom);
  void Polygon(const std::vector<POINT>& points);
  void Polyline(const std::vector<POINT>& points);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void SetPixel(int x, int y, COLORREF c);
  COLORREF GetPixel(int x, int y) const;
  void DrawFocusRect(const RECT& r);
  void DrawFrameControl(const RECT& r, UINT type, UINT state);
  void DrawEdgeSunken(const RECT& r);
  void DrawEdgeRaised(const RECT& r);

  // Text with the selected font and colours, top-left aligned at (x, y).
  void TextOut(int x, int y, const std::string& text);
  // Text output of the bytes with each character advanced by its own width.
  SIZE GetTextExtent(const std::string& text) const;
  TEXTMETRIC GetTextMetrics() const;
  // DrawText with the DT_* flags; returns the text height. With DT_CALCRECT
  // the rectangle is set to the text's extent and nothing is drawn.
  int DrawText(const std::string& text, RECT& r, UINT flags);
  // Text rotated by escapement tenths of a degree counter-clockwise, drawn
  // from (x, y) as its top-left corner before rotation.
  void TextOutRotated(int x, int y, const std::string& text, int escapement);

  // Pictures.
  void DrawImage(int x, int y, const Image& img, int width = 0, int height = 0, bool disabled = false);
  void BitBlt(int x, int y, int width, int height, const Surface& src, int sx, int sy, DWORD rop = SRCCOPY);
  // Moves the pixels inside r by (dx, dy) within this surface, as ScrollDC
  // does: what moves out of r is dropped, what it uncovers keeps its pixels.
  void ScrollDC(int dx, int dy, const RECT& r);

  // The current pixels, for copying or saving.
  Image Snapshot() const;

  struct Impl;
  Impl* impl() const { return impl_.get(); }
  // Internal: a surface over pixels owned elsewhere (a window's back store).
  explicit Surface(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
