/*
 * Supplies a fixed set of textures whose pixels are computed instead of loaded. GetTexture looks
 * in a small cache, then asks the manager by name, and only then calls Build, which creates the
 * display texture, draws each face with Draw and uploads it. An id indexes kNames and kBuilders
 * and picks the case in Draw, so the three must stay in step. The cache covers ids 0 to 2 and
 * holds references of its own until ReleaseCache or a change of manager drops them.
 */
#include "brov/gfx/SharedTextureCollection.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "brov/base/Bitmap.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayTexture.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureManager.h"

namespace Brov {

namespace {

const char* const kNames[SHARED_TEXTURE_COUNT] = {
    "VelquinBrovTexture:Default",       "VelquinBrovTexture:DefaultBump", "VelquinBrovTexture:SubstituteLoadTexture",
    "VelquinBrovTexture:D2Attenuation", "VelquinBrovTexture:SpotCubeMap", "VelquinBrovTexture:NormCubeMap",
    "VelquinBrovTexture:Pow8",          "VelquinBrovTexture:Pow16",       "VelquinBrovTexture:Pow32",
};

// Textures 0 to 2 once handed out. No lock, as the render layer asks from its own thread.
Texture* g_cache[3] = {};

struct Builder {
  int32_t size;
  // Format id of the display texture; source below is the id under which the drawn bitmap is
  // uploaded. They differ for id 5, drawn in 32-bit format 1 for a 24-bit target.
  int target;
  int source;
  Bitmap::Format bitmap;
  int32_t dimension;
  uint32_t levels;
  // 0 means a texture without separate faces; Build still makes one pass, as face 0.
  uint32_t faces;
  int32_t hint;
  int32_t minFilter, magFilter, mipFilter;
  int32_t wrap;
  // True for ids 0, 1, 6, 7 and 8. It covers a refused Create and a failed Upload alike, so
  // callers can receive a display texture without its pixels.
  bool keepOnRefusal;  // the flat textures return their display texture even when refused
};

const Builder kBuilders[SHARED_TEXTURE_COUNT] = {
    {1, 5, 5, Bitmap::Format24, 0, 1, 0, 1, 0, 0, 0, 2, true},
    {1, 5, 5, Bitmap::Format24, 0, 1, 0, 1, 0, 0, 0, 2, true},
    {32, 2, 2, Bitmap::Format32Alpha, 0, 6, 0, 0, 1, 1, 0, 2, false},
    {64, 5, 5, Bitmap::Format24, 0, 1, 0, 0, 1, 1, 0, 1, false},
    {32, 5, 5, Bitmap::Format24, 1, 1, 6, 0, 1, 1, 0, 1, false},
    {256, 5, 1, Bitmap::Format32Alpha, 1, 1, 6, 0, 1, 1, 0, 1, false},
    {1024, 14, 14, Bitmap::Format32, 3, 1, 0, 1, 0, 0, 0, 2, true},
    {1024, 14, 14, Bitmap::Format32, 3, 1, 0, 1, 0, 0, 0, 2, true},
    {1024, 14, 14, Bitmap::Format32, 3, 1, 0, 1, 0, 0, 0, 2, true},
};

// x and y are not checked against the bitmap. Bytes go in as blue, green, red, which format 5
// reads with red in the top bits.
void Put24(Bitmap& b, int x, int y, int r, int g, int bl) {
  unsigned char* p = b.Row(y) + 3 * x;
  p[0] = static_cast<unsigned char>(bl);
  p[1] = static_cast<unsigned char>(g);
  p[2] = static_cast<unsigned char>(r);
}

void Put32(Bitmap& b, int x, int y, int r, int g, int bl, int a) {
  unsigned char* p = b.Row(y) + 4 * x;
  p[0] = static_cast<unsigned char>(bl);
  p[1] = static_cast<unsigned char>(g);
  p[2] = static_cast<unsigned char>(r);
  p[3] = static_cast<unsigned char>(a);
}

// Draws face `face` (level 0) of an id into the bitmap.
void Draw(int id, Bitmap& b, int face) {
  const int n = b.Width();
  switch (id) {
    case 0:
      Put24(b, 0, 0, 255, 255, 255);
      break;
    case 1:
      Put24(b, 0, 0, 127, 127, 255);
      break;
    case 2:
      // Handed over in display format 2: bytes red, green, blue, alpha.
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          // Diagonal stripes two pixels wide: x + y of 0 and 1 take the first colour, 2 and 3 the
          // second. Put32 stores its blue argument in byte 0, which format 2 reads as red, so the
          // second colour comes out with red 0xFF and green and blue 0x44.
          if (((x + y) / 2) % 2 == 0) Put32(b, x, y, 0x33, 0xFF, 0x33, 255);
          else Put32(b, x, y, 0x44, 0x44, 0xFF, 255);
        }
      break;
    case 3: {
      const int cx = n / 2, cy = n / 2;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          int grey = 255;
          // The outermost pixels stay at 255 whatever the formula gives. Inside, grey grows with
          // the squared distance from the centre: at x = 48, y = 32 of 64, dx is 0.5 and 63.75 is
          // cut to 63.
          if (x != 0 && y != 0 && x != n - 1 && y != n - 1) {
            const double dx = double(x - cx) / cx, dy = double(y - cy) / cy;
            const double v = 255.0 * (dx * dx + dy * dy);
            grey = v >= 255.0 ? 255 : int(v);
          }
          Put24(b, x, y, grey, grey, grey);
        }
      break;
    }
    case 4: {
      const double h = n / 2;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          int grey = 0;
          // Only face 0 gets the spot; the other five stay black. The factor 1.1 brings the light
          // to zero about 14.5 pixels from the centre of a 32-pixel face, before the border.
          if (face == 0 && x != 0 && y != 0 && x != n - 1 && y != n - 1) {
            const double dx = ((x + 1) - h) / h * 1.1, dy = ((y + 1) - h) / h * 1.1;
            const double v = 255.0 * (1.0 - std::sqrt(dx * dx + dy * dy));
            grey = v <= 0.0 ? 0 : v > 255.0 ? 255 : int(v);
          }
          Put24(b, x, y, grey, grey, grey);
        }
      break;
    }
    case 5: {
      const double h = n / 2.0;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          // Pixel centres lie half a pixel off the axes, so no component of the normalised
          // direction reaches exactly 1 or -1. That matters below: -1 would give -127.5, which
          // rounds to -128 and makes c[i] -1, wrapping to 255 as a byte.
          const double s = (x + 0.5) - h, t = (y + 0.5) - h;
          double d[3];
          switch (face) {
            // Each face fixes one axis at plus or minus h and spreads s and t over the other two,
            // giving the direction from the cube's centre through the pixel.
            case 0: d[0] = h, d[1] = -t, d[2] = -s; break;
            case 1: d[0] = -h, d[1] = -t, d[2] = s; break;
            case 2: d[0] = s, d[1] = h, d[2] = t; break;
            case 3: d[0] = s, d[1] = -h, d[2] = -t; break;
            case 4: d[0] = s, d[1] = -t, d[2] = h; break;
            default: d[0] = -s, d[1] = -t, d[2] = -h; break;
          }
          const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          int c[3];
          for (int i = 0; i < 3; ++i) c[i] = 127 + int(std::nearbyint(127.0 * (d[i] / length) - 0.5));
          Put32(b, x, y, c[0], c[1], c[2], 255);
        }
      break;
    }
    default: {
      const double power = id == 6 ? 8 : id == 7 ? 16 : 32;
      // Uses the bitmap as raw storage: 1024 values of 16 bits, low byte first, fill the first
      // 2048 bytes of its single 32-bit row. The source format id 14 has the upload read them that
      // way.
      unsigned char* p = b.Row(0);
      for (int i = 0; i < 1024; ++i) {
        // The curve runs from 0 at i = 0 to 65535 at i = 1023.
        const double v = 65535.0 * std::pow(i / 1023.0, power);
        const uint32_t value = v >= 65535.0 ? 65535u : uint32_t(v);
        p[2 * i] = static_cast<unsigned char>(value);
        p[2 * i + 1] = static_cast<unsigned char>(value >> 8);
      }
      break;
    }
  }
}

}  // namespace

