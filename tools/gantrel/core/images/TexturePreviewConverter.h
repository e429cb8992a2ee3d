#pragma once
// The program's converter of preview images: a texture resource hands over a copy of its
// level-0 image as a 32-bit bitmap (made while the resource is locked, freed by the preview
// step); a bitmap resource answers the bitmap it keeps.
#include "AssetPreview.h"

namespace gantrel {

class TexturePreviewConverter : public PreviewImageConverter {
 public:
  const Brov::Bitmap* GetBitmap(Brov::Resource& resource, std::unique_ptr<Brov::Bitmap>& owned) override;
};

}  // namespace gantrel
