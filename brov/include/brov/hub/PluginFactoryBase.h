#pragma once
// A plugin factory whose generic creation answers objects of one interface.
#include "brov/hub/PluginFactory.h"

namespace Brov {

template <class T>
class PluginFactoryBase : public PluginFactory {
 public:
  using PluginFactory::PluginFactory;
  // A new object of the factory's kind, or null when the factory makes them otherwise.
  virtual T* CreateInstance() const = 0;
};

}  // namespace Brov
