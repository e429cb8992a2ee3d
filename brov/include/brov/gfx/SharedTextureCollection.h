#pragma once
// Nine built-in textures the render layer needs without any file: white, a flat bump, the
// substitute shown while a texture loads, light attenuation, a spot and a normalisation cube
// map, and three power lookups. They are drawn into bitmaps here, handed to the display and
// registered with the texture manager under fixed names; the first three are also kept in a
// process-wide cache once handed out.
#include <cstdint>

#include "brov/base/ReferenceCount.h"

namespace Brov {

class DisplayTexture;
class Texture;
class TextureManager;

enum SharedTextureID : int32_t {
  SHARED_TEXTURE_DEFAULT = 0,
  SHARED_TEXTURE_DEFAULT_BUMP = 1,
  SHARED_TEXTURE_SUBSTITUTE_LOAD = 2,
  SHARED_TEXTURE_D2_ATTENUATION = 3,
  SHARED_TEXTURE_SPOT_CUBE_MAP = 4,
  SHARED_TEXTURE_NORM_CUBE_MAP = 5,
  SHARED_TEXTURE_POW8 = 6,
  SHARED_TEXTURE_POW16 = 7,
  SHARED_TEXTURE_POW32 = 8,
  SHARED_TEXTURE_COUNT = 9,
};

class SharedTextureCollection {
 public:
  // The name the texture of an id is registered under; null for an unknown id.
  static const char* GetName(int id);
  // The texture of the id, found in the cache, by name in the manager, or built: the holder
  // takes one reference. False for an unknown id, a name taken by another texture that could
  // not be had, or a display that makes no texture.
  static bool GetTexture(int id, TextureManager* manager, AutoReference<Texture>& holder);
  // Builds the display texture of an id on the manager's display, or null.
  static DisplayTexture* Build(int id, TextureManager* manager);
  // Drops the cached textures (the render kernel does it before its manager goes).
  static void ReleaseCache();
};

}  // namespace Brov
