/*
 * Converts images between pixel layouts by way of 32-bit words that hold alpha, red, green and
 * blue from the top byte down. Decode turns source data into a Format32Alpha bitmap, Encode writes
 * 32-bit bitmaps out in a target layout, and Convert runs one after the other. Block-compressed
 * formats can be decoded but not encoded, and ids from DFORMAT_D16 up are refused both ways.
 * Returned bitmaps belong to the caller, and null means failure.
 */
#include "brov/gfx/PixelConverter.h"

#include <cstring>

namespace Brov {

namespace {

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// A channel of `bits` bits widened to 8 by repeating its bits.
inline uint32_t Expand(uint32_t value, int bits) {
  // Copying the top bits into the gap makes full scale reach 255: 31 gives 248 | 7 = 255, and 16
  // gives 128 | 4 = 132.
  if (bits == 5) return (value << 3) | (value >> 2);
  if (bits == 6) return (value << 2) | (value >> 4);
  if (bits <= 0) return 0;
  // Wider channels keep only their top 8 bits.
  if (bits >= 8) return value >> (bits - 8);
  uint32_t out = 0;
  int filled = 0;
  // Repeats the value until at least 8 bits are filled, then drops the surplus: 4-bit 0xA becomes
  // 0xAA, and a single set bit becomes 0xFF.
  while (filled < 8) {
    out = (out << bits) | value;
    filled += bits;
  }
  return (out >> (filled - 8)) & 0xFF;
}

inline uint32_t ReadLE(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  // Goes from the last byte down, so that p[0] ends up in the lowest bits whatever the machine's
  // byte order.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

inline void WriteLE(unsigned char* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The four colours of a DXT colour block; fourColours forces the interpolated mode (DXT3, DXT5).
void BlockColours(const unsigned char* block, bool fourColours, uint32_t out[4]) {
  const uint32_t c0 = ReadLE(block, 2), c1 = ReadLE(block + 2, 2);
  uint32_t r[4], g[4], b[4];
  r[0] = Expand(c0 >> 11, 5), g[0] = Expand((c0 >> 5) & 63, 6), b[0] = Expand(c0 & 31, 5);
  r[1] = Expand(c1 >> 11, 5), g[1] = Expand((c1 >> 5) & 63, 6), b[1] = Expand(c1 & 31, 5);
  out[0] = Argb(255, r[0], g[0], b[0]);
  out[1] = Argb(255, r[1], g[1], b[1]);
  // The order of the two packed colours selects the mode, and equal values take the three-colour
  // branch below. The + 1 rounds thirds to the nearest: red 255 and 0 give 170 and 85.
  if (fourColours || c0 > c1) {
    out[2] = Argb(255, (2 * r[0] + r[1] + 1) / 3, (2 * g[0] + g[1] + 1) / 3, (2 * b[0] + b[1] + 1) / 3);
    out[3] = Argb(255, (r[0] + 2 * r[1] + 1) / 3, (g[0] + 2 * g[1] + 1) / 3, (b[0] + 2 * b[1] + 1) / 3);
  } else {
    out[2] = Argb(255, (r[0] + r[1] + 1) / 2, (g[0] + g[1] + 1) / 2, (b[0] + b[1] + 1) / 2);
    out[3] = 0;  // transparent black
  }
}

// Decodes one 4 x 4 block into 16 words, row by row.
void DecodeBlock(int formatId, const unsigned char* block, uint32_t pixels[16]) {
  // DXT3 and DXT5 blocks carry 8 bytes of alpha before the colour part; a DXT1 block is the colour
  // part alone.
  const unsigned char* colour = formatId == DFORMAT_DXT1 ? block : block + 8;
  uint32_t palette[4];
  BlockColours(colour, formatId != DFORMAT_DXT1, palette);
  const uint32_t indices = ReadLE(colour + 4, 4);
  // Each pixel has a 2-bit palette index, the top-left pixel in the lowest bits.
  for (int i = 0; i < 16; ++i) pixels[i] = palette[(indices >> (2 * i)) & 3];
  if (formatId == DFORMAT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      const uint32_t a = (block[i / 2] >> (4 * (i & 1))) & 15;
      // Multiplying by 17 spreads 4 bits over the full range: 15 becomes 255.
      pixels[i] = (pixels[i] & 0x00FFFFFFu) | (a * 17) << 24;
    }
  } else if (formatId == DFORMAT_DXT5) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alpha[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    // With a0 above a1, six values are interpolated between them: a0 = 255 and a1 = 0 make
    // alpha[2] (1530 + 3) / 7 = 219. Otherwise four are interpolated, and the last two entries are
    // fixed at 0 and 255.
    if (a0 > a1) {
      for (uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
      for (uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
      alpha[6] = 0;
      alpha[7] = 255;
    }
    uint64_t bits = 0;
    // Gathers the six index bytes into 48 bits, byte 2 lowest, because the 3-bit indices cross
    // byte borders.
    for (int i = 5; i >= 0; --i) bits = (bits << 8) | block[2 + i];
    for (int i = 0; i < 16; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | alpha[(bits >> (3 * i)) & 7] << 24;
  }
}

uint32_t DecodePixel(const DisplayFormat& f, const unsigned char* p) {
  const uint32_t v = ReadLE(p, f.bitsPerPixel / 8);
  switch (f.id) {
    case DFORMAT_L8:
      return Argb(255, v, v, v);
    case DFORMAT_L16:
      return Argb(255, v >> 8, v >> 8, v >> 8);
    case DFORMAT_A8L8:
      return Argb(v >> 8, v & 255, v & 255, v & 255);
    case DFORMAT_A8:
      return Argb(v, 255, 255, 255);
    default:
      break;
  }
  auto channel = [v](int shift, int bits) { return Expand((v >> shift) & ((1u << bits) - 1), bits); };
  // A format without alpha bits decodes as opaque.
  const uint32_t a = f.alphaBits ? channel(f.alphaShift, f.alphaBits) : 255;
  return Argb(a, channel(f.redShift, f.redBits), channel(f.greenShift, f.greenBits), channel(f.blueShift, f.blueBits));
}

uint32_t EncodePixel(const DisplayFormat& f, uint32_t argb) {
  const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  // The weights add up to 256 and the 128 rounds, so white stays at 255.
  const uint32_t luminance = (r * 77 + g * 150 + b * 29 + 128) >> 8;
  switch (f.id) {
    case DFORMAT_L8:
      return luminance;
    case DFORMAT_L16:
      // 257 repeats the byte in both halves, so 255 becomes 65535; DecodePixel gets it back by
      // taking the high byte.
      return luminance * 257;
    case DFORMAT_A8L8:
      return luminance | a << 8;
    case DFORMAT_A8:
      return a;
    default:
      break;
  }
  // Keeps the top bits of each channel, which undoes Expand: a 5-bit 16 is widened to 132, and 132
  // >> 3 is 16 again.
  auto channel = [](uint32_t c, int shift, int bits) { return bits ? (c >> (8 - bits)) << shift : 0u; };
  return channel(r, f.redShift, f.redBits) | channel(g, f.greenShift, f.greenBits) |
         channel(b, f.blueShift, f.blueBits) | channel(a, f.alphaShift, f.alphaBits);
}

}  // namespace

// Falls back on pitch times height when the bitmap reports no data size. A pitch or height of 0 or
// less gives 0, which makes Decode refuse the bitmap.
uint64_t PixelConverter::BitmapBytes(const Bitmap& bitmap) {
  if (bitmap.DataSize()) return bitmap.DataSize();
  if (bitmap.Pitch() <= 0 || bitmap.Height() <= 0) return 0;
  return uint64_t(bitmap.Pitch()) * uint64_t(bitmap.Height());
}

Bitmap* PixelConverter::Decode(const unsigned char* data, uint64_t bytes, int formatId, int32_t width, int32_t height) {
  if (!data || width <= 0 || height <= 0 || formatId <= 0 || formatId >= DFORMAT_D16) return nullptr;
  const uint64_t needed = DisplayFormat::ImageBytes(formatId, uint32_t(width), uint32_t(height));
  // Two separate limits: the input must hold the whole image, so the loops below can read without
  // further checks, and the decoded size at 4 bytes per pixel must not pass DecodeLimit.
  if (needed == 0 || bytes < needed || uint64_t(width) * uint64_t(height) * 4 > Bitmap::DecodeLimit) return nullptr;
  auto* out = new Bitmap(Size{width, height}, Bitmap::Format32Alpha, nullptr);
  if (!out->Pixels()) {
    delete out;
    return nullptr;
  }
  if (DisplayFormat::IsBlockCompressed(formatId)) {
    const int blockBytes = formatId == DFORMAT_DXT1 ? 8 : 16;
    const int32_t across = (width + 3) / 4, down = (height + 3) / 4;
    uint32_t pixels[16];
    for (int32_t by = 0; by < down; ++by) {
      for (int32_t bx = 0; bx < across; ++bx) {
        DecodeBlock(formatId, data + (uint64_t(by) * across + bx) * blockBytes, pixels);
        // Levels smaller than a block use its top-left part.
        for (int y = 0; y < 4 && by * 4 + y < height; ++y)
          for (int x = 0; x < 4 && bx * 4 + x < width; ++x)
            WriteLE(out->Row(by * 4 + y) + (bx * 4 + x) * 4, pixels[y * 4 + x], 4);
      }
    }
    return out;
  }
  const DisplayFormat f(formatId);
  const int step = f.bitsPerPixel / 8;
  // Source rows are taken to lie RowBytes apart, so callers must pass data padded to 4 bytes per
  // row.
  const uint64_t rowBytes = DisplayFormat::RowBytes(formatId, uint32_t(width));
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* src = data + rowBytes * uint64_t(y);
    unsigned char* dst = out->Row(y);
    for (int32_t x = 0; x < width; ++x) WriteLE(dst + x * 4, DecodePixel(f, src + x * step), 4);
  }
  return out;
}

bool PixelConverter::Encode(const Bitmap& argb, int formatId, unsigned char* out, uint64_t outBytes) {
  if (argb.GetFormat() != Bitmap::Format32 && argb.GetFormat() != Bitmap::Format32Alpha) return false;
  if (formatId <= 0 || formatId >= DFORMAT_D16 || DisplayFormat::IsBlockCompressed(formatId)) return false;
  const int32_t width = argb.Width(), height = argb.Height();
  if (width <= 0 || height <= 0 || !argb.Pixels()) return false;
  if (outBytes < DisplayFormat::ImageBytes(formatId, uint32_t(width), uint32_t(height))) return false;
  const DisplayFormat f(formatId);
  const int step = f.bitsPerPixel / 8;
  const uint64_t rowBytes = DisplayFormat::RowBytes(formatId, uint32_t(width));
  const bool opaque = argb.GetFormat() == Bitmap::Format32;
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* src = argb.Row(y);
    unsigned char* dst = out + rowBytes * uint64_t(y);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t word = ReadLE(src + x * 4, 4);
      // Format32 carries no alpha of its own, so its top byte is overwritten and every pixel
      // encodes as opaque.
      if (opaque) word |= 0xFF000000u;
      WriteLE(dst + x * step, EncodePixel(f, word), step);
    }
  }
  return true;
}

Bitmap* PixelConverter::Convert(const Bitmap& source, const DisplayFormat& from, const DisplayFormat& to) {
  Bitmap* argb = Decode(source.Pixels(), BitmapBytes(source), from.id, source.Width(), source.Height());
  if (!argb) return nullptr;
  // The decoded bitmap already has this layout, so it is handed over without a second pass.
  if (to.id == DFORMAT_A8R8G8B8) return argb;
  const uint64_t bytes = DisplayFormat::ImageBytes(to.id, uint32_t(source.Width()), uint32_t(source.Height()));
  Bitmap* out = nullptr;
  if (bytes > 0 && bytes <= Bitmap::DecodeLimit) {
    out = new Bitmap();
    out->Init(Size{source.Width(), source.Height()}, 0, Bitmap::FormatData, nullptr, static_cast<int>(bytes));
    // Encode writes pixels but not the padding at row ends, which would otherwise keep whatever
    // the memory held.
    if (out->Pixels()) std::memset(out->Pixels(), 0, size_t(bytes));
    if (!out->Pixels() || !Encode(*argb, to.id, out->Pixels(), bytes)) {
      delete out;
      out = nullptr;
    }
  }
  delete argb;
  return out;
}

}  // namespace Brov
