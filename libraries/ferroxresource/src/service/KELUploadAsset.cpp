// Uploading the user's own assets: every asset is checked and packed into one content package
// in memory, which is posted as "upload.cdp" with the service's fixed form fields; the reply's
// "result", when there is one, says why the service refused it.
#include <sys/stat.h>

#include <string>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "NetTransport.h"
#include "brov/base/Time.h"
#include "database/KELAssetResults.h"
#include "files/TBuffer.h"
#include "log/ResultsLog.h"
#include "packages/ContentPackage.h"
#include "packages/KELAssetPackaging.h"
#include "platform/FileSystem.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetInfo.h"
#include "service/KELDownloadService.h"
#include "tags/TDBBinaryFile.h"
#include "values/KUIDSetBuilder.h"

namespace {

constexpr const char* kUploadPath = "/games/gamefiles/ferrox/scripts/HMK_CDP_upload.php";
// Replies are a few lines of text; a larger one is not read.
constexpr uint64_t kUploadReplyLimit = 64u << 10;
// How often the wait for the post looks whether it is to stop, in milliseconds.
constexpr uint32_t kPostPollMs = 50;

// The first refusal of an asset, or null when it may be uploaded.
const char* Refusal(const KUID& kuid) {
  KELAssetInfo info;
  if (!KELGetAssetInfo(kuid, info) || !(info.status & KELAssetInfo::STATUS_INSTALLED)) return "$kel_asset_not_local";
  if (info.status & KELAssetInfo::STATUS_BUILT_IN) return "$kel_asset_not_built_in";
  if (info.status & KELAssetInfo::STATUS_ON_DOWNLOAD_SERVICE) return "$kel_asset_already_on_hmk";
  if (info.editStatus & KELAssetInfo::EDIT_OPEN) return "$kel_already_open_for_edit";
  if (KELIsAssetBroken(kuid)) return "$kel_upload_asset_faulty";
  if (info.authorId != gLocalUserID.load()) return "$kel_upload_asset_not_local";
  return nullptr;
}

void ReportNetworkFailure(ResultsLog& log, int32_t code) {
  KELReportPathKey(&log, ResultsLog::kError, "$kel_upload_failed_network", std::to_string(code).c_str());
}

// The service's answer to a finished post.
void ReportReply(DownloadTask& task, const KUIDList& uploaded, ResultsLog& log) {
  if (const int32_t error = task.GetErrorCode()) {
    ReportNetworkFailure(log, error);
    return;
  }
  char path[DownloadTask::kPathSize] = {};
  struct stat info {};
  if (!task.GetDownloadedFile(path, nullptr)) {
    ReportNetworkFailure(log, DownloadTask::kErrorGone);
    return;
  }
  // An empty reply holds no "result"; a reply that is too large or does not read is no answer.
  TagContainer reply;
  if (::stat(platform::ResolvePath(path).c_str(), &info) != 0 || static_cast<uint64_t>(info.st_size) > kUploadReplyLimit ||
      (info.st_size > 0 && !KELReadServiceReply(path, reply))) {
    ReportNetworkFailure(log, NetTransport::kErrorReceive);
    return;
  }
  if (reply.GetSubTagIndex("result") >= 0) {
    KELReportPathKey(&log, ResultsLog::kError, "$kel_upload_failed_generic", KELReplyText(reply, "result").c_str());
    return;
  }
  for (auto it = uploaded.Begin(); it != uploaded.End(); ++it)
    KELReportAssetKey(&log, ResultsLog::kInformation, "$kel_upload_complete", *it);
}

}  // namespace

void KELUploadAsset(const KUIDList& kuids, ResultsLog& log, const std::atomic<bool>* stop) {
  auto stopping = [stop] { return stop && stop->load(std::memory_order_acquire); };
  ContentPackage package;
  package.Create(false);
  KUIDList uploaded;
  KUIDSetBuilder uploadedSet(uploaded);
  bool failed = false;
  for (auto it = kuids.Begin(); it != kuids.End(); ++it) {
    if (stopping()) return;
    const KUID kuid = *it;
    const char* refusal = Refusal(kuid);
    if (!refusal) {
      const PackageAsset asset = KELCreateAssetPackage(kuid, log);
      if (AddAssetToPackage(package, asset).Length())
        refusal = "$kel_upload_read_error";
      else
        uploadedSet.Add(kuid);
    }
    if (refusal) {
      KELReportAssetKey(&log, ResultsLog::kError, refusal, kuid);
      failed = true;
    }
  }
  // Nothing refused and nothing to send: an empty list posts no empty package.
  if (failed || uploaded.IsEmpty()) return;

  TBuffer bytes(new Brov::DynamicBuffer(), true);
  const bool written = TDBBinaryFile::WriteContainer(package.GetChunk(), bytes);
  package.Clear();
  const uint32_t length = bytes.GetBuffer()->GetLength();
  if (!written || length == 0) return;

  URI uri;
  DownloadManager* manager = gDownloadManager;
  if (!manager || !KELDownloadServiceURI(kUploadPath, uri)) {
    ReportNetworkFailure(log, NetTransport::kErrorServer);
    return;
  }
  TagContainer form;
  form.Create(false);
  TagContainer file;
  file.Create(false);
  file.SetRawData("filedata", ACSRawData::GetCopy(bytes.GetBuffer()->GetData(), length));
  file.SetString("filename", "upload.cdp");
  form.SetSubContainer("UL_File", file);
  form.SetString("UL_LanguageID", "EN");
  form.SetString("UL_PreviewArea", "1");
  form.SetString("Agreetotext", "1");
  form.SetString("UL_ProductID", "5");
  form.SetString("UL_UploadType", "INSERT");
  form.SetString("ProfileGroupID", "0");

  if (stopping()) return;
  // No database lock is held here: the transfer runs on its own thread.
  DownloadTask* task = manager->OpenPostCall(uri, form);
  if (!task) {
    ReportNetworkFailure(log, NetTransport::kErrorServer);
    return;
  }
  while (!task->IsDone()) {
    if (stopping()) {
      // The last hold of the post: closing it aborts the transfer, which ends on its own thread.
      manager->CloseDownload(task);
      ReportNetworkFailure(log, DownloadTask::kErrorCancelled);
      return;
    }
    Brov::Time::Delay(kPostPollMs);
  }
  ReportReply(*task, uploaded, log);
  manager->CloseDownload(task);
}
