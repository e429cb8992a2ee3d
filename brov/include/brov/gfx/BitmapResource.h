#pragma once
// The resource form of one image file: loaded on demand into a Bitmap (format chosen by the
// file's extension), read as it is, drawn into other bitmaps aligned, tiled and clipped, or
// replaced. Texture text files name their colour and alpha images as bitmap resources.
#include <cstdint>

#include "brov/base/Bitmap.h"
#include "brov/load/Resource.h"

namespace Brov {

class BitmapResource : public Resource {
 public:
  // Alignment flags: bits 0-1 horizontal, bits 2-3 vertical; left and top otherwise.
  enum Align : uint32_t {
    kAlignRight = 2,
    kAlignCentreX = 3,
    kAlignBottom = 8,
    kAlignCentreY = 12,
  };

  BitmapResource(const PString& name, const ResourceDatabase* db);
  ~BitmapResource() override;

  // Draws the bitmap once, aligned inside target and clipped to clip.
  virtual void DrawAligned(Bitmap& destination, const Rect& target, uint32_t alignment, const Rect& clip);
  // Fills target with copies of the bitmap, at most maxAcross x maxDown of them (0: no
  // limit); each copy is cut at target's edges and at clip.
  virtual void DrawTiled(Bitmap& destination, const Rect& target, const Rect& clip, uint32_t alignment,
                         uint32_t maxAcross, uint32_t maxDown);
  virtual void Draw(Bitmap& destination, const Rect& target, const Rect& clip);
  // The bitmap, null while not loaded.
  virtual Bitmap* GetBitmap();
  virtual Rect GetFrameRect();
  virtual Point GetOrigin();
  // Holds a copy of the whole of the given bitmap (which may be the held one) in place of the
  // held bitmap.
  virtual void SetBitmap(const Bitmap& bitmap);

  int Load(const char* path) override;
  bool Unload() override;
  int32_t CalculateSize() override;
  int32_t CalculateDataSize() override;

 private:
  void CopyPart(Bitmap& destination, const Rect& placed, const Rect& cut, const Rect& clip);

  Bitmap* bitmap_ = nullptr;
};

}  // namespace Brov
