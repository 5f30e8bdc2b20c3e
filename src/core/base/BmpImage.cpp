/*
 * Turns Windows bitmap files into 0xRRGGBB pixel arrays stored top row first, writes such arrays
 * back as 24-bit bottom-up bitmaps, and shrinks a picture by averaging blocks of source pixels.
 * DecodeBmp checks the header, colour masks, palette and row extent against the buffer size before
 * it reads any pixel, and it replaces its output only on success. LE16/LE32 and Put16/Put32 read
 * and write the little-endian header fields. Channel scales bits picked out by a mask to the
 * 0..255 range.
 */
#include "BmpImage.h"

#include <algorithm>

namespace {

// No bounds check is made here; every caller first checks that the buffer is long enough.
uint32_t LE16(std::string_view d, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}
uint32_t LE32(std::string_view d, size_t at) { return LE16(d, at) | (LE16(d, at + 2) << 16); }

void Put16(std::string& d, uint32_t v) {
  d += static_cast<char>(v & 0xFF);
  d += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& d, uint32_t v) {
  Put16(d, v & 0xFFFF);
  Put16(d, v >> 16);
}

// A channel given by a bit mask, scaled to 0..255.
uint32_t Channel(uint32_t value, uint32_t mask) {
  // A zero mask means the channel is absent, so it contributes 0.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // For mask 0x03E0 the shift is 5 and max is 31. A raw value of 16 in those bits gives 16*255/31
  // = 131, and 31 gives 255.
  const uint32_t max = mask >> shift;
  return ((value & mask) >> shift) * 255 / max;
}

}  // namespace

bool DecodeBmp(std::string_view d, TBmpImage& image) {
  // 26 bytes cover the 14-byte file header plus a 12-byte core header, so every field read in the
  // core branch exists.
  if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t dataOffset = LE32(d, 10);
  const uint32_t headerSize = LE32(d, 14);
  int64_t width, height;
  uint32_t bits, compression = 0, colorsUsed = 0;
  size_t paletteEntry = 4;
  // The core header holds 16-bit width and height, and its palette entries are 3 bytes, with no
  // reserved byte.
  if (headerSize == 12) {
    width = LE16(d, 18);
    height = LE16(d, 20);
    bits = LE16(d, 24);
    paletteEntry = 3;
  } else if (headerSize >= 40 && d.size() >= 14 + 40) {
    width = static_cast<int32_t>(LE32(d, 18));
    height = static_cast<int32_t>(LE32(d, 22));
    bits = LE16(d, 28);
    compression = LE32(d, 30);
    colorsUsed = LE32(d, 46);
  } else {
    return false;
  }
  // A negative height means the rows are stored top first.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  // A logo is small; the limit only keeps a broken header from asking for
  // gigabytes.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  // The defaults are 5-5-5 for 16 bits and 8-8-8 for 32 bits. These apply when compression is 0.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  if (compression == 3 && (bits == 16 || bits == 32)) {
    // A header of 52 bytes or more contains the masks at offset 54. A 40-byte header is followed
    // by them, which with headerSize 40 is also offset 54.
    const size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;  // in the header or right after it
    if (d.size() < at + 12) return false;
    for (int i = 0; i < 3; ++i) masks[i] = LE32(d, at + 4 * static_cast<size_t>(i));
  } else if (compression != 0) {
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

  std::vector<uint32_t> palette;
  if (bits <= 8) {
    // A colorsUsed of 0 means the full 2^bits entries. Larger counts are capped, so 8 bits with
    // colorsUsed 300 reads 256 entries.
    const size_t count = colorsUsed ? std::min<size_t>(colorsUsed, size_t{1} << bits) : size_t{1} << bits;
    const size_t at = 14 + headerSize;
    if (d.size() < at + count * paletteEntry) return false;
    for (size_t i = 0; i < count; ++i) {
      const size_t p = at + i * paletteEntry;
      // Entries are stored blue, green, red; they are rearranged into 0xRRGGBB.
      palette.push_back((static_cast<uint32_t>(static_cast<unsigned char>(d[p + 2])) << 16) |
                        (static_cast<uint32_t>(static_cast<unsigned char>(d[p + 1])) << 8) |
                        static_cast<unsigned char>(d[p]));
    }
  }
  // Rows are padded to whole 32-bit words. Width 10 at 4 bits is 40 bits, which becomes 2 words,
  // or 8 bytes; width 5 at 24 bits is 120 bits, which becomes 16 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // Dividing rather than multiplying stride by height keeps a huge header value from overflowing.
  // The bytes after dataOffset must hold every row.
  if (dataOffset > d.size() || (d.size() - dataOffset) / stride < static_cast<size_t>(height)) return false;

  TBmpImage out;
  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < out.Height; ++y) {
    // In a bottom-up file, output row 0 is read from the last stored row.
    const size_t row = dataOffset + stride * static_cast<size_t>(topDown ? y : out.Height - 1 - y);
    for (int x = 0; x < out.Width; ++x) {
      uint32_t rgb;
      const size_t ux = static_cast<size_t>(x);
      if (bits <= 8) {
        const size_t bit = ux * bits;
        const unsigned byte = static_cast<unsigned char>(d[row + bit / 8]);
        // The leftmost pixel sits in the high bits. At 4 bits and x=1, bit is 4 and the shift is
        // 8-4-4=0, which takes the low nibble. An index past the palette gives black.
        const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        rgb = index < palette.size() ? palette[index] : 0;
      } else if (bits == 24) {
        const size_t p = row + ux * 3;
        rgb = (static_cast<uint32_t>(static_cast<unsigned char>(d[p + 2])) << 16) |
              (static_cast<uint32_t>(static_cast<unsigned char>(d[p + 1])) << 8) | static_cast<unsigned char>(d[p]);
      } else {
        const uint32_t v = bits == 16 ? LE16(d, row + ux * 2) : LE32(d, row + ux * 4);
        rgb = (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) | Channel(v, masks[2]);
      }
      out.Pixels[static_cast<size_t>(y) * static_cast<size_t>(out.Width) + ux] = rgb;
    }
  }
  image = std::move(out);
  return true;
}

