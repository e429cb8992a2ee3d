#pragma once
// A texture made from a texture resource: it waits for the resource to load, then asks the
// display for an empty display texture and lets the resource fill it. Once made it no longer
// keeps the resource.
#include "brov/gfx/Texture.h"
#include "brov/load/Resource.h"

namespace Brov {

class TextureRes : public Texture, public ResourceObserver {
 public:
  enum State : int32_t { kWaiting = 0, kFailed = 1, kMade = 2 };

  // Takes one use of the resource and observes it (made at once when it has loaded already).
  TextureRes(const PString& name, TextureManager* manager, TextureResource* resource);

  Texture* Duplicate() override;
  bool IsMissing() override;
  PString GetName() const override;
  TextureResource* GetResource() const override;
  int32_t GetAlphaHint() override;
  int32_t GetDimension() override;
  uint32_t GetDisplayCount() override;
  Size GetSize() override;
  Size GetRequestedSize() override;
  void Select(int stage) override;
  void SetResourcePriority(float priority) override;
  bool Update(int32_t x, int32_t y, const Bitmap& bitmap, const DisplayFormat& sourceFormat) override;
  void SetDisplayTexture(DisplayTexture* displayTexture) override;
  DisplayTexture* GetBitmapHandle() override;

  void OnResourceLoaded(Resource* resource) override;

  int32_t GetState() const { return state_; }

 protected:
  ~TextureRes() override;

 private:
  // Makes the display texture when still waiting (under the display's texture lock).
  void Make();
  // Gives the resource's use back and forgets it.
  void DropResource();

  int32_t state_ = kWaiting;
  TextureResource* resource_;
  Size requested_;
  PString resourceName_;
};

}  // namespace Brov
