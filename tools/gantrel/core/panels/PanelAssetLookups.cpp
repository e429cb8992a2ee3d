/*
 * Forwards the panels' questions to the database's and download service's free functions, or to a
 * list row that looks the asset up, and turns their answers into plain vectors and records.
 * ReadReply fills the container that ParseReply then walks. The class has no data members, so one
 * shared instance serves the whole process.
 */
#include "PanelAssetLookups.h"

#include "lists/CContentLabelItem.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetFiles.h"
#include "search/KELDependencyQueries.h"
#include "service/AssetVersionReply.h"
#include "service/KELDownloadService.h"

namespace gantrel {

bool PanelAssetLookups::ReadReply(const std::string& path, TagContainer& reply) {
  return KELReadServiceReply(path.c_str(), reply);
}

void PanelAssetLookups::ParseReply(const TagContainer& reply, std::vector<DependencyRecord>& records) {
  AssetVersionReplyList entries;
  KELParseAssetVersionReply(reply, entries);
  // Records are appended, so whatever the vector already held stays in front.
  for (auto it = entries.Begin(); it != entries.End(); ++it) {
    DependencyRecord record;
    record.requires_ = it->requiresKUID;
    record.latest = it->latestVersion;
    record.path = it->latestVersionPath;
    record.size = it->latestVersionSize;
    record.banner = it->bannerUri;
    // A std::string must not be built from a null pointer, so a null text becomes an empty one.
    record.name = it->assetName.Text() ? it->assetName.Text() : "";
    record.result = it->result.Text() ? it->result.Text() : "";
    records.push_back(record);
  }
}

std::vector<KUID> PanelAssetLookups::GetDependencies(const KUID& kuid) {
  KUIDList list;
  // A failed query gives the same empty vector as an asset without dependencies.
  if (!KELGetAssetDependencies(kuid, list)) return {};
  KELResolveObsoleteKUIDs(list);
  std::vector<KUID> out;
  for (auto it = list.Begin(); it != list.End(); ++it) out.push_back(*it);
  return out;
}

bool PanelAssetLookups::HasMissingDependencies(const KUID& kuid, bool absentCountsAsMissing) {
  return KELHasMissingDependencies(kuid, absentCountsAsMissing);
}

bool PanelAssetLookups::IsInstalled(const KUID& kuid) { return KELIsAssetInstalled(kuid); }

bool PanelAssetLookups::IsArchived(const KUID& kuid) {
  CContentLabelItem row;
  row.SetFromKUID(kuid);
  return row.IsArchived();
}

void PanelAssetLookups::Fill(CContentLabelItem& row, const KUID& kuid) { row.SetFromKUID(kuid); }

PanelAssetLookups& PanelAssetLookups::Database() {
  // Built on the first call; C++ makes this initialisation thread-safe, so workers may call it at
  // once.
  static PanelAssetLookups lookups;
  return lookups;
}

}  // namespace gantrel
