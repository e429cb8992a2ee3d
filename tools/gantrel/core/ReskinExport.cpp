/*
 * Copies a reskin's files from an asset's folder, found through ToolCommands, into a work folder
 * under unchanged names. The group exports ignore each copy's result, so a file that fails to copy
 * does not stop the rest; only ExportReskinFile reports success.
 */
#include "ReskinExport.h"

#include <initializer_list>

#include "ReskinFiles.h"
#include "ToolCommands.h"

namespace gantrel {

namespace {

void CopyGroup(const AssetRef& handle, const std::string& workFolder, std::initializer_list<const char*> names) {
  const std::string folder = ToolCommands::AssetFolder(handle);
  // With an empty folder the joined path would be "/main.bmp", at the root of the file system, so
  // nothing is copied unless both are set.
  if (folder.empty() || workFolder.empty()) return;
  for (const char* name : names) CopyPlainFile(folder + "/" + name, workFolder + "/" + name);
}

}  // namespace

void ExportReskinMasks(const AssetRef& handle, const std::string& workFolder) {
  CopyGroup(handle, workFolder,
            {"consist_mask.bmp", "front_mask.bmp", "left_mask.bmp", "main_mask.bmp", "preview_mask.bmp",
             "rear_mask.bmp", "right_mask.bmp", "top_mask.bmp"});
}

void ExportReskinImages(const AssetRef& handle, const std::string& workFolder, const std::string& trainFolder) {
  CopyGroup(handle, workFolder,
            {"consist.bmp", "front.bmp", "left.bmp", "main.bmp", "preview.bmp", "rear.bmp", "right.bmp", "top.bmp",
             "front.txt", "left.txt", "rear.txt", "right.txt", "top.txt"});
  const std::string folder = ToolCommands::AssetFolder(handle);
  // Checked apart from workFolder, so the train folder is copied even when workFolder is empty.
  if (!folder.empty() && !trainFolder.empty()) CopyPlainFolder(folder + "/train", trainFolder);
}

bool ExportReskinFile(const AssetRef& handle, const std::string& workFolder, const char* name) {
  const std::string folder = ToolCommands::AssetFolder(handle);
  return !folder.empty() && !workFolder.empty() && CopyPlainFile(folder + "/" + name, workFolder + "/" + name);
}

void ExportReskinState(const AssetRef& handle, const std::string& workFolder) {
  CopyGroup(handle, workFolder, {"colormap.dat", "skin.dat", "config.txt"});
}

}  // namespace gantrel