const char* SharedTextureCollection::GetName(int id) {
  return id >= 0 && id < SHARED_TEXTURE_COUNT ? kNames[id] : nullptr;
}

DisplayTexture* SharedTextureCollection::Build(int id, TextureManager* manager) {
  if (id < 0 || id >= SHARED_TEXTURE_COUNT || !manager || !manager->GetDisplay()) return nullptr;
  const Builder& builder = kBuilders[id];
  std::unique_ptr<DisplayTexture> texture(manager->GetDisplay()->CreateDisplayTexture());
  if (!texture) return nullptr;
  const int32_t height = id >= 6 ? 1 : builder.size;
  DisplayTextureSettings settings;
  settings.width = builder.size;
  settings.height = height;
  settings.format = DisplayFormat(builder.target);
  settings.dimension = builder.dimension;
  settings.levels = builder.levels;
  settings.autoMip = DAUTOMIP_NONE;
  settings.faces = builder.faces;
  settings.anisotropy = 1.0f;
  settings.hint = builder.hint;
  settings.minFilter = builder.minFilter;
  settings.magFilter = builder.magFilter;
  settings.mipFilter = builder.mipFilter;
  settings.wrapU = settings.wrapV = builder.wrap;
  const DisplayFormat source(builder.source);
  // The unique_ptr frees the texture on the failing paths; release hands it to the caller on the
  // others.
  if (!texture->Create(settings)) return builder.keepOnRefusal ? texture.release() : nullptr;
  const int faces = builder.faces ? int(builder.faces) : 1;
  bool ok = true;
  for (int face = 0; ok && face < faces; ++face) {
    Bitmap bitmap(Size{builder.size, height}, builder.bitmap, nullptr);
    if (!bitmap.Pixels()) return nullptr;
    // Draw does not touch every byte: ids 6 to 8 fill half of their row.
    std::memset(bitmap.Pixels(), 0, size_t(bitmap.Pitch()) * size_t(bitmap.Height()));
    Draw(id, bitmap, face);
    ok = texture->Upload(0, source, bitmap, uint32_t(face));
    // The substitute's further levels are the top-left corners of level 0, not scaled.
    for (uint32_t level = 1; ok && level < builder.levels; ++level) {
      // Six levels of the 32-pixel texture give sides of 16, 8, 4, 2 and 1 after level 0.
      const int32_t side = builder.size >> level;
      std::unique_ptr<Bitmap> corner(Bitmap::Create(bitmap, Rect{0, 0, side, side}));
      ok = corner && texture->Upload(level, source, *corner, uint32_t(face));
    }
  }
  if (!ok && !builder.keepOnRefusal) return nullptr;
  return texture.release();
}

