#pragma once
// The render kernel's material manager: it finds or creates the material of a decorated name
// through the material plugins (following a type's fall-back while the display cannot draw
// it), keeps every material made for it findable by name until the material is destroyed,
// and gives materials the kernel and its texture manager.
//
// Counted: the kernel holds one reference and every material made for it one more. When the
// kernel goes it detaches the manager, so materials that outlive it reach no dead kernel.
// Finding, making and releasing materials is safe from any thread.
#include <cstdint>
#include <mutex>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/Result.h"

namespace Brov {

class Material;
class RenderKernel;
class TextureManager;

class MaterialManager : public ReferenceCount {
 public:
  enum Results : uint32_t {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_UNKNOWN_TYPE = 2,
    RES_UNSUPPORTED_TYPE = 3,
    RES_NOT_FOUND = 4,
    RES_NO_DECNAME = 5,
    RES_NO_TYPE = 6,
  };
  static const ResultEntry kResults[];
  using Result = ResultClass<kResults, Results>;

  // How many fall-backs a type is followed through before the search gives up.
  static constexpr int kMaxFallbacks = 4;

  MaterialManager(RenderKernel* kernel, TextureManager* textures);
  MaterialManager(const MaterialManager&) = delete;
  MaterialManager& operator=(const MaterialManager&) = delete;

  // The material named decorated, made when there is none: 0 with the material in *out and a
  // reference for the caller; otherwise no material and 2 (no plugin of the type, or of a
  // fall-back), 3 (no supported type reached), 5 (empty name) or 6 (no type in the name).
  // A new material is named decorated, with the type it was made as and decorated as the name
  // it was asked for.
  Result FindOrCreateMaterial(Material** out, const PString& decorated);
  // The registered material of that exact name with a reference for the caller, or null.
  Material* FindMaterial(const PString& name);

  // Every material made for this manager is registered, and unregisters when its last
  // reference goes, before its destruction begins.
  void RegisterMaterial(Material* material);
  void UnregisterMaterial(const Material* material);
  uint32_t GetMaterialCount() const;

  RenderKernel* GetRenderKernel() const { return kernel_; }
  TextureManager* GetTextureManager() const { return textures_; }
  // The kernel is going: no kernel or texture manager is handed out from here on.
  void Detach();

  // Splits a decorated name: type is the text after the last dot, base the text before the
  // character ahead of that dot, lower-cased. 5 for an empty name, 6 when there is no dot, it
  // is the first character, or nothing follows it.
  static Result SplitDecoratedMaterialName(const PString& decorated, PString& type, PString& base);

 protected:
  ~MaterialManager() override;

 private:
  RenderKernel* kernel_;
  TextureManager* textures_;
  mutable std::mutex lock_;  // guards materials_, kernel_ and textures_ while they change
  std::recursive_mutex createLock_;
  std::vector<Material*> materials_;
};

}  // namespace Brov
