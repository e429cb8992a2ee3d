#include "TexturePreviewConverter.h"

#include "brov/Bitmap.h"
#include "brov/BitmapResource.h"
#include "brov/TextureResource.h"

namespace gantrel {

const Brov::Bitmap* TexturePreviewConverter::GetBitmap(Brov::Resource& resource,
                                                       std::unique_ptr<Brov::Bitmap>& owned) {
  if (auto* texture = dynamic_cast<Brov::TextureResource*>(&resource)) {
    const Brov::Size size = texture->GetSize();
    if (const Brov::Bitmap* image = texture->GetBitmap(0, 0, size)) {
      // The resource's bitmap lives only while it stays locked: the preview takes a copy.
      owned.reset(Brov::Bitmap::Create(*image, Brov::Rect{0, 0, image->Width(), image->Height()}));
      return owned.get();
    }
    // A texture described by a text file holds no texture file's images: its face is made from
    // its own images, and taken when it has 32-bit pixels.
    if (!texture->PrepareImages()) return nullptr;
    std::unique_ptr<Brov::Bitmap> face(texture->GetImage(0, 0, size));
    if (face && face->Pixels() &&
        (face->GetFormat() == Brov::Bitmap::Format32 || face->GetFormat() == Brov::Bitmap::Format32Alpha))
      owned.reset(Brov::Bitmap::Create(*face, Brov::Rect{0, 0, face->Width(), face->Height()}));
    face.reset();
    texture->ReleaseImages();
    return owned.get();
  }
  if (auto* bitmap = dynamic_cast<Brov::BitmapResource*>(&resource)) return bitmap->GetBitmap();
  return nullptr;
}

}  // namespace gantrel
