// Row operations of the bitmap formats: whole rows at a time on raw memory, blends in integer
// fixed point with the colour's products computed once per row.
#include <cstring>

#include "brov/base/Bitmap.h"

namespace Brov {
namespace {

using u8 = unsigned char;

// memcpy allows any address. The blends take byte 3 as bits 24 to 31, which holds on little-endian
// machines.
inline uint32_t Load32(const u8* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(u8* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Load16(const u8* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline void Store16(u8* p, uint32_t v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}

// 16-bit word from 8-bit channels, dropping the low bits.
inline uint32_t To565(uint32_t r, uint32_t g, uint32_t b) {
  return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

void NoConvert(u8*, const u8*, int) {}
void NoFill(u8*, PackedColor, int, int) {}

template <int Bpp>
void CopyPixels(u8* dst, const u8* src, int count) {
  // memmove, as source and destination may overlap when a bitmap is copied onto itself. The test
  // keeps a negative count from turning into a huge size.
  if (count > 0) std::memmove(dst, src, size_t(count) * Bpp);
}

// ---- to 32 bits (alpha 255) ----
void Row24To32(u8* dst, const u8* src, int count) {
  for (int i = 0; i < count; ++i, dst += 4, src += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 255;
  }
}

void Row16To32(u8* dst, const u8* src, int count) {
  for (int i = 0; i < count; ++i, dst += 4, src += 2) {
    uint32_t w = Load16(src);
    // The low bits are left 0, so a full 31 becomes 248, not 255.
    dst[0] = u8((w & 31) << 3);
    dst[1] = u8(((w >> 5) & 63) << 2);
    dst[2] = u8(((w >> 11) & 31) << 3);
    dst[3] = 255;
  }
}

// ---- to 24 bits ----
void Row16To24(u8* dst, const u8* src, int count) {
  for (int i = 0; i < count; ++i, dst += 3, src += 2) {
    uint32_t w = Load16(src);
    dst[0] = u8((w & 31) << 3);
    dst[1] = u8(((w >> 5) & 63) << 2);
    dst[2] = u8(((w >> 11) & 31) << 3);
  }
}

// Each channel becomes d*(256-s)/256 + c*s/256 with s = alpha + 1.
void Row32To24Blend(u8* dst, const u8* src, int count) {
  for (int i = 0; i < count; ++i, dst += 3, src += 4) {
    uint32_t a = src[3];
    if (a == 0) continue;
    if (a == 255) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      continue;
    }
    // With a = 127 both weights are 128: 200 under 100 gives 100 + 50 = 150. The weights add up to
    // 256, so a sum cannot pass 255.
    uint32_t s = a + 1, k = 256 - s;
    dst[0] = u8((dst[0] * k >> 8) + (src[0] * s >> 8));
    dst[1] = u8((dst[1] * k >> 8) + (src[1] * s >> 8));
    dst[2] = u8((dst[2] * k >> 8) + (src[2] * s >> 8));
  }
}

// ---- to 16 bits ----
void Row24To16(u8* dst, const u8* src, int count) {
  for (int i = 0; i < count; ++i, dst += 2, src += 3) Store16(dst, To565(src[2], src[1], src[0]));
}

// Blend of an 8-bit colour onto a 16-bit pixel: fields scaled by (255-s)/256, the colour
// added at s/2048 (red, blue) and s/1024 (green).
inline uint32_t Blend16(uint32_t d, uint32_t r, uint32_t g, uint32_t b, uint32_t s) {
  // Alpha 0 and 255 are handled by the caller, so s is 2 to 255 and k does not wrap. With s = 128,
  // k is 127, and red 31 under an 8-bit 200 gives 15 + 12 = 27. The two parts together stay within
  // the field, so nothing carries into the next one.
  uint32_t k = 255 - s;
  uint32_t r5 = (d >> 11) & 31, g6 = (d >> 5) & 63, b5 = d & 31;
  r5 = (r5 * k >> 8) + (r * s >> 11);
  g6 = (g6 * k >> 8) + (g * s >> 10);
  b5 = (b5 * k >> 8) + (b * s >> 11);
  return r5 << 11 | g6 << 5 | b5;
}

void Row32To16Blend(u8* dst, const u8* src, int count) {
  for (int i = 0; i < count; ++i, dst += 2, src += 4) {
    uint32_t a = src[3];
    if (a == 0) continue;
    if (a == 255) {
      Store16(dst, To565(src[2], src[1], src[0]));
      continue;
    }
    Store16(dst, Blend16(Load16(dst), src[2], src[1], src[0], a + 1));
  }
}

// ---- 32-bit blending ----
// Onto a destination of alpha 0 the source is copied; onto alpha 255 it is weighted by
// s = a + 1; otherwise both the coverage and the weight take the destination alpha in.
inline uint32_t Blend32(uint32_t d, uint32_t c) {
  uint32_t a = c >> 24;
  if (a == 0) return d;
  if (a == 255) return c;
  uint32_t dA = d >> 24;
  if (dA == 0) return c;
  uint32_t s = a + 1, w, na;
  if (dA == 255) {
    w = s;
    na = 255;
  } else {
    // Both factors are at least 1 here, so the subtraction cannot wrap. With s = 128 and dA = 127
    // the product is 16384; less 1 and divided by 256 it is 63, and na is 192.
    na = 255 - ((256 - s) * (255 - dA) - 1) / 256;
    // A fainter destination gives the source more weight: for s = 128, dA = 127 gives 128 and dA =
    // 55 gives 164.
    w = (s + 255 - dA) / 2;
  }
  uint32_t k = 256 - w;
  uint32_t b = ((d & 255) * k >> 8) + ((c & 255) * w >> 8);
  uint32_t g = ((d >> 8 & 255) * k >> 8) + ((c >> 8 & 255) * w >> 8);
  uint32_t r = ((d >> 16 & 255) * k >> 8) + ((c >> 16 & 255) * w >> 8);
  return na << 24 | r << 16 | g << 8 | b;
}

void Row32Blend(u8* dst, const u8* src, int count) {
  for (int i = 0; i < count; ++i, dst += 4, src += 4) {
    uint32_t c = Load32(src);
    uint32_t a = c >> 24;
    if (a == 0) continue;
    Store32(dst, a == 255 ? c : Blend32(Load32(dst), c));
  }
}

// ---- fills ----
void Fill32(u8* dst, PackedColor color, int count, int step) {
  // step is the distance in bytes from one pixel to the next, with 0 for adjacent pixels; a
  // bitmap's pitch as step fills a column.
  if (step == 0 || step == 4) {
    for (int i = 0; i < count; ++i) Store32(dst + size_t(i) * 4, color);
    return;
  }
  for (int i = 0; i < count; ++i, dst += step) Store32(dst, color);
}

void BlendFill32(u8* dst, PackedColor color, int count, int step) {
  uint32_t a = color >> 24;
  if (a == 0) return;
  if (a == 255) return Fill32(dst, color, count, step);
  if (step == 0) step = 4;
  for (int i = 0; i < count; ++i, dst += step) Store32(dst, Blend32(Load32(dst), color));
}

// Each channel becomes d*(255-s)/256 + c*s/256.
void BlendFill24(u8* dst, PackedColor color, int count, int step) {
  uint32_t a = color >> 24;
  if (a == 0) return;
  if (step == 0) step = 3;
  u8 b = u8(color), g = u8(color >> 8), r = u8(color >> 16);
  if (a == 255) {
    for (int i = 0; i < count; ++i, dst += step) {
      dst[0] = b;
      dst[1] = g;
      dst[2] = r;
    }
    return;
  }
  // The weights add up to 255, not 256 as in Row32To24Blend: for a = 127, 200 under 100 gives 99 +
  // 50 = 149.
  uint32_t s = a + 1, k = 255 - s;
  uint32_t cb = b * s >> 8, cg = g * s >> 8, cr = r * s >> 8;
  for (int i = 0; i < count; ++i, dst += step) {
    dst[0] = u8((dst[0] * k >> 8) + cb);
    dst[1] = u8((dst[1] * k >> 8) + cg);
    dst[2] = u8((dst[2] * k >> 8) + cr);
  }
}

void BlendFill16(u8* dst, PackedColor color, int count, int step) {
  uint32_t a = color >> 24;
  if (a == 0) return;
  uint32_t b = color & 255, g = color >> 8 & 255, r = color >> 16 & 255;
  if (a == 255) {
    uint32_t w = To565(r, g, b);
    if (step == 0 || step == 2) {
      // Two pixels per 32-bit store where the row allows it.
      int i = 0;
      // Two equal pixels side by side; a count of 5 makes two such stores and one 16-bit store for
      // the pixel left over.
      uint32_t pair = w | w << 16;
      for (; i + 1 < count; i += 2) Store32(dst + size_t(i) * 2, pair);
      if (i < count) Store16(dst + size_t(i) * 2, w);
      return;
    }
    for (int i = 0; i < count; ++i, dst += step) Store16(dst, w);
    return;
  }
  if (step == 0) step = 2;
  uint32_t s = a + 1, k = 255 - s;
  // Shifts of 11 and 10 bits divide by 256 and cut 8-bit channels to 5 or 6 bits at once: green
  // 255 with s = 128 is 32640 >> 10 = 31.
  uint32_t cr = r * s >> 11, cg = g * s >> 10, cb = b * s >> 11;
  for (int i = 0; i < count; ++i, dst += step) {
    uint32_t d = Load16(dst);
    uint32_t r5 = (((d >> 11) & 31) * k >> 8) + cr;
    uint32_t g6 = (((d >> 5) & 63) * k >> 8) + cg;
    uint32_t b5 = ((d & 31) * k >> 8) + cb;
    Store16(dst, r5 << 11 | g6 << 5 | b5);
  }
}

}  // namespace

// Init and Free call this, so the pointers follow format_. Each case has to set all eight slots,
// or one would keep the function of the previous format.
void Bitmap::SetRowOperations(Format format) {
  switch (format) {
    case Format24:
      ReadRow32 = Row24To32;
      // A 24-bit pixel has no place for alpha, so plain and blending fills share one function, as
      // do the two 32-bit copies; alpha 0 draws nothing.
      FillRow = BlendFill24;
      BlendFillRow = BlendFill24;
      CopyRow = CopyPixels<3>;
      FromRow16 = Row16To24;
      FromRow24 = CopyPixels<3>;
      FromRow32 = Row32To24Blend;
      BlendFromRow32 = Row32To24Blend;
      return;
    case Format32Alpha:
    case Format32:
      ReadRow32 = CopyPixels<4>;
      // Here the pairs differ: FillRow stores the colour with its alpha, BlendFillRow mixes it in,
      // and likewise FromRow32 and BlendFromRow32.
      FillRow = Fill32;
      BlendFillRow = BlendFill32;
      CopyRow = CopyPixels<4>;
      FromRow16 = Row16To32;
      FromRow24 = Row24To32;
      FromRow32 = CopyPixels<4>;
      BlendFromRow32 = Row32Blend;
      return;
    case Format16:
      ReadRow32 = Row16To32;
      FillRow = BlendFill16;
      BlendFillRow = BlendFill16;
      CopyRow = CopyPixels<2>;
      FromRow16 = CopyPixels<2>;
      FromRow24 = Row24To16;
      FromRow32 = Row32To16Blend;
      BlendFromRow32 = Row32To16Blend;
      return;
    default:
      // Format8 ends here as well as raw data, so drawing on it changes nothing.
      ReadRow32 = NoConvert;
      FillRow = NoFill;
      BlendFillRow = NoFill;
      CopyRow = NoConvert;
      FromRow16 = NoConvert;
      FromRow24 = NoConvert;
      FromRow32 = NoConvert;
      BlendFromRow32 = NoConvert;
      return;
  }
}

}  // namespace Brov
