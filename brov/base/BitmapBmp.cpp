// Windows BMP: uncompressed 8-, 24- and 32-bit images with the 40-byte information header,
// read and written.
#include <climits>
#include <cstring>

#include "brov/base/BitmapCodec.h"

namespace Brov::BitmapCodec {
namespace {

// Built byte by byte, so the result does not depend on the machine's byte order or on alignment.
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

void Put32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}
void Put16(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

}  // namespace

// Every check on the headers, palette and offset comes before Init, so a bad file costs no pixel
// memory. A failure leaves the bitmap empty. 24-bit files become Format32, and eightBit matters
// for 8-bit files alone.
bool DecodeBmp(Bitmap& bitmap, const unsigned char* data, size_t size, bool eightBit) {
  bitmap.Free();
  Cursor in(data, size);
  const unsigned char* fileHeader = in.Take(14);
  const unsigned char* info = in.Take(40);
  if (!fileHeader || !info || fileHeader[0] != 'B' || fileHeader[1] != 'M') return false;
  const int32_t width = int32_t(Le32(info + 4));
  const int32_t storedHeight = int32_t(Le32(info + 8));
  const uint32_t bits = Le16(info + 14);
  if (Le32(info) != 40 || Le16(info + 12) != 1 || Le32(info + 16) != 0) return false;
  // Rows are read without padding, so the width must keep them on 4-byte boundaries.
  if (width <= 0 || width % 4 != 0 || storedHeight == 0 || storedHeight == INT32_MIN)
    return false;
  // A negative height means the rows are stored from the top. Negating cannot overflow, as
  // INT32_MIN was refused above.
  const bool topFirst = storedHeight < 0;
  const int32_t height = topFirst ? -storedHeight : storedHeight;

  const unsigned char* palette = nullptr;
  size_t paletteEntries = 0;
  Bitmap::Format format;
  if (bits == 8) {
    // A count of 0 or above 256 is read as 256; 16 colours take 64 bytes.
    const uint32_t used = Le32(info + 32);
    paletteEntries = (used >= 1 && used <= 256) ? used : 256;
    palette = in.Take(paletteEntries * 4);
    if (!palette) return false;
    format = eightBit ? Bitmap::Format8 : Bitmap::Format32;
  } else if (bits == 24) {
    format = Bitmap::Format32;
  } else if (bits == 32) {
    format = Bitmap::Format32Alpha;
  } else {
    return false;
  }
  // The pixels lie where the file header's offset says, which may leave a gap after the
  // palette; an offset into the headers or palette, or past the file, is refused.
  const size_t headers = size - in.Remaining();
  const uint32_t offset = Le32(fileHeader + 10);
  if (offset < headers || offset > size) return false;
  const size_t rowBytes = size_t(width) * (bits / 8);
  // Dividing avoids a product that could overflow: with 100 bytes left and rows of 12, 8 whole
  // rows fit, so a height of 9 is refused. rowBytes is not 0, as width is positive.
  if ((size - offset) / rowBytes < size_t(height)) return false;
  const unsigned char* rows = data + offset;

  bitmap.Init(Size{width, height}, 0, format, nullptr, 0);
  if (!bitmap.Pixels()) {
    bitmap.Free();
    return false;
  }
  // Entries the file does not hold stay zero.
  unsigned char table[256 * 4] = {};
  // The table has an entry for each byte value, so no index in the rows can reach past it.
  if (palette) std::memcpy(table, palette, paletteEntries * 4);
  if (format == Bitmap::Format8) {
    unsigned char* own = bitmap.CreatePalette();
    if (!own) {
      bitmap.Free();
      return false;
    }
    std::memcpy(own, table, sizeof table);
  }
  for (int32_t r = 0; r < height; ++r) {
    const unsigned char* src = rows + size_t(r) * rowBytes;
    // Bottom-up files fill from the last row: with height 3, stored row 0 goes to row 2.
    unsigned char* dst = bitmap.Row(topFirst ? r : height - 1 - r);
    if (bits == 8 && format == Bitmap::Format8) {
      std::memcpy(dst, src, rowBytes);
    } else if (bits == 8) {
      for (int32_t x = 0; x < width; ++x, dst += 4) {
        const unsigned char* e = table + size_t(src[x]) * 4;
        dst[0] = e[0];
        dst[1] = e[1];
        dst[2] = e[2];
        // The palette's fourth byte is not used as alpha; the pixel is made opaque.
        dst[3] = 255;
      }
    } else if (bits == 24) {
      bitmap.FromRow24(dst, src, width);
    } else {
      std::memcpy(dst, src, rowBytes);
    }
  }
  return true;
}

// Format8 is written with a palette, Format32Alpha with its alpha, and the other formats as 24
// bits, so Format32 loses its fourth byte. On failure out is empty.
bool EncodeBmp(const Bitmap& bitmap, BitmapBytes& out) {
  out.Clear();
  const Bitmap::Format format = bitmap.GetFormat();
  if (!bitmap.Pixels() || format == Bitmap::FormatData || bitmap.Width() < 1 ||
      bitmap.Height() < 1)
    return false;
  const int32_t width = bitmap.Width(), height = bitmap.Height();
  const uint32_t bits = format == Bitmap::Format8 ? 8 : format == Bitmap::Format32Alpha ? 32 : 24;
  const uint64_t rowBytes = (uint64_t(width) * (bits / 8) + 3) & ~uint64_t(3);
  const uint64_t paletteBytes = bits == 8 ? 256 * 4 : 0;
  const uint64_t offset = 14 + 40 + paletteBytes;
  const uint64_t imageBytes = rowBytes * uint64_t(height);
  // The size field in the file header has 32 bits.
  if (offset + imageBytes > UINT32_MAX) return false;
  // Resize zeroes new bytes and out was just cleared, so row padding and the header fields not set
  // below, such as the compression, are 0.
  if (!out.Resize(size_t(offset + imageBytes))) return false;

  unsigned char* p = out.Data();
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, uint32_t(offset + imageBytes));
  Put32(p + 10, uint32_t(offset));
  unsigned char* info = p + 14;
  Put32(info, 40);
  Put32(info + 4, uint32_t(width));
  Put32(info + 8, uint32_t(height));  // positive: bottom row first
  Put16(info + 12, 1);
  Put16(info + 14, bits);
  Put32(info + 20, uint32_t(imageBytes));
  Put32(info + 24, 2835);  // 72 dots per inch
  Put32(info + 28, 2835);
  Put32(info + 32, bits == 8 ? 256 : 0);
  if (bits == 8) {
    unsigned char* table = p + 54;
    if (bitmap.Palette()) {
      std::memcpy(table, bitmap.Palette(), 256 * 4);
    } else {
      // Without a palette, index i becomes the grey i, i, i.
      for (int i = 0; i < 256; ++i) table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = (unsigned char)i;
    }
    for (int i = 0; i < 256; ++i) table[i * 4 + 3] = 0;
  }

  BitmapBytes wide;  // one row widened to 32 bits for the 24-bit output
  if (bits == 24 && format != Bitmap::Format24 && !wide.Resize(size_t(width) * 4)) {
    out.Clear();
    return false;
  }
  for (int32_t r = 0; r < height; ++r) {
    unsigned char* dst = p + offset + uint64_t(r) * rowBytes;
    const unsigned char* src = bitmap.Row(height - 1 - r);
    // These formats already match the file's layout. Just the pixels are copied, as the bitmap's
    // own pitch may differ from rowBytes.
    if (bits != 24 || format == Bitmap::Format24) {
      std::memcpy(dst, src, size_t(width) * (bits / 8));
      continue;
    }
    // ReadRow32 gives blue, green, red and a fourth byte for 16- and 32-bit rows alike, so one
    // loop can drop the fourth.
    bitmap.ReadRow32(wide.Data(), src, width);
    const unsigned char* w = wide.Data();
    for (int32_t x = 0; x < width; ++x, dst += 3, w += 4) {
      dst[0] = w[0];
      dst[1] = w[1];
      dst[2] = w[2];
    }
  }
  return true;
}

}  // namespace Brov::BitmapCodec
