#pragma once
// Plugin types: one object per interchangeable kind (a resource factory, a compressor, a
// material kind), registered under a class identifier and a name, normally in a group, that
// makes the objects of its kind.
#include "brov/base/PString.h"
#include "brov/hub/UId.h"

namespace Brov {

class PluginGroup;
class PluginLibrary;
class PluginSystem;

// The empty root of plugin types.
class PluginSystemBase {};

class PluginType : public PluginSystemBase {
 public:
  // Registers the type: creates the registry on first use (which reads the plugin lists),
  // joins the group groupId names when a list declares it, and takes the module that the list
  // entry of classId names. Not under the registry lock: types are made by module entries
  // during a load (which hold the lock) or by the host before other threads look types up.
  PluginType(const PString& name, const UId& classId, const UId& groupId);
  PluginType(const PluginType&) = delete;
  PluginType& operator=(const PluginType&) = delete;

  // Take and give back one use of the type's module; the last use unloads the module, which
  // destroys its types (this one included).
  virtual void AddReference() const;
  virtual void ReleaseReference() const;
  virtual ~PluginType();

  const UId& GetClassId() const { return classId_; }
  const PString& GetName() const { return name_; }
  PluginLibrary* GetModule() const { return module_; }
  PluginGroup* GetGroup() const { return group_; }
  // True when this type's group, or an ancestor of it, has the identifier.
  bool IsInGroup(const UId& groupId) const;

 protected:
  UId classId_;
  PString name_;
  PluginLibrary* module_ = nullptr;
  PluginGroup* group_ = nullptr;

  friend class PluginSystem;
  friend class PluginLibrary;
};

}  // namespace Brov
