#pragma once
// The folders of the database root and the folder operations of assets: the layout made when
// the views connect (with the seven standard resource databases), the editing and local
// folders of an asset, moving and copying an asset folder while keeping its configuration
// file consistent, and the difference between an asset's built-in and modified copies.
//
// An archive name names a folder below the database root through which paths are reached;
// the empty name means absolute paths on disk (below the root).
#include <cstdint>

#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "files/TStream.h"
#include "index/AssetIndexRec.h"
#include "values/KUID.h"

class FerroxResourceDatabase;

// What the KUID generator needs to know of the data folders: the root it works in.
class KELKUIDGeneratorRoot {
 public:
  virtual ~KELKUIDGeneratorRoot();
  virtual void SetFerroxBuildPath(const char* root) = 0;
};
// Null detaches the generator.
void KELSetKUIDGeneratorRoot(KELKUIDGeneratorRoot* generator);

inline constexpr int kKELFolderDatabaseCount = 7;
// The standard resource databases: "trains", "data", "video", "local", "editing", "cache",
// "settings".
extern FerroxResourceDatabase* gKELFolderDatabases[kKELFolderDatabaseCount];

void KELCreateDataFolders(Brov::File::Path root);
bool KELCreateEditingFolder(AssetIndexRec& record);
bool KELCreateLocalFolder(AssetIndexRec& record);
// With `owner` the folder stays moved only when its configuration, read once for the move, names
// that KUID; else it goes back where it was.
bool KELInternalMoveAsset(const Brov::PString& srcArchive, const char* src, const Brov::PString& dstArchive,
                          const char* dst, int32_t flags, const KUID* owner = nullptr);
// flags bit 0: try a move first; bit 1: write "config.chump" instead of "config.txt". With
// `owner` the move or copy is made only when the source's configuration, read once for it, names
// that KUID.
bool KELInternalCopyAsset(const Brov::PString& srcArchive, const char* src, const Brov::PString& dstArchive,
                          const char* dst, int32_t flags, const KUID* owner = nullptr);
bool KELWriteAssetDiff(const KUID& kuid, TStream& stream);
// Applying an asset difference is not offered.
bool KELIntegrateDiff();
// Deletes the mesh, text and animation files ("pm", "im", "lm", "txt", "kin") of a folder tree.
void KELPruneMeshFiles(const Brov::PString& archive, Brov::File::Path folder);
