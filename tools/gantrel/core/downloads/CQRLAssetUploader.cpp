/*
 * Uploads a set of assets on a worker thread when asked. The owner fills the set and calls
 * StartUpload, which sets a request bit in flags_; while that bit stands, changes to the set are
 * ignored. SingleStep finds the bit, runs the upload function on the set with an emptied log, then
 * clears the bit.
 */
#include "CQRLAssetUploader.h"

#include "log/FerroxLog.h"
#include "packages/KELAssetPackaging.h"

namespace gantrel {

CQRLAssetUploader::CQRLAssetUploader(UploadFunction upload)
    : upload_(upload ? std::move(upload) : UploadFunction([this](const KUIDList& kuids, ResultsLog& log) {
        // Passing the address of stopping_ lets RequestStop reach an upload that is already
        // running.
        KELUploadAsset(kuids, log, &stopping_);
      })) {}

CQRLAssetUploader::~CQRLAssetUploader() { kuids_.Clear(); }

void CQRLAssetUploader::ClearKUIDs() {
  if (IsBusy()) return;
  kuids_.Clear();
  held_.Clear();
}

void CQRLAssetUploader::AddKUID(const KUID& kuid) {
  if (!IsBusy() && held_.Insert(kuid)) kuids_.Add(kuid);
}

bool CQRLAssetUploader::StartUpload() {
  uint8_t flags = flags_.load(std::memory_order_acquire);
  // A failed exchange reloads flags, so a SetHeld made at the same moment is kept.
  do {
    if (flags & kUploadRequested) return false;
  } while (!flags_.compare_exchange_weak(flags, static_cast<uint8_t>(flags | kUploadRequested),
                                         std::memory_order_acq_rel));
  return true;
}

void CQRLAssetUploader::SetHeld(bool held) {
  if (held)
    flags_.fetch_or(kHeld, std::memory_order_acq_rel);
  else
    flags_.fetch_and(static_cast<uint8_t>(~kHeld), std::memory_order_acq_rel);
}

void CQRLAssetUploader::RequestStop() {
  stopping_.store(true, std::memory_order_release);
  SetEnding();
}

void CQRLAssetUploader::SingleStep() {
  if (IsEnding() || StopRequested()) {
    EndThread();
    return;
  }
  const uint8_t flags = flags_.load(std::memory_order_acquire);
  if (!(flags & kHeld) && (flags & kUploadRequested)) {
    // The counter tells the owner that an upload runs.
    BusyCounter().fetch_add(1, std::memory_order_acq_rel);
    log_.Clear();
    upload_(kuids_, log_);
    if (StopRequested()) ++cancelled_;
    // Cleared only after the log is written, because IsBusy turning false lets the owner read it.
    flags_.fetch_and(static_cast<uint8_t>(~kUploadRequested), std::memory_order_acq_rel);
    BusyCounter().fetch_sub(1, std::memory_order_acq_rel);
  }
  SleepStep(100);
}

int CQRLAssetUploader::ExitInstance() {
  // SingleStep clears the bit after an upload, so one still set here was never begun.
  const bool dropped = (flags_.load(std::memory_order_acquire) & kUploadRequested) != 0;
  FerroxLog("CQRLAssetUploader::Stop> %d queued uploads dropped (%zu assets), %d uploads cancelled", dropped ? 1 : 0,
            dropped ? static_cast<size_t>(kuids_.Count()) : size_t{0}, cancelled_);
  return CGDIThread::ExitInstance();
}

}  // namespace gantrel
