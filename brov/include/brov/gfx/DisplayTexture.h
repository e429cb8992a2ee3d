#pragma once
// A texture as the display keeps it: made empty by the display, created with its settings,
// filled level by level and face by face, and bound to a texture stage. Also the settings a
// display texture is created with and the codes they use.
#include <cstdint>

#include "brov/base/Bitmap.h"
#include "brov/gfx/DisplayFormat.h"

namespace Brov {

// Codes shared by texture files and the display.
enum DTextureDimension : int32_t { DTEX_2D = 0, DTEX_CUBE = 1, DTEX_VOLUME = 2, DTEX_1D = 3 };
enum DTextureHint : int32_t { DTEX_STATIC = 0, DTEX_DYNAMIC = 1 };
enum DAlphaHint : int32_t { DALPHA_OPAQUE = 0, DALPHA_SEMITRANSPARENT = 1, DALPHA_MASKED = 2, DALPHA_UNKNOWN = 255 };
enum DTextureFilter : int32_t { DFILTER_NEAREST = 0, DFILTER_LINEAR = 1, DFILTER_DEFAULT = 2 };
enum DAutoMip : int32_t { DAUTOMIP_NONE = 0, DAUTOMIP_DEFAULT = 1, DAUTOMIP_FASTEST = 2, DAUTOMIP_NICEST = 3 };
enum DTextureWrap : int32_t { DWRAP_CLAMP = 1, DWRAP_REPEAT = 2 };

struct DisplayTextureSettings {
  int32_t width = 0;
  int32_t height = 0;
  DisplayFormat format;
  int32_t dimension = DTEX_2D;
  uint32_t levels = 1;
  int32_t autoMip = DAUTOMIP_NONE;
  uint32_t faces = 1;  // 0 is taken as 1
  float anisotropy = 1.0f;
  int32_t hint = DTEX_STATIC;
  int32_t minFilter = DFILTER_LINEAR;
  int32_t magFilter = DFILTER_LINEAR;
  int32_t mipFilter = DFILTER_NEAREST;
  int32_t wrapU = DWRAP_REPEAT;
  int32_t wrapV = DWRAP_REPEAT;
};

class DisplayTexture {
 public:
  DisplayTexture() = default;
  DisplayTexture(const DisplayTexture&) = delete;
  DisplayTexture& operator=(const DisplayTexture&) = delete;
  virtual ~DisplayTexture() = default;

  // Gives the empty texture its size, format and levels; false when the display refuses.
  virtual bool Create(const DisplayTextureSettings& settings) = 0;
  // Replaces a whole level of one face with the bitmap's pixels, which are in sourceFormat
  // (rows of the bitmap's pitch, or the format's image bytes for block-compressed data).
  virtual bool Upload(uint32_t level, const DisplayFormat& sourceFormat, const Bitmap& bitmap, uint32_t face) = 0;
  // Copies the bitmap into face 0 of a level at (x, y); false when it does not fit.
  virtual bool UploadRect(uint32_t level, int32_t x, int32_t y, const Bitmap& bitmap,
                          const DisplayFormat& sourceFormat) = 0;
  // Whether the display makes the further levels itself from level 0.
  virtual bool GeneratesMipLevels() const = 0;
  // Whether the texture keeps more than one level.
  virtual bool HasMipChain() const = 0;
  // Binds the texture to a stage.
  virtual void Select(int stage) = 0;
  // A new texture with the same settings and pixels, or null.
  virtual DisplayTexture* Clone() const = 0;
  // A value that names the texture to the display; never 0.
  virtual uintptr_t GetHandle() const = 0;
  virtual int32_t GetDimension() const = 0;
  // The further count: the number of levels the texture keeps.
  virtual uint32_t GetFurtherCount() const = 0;
  virtual Size GetSize() const = 0;
};

}  // namespace Brov
