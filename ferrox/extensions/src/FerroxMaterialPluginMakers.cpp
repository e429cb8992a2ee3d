/*
 * Creates material plugins under a caller-chosen name, one entry point per plugin class. Each
 * entry point forwards to the same template, which settles the defaults, drops requests it can't
 * honour and then constructs the plugin. Callers get no result back, so a skipped request is
 * silent.
 */
#include "FerroxMaterialPluginMakers.h"

#include "FerroxBumpGlossMaterialPlugin.h"
#include "FerroxBumpMaterialPlugin.h"
#include "FerroxGlossRustMaterialPlugin.h"
#include "FerroxMultiPFXMaterialPlugin.h"
#include "FerroxNoFogMaterialPlugin.h"
#include "brov/hub/PluginSystem.h"

namespace Brov {

namespace {

// Plugins always join the material group; the group argument only says where to look for one
// of the same name.
template <class Plugin>
void Make(const PString& name, const UId& classId, const UId& groupId) {
  const UId& group = groupId.IsZero() ? kMaterialGroupId : groupId;
  // An empty name or one already registered in the searched group creates nothing, so repeating a
  // call with the same ids doesn't replace the first plugin.
  if (name.Length() == 0 || PluginSystem::IsRegistered(group, name)) return;
  // A zero classId selects the plugin's own kClassId.
  new Plugin(name, classId.IsZero() ? Plugin::kClassId : classId);
}

}  // namespace

void MakeFerroxBumpGlossMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  Make<FerroxBumpGlossMaterialPlugin>(name, classId, groupId);
}

void MakeFerroxBumpMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  Make<FerroxBumpMaterialPlugin>(name, classId, groupId);
}

void MakeFerroxGlossRustMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  Make<FerroxGlossRustMaterialPlugin>(name, classId, groupId);
}

void MakeFerroxMultiPFXMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  Make<FerroxMultiPFXMaterialPlugin>(name, classId, groupId);
}

void MakeFerroxNoFogMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  Make<FerroxNoFogMaterialPlugin>(name, classId, groupId);
}

}  // namespace Brov
