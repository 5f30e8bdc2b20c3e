#pragma once
// Windows bitmap files (the form a vendor logo is stored in) as plain
// pixels, and the shrinking of a picture by a whole divisor.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TBmpImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // 0xRRGGBB, rows from the top
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
};

// Uncompressed bitmaps with 1, 4, 8, 16, 24 or 32 bits per pixel (core and
// info headers, rows either way up). False for anything else, including
// files whose header claims more data than they hold.
bool DecodeBmp(std::string_view file, TBmpImage& image);
// A 24-bit bitmap file.
std::string EncodeBmp(const TBmpImage& image);

// The target gets the source's width and height divided by n (integer
// division) and shows the whole source drawn over it, each target pixel
// the average of the n x n source pixels it covers. A divisor below 1
// counts as 1.
void ShrinkBitmap(const TBmpImage& source, TBmpImage& target, int n);
