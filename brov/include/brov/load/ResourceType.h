#pragma once
// Resource factories: plugin types of group ResourceFactory, named by file-name extension.
#include "brov/hub/PluginType.h"
#include "brov/load/Resource.h"

namespace Brov {

class ResourceTypeBase : public PluginType {
 public:
  using PluginType::PluginType;
  virtual Resource* CreateResource(const PString& name, const ResourceDatabase* db) const;
  virtual uint32_t GetResourceSize() const;
  // A resource that no file lists; none of this system's factories makes one.
  virtual Resource* CreateOnTheFly(const PString& name, const ResourceDatabase* db) const;
};

template <class T>
class ResourceType : public ResourceTypeBase {
 public:
  using ResourceTypeBase::ResourceTypeBase;
  Resource* CreateResource(const PString& name, const ResourceDatabase* db) const override {
    return new T(name, db);
  }
  uint32_t GetResourceSize() const override { return sizeof(T); }
};

}  // namespace Brov
