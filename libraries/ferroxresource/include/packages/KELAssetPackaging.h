#pragma once
// Packing an installed asset into a package asset (its configuration, compression "LZSS" and
// its files), the unit of content packages, user archives and uploads; and uploading the
// user's own assets to the download service as one content package. Outcomes go to the
// caller's results log as message keys.
#include <atomic>

#include "PackageAsset.h"
#include "values/KUIDSet.h"

class ResultsLog;

// Always a package asset with compression "LZSS"; it carries configuration and files only when
// the asset could be packed (refusals are in the log).
PackageAsset KELCreateAssetPackage(KUID kuid, ResultsLog& log);

// Checks every asset, packs them all into "upload.cdp" and posts it to the download service's
// upload script; all or nothing. Returns when the transfer has ended; holds no database lock
// while it waits. Once `stop` is set (any thread) it returns soon: no further asset is packed,
// and a post in flight is aborted and reported as a network failure (cancelled, 5).
void KELUploadAsset(const KUIDList& kuids, ResultsLog& log, const std::atomic<bool>* stop = nullptr);
