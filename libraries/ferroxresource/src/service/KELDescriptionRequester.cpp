/*
 * Fetches asset descriptions through the base requester and stores them from the idle step.
 * Request starts the download, and Idle later collects the result.
 */
#include "service/KELDescriptionRequester.h"

#include <string>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "database/KELDatabase.h"
#include "search/KELAssetAttributes.h"
#include "service/KELDownloadService.h"

KELDescriptionRequester::KELDescriptionRequester()
    : KELAssetRequester("/games/gamefiles/ferrox/scripts/asset_description.php?SearchCriteria=%s") {}

KELDescriptionRequester& KELGetDescriptionRequester() {
  // Allocated once and never deleted, so it stays usable during static destruction.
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
    // The description is read from the reply's first entry, "0". An empty one leaves the stored
    // description alone.
    const std::string description = KELReplyText(reply.GetSubContainer("0"), "description");
    if (!description.empty()) {
      KELSetAssetDescription(GetLastRequested(), Brov::String(description.c_str()));
    }
  }
  // Reached on failure as well, since taking the query made this method responsible for closing
  // it.
  manager->CloseDownload(query);
}
