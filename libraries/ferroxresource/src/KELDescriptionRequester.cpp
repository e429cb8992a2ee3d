/*
 * Turns the answer to a description query into a text in the asset's index record. Idle takes the
 * finished query from the base class, reads entry "0" of the reply and passes a non-empty
 * description on to be stored under the database lock.
 */
#include "KELDescriptionRequester.h"

#include <string>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "KELDatabase.h"
#include "KELDownloadService.h"

namespace {

// The description of a known asset; the index is marked changed.
void StoreDescription(const KUID& kuid, const std::string& text) {
  KELDatabaseLock lock(true, false);
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = index.FindAsset(kuid);
  // The asset can have left the index while the query ran.
  if (!record) return;
  record->description = text.c_str();
  index.Touch(1);
}

}  // namespace

KELDescriptionRequester::KELDescriptionRequester()
    : KELAssetRequester("/games/gamefiles/ferrox/scripts/asset_description.php?SearchCriteria=%s") {}

KELDescriptionRequester& KELGetDescriptionRequester() {
  static KELDescriptionRequester* requester = new KELDescriptionRequester();
  return *requester;
}

void KELDescriptionRequester::Idle() {
  DownloadManager* manager = gDownloadManager;
  if (!manager) return;
  DownloadTask* query = TakeFinishedQuery();
  if (!query) return;
  char path[DownloadTask::kPathSize];
  TagContainer reply;
  if (query->GetDownloadedFile(path, nullptr) && KELReadServiceReply(path, reply)) {
    const std::string description = KELReplyText(reply.GetSubContainer("0"), "description");
    if (!description.empty()) StoreDescription(GetLastRequested(), description);
  }
  // Reached after a failed download or an unreadable reply too: the base class has given the task
  // up, so it must be closed here.
  manager->CloseDownload(query);
}
