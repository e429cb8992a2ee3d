/*
 * Turns a loaded resource into a bitmap for the preview, trying the texture type first and then
 * the bitmap type. Whether the caller owns the result depends on the branch: only the texture
 * branch fills `owned`.
 */
#include "TexturePreviewConverter.h"

#include "brov/base/Bitmap.h"
#include "brov/gfx/BitmapResource.h"
#include "brov/gfx/TextureResource.h"

namespace gantrel {

const Brov::Bitmap* TexturePreviewConverter::GetBitmap(Brov::Resource& resource,
                                                       std::unique_ptr<Brov::Bitmap>& owned) {
  if (auto* texture = dynamic_cast<Brov::TextureResource*>(&resource)) {
    const Brov::Size size = texture->GetSize();
    const Brov::Bitmap* image = texture->GetBitmap(0, 0, size);
    if (!image) return nullptr;
    // The resource's bitmap lives only while it stays locked: the preview takes a copy.
    owned.reset(Brov::Bitmap::Create(*image, Brov::Rect{0, 0, image->Width(), image->Height()}));
    return owned.get();
  }
  // This pointer belongs to the resource, so it must not outlive it.
  if (auto* bitmap = dynamic_cast<Brov::BitmapResource*>(&resource)) return bitmap->GetBitmap();
  return nullptr;
}

}  // namespace gantrel
