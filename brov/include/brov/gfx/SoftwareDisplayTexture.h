#pragma once
// The software display's texture: it keeps the pixels of every level and face in memory in
// the texture's format (rows as DisplayFormat::RowBytes, or 4 x 4 blocks), converting uploads
// of another format through the processor's converter. It records its calls in its display's
// call log and outlives its display quietly (then it records and binds nothing).
#include <cstdint>
#include <vector>

#include "brov/gfx/DisplayTexture.h"

namespace Brov {

class SoftwareDisplay;

class SoftwareDisplayTexture : public DisplayTexture {
 public:
  explicit SoftwareDisplayTexture(SoftwareDisplay* display);
  ~SoftwareDisplayTexture() override;

  bool Create(const DisplayTextureSettings& settings) override;
  bool Upload(uint32_t level, const DisplayFormat& sourceFormat, const Bitmap& bitmap, uint32_t face) override;
  bool UploadRect(uint32_t level, int32_t x, int32_t y, const Bitmap& bitmap, const DisplayFormat& sourceFormat) override;
  bool GeneratesMipLevels() const override;
  bool HasMipChain() const override { return settings_.levels > 1; }
  void Select(int stage) override;
  DisplayTexture* Clone() const override;
  uintptr_t GetHandle() const override { return reinterpret_cast<uintptr_t>(this); }
  int32_t GetDimension() const override { return created_ ? settings_.dimension : DTEX_1D; }
  uint32_t GetFurtherCount() const override { return created_ ? settings_.levels : 0; }
  Size GetSize() const override { return created_ ? Size{settings_.width, settings_.height} : Size{}; }

  bool IsCreated() const { return created_; }
  const DisplayTextureSettings& GetSettings() const { return settings_; }
  // The pixels of a level and face in the texture's format, or null.
  const std::vector<unsigned char>* GetPixels(uint32_t level, uint32_t face) const;
  // How often each level was uploaded (whole or in part).
  uint32_t GetUploadCount(uint32_t level) const;
  // The display goes away.
  void Detach() { display_ = nullptr; }

 private:
  Size LevelSize(uint32_t level) const;
  // The bitmap's pixels in the texture's format, or false.
  bool ToTextureFormat(const Bitmap& bitmap, const DisplayFormat& sourceFormat, std::vector<unsigned char>& out) const;
  void Note(int kind, int32_t a, int32_t b, int32_t c, int32_t d, bool refused) const;

  SoftwareDisplay* display_;
  DisplayTextureSettings settings_;
  bool created_ = false;
  std::vector<std::vector<unsigned char>> pixels_;  // level x faces + face
  std::vector<uint32_t> uploads_;
};

}  // namespace Brov
