#pragma once
// A group of plugin types, itself a plugin type whose class identifier is the group identifier
// and whose own group is its parent. Made by the registry from a list entry when a type names
// the group; destroyed when its last member leaves.
#include <vector>

#include "brov/hub/PluginType.h"

namespace Brov {

class PluginGroup : public PluginType {
 public:
  // Count of uses: one per member type (the first taken at creation).
  void AddReference() const override;
  void ReleaseReference() const override;

  int GetUseCount() const { return useCount_; }
  const std::vector<PluginType*>& GetMembers() const { return members_; }

 private:
  PluginGroup(const PString& name, const UId& groupId, const UId& parentId);
  ~PluginGroup() override = default;

  mutable int useCount_ = 1;
  std::vector<PluginType*> members_;

  friend class PluginSystem;
  friend class PluginType;
};

}  // namespace Brov
