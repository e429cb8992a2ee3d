#pragma once
// Base of every object a plugin type creates. Each instance keeps one use of its type's
// module, so the code it runs stays loaded while it lives.
#include "brov/base/ReferenceCount.h"

namespace Brov {

class PluginFactory;

class PluginInstance : public virtual ReferenceCount {
 public:
  const PluginFactory* GetFactory() const { return factory_; }

 protected:
  PluginInstance() = default;
  ~PluginInstance() override = default;

  // Destroys the object, then gives back the use of its type: the object's code may live in
  // the module that this release unloads.
  void DeleteThis() const override;

 private:
  // Takes one use of factory and gives back the use of the previous one.
  void Assign(const PluginFactory* factory);

  const PluginFactory* factory_ = nullptr;

  friend class PluginFactory;
};

}  // namespace Brov
