#pragma once
// The makers of the simulator's five material plugins, which the program's plugin table and
// the patch plug-in's built-in list call. Each constructs its plugin (which registers itself in
// the material group) under the name and class identifier given; a zero identifier or group
// stands for the plugin's own, and a name the group holds already makes nothing.
#include "brov/base/PString.h"
#include "brov/hub/UId.h"

namespace Brov {

void MakeFerroxBumpGlossMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);
void MakeFerroxBumpMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);
void MakeFerroxGlossRustMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);
void MakeFerroxMultiPFXMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);
void MakeFerroxNoFogMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);

}  // namespace Brov
