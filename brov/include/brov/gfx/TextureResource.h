#pragma once
// The loadable resource behind a texture: it reads a texture file into a TextureTable, hands
// its images to a display texture, gives single images as bitmaps and writes texture files.
// AsciiTextureResource replaces the file by a texture text file; every setting and image
// operation is virtual for it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "brov/base/Bitmap.h"
#include "brov/gfx/TextureTable.h"
#include "brov/load/Resource.h"

namespace Brov {

class DisplayFormatConverter;
class DisplayTexture;
class Texture;
class TextureManager;

class TextureResource : public Resource {
 public:
  TextureResource(const PString& name, const ResourceDatabase* db);
  ~TextureResource() override;

  virtual bool IsLoaded();
  virtual int32_t GetAlphaHint();
  virtual int32_t GetDimension();
  virtual uint32_t GetNumFaces();
  virtual Size GetSize();
  virtual float GetAnisotropy();
  // Copies the 8-byte codec name field.
  virtual void GetCodecName(char out[8]);
  // The level handed to the compressor when writing.
  virtual uint32_t GetCompressionLevel();
  // Creates the empty display texture with the settings and uploads the images: result 0, or
  // 1 when the display refuses or an image is missing.
  virtual void CreateDisplayImage(int& result, DisplayTexture* displayTexture);
  // A new texture bound to this resource; the caller holds its reference.
  virtual Texture* CreateTexture(const PString& name, TextureManager* manager);
  virtual bool Save(const char* path, DisplayFormatConverter* converter);
  virtual int32_t GetFormatAlias();
  // The pixel format of the images; 1 without a table.
  virtual int32_t GetFormat();
  // The format to create on the display.
  virtual int32_t GetDisplayFormat();
  virtual int32_t GetHint();
  virtual int32_t GetWrapU();
  virtual int32_t GetWrapV();
  virtual int32_t GetMinFilter();
  virtual int32_t GetMagFilter();
  virtual int32_t GetMipFilter();
  virtual uint32_t GetNumLevels();
  virtual int32_t GetAutoMip();
  virtual bool PrepareImages();
  // A new bitmap viewing image (level, face) at the given size, or null; the caller deletes
  // the bitmap, the pixels stay with the resource. Bitmap format 2 for pixel format 1, 3 for
  // 3, 1 for 5, else opaque data; opaque data too for a face shorter than its pixels need.
  virtual Bitmap* GetImage(uint32_t level, uint32_t face, const Size& size);
  virtual bool ReleaseImages();

  // One image of the loaded texture as a 32-bit bitmap with alpha at the given size (another
  // size than the level's is downsampled), or null. The bitmap belongs to the resource: it
  // stays valid while the resource stays locked and goes with its data.
  const Bitmap* GetBitmap(uint32_t level, uint32_t face, const Size& size) const;

  int Load(const char* path) override;
  bool Unload() override;
  int32_t CalculateSize() override;
  int32_t CalculateDataSize() override;

  const TextureTable* GetTable() const { return table_.get(); }

 protected:
  // The image (level, face) at its level's size as a new bitmap for GetBitmap, or null:
  // decoded from the texture table here; a texture with another source makes it its own way.
  virtual Bitmap* CreateLevelBitmap(uint32_t level, uint32_t face) const;
  // Forgets the bitmaps GetBitmap made, when the data they came from is replaced or goes.
  void DropBitmaps();

  std::unique_ptr<TextureTable> table_;

 private:
  mutable std::mutex bitmapLock_;
  struct KeptBitmap {
    uint32_t level;
    uint32_t face;
    std::unique_ptr<Bitmap> bitmap;
  };
  mutable std::vector<KeptBitmap> bitmaps_;
};

}  // namespace Brov
