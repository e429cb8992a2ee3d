#pragma once
// The configuration tags a reskin run reads and sets in an asset's folder: its "kuid", the
// "alias" a new reskin keeps of the tool's own "kuid", and the template and skin it was made
// from. The folder is looked up through `archive` (a root name of the engine's files, empty for
// the plain file system); "config.txt" wins over "config.chump".
#include <string>

#include "values/KUID.h"

namespace gantrel {

// The folder's configuration "kuid"; the null KUID without a configuration or the tag.
KUID ReadConfigKUID(const std::string& archive, const std::string& folder);
// Sets "alias" to the configuration's current "kuid" (null when absent) and "kuid" to kuid,
// then writes it back; false without a configuration or when the write fails.
bool SetConfigKUIDAndAlias(const std::string& archive, const std::string& folder, const KUID& kuid);
// Sets "tintry-template-used" and "tintry-skin-used"; false as above.
bool SetReskinSourceTags(const std::string& archive, const std::string& folder, const KUID& templateKUID,
                         const KUID& skinKUID);

}  // namespace gantrel
