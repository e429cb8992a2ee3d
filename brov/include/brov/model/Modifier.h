#pragma once
// Brov::Modifier: something that changes the scene a little every frame. A modifier host
// keeps its modifiers in priority order and updates them one after another; each update
// answers whether the host keeps the modifier, drops it, or drops and destroys it.
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/base/Result.h"

namespace Brov {

class ModifierHost;
class RenderKernel;

class Modifier {
 public:
  enum Results {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_REMOVE = 2,
    RES_REMOVE_DESTROY = 3,
    RES_NO_HOST_SET = 4,
    RES_FAIL_ADD_HOST = 5,
    RES_FAIL_NO_DEFAULT = 6,
  };
  static const ResultEntry results[7];
  using Result = ResultClass<results, Results>;

  Modifier(const PString& name, float priority);
  // Joins the kernel's default modifier host when it has one.
  Modifier(RenderKernel* kernel, const PString& name, float priority);
  Modifier(const Modifier&) = delete;
  Modifier& operator=(const Modifier&) = delete;
  // Leaves its host.
  virtual ~Modifier();

  virtual PString GetName() const;
  virtual void SetName(const PString& name);
  virtual float GetPriority() const;
  // The host's order is not changed.
  virtual void SetPriority(float priority);
  // The kernel's default host: 6 when there is none.
  virtual Result SetHost(RenderKernel* kernel);
  // A host inserts the modifier (5 when it refuses; a modifier held by another host moves);
  // null takes it out of its host and answers 4.
  virtual Result SetHost(ModifierHost* host);
  virtual void SetComplete(bool complete);
  // 0 keeps the modifier, RES_REMOVE drops it, RES_REMOVE_DESTROY drops and destroys it.
  virtual Result Update(float seconds);

  ModifierHost* GetHost() const { return host_; }
  bool IsComplete() const { return complete_; }

 private:
  friend class ModifierHost;
  ModifierHost* host_ = nullptr;
  PString name_;
  float priority_;
  bool complete_ = false;
};

}  // namespace Brov
