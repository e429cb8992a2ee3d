/*
 * Moves searches between the view and a worker thread with two atomic flags. RequestSearch raises
 * searchRequested_; SingleStep then runs the job and raises resultsReady_, and TakeResults hands
 * over the block and lowers that flag, without which no further search starts. StopSearchWorker
 * must be the last call, since it deletes the object.
 */
#include "CQRLAssetThread.h"

#include "Dispatcher.h"
#include "KeywordIndex.h"
#include "ResultBlock.h"
#include "platform/Thread.h"

namespace gantrel {

bool CQRLAssetThread::RequestSearch() {
  bool expected = false;
  return searchRequested_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

ResultBlock* CQRLAssetThread::TakeResults(size_t* count) {
  if (count) *count = 0;
  if (!resultsReady_.load(std::memory_order_acquire)) return nullptr;
  ResultBlock* block = job_.GetResults();
  if (count) *count = job_.GetResultCount();
  job_.ForgetResults();
  // Lowered last: from here on the worker may run the job again and write the fields read and
  // cleared above.
  resultsReady_.store(false, std::memory_order_release);
  return block;
}

void CQRLAssetThread::SingleStep() {
  if (IsEnding()) {
    EndThread();
    return;
  }
  if (!searchRequested_.load(std::memory_order_acquire) || resultsReady_.load(std::memory_order_acquire) ||
      !owner_ || !owner_->SearchPanelExists()) {
    SleepStep(idleSleep_);
    return;
  }
  job_.Run();
  // The release store publishes the job's block and count to the acquire load in TakeResults.
  resultsReady_.store(true, std::memory_order_release);
  FreeDeferredBlocks();
  searchRequested_.store(false, std::memory_order_release);
}

bool CQRLAssetThread::PostThreadMessage(uint32_t message) {
  if (message == WM_CLOSE || message == WM_QUIT) {
    SetEnding();
    return true;
  }
  return CGDIThread::PostThreadMessage(message);
}

void CQRLAssetThread::Delete() {
  // The exchange lets the message be posted at most once, even if Delete runs again.
  if (!endPosted_.exchange(true) && dispatcher_) dispatcher_->Post(mainWindow_, {WM_SEARCH_WORKER_ENDED, 0, 0});
  CGDIThread::Delete();
}

void CQRLAssetThread::StopSearchWorker() {
  // The view collects on the thread that stops, so a waiting block is discarded, not waited on.
  if (resultsReady_.load(std::memory_order_acquire)) {
    DeferFreeResults(job_.GetResults());
    job_.ForgetResults();
  }
  // A block the worker finishes from here on stays in job_, whose destructor frees it at the
  // delete below.
  SetEnding();
  platform::SetEvent(StopEvent());
  PostThreadMessage(WM_CLOSE);
  PostThreadMessage(WM_DESTROY);
  platform::Handle thread = GetThreadHandle();
  if (thread && !platform::CancelThreadStart(thread)) platform::WaitForSingle(thread, platform::Infinite);
  FreeDeferredBlocks();
  delete this;
}

int CQRLAssetThread::GetCategoryImage(const std::string& categoryClass) const {
  return categoryImages_ ? categoryImages_->Find(categoryClass) : -1;
}

}  // namespace gantrel
