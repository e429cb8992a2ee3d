/*
 * Keeps one reference on an instance's factory from assignment until deletion.
 */
#include "brov/hub/PluginInstance.h"

#include "brov/hub/PluginFactory.h"

namespace Brov {

void PluginInstance::Assign(const PluginFactory* factory) {
  const PluginFactory* previous = factory_;
  factory_ = factory;
  if (factory) factory->AddReference();
  if (previous) previous->ReleaseReference();
}

void PluginInstance::DeleteThis() const {
  // Read first, since the member is gone after the delete.
  const PluginFactory* factory = factory_;
  delete this;
  if (factory) factory->ReleaseReference();
}

}  // namespace Brov
