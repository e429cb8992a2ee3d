#pragma once
// The uploads panel's worker: holds the set of the user's own assets to upload and, when asked,
// hands the whole set to the asset database's upload in one go on its own thread. The set and
// the log change hands only at StartUpload (to the worker) and when the worker clears the
// request at the end of its step (back to the dialog). Its stop ends in bounded time: an
// upload in progress is cancelled and one requested but not begun is dropped, never waited for.
#include <atomic>
#include <cstdint>
#include <functional>

#include "app/CGDIThread.h"
#include "log/ResultsLog.h"
#include "values/KUIDHashTable.h"
#include "values/KUIDSet.h"

namespace gantrel {

class CQRLAssetUploader : public CGDIThread {
 public:
  // What uploads a set; the asset database's upload unless tests put another in. It returns
  // soon once StopRequested is true.
  using UploadFunction = std::function<void(const KUIDList&, ResultsLog&)>;

  static constexpr uint8_t kHeld = 2;
  static constexpr uint8_t kUploadRequested = 4;

  explicit CQRLAssetUploader(UploadFunction upload = {});
  ~CQRLAssetUploader() override;

  // The set; only while no upload is requested.
  void ClearKUIDs();
  // Adds the KUID unless the set holds it (or it is null).
  void AddKUID(const KUID& kuid);
  const KUIDList& GetKUIDs() const { return kuids_; }
  // False when an upload is already requested; else requests one.
  bool StartUpload();
  bool IsBusy() const { return (flags_.load(std::memory_order_acquire) & kUploadRequested) != 0; }
  // The outcome of the last upload; read only while not busy.
  const ResultsLog& GetLog() const { return log_; }
  // A held worker does nothing in its step.
  void SetHeld(bool held);

  // Any thread: from now on no upload begins, and the one in progress is cancelled.
  void RequestStop();
  bool StopRequested() const { return stopping_.load(std::memory_order_acquire); }

  void SingleStep() override;
  // The worker's end on its own thread: logs one line saying whether a requested upload was
  // dropped (and of how many assets) and whether one in progress was cancelled.
  int ExitInstance() override;

 private:
  UploadFunction upload_;
  std::atomic<uint8_t> flags_{0};
  std::atomic<bool> stopping_{false};
  // Uploads the stop cut short (the worker's thread only).
  int cancelled_ = 0;
  KUIDList kuids_;
  // The KUIDs in kuids_: the panel adds its rows one by one, and the rows may be many.
  KUIDHashTable held_;
  ResultsLog log_;
};

}  // namespace gantrel
