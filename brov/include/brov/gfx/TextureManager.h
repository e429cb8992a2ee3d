#pragma once
// The display layer's register of textures: every texture adds itself on construction and
// removes itself on destruction; textures are found by name, and the texture of a resource
// database and name is found or made from its texture resource. A change counter tells
// textures when to refresh. The lists and the making of display textures take the display
// layer's texture lock, which the manager holds, since textures are made on whichever thread
// completes their resource.
#include <cstdint>
#include <mutex>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"

namespace Brov {

class Display;
class ResourceDatabase;
class Texture;

class TextureManager : public ReferenceCount {
 public:
  // The display may be null (textures then get no display textures).
  explicit TextureManager(Display* display);

  Display* GetDisplay() const { return display_; }
  // The display goes away: textures made later get none.
  void DetachDisplay();
  // The texture lock: the lists and the making of display textures.
  std::recursive_mutex& GetLock() const { return lock_; }

  void AddTexture(Texture* texture);
  void RemoveTexture(Texture* texture);
  // A texture made for this manager joins the list and holds a reference of the manager; that
  // reference is counted under the manager's lock, since textures are made and dropped on any
  // thread. A texture leaves the lists (RemoveTexture) when its last reference goes, before its
  // destruction begins, and its destructor detaches, which gives the manager's reference back;
  // the last one deletes the manager outside the lock. The look-ups hand out only textures that
  // still have a reference.
  // Unlisted, the texture only takes the reference and joins the list by AddTexture later.
  void AttachTexture(Texture* texture, bool listed = true);
  void DetachTexture(Texture* texture);
  // The registered texture of that name with one reference for the caller, or null.
  Texture* FindTexture(const PString& name);
  // The texture of that name in that database with one reference for the caller: the one
  // made before while it lives, else a new texture bound to the database's texture resource
  // of that name; null when the database has no texture resource of that name.
  Texture* FindOrCreateTexture(const ResourceDatabase* database, const PString& name);
  // Brings a texture up to date after the change counter moved on.
  void RefreshTexture(Texture* texture);
  uint32_t GetChangeCounter() const { return changeCounter_; }
  void BumpChangeCounter() { ++changeCounter_; }
  void AddFlaggedTexture(Texture* texture);
  void RemoveFlaggedTexture(Texture* texture);

  size_t GetTextureCount() const;
  size_t GetFlaggedCount() const;

 protected:
  ~TextureManager() override;

 private:
  struct Made {
    const ResourceDatabase* database;
    PString name;
    Texture* texture;
  };

  // The texture made for that database and name, with one reference for the caller, or null.
  Texture* FindMade(const ResourceDatabase* database, const PString& name);

  Display* display_;
  mutable std::recursive_mutex lock_;
  std::vector<Texture*> textures_;
  std::vector<Texture*> flagged_;
  std::vector<Made> made_;
  uint32_t changeCounter_ = 1;
};

}  // namespace Brov
