// Bitmap files as the vendor logo is stored, and ShrinkBitmap.
#include <gtest/gtest.h>

#include "base/BmpImage.h"

namespace {

// Builds the expected images of the table below from a size and pixels given row by row.
TBmpImage Image(int w, int h, std::vector<uint32_t> pixels) {
  TBmpImage i;
  i.Width = w, i.Height = h, i.Pixels = std::move(pixels);
  return i;
}

// An 8-bit palette bitmap with rows from the top (negative height).
std::string Palette8TopDown() {
  std::string d = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](uint32_t v) {
    d += static_cast<char>(v & 0xFF);
    d += static_cast<char>(v >> 8);
  };
  // File header: total size 70, two reserved zero bytes, pixel data at offset 62 (14 + 40 + 8
  // palette bytes).
  put32(14 + 40 + 8 + 8), put32(0), put32(14 + 40 + 8);
  // Info header: width 3, height -2 for top-down rows, one plane, 8 bits per pixel.
  put32(40), put32(3), put32(static_cast<uint32_t>(-2)), put16(1), put16(8);
  // No compression, 8 bytes of pixels (each 3-byte row padded to 4) and 2 palette colours used.
  put32(0), put32(8), put32(0), put32(0), put32(2), put32(0);
  put32(0x00FF0000), put32(0x000000FF);  // palette: red, blue (B G R 0)
  d += std::string("\x00\x01\x00\x00", 4);  // top row: red blue red
  d += std::string("\x01\x01\x01\x00", 4);  // bottom row: blue
  return d;
}

TEST(BmpImage, DecodeEncodeRoundTrip) {
  TBmpImage img;
  ASSERT_TRUE(DecodeBmp(Palette8TopDown(), img));
  // Pixels are decoded as 0xRRGGBB, top row first, with padding dropped.
  EXPECT_EQ(img.Pixels, (std::vector<uint32_t>{0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF, 0x0000FF, 0x0000FF}));
  TBmpImage back;
  ASSERT_TRUE(DecodeBmp(EncodeBmp(img), back));
  EXPECT_EQ(back.Width, 3);
  EXPECT_EQ(back.Height, 2);
  EXPECT_EQ(back.Pixels, img.Pixels);

  std::string cut = Palette8TopDown();
  cut.resize(cut.size() - 3);
  // A data area cut by 3 bytes, a bare signature, 60 bytes without "BM" and an empty string must
  // all fail.
  for (const std::string& bad : {cut, std::string("BM"), std::string(60, 'x'), std::string()})
    EXPECT_FALSE(DecodeBmp(bad, img)) << bad.size();
}

TEST(BmpImage, ShrinkBitmapDrawsTheWholeSourceSmaller) {
  // Worked numbers: the first 2x2 block has blue values 0, 255, 255, 0, an average of 127.5 that
  // becomes 0x80; with width 5 and divisor 2 the last column takes columns 2 to 4, (30+40+50)/3 =
  // 40 = 0x28; 3/4 leaves no pixel.
  const struct {
    const char* what;
    TBmpImage source;
    int n;
    TBmpImage expected;
  } cases[] = {
      {"2x2 blocks averaged", Image(4, 2, {0x000000, 0x0000FF, 0xFFFFFF, 0xFFFFFF, 0x0000FF, 0x000000, 0xFFFFFF, 0xFFFFFF}),
       2, Image(2, 1, {0x000080, 0xFFFFFF})},
      {"remainder columns stretched in",
       Image(5, 2, {0x0A0A0A, 0x141414, 0x1E1E1E, 0x282828, 0x323232, 0x0A0A0A, 0x141414, 0x1E1E1E, 0x282828, 0x323232}),
       2,
       Image(2, 1, {0x0F0F0F, 0x282828})},
      {"divisor below 1 keeps the size", Image(1, 1, {0x123456}), 0, Image(1, 1, {0x123456})},
      {"too small for the divisor", Image(3, 3, std::vector<uint32_t>(9, 1)), 4, Image(0, 0, {})},
  };
  for (const auto& c : cases) {
    TBmpImage target;
    ShrinkBitmap(c.source, target, c.n);
    EXPECT_EQ(target.Width, c.expected.Width) << c.what;
    EXPECT_EQ(target.Height, c.expected.Height) << c.what;
    EXPECT_EQ(target.Pixels, c.expected.Pixels) << c.what;
  }
}

}  // namespace