bool SharedTextureCollection::GetTexture(int id, TextureManager* manager, AutoReference<Texture>& holder) {
  if (id < 0 || id >= SHARED_TEXTURE_COUNT) return false;
  if (id < 3 && g_cache[id]) {
    // A cached texture serves only the manager it was made for.
    if (g_cache[id]->GetManager() == manager) {
      holder.Assign(g_cache[id]);
      return true;
    }
    // Made for another manager: that one is not asked for any more.
    g_cache[id]->Release();
    g_cache[id] = nullptr;
  }
  if (!manager) return false;
  // Ids from 3 up have no cache slot, so this lookup by name is what lets them be shared.
  if (Texture* found = manager->FindTexture(PString(kNames[id]))) {
    holder.Attach(found);
    if (id < 3) {
      // This reference belongs to the cache, apart from the one held by holder, so the texture
      // outlives its users until the slot is cleared.
      found->AddReference();
      g_cache[id] = found;
    }
    return true;
  }
  DisplayTexture* display = Build(id, manager);
  if (!display) return false;
  auto* texture = new Texture(PString(kNames[id]), manager, display, DALPHA_OPAQUE);
  holder.Attach(texture);
  if (id < 3) {
    texture->AddReference();
    g_cache[id] = texture;
  }
  return true;
}

void SharedTextureCollection::ReleaseCache() {
  for (Texture*& cached : g_cache) {
    if (cached) cached->Release();
    cached = nullptr;
  }
}

}  // namespace Brov
