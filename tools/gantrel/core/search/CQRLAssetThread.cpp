#include "CQRLAssetThread.h"

#include "frame/Dispatcher.h"
#include "lists/KeywordIndex.h"
#include "lists/CategoryKeyword.h"
#include "lists/ResultBlock.h"
#include "lists/RowOrder.h"
#include "log/FerroxLog.h"
#include "platform/Thread.h"

#include <unordered_map>

namespace gantrel {

CQRLAssetThread::CQRLAssetThread() : wake_(platform::CreateEvent(false, false)) {}

CQRLAssetThread::~CQRLAssetThread() {
  if (wake_) platform::CloseHandle(wake_);
}

void CQRLAssetThread::Wake() {
  if (wake_) platform::SetEvent(wake_);
}

bool CQRLAssetThread::RequestSearch() {
  // Taken when none is pending; else refused and noted, in the same step, so that the pending
  // search cannot end between the two.
  uint8_t state = state_.load(std::memory_order_acquire);
  uint8_t next = 0;
  do {
    next = static_cast<uint8_t>(state | ((state & kRequested) ? kAgain : kRequested));
  } while (!state_.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_acquire));
  const bool requested = (state & kRequested) == 0;
  if (requested) Wake();
  return requested;
}

ResultBlock* CQRLAssetThread::TakeResults(size_t* count) {
  if (count) *count = 0;
  if (!ResultsReady()) return nullptr;
  ResultBlock* block = job_.GetResults();
  if (count) *count = job_.GetResultCount();
  job_.ForgetResults();
  // The order goes to the view's side before the worker may search again.
  collected_.rows = std::move(orderedRows_);
  orderedRows_.clear();
  collected_.columnId = orderedColumn_;
  collected_.ascending = orderedAscending_;
  collected_.images = orderedImages_;
  state_.fetch_and(static_cast<uint8_t>(~kReady), std::memory_order_acq_rel);
  return block;
}

