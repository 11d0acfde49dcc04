// The program's pictures are compiled in and found by their names.
#include <gtest/gtest.h>

#include <string>

#include "platform/surface.h"
#include "platform/window.h"

using namespace platform;

// Checks that named pictures and cursors load from the program: each button base name has a 16 by
// 16 hot picture (suffix 1S) and rest picture (2S), the rest one is grey and the hot one coloured,
// four other pictures and three cursors load, and unknown names give null handles.
TEST(Pictures, ButtonPairsAreSixteenPixelIconsAndTheRestIsGrey) {
  for (const char* base : {"FINDFM", "HELP", "EXIT", "PREVBM", "NEXTBM", "FINDTX", "TOOL", "OKD", "EXITD"}) {
    for (const char* suffix : {"1S", "2S"}) {
      Image img = Image::Load(std::string(base) + suffix);
      ASSERT_FALSE(img.IsNull()) << base << suffix;
      EXPECT_EQ(img.Width(), 16);
      EXPECT_EQ(img.Height(), 16);
    }
    // The rest picture has no colour; the hot one has some.
    Image rest = Image::Load(std::string(base) + "2S"), hot = Image::Load(std::string(base) + "1S");
    bool restColour = false, hotColour = false, anyOpaque = false;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const auto p = rest.Pixel(x, y), q = hot.Pixel(x, y);
        anyOpaque |= (p >> 24) == 255;
        // A rest pixel counts as coloured only above alpha 40, so faint edge pixels are ignored.
        if ((p >> 24) > 40 && (((p >> 16) & 255) != (p & 255) || ((p >> 8) & 255) != (p & 255))) restColour = true;
        const int r = (q >> 16) & 255, g = (q >> 8) & 255, b = q & 255;
        // The hot picture needs a nearly opaque pixel whose channels differ by more than 40.
        if ((q >> 24) > 200 && (std::abs(r - g) > 40 || std::abs(g - b) > 40)) hotColour = true;
      }
    EXPECT_TRUE(anyOpaque) << base;
    EXPECT_FALSE(restColour) << base;
    EXPECT_TRUE(hotColour) << base;
  }
  for (const char* name : {"ARRWUP2S", "ARRWDN2S", "DUDOZO", "DONATE"})
    EXPECT_FALSE(Image::Load(name).IsNull()) << name;
  for (const char* name : {"HAND", "CursorRight", "CursorDrag"}) EXPECT_FALSE(Cursor::Load(name).IsNull()) << name;
  EXPECT_TRUE(Image::Load("FINDFM3S").IsNull());
  EXPECT_TRUE(Cursor::Load("NoSuchCursor").IsNull());
}