std::string EncodeBmp(const TBmpImage& image) {
  // Each row is width*3 bytes rounded up to a multiple of 4, so width 5 gives 15 bytes, stored as
  // 16.
  const size_t stride = ((static_cast<size_t>(image.Width) * 3 + 3) / 4) * 4;
  const size_t dataSize = stride * static_cast<size_t>(image.Height);
  std::string d;
  d.reserve(54 + dataSize);
  d += "BM";
  // The file size is the 54 header bytes (14 file header plus 40 info header) plus the pixel data;
  // no palette is written.
  Put32(d, static_cast<uint32_t>(54 + dataSize));
  Put32(d, 0);
  Put32(d, 54);
  Put32(d, 40);
  Put32(d, static_cast<uint32_t>(image.Width));
  // A positive height marks the file as bottom-up, which is why the loop below starts at the last
  // row.
  Put32(d, static_cast<uint32_t>(image.Height));  // bottom-up
  Put16(d, 1);
  Put16(d, 24);
  // Compression 0 means uncompressed.
  Put32(d, 0);
  Put32(d, static_cast<uint32_t>(dataSize));
  Put32(d, 2835);  // 72 dpi
  Put32(d, 2835);
  Put32(d, 0);
  Put32(d, 0);
  for (int y = image.Height - 1; y >= 0; --y) {
    const size_t start = d.size();
    for (int x = 0; x < image.Width; ++x) {
      const uint32_t rgb = image.At(x, y);
      // Bytes are written blue, green, red, the reverse of the 0xRRGGBB value.
      d += static_cast<char>(rgb & 0xFF);
      d += static_cast<char>((rgb >> 8) & 0xFF);
      d += static_cast<char>((rgb >> 16) & 0xFF);
    }
    // The row is padded with zero bytes up to the stride.
    d.append(stride - (d.size() - start), '\0');
  }
  return d;
}

void ShrinkBitmap(const TBmpImage& source, TBmpImage& target, int n) {
  n = std::max(n, 1);
  TBmpImage out;
  out.Width = source.Width / n;
  out.Height = source.Height / n;
  out.Pixels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
  // A source narrower or shorter than n gives an empty target, and the division below by out.Width
  // or out.Height is never reached.
  if (out.Width == 0 || out.Height == 0) {
    target = std::move(out);
    return;
  }
  // The whole source is stretched over the target: target pixel (x, y)
  // covers the source rectangle [x*W/w, (x+1)*W/w) x [y*H/h, (y+1)*H/h),
  // which also takes in the remainder rows and columns of the division.
  for (int y = 0; y < out.Height; ++y) {
    // For source height 10 and n=3, the target is 3 rows high and covers source rows 0..3, 3..6
    // and 6..10. The leftover tenth row goes into the last target row.
    const int y0 = static_cast<int>(static_cast<int64_t>(y) * source.Height / out.Height);
    const int y1 = static_cast<int>(static_cast<int64_t>(y + 1) * source.Height / out.Height);
    for (int x = 0; x < out.Width; ++x) {
      const int x0 = static_cast<int>(static_cast<int64_t>(x) * source.Width / out.Width);
      const int x1 = static_cast<int>(static_cast<int64_t>(x + 1) * source.Width / out.Width);
      uint64_t r = 0, g = 0, b = 0, count = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          const uint32_t p = source.At(sx, sy);
          r += (p >> 16) & 0xFF, g += (p >> 8) & 0xFF, b += p & 0xFF, ++count;
        }
      out.Pixels[static_cast<size_t>(y) * static_cast<size_t>(out.Width) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(((r + count / 2) / count) << 16 | ((g + count / 2) / count) << 8 |
                                ((b + count / 2) / count));
    }
  }
  target = std::move(out);
}
