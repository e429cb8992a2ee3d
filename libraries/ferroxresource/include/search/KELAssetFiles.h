#pragma once
// Questions answered from an asset's files rather than its record: the image that shows it,
// its configuration, description and script, whether the validation library knows its kind,
// and a count of the meshes and textures it loads; also the one-step replacement of obsolete
// KUIDs in a list. Assets that are not installed have their thumbnail and description asked of
// the download service. None of them reports to a results log.
#include <cstdint>

#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"
#include "tags/TagContainer.h"
#include "values/KUIDSet.h"

// Where the thumbnail and description questions for assets that are not installed go. The
// download-service client's requesters answer them unless another sink is set.
class KELAssetRequestSink {
 public:
  virtual ~KELAssetRequestSink();
  virtual void RequestThumbnail(const KUID& kuid) = 0;
  virtual void RequestDescription(const KUID& kuid) = 0;
};
// Null restores the download-service requesters.
void KELSetAssetRequestSink(KELAssetRequestSink* sink);
KELAssetRequestSink& KELGetAssetRequestSink();

// 1 found (archive and path name the image: a storage or archive name below the database root
// and the path inside it), 0 none, -1 the asset is not installed and its image was asked for.
// Holds the database lock shared over the look-up, and asks for the image outside it: during or
// after a close it finds nothing (0) and builds no path.
int32_t KELGetAssetThumbnail(KUID kuid, int32_t size, Brov::PString& archive, Brov::File::Path& path);
// The asset's configuration (a loaded asset object's, else the record's files'); null when the
// index does not hold the KUID or there is none.
TagContainer KELGetAssetConfig(KUID kuid);
// The record's description, else the configuration's; asked of the download service when both
// are empty and the asset is not installed.
Brov::String KELGetAssetDescription(KUID kuid);
// The script file ("script", else "scriptlibrary", with the extension "gs") and class ("class",
// else "scriptclass", else the path without its extension); true when both were found.
bool KELGetAssetScript(KUID kuid, Brov::File::Path& path, Brov::PString& scriptClass);
// The configuration exists and the validation library knows its kind.
bool KELValidateAssetConfig(KUID kuid);
// Replaces each KUID that the obsolete table gives a replacement by that replacement (one step).
void KELResolveObsoleteKUIDs(KUIDList& kuids);

// What a check of an asset loaded, in this order; KELCheckAsset adds to it.
struct KELAssetStatistics {
  int32_t polygons = 0;
  int32_t textureBytes = 0;
  int32_t meshes = 0;
  int32_t textures = 0;
  int32_t attachmentPoints = 0;
  int32_t animations = 0;
  int32_t bones = 0;
};
// How a check of an asset went. Only a checked asset's counters were added to; each other
// answer says why nothing could be read.
enum class KELCheckResult {
  Checked,
  NotInstalled,      // the index does not hold the asset, or holds no copy of it
  EditNotPermitted,  // the asset may not be opened for edit, so it has no editing copy
  NoEditingCopy,     // the editing copy could not be made (its folder cannot be written)
  NotValidated,      // no validation library, or the editing copy has no folder
};
// Validates the asset's configuration in an editing copy (its own, reverted afterwards, or the
// one already open) and adds up what the validation loaded. Holds the lock exclusively.
KELCheckResult KELCheckAsset(KUID kuid, KELAssetStatistics& statistics);

// Whether the fourth bytes of the 4-byte pixels take more than one value; only whole pixels are
// read, and a length of 0 or less is false.
bool KELImageHasAlphaVariation(const uint8_t* pixels, int32_t length);
