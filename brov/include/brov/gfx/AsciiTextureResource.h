#pragma once
// A texture described by a small text file in place of a texture file: one colour image
// ("primary"), optionally one image whose grey levels become alpha ("alpha"), a usage hint and
// tiling. The images load as bitmap resources; once they have, the alpha hint is derived and
// colour and alpha are merged into 32-bit face images, so that a texture made from it cannot
// tell it from a texture file.
#include <cstdint>
#include <vector>

#include "brov/gfx/BitmapResource.h"
#include "brov/gfx/TextureResource.h"

namespace Brov {

class AsciiTextureResource : public TextureResource, public ResourceObserver {
 public:
  AsciiTextureResource(const PString& name, const ResourceDatabase* db);
  ~AsciiTextureResource() override;

  int Lock() override;
  bool LoadAll() override;
  int IsAllLoaded() override;
  int LoadTxt(const char* path) override;
  int LoadComplete() override;
  void OnLoadNotify() override;
  int32_t CalculateSize() override;
  int32_t CalculateDataSize() override;

  bool IsLoaded() override;
  int32_t GetAlphaHint() override;
  int32_t GetDimension() override;
  uint32_t GetNumFaces() override;
  Size GetSize() override;
  float GetAnisotropy() override;
  void GetCodecName(char out[8]) override;
  bool Save(const char* path, DisplayFormatConverter* converter) override;
  int32_t GetFormat() override;
  int32_t GetDisplayFormat() override;
  int32_t GetHint() override;
  int32_t GetWrapU() override;
  int32_t GetWrapV() override;
  int32_t GetMinFilter() override;
  int32_t GetMagFilter() override;
  int32_t GetMipFilter() override;
  uint32_t GetNumLevels() override;
  int32_t GetAutoMip() override;
  bool PrepareImages() override;
  Bitmap* GetImage(uint32_t level, uint32_t face, const Size& size) override;
  bool ReleaseImages() override;

  // A new bitmap of the face's colour image merged with its alpha image, or null.
  virtual Bitmap* CreateFaceBitmap(uint32_t face) const;

  void OnResourceLoaded(Resource* resource) override;

  size_t GetPrimaryCount() const { return primary_.size(); }
  size_t GetAlphaCount() const { return alpha_.size(); }

 protected:
  // The face's merged image, downsampled for a level past the first.
  Bitmap* CreateLevelBitmap(uint32_t level, uint32_t face) const override;

 private:
  bool AlphaCountMatches() const { return alpha_.empty() || alpha_.size() == primary_.size(); }
  // The images that count: the first pair for two-dimensional textures, else all.
  size_t UsedCount() const;
  bool AllImagesLoaded() const;
  void DeriveAlphaHint();
  void ReleaseAll();
  // One entry of the file: its image name made a database resource, or false.
  bool AddImage(const char* name, std::vector<BitmapResource*>& images);

  std::vector<BitmapResource*> primary_;
  std::vector<BitmapResource*> alpha_;
  std::vector<Bitmap*> faces_;
  uint8_t wrapU_ = 1, wrapV_ = 1;
  uint8_t minFilter_ = 2, magFilter_ = 2, mipFilter_ = 2;
  uint8_t alphaHint_ = 255;
  uint8_t hint_ = 0;
  uint8_t compression_ = 4;
  uint8_t autoMip_ = 1;
  uint8_t dimension_ = 0;
  uint32_t faceCount_ = 1;
  float anisotropy_ = 1.0f;
  uint32_t maxLevels_ = 0xFFFFFFFFu;
  char codec_[8] = {};
};

}  // namespace Brov
