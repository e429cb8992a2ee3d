#pragma once
// The groups of files a reskin run hands the paint tool: a template's masks, a skin's images
// and texts (and its "train" tree for a new asset), and a reskin's own state. Each file is
// copied byte for byte when the asset has it; a missing file is skipped.
#include <string>

#include "database/AssetRef.h"

namespace gantrel {

// An unbound handle, or an asset without a folder of its own, copies nothing.
void ExportReskinMasks(const AssetRef& handle, const std::string& workFolder);
// trainFolder empty: the "train" tree is not copied.
void ExportReskinImages(const AssetRef& handle, const std::string& workFolder, const std::string& trainFolder);
// One file of the asset copied into the work folder; false when it was not copied.
bool ExportReskinFile(const AssetRef& handle, const std::string& workFolder, const char* name);
void ExportReskinState(const AssetRef& handle, const std::string& workFolder);

}  // namespace gantrel