void CQRLAssetThread::SingleStep() {
  if (IsEnding()) {
    EndThread();
    return;
  }
  if ((state_.load(std::memory_order_acquire) & (kRequested | kReady)) != kRequested || !owner_ ||
      !owner_->SearchPanelExists()) {
    const platform::Handle events[] = {StopEvent(), wake_};
    if (wake_)
      platform::WaitForMultiple(2, events, false, idleSleep_);
    else
      SleepStep(idleSleep_);
    return;
  }
  // The search below reads the criteria as they are now: a request refused before this point
  // is answered by it.
  state_.fetch_and(static_cast<uint8_t>(~kAgain), std::memory_order_acq_rel);
  // Stopped during the search or right after it: the results are neither ordered nor made
  // ready, the request stays unanswered, and the loop ends at the stop event.
  if (!job_.Run(&stopping_) || stopping_.load(std::memory_order_acquire)) {
    cutShort_ = true;
    return;
  }
  OrderResults();
  owner_->SearchRan();
  // The request becomes ready results at once (nothing is collected before this): once the view
  // has taken them, its next request is taken, even while this thread, at its lower priority or
  // freeing old blocks below, has not come round yet. A request refused during the search (its
  // criteria may be newer than those read) stays requested, and runs once they were collected.
  uint8_t state = state_.load(std::memory_order_acquire);
  while (!state_.compare_exchange_weak(state, (state & kAgain) ? uint8_t{kReady | kRequested} : kReady,
                                       std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
  if (dispatcher_) dispatcher_->Post(mainWindow_, {WM_SEARCH_RESULTS_READY, 0, 0});
  const int later = laterPriority_.exchange(kNoPriority, std::memory_order_acq_rel);
  if (later != kNoPriority) SetThreadPriority(later);
  FreeDeferredBlocks();
}

bool CQRLAssetThread::PostThreadMessage(uint32_t message) {
  if (message == WM_CLOSE || message == WM_QUIT) {
    SetEnding();
    return true;
  }
  return CGDIThread::PostThreadMessage(message);
}

void CQRLAssetThread::Delete() {
  if (!endPosted_.exchange(true) && dispatcher_) dispatcher_->Post(mainWindow_, {WM_SEARCH_WORKER_ENDED, 0, 0});
  CGDIThread::Delete();
}

int CQRLAssetThread::ExitInstance() {
  const bool requested = (state_.load(std::memory_order_acquire) & kRequested) != 0;
  FerroxLog("CQRLAssetThread::Stop> %d requested searches dropped, %d searches cut short",
            requested && !cutShort_ ? 1 : 0, cutShort_ ? 1 : 0);
  return CGDIThread::ExitInstance();
}

void CQRLAssetThread::StopSearchWorker() {
  stopping_.store(true, std::memory_order_release);
  // The view collects on the thread that stops, so a waiting block is discarded, not waited on.
  if (ResultsReady()) {
    DeferFreeResults(job_.GetResults());
    job_.ForgetResults();
  }
  SetEnding();
  platform::SetEvent(StopEvent());
  PostThreadMessage(WM_CLOSE);
  PostThreadMessage(WM_DESTROY);
  platform::Handle thread = GetThreadHandle();
  if (thread && !platform::CancelThreadStart(thread)) platform::WaitForSingle(thread, platform::Infinite);
  FreeDeferredBlocks();
  delete this;
}

void CQRLAssetThread::SetCategoryImages(const KeywordIndex* images) {
  auto copy = images ? std::make_shared<const KeywordIndex>(*images) : nullptr;
  std::lock_guard<std::mutex> guard(imagesLock_);
  categoryImages_ = std::move(copy);
  ++imagesGeneration_;
}

void CQRLAssetThread::SetRowOrder(int columnId, bool ascending) {
  orderAscending_.store(ascending, std::memory_order_relaxed);
  orderColumn_.store(columnId, std::memory_order_release);
}

int CQRLAssetThread::GetCategoryImage(const std::string& categoryClass) const {
  std::lock_guard<std::mutex> guard(imagesLock_);
  return categoryImages_ ? categoryImages_->Find(categoryClass) : -1;
}

void CQRLAssetThread::OrderResults() {
  orderedRows_.clear();
  ResultBlock* block = job_.GetResults();
  if (!block) return;
  std::shared_ptr<const KeywordIndex> images;
  {
    std::lock_guard<std::mutex> guard(imagesLock_);
    images = categoryImages_;
    orderedImages_ = imagesGeneration_;
  }
  // One look-up a class: the class texts are shared by every row of a class.
  std::unordered_map<const char*, int> found;
  const size_t count = job_.GetResultCount();
  std::vector<CContentLabelItem*> rows(count);
  for (size_t i = 0; i < count; ++i) {
    CContentLabelItem& item = (*block)[i];
    rows[i] = &item;
    auto at = found.find(item.info.classText);
    if (at == found.end())
      at = found.emplace(item.info.classText, images ? images->Find(CategoryKeyword(item.info)) : -1).first;
    item.categoryImage = at->second;
    item.Checked = true;
  }
  orderedColumn_ = orderColumn_.load(std::memory_order_acquire);
  orderedAscending_ = orderAscending_.load(std::memory_order_relaxed);
  // Rows that already stand in order (no order asked for, or a search in name order listed by
  // name) go as they are.
  if (orderedColumn_ < 0 || RowOrder::InOrder(rows.data(), rows.size(), orderedColumn_, orderedAscending_)) {
    orderedRows_ = std::move(rows);
    return;
  }
  RowOrder order(rows, orderedColumn_, orderedAscending_);
  rows = {};
  if (orderedColumn_ >= 0) order.Work();
  orderedRows_ = order.TakeRows();
}

std::vector<CContentLabelItem*> CQRLAssetThread::TakeOrderedRows(int* columnId, bool* ascending) {
  std::vector<CContentLabelItem*> rows = std::move(collected_.rows);
  collected_.rows.clear();
  *columnId = collected_.columnId;
  *ascending = collected_.ascending;
  std::lock_guard<std::mutex> guard(imagesLock_);
  if (collected_.images != imagesGeneration_) rows.clear();
  return rows;
}

}  // namespace gantrel
