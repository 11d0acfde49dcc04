// On a high-density screen (the suite also runs at a device pixel ratio of 2)
// windows keep their logical geometry while text, lines and pictures are
// drawn with the screen's own pixels, not as a scaled-up 96-dpi picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/surface.h"
#include "platform/window.h"

using namespace platform;

namespace {

// The ratio the suite runs at (QT_SCALE_FACTOR, as the ctest entry sets it).
double ScreenScale() {
  const char* f = std::getenv("QT_SCALE_FACTOR");
  return f && *f ? std::atof(f) : 1.0;
}

// Share of the 2 x 2 device-pixel blocks in a region that are not one colour.
// A picture drawn at 96 dpi and doubled has none.
double SharpShare(const Image& img, int x0, int y0, int x1, int y1) {
  int blocks = 0, mixed = 0;
  for (int y = y0; y + 1 < y1; y += 2)
    for (int x = x0; x + 1 < x1; x += 2) {
      const auto c = img.DevicePixel(x, y);
      ++blocks;
      if (img.DevicePixel(x + 1, y) != c || img.DevicePixel(x, y + 1) != c || img.DevicePixel(x + 1, y + 1) != c)
        ++mixed;
    }
  return blocks ? static_cast<double>(mixed) / blocks : 0;
}

LRESULT PlainProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    Surface& dc = w->BeginPaint();
    dc.FillRect(w->ClientRect(), RGB(255, 255, 255));
    dc.SelectFont(Font::FromPoints("Courier New", 10));
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(4, 4, "Il|WM#");
    dc.SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 255)});
    dc.MoveTo(0, 30);
    dc.LineTo(100, 30);
    w->EndPaint();
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

TEST(HighDensityTest, LogicalGeometryDevicePixelsAndSharpText) {
  RegisterWindowClass("HIDPITEST", PlainProc);
  HWND top = CreateWindowEx(0, "HIDPITEST", "top", WS_OVERLAPPEDWINDOW, 10, 10, 200, 120, nullptr, 0);
  HWND child = CreateWindowEx(0, "HIDPITEST", "", WS_CHILD | WS_VISIBLE, 5, 6, 120, 40, top, 7);
  ASSERT_NE(child, nullptr);
  top->Show(SW_SHOW);
  const RECT c = child->ClientRect();
  EXPECT_EQ(c.right - c.left, 120);
  EXPECT_EQ(c.bottom - c.top, 40);

  child->Invalidate(nullptr, false);
  child->Update();
  const Image img = child->Grab();
  const double scale = ScreenScale();
  EXPECT_EQ(img.DeviceScale(), scale);
  EXPECT_EQ(img.Width(), 120);
  EXPECT_EQ(img.DeviceWidth(), static_cast<int>(120 * scale + 0.5));
  // The line is where it was drawn, in logical pixels.
  EXPECT_EQ(img.Pixel(50, 30) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(img.Pixel(50, 32) & 0xFFFFFF, 0xFFFFFFu);
  if (scale >= 2) {
    // Text drawn at the screen's resolution: many 2 x 2 blocks of the glyphs
    // mix ink and paper. A doubled 96-dpi picture would have none.
    EXPECT_GT(SharpShare(img, 8, 8, static_cast<int>(70 * scale), static_cast<int>(24 * scale)), 0.05);
  }
  top->Destroy();
}

TEST(HighDensityTest, MemoryBitmapsAndPicturesKeepTheirLogicalSize) {
  Surface s(40, 20);
  EXPECT_EQ(s.Width(), 40);
  EXPECT_EQ(s.Height(), 20);
  s.FillRect(RECT{0, 0, 40, 20}, RGB(255, 255, 255));
  s.FillRect(RECT{10, 5, 20, 10}, RGB(9, 8, 7));
  EXPECT_EQ(s.GetPixel(10, 5), RGB(9, 8, 7));
  EXPECT_EQ(s.GetPixel(19, 9), RGB(9, 8, 7));
  EXPECT_EQ(s.GetPixel(20, 9), RGB(255, 255, 255));

  // A copy lands where it was asked, the same size, in logical pixels.
  Surface d(40, 20);
  d.FillRect(RECT{0, 0, 40, 20}, RGB(255, 255, 255));
  d.BitBlt(0, 0, 10, 5, s, 10, 5, SRCCOPY);
  EXPECT_EQ(d.GetPixel(0, 0), RGB(9, 8, 7));
  EXPECT_EQ(d.GetPixel(9, 4), RGB(9, 8, 7));
  EXPECT_EQ(d.GetPixel(10, 4), RGB(255, 255, 255));

  const Image icon = Image::Load("DUDOZO");
  ASSERT_FALSE(icon.IsNull());
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.Height(), 32);
  EXPECT_EQ(s.Snapshot().DeviceScale(), ScreenScale());
  // The picture behind a dense screen is the one drawn at twice the size.
  EXPECT_EQ(icon.DeviceScale(), ScreenScale() > 1 ? 2.0 : 1.0);
  if (ScreenScale() > 1) {
    EXPECT_EQ(icon.DeviceWidth(), 64);
    EXPECT_GT(SharpShare(icon, 0, 0, 64, 64), 0.02);
  }
}

}  // namespace
