#pragma once
// What materials and the rest of the render layer hold for an image: a named, counted object
// registered with the texture manager that owns at most one display texture. TextureRes, a
// texture made from a texture resource, makes its display texture on demand.
#include <cstdint>

#include "brov/base/Bitmap.h"
#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/gfx/DisplayFormat.h"

namespace Brov {

class DisplayTexture;
class TextureManager;
class TextureResource;

class Texture : public ReferenceCount {
 public:
  // Registers the texture with the manager (whose count it raises while it lives).
  Texture(const PString& name, TextureManager* manager);
  // The same, taking over the display texture and the alpha hint.
  Texture(const PString& name, TextureManager* manager, DisplayTexture* displayTexture, int32_t alphaHint);

  // A new texture under a duplicate's name (see DuplicateName) sharing the manager, with a
  // clone of the display texture, the alpha hint and the flag; the caller holds its reference.
  virtual Texture* Duplicate();
  virtual bool IsValid();
  virtual bool IsMissing();
  virtual void SetName(const PString& name);
  virtual PString GetName() const;
  virtual TextureResource* GetResource() const;
  virtual uintptr_t GetDisplayHandle() const;
  virtual int32_t GetAlphaHint();
  // 0 two, 1 cube, 2 volume, 3 one-dimensional (also without a display texture).
  virtual int32_t GetDimension();
  virtual uint32_t GetDisplayCount();
  virtual Size GetSize();
  virtual Size GetRequestedSize();
  // Asks the manager to refresh the texture when its change counter moved on.
  virtual void Refresh();
  virtual void Reserved(int);
  // Binds the display texture to a stage.
  virtual void Select(int stage);
  virtual void SetResourcePriority(float priority);
  // Copies the bitmap (pixels in sourceFormat) into level 0 at (x, y); when the display
  // texture keeps a chain it does not make itself, each further level gets the bitmap
  // downsampled to that level's size. False at the first refused upload.
  virtual bool Update(int32_t x, int32_t y, const Bitmap& bitmap, const DisplayFormat& sourceFormat);
  // Deletes the held display texture and keeps this one.
  virtual void SetDisplayTexture(DisplayTexture* displayTexture);
  virtual DisplayTexture* GetBitmapHandle();

  // The flag that keeps a texture in the manager's list of flagged textures.
  bool GetFlag() const { return flag_ != 0; }
  void SetFlag(bool on);
  TextureManager* GetManager() const { return manager_; }
  uint32_t GetChangeCounterSeen() const { return changeSeen_; }

  // The name a duplicate gets: 8 hexadecimal digits, "%%" and the original name; the name of
  // a duplicate keeps its part from position 8 and gets new digits.
  static PString DuplicateName(const PString& name);

 protected:
  // For a derived texture whose own part the manager's look-ups read (its name): the texture
  // takes the manager's reference but joins the manager's list only when the derived
  // constructor lists it (TextureManager::AddTexture) at its end, so that no look-up on another
  // thread reads a texture still being built.
  struct ListedLater {};
  Texture(const PString& name, TextureManager* manager, ListedLater);
  // Gives back the manager's reference, then the display texture.
  ~Texture() override;
  // The last reference is gone: the texture leaves the manager's lists before any part of it is
  // destroyed, so that a look-up, which reads the textures it holds under the manager's lock,
  // never reads one whose destruction has begun; then the texture is deleted.
  void DeleteThis() const override;
  // The state copy of Duplicate: display texture clone, alpha hint, flag.
  void CopyStateTo(Texture& copy) const;

  uint8_t flag_ = 0;
  PString name_;
  uint32_t changeSeen_ = 0;
  DisplayTexture* displayTexture_ = nullptr;
  int32_t alphaHint_ = -1;
  TextureManager* manager_;
};

}  // namespace Brov
