#pragma once
// Base of the plugin types that create plugin instances.
#include "brov/hub/PluginInstance.h"
#include "brov/hub/PluginType.h"

namespace Brov {

class PluginFactory : public PluginType {
 public:
  using PluginType::PluginType;

 protected:
  // Makes this type the factory of a new instance (one use of the module per instance).
  void AssignTo(PluginInstance* instance) const { instance->Assign(this); }
};

}  // namespace Brov
