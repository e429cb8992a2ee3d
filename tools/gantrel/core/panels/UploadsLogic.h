#pragma once
// The uploads panel's decisions: which of the main list's rows it takes, the upload's start
// (agreement, the set, the busy state) and its end (results, the user's page on the community
// site). The dialog's window side implements UploadsHost.
#include <cstdint>
#include <string>
#include <vector>

#include "values/KUID.h"

class ResultsLog;

namespace gantrel {

class CContentLabelItem;
class CQRLAssetUploader;

inline constexpr uint32_t IDS_UPLOAD_IDLE = 140;
inline constexpr uint32_t IDS_UPLOADING = 375;
inline constexpr uint32_t kUploadTimerId = 1138;
inline constexpr uint32_t kUploadTimerMs = 1000;

class UploadsHost {
 public:
  virtual ~UploadsHost() = default;
  // The upload agreement, run modally; true for OK.
  virtual bool RunAgreement() = 0;
  // Uploading: "UPLOADING", Upload and Clear disabled, the animation and timer 1138 running;
  // idle: the opposite.
  virtual void SetUploading(bool uploading) = 0;
  // The main window's results cleared, the log copied in and shown when there are results.
  virtual void ShowResults(const ResultsLog& log) = 0;
  virtual void OpenURL(const std::string& url) = 0;
  virtual std::string CommunityHost() = 0;
};

// The rows whose KUID names the signed-in user (others are left out without a word).
std::vector<const CContentLabelItem*> OwnRows(const std::vector<const CContentLabelItem*>& selected, int userId);

// Closes the worker: asks it to stop, waits for its thread's end and deletes it. An upload in
// progress is cancelled (its post aborted) and a requested one not yet begun is dropped; the
// worker logs which.
void StopAndDeleteUploader(CQRLAssetUploader* uploader);

// The user's own page on the community site.
std::string UploadProfileAddress(const std::string& host);

class UploadsLogic {
 public:
  UploadsLogic(UploadsHost& host, CQRLAssetUploader& uploader) : host_(host), uploader_(uploader) {}
  // The Upload button over the list's KUIDs in list order: nothing while busy, for an empty
  // list (not even the agreement) or when the agreement is declined; true when the upload
  // started.
  bool OnUpload(const std::vector<KUID>& rows);
  // The 1 s timer: once the worker is done, back to idle with the outcome shown; true then.
  bool OnTimer();
  bool IsUploading() const { return uploading_; }

 private:
  UploadsHost& host_;
  CQRLAssetUploader& uploader_;
  bool uploading_ = false;
};

}  // namespace gantrel
