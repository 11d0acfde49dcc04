// Surfaces draw as GDI does: exclusive right/bottom edges, lines without
// their end point, the mix modes, text extents that match what is drawn.
#include <gtest/gtest.h>

#include <set>

#include "platform/surface.h"

using namespace platform;

namespace {

COLORREF At(const Surface& s, int x, int y) { return s.GetPixel(x, y); }

// RECT{2, 2, 5, 6} covers columns 2 to 4 and rows 2 to 5, so (4, 5) is its last filled pixel while
// (5, 5) and (4, 6) keep the white background.
TEST(SurfaceTest, FillRectExcludesRightAndBottom) {
  Surface s(20, 20);
  s.FillRect(RECT{0, 0, 20, 20}, RGB(255, 255, 255));
  s.FillRect(RECT{2, 2, 5, 6}, RGB(1, 2, 3));
  EXPECT_EQ(At(s, 2, 2), RGB(1, 2, 3));
  EXPECT_EQ(At(s, 4, 5), RGB(1, 2, 3));
  EXPECT_EQ(At(s, 5, 5), RGB(255, 255, 255));
  EXPECT_EQ(At(s, 4, 6), RGB(255, 255, 255));
}

// Rows moved up and down inside a band, as a one-line scroll does; the
// pixels outside the band and the uncovered row stay.
TEST(SurfaceTest, ScrollDCMovesPixelsInsideTheRectOnly) {
  Surface s(8, 12);
  // Row y gets red value y, so after a scroll a pixel's red component tells which source row it
  // came from.
  for (int y = 0; y < 12; ++y) s.FillRect(RECT{0, y, 8, y + 1}, RGB(y, 0, 0));
  // Shifting by -2 inside columns 0 to 5 and rows 2 to 9 means row 2 receives row 4 and row 7
  // receives row 9; rows 8 and 9 would need rows 10 and 11, which lie outside the band.
  s.ScrollDC(0, -2, RECT{0, 2, 6, 10});
  EXPECT_EQ(At(s, 0, 2), RGB(4, 0, 0));
  EXPECT_EQ(At(s, 5, 7), RGB(9, 0, 0));
  EXPECT_EQ(At(s, 0, 8), RGB(8, 0, 0));  // uncovered: unchanged
  EXPECT_EQ(At(s, 0, 1), RGB(1, 0, 0));  // above the rect: untouched
  EXPECT_EQ(At(s, 6, 2), RGB(2, 0, 0));  // right of the rect: untouched
  // After the first scroll, column 0 reads 0, 1, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11 from the top, and
  // row 8 holds 8 in every column, so shifting down by 3 puts 4 at row 5 and 8 at (7, 11).
  s.ScrollDC(0, 3, RECT{0, 0, 8, 12});
  EXPECT_EQ(At(s, 0, 5), RGB(4, 0, 0));
  EXPECT_EQ(At(s, 7, 11), RGB(8, 0, 0));
  // Drawing goes on working after the pixels were moved under the painter.
  s.FillRect(RECT{0, 0, 1, 1}, RGB(0, 9, 0));
  EXPECT_EQ(At(s, 0, 0), RGB(0, 9, 0));
  // A shift of 50 is larger than the 12-row height, so no source row lands inside the rect.
  s.ScrollDC(0, 50, RECT{0, 0, 8, 12});  // everything leaves: nothing changes
  EXPECT_EQ(At(s, 0, 0), RGB(0, 9, 0));
}

TEST(SurfaceTest, LinesLeaveOutTheirEndPoint) {
  Surface s(20, 20);
  s.FillRect(RECT{0, 0, 20, 20}, RGB(255, 255, 255));
  s.SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 0)});
  s.MoveTo(1, 1);
  // From (1, 1) to (10, 1) the pixels at x 1 to 9 are drawn; the end point (10, 1) stays white.
  s.LineTo(10, 1);
  EXPECT_EQ(At(s, 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(At(s, 9, 1), RGB(0, 0, 0));
  EXPECT_EQ(At(s, 10, 1), RGB(255, 255, 255));
  s.MoveTo(3, 3);
  // The diagonal from (3, 3) to (8, 8) stops at (7, 7).
  s.LineTo(8, 8);
  EXPECT_EQ(At(s, 7, 7), RGB(0, 0, 0));
  EXPECT_EQ(At(s, 8, 8), RGB(255, 255, 255));
}

TEST(SurfaceTest, RectangleOutlinesInsideItsBounds) {
  Surface s(20, 20);
  s.FillRect(RECT{0, 0, 20, 20}, RGB(255, 255, 255));
  s.SelectPen(Pen{PS_SOLID, 1, RGB(255, 0, 0)});
  s.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
  // The pen outlines columns 2 and 9 and rows 2 and 7, the brush fills the inside, and (10, 8)
  // lies outside.
  s.Rectangle(2, 2, 10, 8);
  EXPECT_EQ(At(s, 2, 2), RGB(255, 0, 0));
  EXPECT_EQ(At(s, 9, 7), RGB(255, 0, 0));
  EXPECT_EQ(At(s, 10, 8), RGB(255, 255, 255));
  EXPECT_EQ(At(s, 5, 5), RGB(0, 0, 255));
}

TEST(SurfaceTest, MergePenNotAndInvert) {
  Surface s(4, 4);
  s.FillRect(RECT{0, 0, 4, 4}, RGB(0x0F, 0xF0, 0x00));
  // Inverting flips every bit of each channel: 0x0F, 0xF0, 0x00 becomes 0xF0, 0x0F, 0xFF.
  s.InvertRect(RECT{0, 0, 1, 1});
  EXPECT_EQ(At(s, 0, 0), RGB(0xF0, 0x0F, 0xFF));
  // pen | ~dest
  s.SetROP2(R2_MERGEPENNOT);
  s.SelectPen(Pen{PS_SOLID, 1, RGB(0x01, 0x00, 0x00)});
  s.MoveTo(1, 1);
  s.LineTo(2, 1);
  // At (1, 1) the destination is the base fill 0x0F, 0xF0, 0x00, whose inverse is 0xF0, 0x0F,
  // 0xFF; OR with the pen's 0x01 red gives 0xF1. The line to (2, 1) leaves out its end point, so
  // only (1, 1) changes.
  EXPECT_EQ(At(s, 1, 1), RGB(0xF1, 0x0F, 0xFF));
}

TEST(SurfaceTest, FocusRectTwiceRestoresThePixels) {
  Surface s(12, 12);
  s.FillRect(RECT{0, 0, 12, 12}, RGB(200, 100, 50));
  s.DrawFocusRect(RECT{1, 1, 11, 11});
  EXPECT_NE(At(s, 1, 1), RGB(200, 100, 50));
  // The second call over the same rect must undo the first; the loop checks all 12 columns of row
  // 1, including the ones outside the rect.
  s.DrawFocusRect(RECT{1, 1, 11, 11});
  for (int i = 0; i < 12; ++i) EXPECT_EQ(At(s, i, 1), RGB(200, 100, 50));
}

TEST(SurfaceTest, TextExtentGrowsWithTextAndFixedPitchIsEven) {
  Font f = Font::FromPoints("Courier New", 9);
  EXPECT_EQ(f.Height(), -12);
  TEXTMETRIC tm = f.Metrics();
  EXPECT_TRUE(tm.fixedPitch);
  EXPECT_GT(tm.tmHeight, 10);
  // For a fixed-pitch font, six characters measure exactly six times one character's width.
  EXPECT_EQ(f.TextExtent("abcdef").cx, 6 * f.CharWidth('a'));
  EXPECT_EQ(f.TextExtent("").cx, 0);
}

TEST(SurfaceTest, OpaqueTextFillsItsCellWithTheBackground) {
  Surface s(100, 30);
  s.FillRect(RECT{0, 0, 100, 30}, RGB(255, 255, 255));
  s.SelectFont(Font::FromPoints("Courier New", 9));
  s.SetBkMode(OPAQUE);
  s.SetBkColor(RGB(0, 128, 0));
  s.SetTextColor(RGB(0, 0, 0));
  s.TextOut(0, 0, "  ");
  // The extent e is the cell that the two spaces occupy, so (e.cx - 1, e.cy - 1) is its last pixel
  // and (e.cx, 0) is the first pixel beyond it.
  SIZE e = s.GetTextExtent("  ");
  EXPECT_EQ(At(s, 1, 1), RGB(0, 128, 0));
  EXPECT_EQ(At(s, e.cx - 1, e.cy - 1), RGB(0, 128, 0));
  EXPECT_EQ(At(s, e.cx, 0), RGB(255, 255, 255));
}

TEST(SurfaceTest, DrawTextCalcRectAndEllipsis) {
  Surface s(200, 50);
  s.SelectFont(Font::FromPoints("Arial", 8));
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing and writes the size back into r, and the return value is
  // the text height.
  const int h = s.DrawText("&File", r, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(h, s.GetTextMetrics().tmHeight);
  EXPECT_EQ(r.right, s.GetTextExtent("File").cx);  // the prefix mark takes no room
  RECT narrow{0, 0, 30, 20};
  RECT calc = narrow;
  // With DT_END_ELLIPSIS the measured width stays within the 30-pixel cell instead of growing to
  // the width of the whole line.
  s.DrawText("A rather long subject line", calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(calc.right, 30);
  RECT wrap{0, 0, 40, 0};
  // Breaking words inside 40 pixels needs more than one line, so the height is greater than the
  // single-line h.
  EXPECT_GT(s.DrawText("one two three four", wrap, DT_WORDBREAK | DT_CALCRECT), h);
}

TEST(SurfaceTest, BitBltCopiesARegion) {
  Surface src(10, 10), dst(10, 10);
  src.FillRect(RECT{0, 0, 10, 10}, RGB(9, 9, 9));
  src.FillRect(RECT{5, 5, 7, 7}, RGB(250, 1, 2));
  dst.FillRect(RECT{0, 0, 10, 10}, RGB(0, 0, 0));
  // The 3x3 block at (5, 5) in src lands at (0, 0) in dst. The red square covers src 5 to 6, so
  // dst (0, 0) and (1, 1) are red, dst (2, 2) comes from the grey src (7, 7), and (3, 3) is
  // outside the block.
  dst.BitBlt(0, 0, 3, 3, src, 5, 5);
  EXPECT_EQ(At(dst, 0, 0), RGB(250, 1, 2));
  EXPECT_EQ(At(dst, 1, 1), RGB(250, 1, 2));
  EXPECT_EQ(At(dst, 2, 2), RGB(9, 9, 9));
  EXPECT_EQ(At(dst, 3, 3), RGB(0, 0, 0));
}

}  // namespace

TEST(SurfaceTest, RoundRectClipKeepsTheCornersOut) {
  Surface src(40, 30), dst(40, 30);
  src.FillRect(RECT{0, 0, 40, 30}, RGB(200, 10, 10));
  dst.FillRect(RECT{0, 0, 40, 30}, RGB(0, 0, 0));
  // Copying under a rounded clip with 12x12 corners leaves the corner pixels black and fills the
  // edge midpoints and the centre.
  dst.SetClipRoundRect(RECT{0, 0, 41, 31}, 12, 12);
  dst.BitBlt(0, 0, 40, 30, src, 0, 0);
  dst.SetClipRect(nullptr);
  EXPECT_EQ(dst.GetPixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(dst.GetPixel(39, 29), RGB(0, 0, 0));
  EXPECT_EQ(dst.GetPixel(20, 0), RGB(200, 10, 10));
  EXPECT_EQ(dst.GetPixel(20, 15), RGB(200, 10, 10));
  EXPECT_EQ(dst.GetPixel(0, 15), RGB(200, 10, 10));
}

TEST(SurfaceTest, EllipsisCutsAHugeLineToTheCell) {
  Surface s(200, 20);
  s.SelectFont(Font::FromPoints("Arial", 8));
  const std::string huge(10000, 'W');
  RECT r{0, 0, 120, 20};
  s.DrawText(huge, r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(r.right, 120);
  // The ellipsis version fills the cell to within one character: for example, if a W were 10 wide,
  // r.right would have to be between 110 and 120.
  EXPECT_GT(r.right, 120 - s.GetTextExtent("W").cx - 1);
}

TEST(SurfaceTest, PictureFilesThatDoNotExistAreNull) {
  // A missing path and an unknown resource name both give a null Image.
  EXPECT_TRUE(Image::LoadFile("/nonexistent/picture.png").IsNull());
  EXPECT_TRUE(Image::Load("NO-SUCH-PICTURE").IsNull());
}

TEST(SurfaceTest, StraightLinesBackwardsAndUnderAMixMode) {
  Surface s(20, 20);
  s.FillRect(RECT{0, 0, 20, 20}, RGB(255, 255, 255));
  s.SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 0)});
  s.MoveTo(10, 2);
  s.LineTo(1, 2);  // from 10 down to 2
  EXPECT_EQ(s.GetPixel(10, 2), RGB(0, 0, 0));
  EXPECT_EQ(s.GetPixel(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(s.GetPixel(1, 2), RGB(255, 255, 255));
  s.MoveTo(5, 15);
  s.LineTo(5, 5);
  EXPECT_EQ(s.GetPixel(5, 15), RGB(0, 0, 0));
  EXPECT_EQ(s.GetPixel(5, 6), RGB(0, 0, 0));
  EXPECT_EQ(s.GetPixel(5, 5), RGB(255, 255, 255));
  // Merge-pen-not: pen OR the inverse of white is the pen colour.
  s.SetROP2(R2_MERGEPENNOT);
  s.SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 200)});
  s.MoveTo(0, 10);
  s.LineTo(20, 10);
  // The inverse of white is 0, so the result is the pen colour RGB(0, 0, 200).
  EXPECT_EQ(s.GetPixel(12, 10), RGB(0, 0, 200));
  // The inverse of black is 255 in every channel, and OR with any pen keeps it at 255.
  EXPECT_EQ(s.GetPixel(5, 10), RGB(255, 255, 255));  // over the black vertical line
}

// Each installed family once, by the name that chooses it.
TEST(SurfaceTest, FontFacesAreListedOnceWithoutGenericNamesOrFoundries) {
  // Each face must be unique (a repeated insert returns false), carry no " [" suffix, list
  // ascending point sizes and not be a generic alias; the last check also requires DejaVu Sans
  // Mono to be installed.
  const std::vector<FontFaceInfo> faces = EnumFontFaces();
  ASSERT_FALSE(faces.empty());
  std::set<std::string> seen;
  for (const FontFaceInfo& f : faces) {
    EXPECT_TRUE(seen.insert(f.face).second) << "twice: " << f.face;
    EXPECT_EQ(f.face.find(" ["), std::string::npos) << f.face;
    EXPECT_TRUE(std::is_sorted(f.pointSizes.begin(), f.pointSizes.end())) << f.face;
    for (const char* generic : {"Monospace", "Sans Serif", "Serif"}) EXPECT_NE(f.face, generic);
  }
  EXPECT_TRUE(seen.count("DejaVu Sans Mono"));
}
