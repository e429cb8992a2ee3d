#include "UploadsLogic.h"

#include "downloads/CQRLAssetUploader.h"
#include "lists/CContentLabelItem.h"
#include "log/ResultsLog.h"
#include "commands/CommandInFlight.h"

namespace gantrel {

std::vector<const CContentLabelItem*> OwnRows(const std::vector<const CContentLabelItem*>& selected, int userId) {
  std::vector<const CContentLabelItem*> own;
  for (const CContentLabelItem* row : selected)
    if (row && row->kuid.userid == userId) own.push_back(row);
  return own;
}

void StopAndDeleteUploader(CQRLAssetUploader* uploader) {
  if (!uploader) return;
  uploader->RequestStop();
  uploader->StopAndDelete();
}

std::string UploadProfileAddress(const std::string& host) {
  return "https://" + host + "/skyrow/YC_main_f.php?menuchoice=profile";
}

bool UploadsLogic::OnUpload(const std::vector<KUID>& rows) {
  if (uploader_.IsBusy() || uploading_ || rows.empty()) return false;
  {
    // The agreement is a question in flight: a close while it is open declines it.
    CommandInFlight::Scope question;
    if (!host_.RunAgreement()) return false;
  }
  uploader_.ClearKUIDs();
  for (const KUID& kuid : rows) uploader_.AddKUID(kuid);
  if (!uploader_.StartUpload()) return false;
  uploading_ = true;
  host_.SetUploading(true);
  return true;
}

bool UploadsLogic::OnTimer() {
  if (!uploading_ || uploader_.IsBusy()) return false;
  uploading_ = false;
  host_.SetUploading(false);
  const ResultsLog& log = uploader_.GetLog();
  host_.ShowResults(log);
  // Only a log with a message of success says the service took the upload.
  if (log.MessageCount() > 0) {
    const std::string host = host_.CommunityHost();
    if (!host.empty()) host_.OpenURL(UploadProfileAddress(host));
  }
  return true;
}

}  // namespace gantrel
