#pragma once
// The asset search worker: when the main view requests a search, runs the search job on its
// own thread, and leaves the finished block for the view's timer to collect. It searches again
// only after the view collected the last block.
#include <atomic>
#include <cstdint>
#include <string>

#include "CGDIThread.h"
#include "CQRLAssetInteraction.h"

namespace gantrel {

class Dispatcher;
class KeywordIndex;
class ResultBlock;

// What the worker asks of the main view.
class SearchWorkerOwner {
 public:
  virtual ~SearchWorkerOwner() = default;
  // False until the search activity panel exists; the worker waits for it.
  virtual bool SearchPanelExists() const = 0;
};

// Posted to the main window when the search worker ended.
inline constexpr uint32_t WM_SEARCH_WORKER_ENDED = 0x0400 + 0x71;

class CQRLAssetThread : public CGDIThread {
 public:
  CQRLAssetThread() = default;

  void SetOwner(SearchWorkerOwner* owner, uint32_t viewWindow) {
    owner_ = owner;
    viewWindow_ = viewWindow;
  }
  // Where the worker-ended message goes.
  void SetMainWindow(Dispatcher* dispatcher, uint32_t mainWindow) {
    dispatcher_ = dispatcher;
    mainWindow_ = mainWindow;
  }
  // The status and category icons, for GetCategoryImage. Both run on the user-interface thread
  // only (the view collects there), so the list may be handed anew between collections.
  void SetCategoryImages(const KeywordIndex* images) { categoryImages_ = images; }

  // How long an idle step sleeps (100 ms; tests shorten it).
  void SetIdleSleep(uint32_t ms) { idleSleep_ = ms; }

  CQRLAssetInteraction& GetJob() { return job_; }
  // False while a search is already requested (the job's criteria are kept for the next one).
  bool RequestSearch();
  bool IsSearchRequested() const { return searchRequested_.load(std::memory_order_acquire); }
  bool ResultsReady() const { return resultsReady_.load(std::memory_order_acquire); }
  // The view's collect: the finished block (null for an empty result); the worker may search
  // again afterwards. Null when no results are ready.
  ResultBlock* TakeResults(size_t* count = nullptr);

  void SingleStep() override;
  bool PostThreadMessage(uint32_t message) override;
  void Delete() override;

  // The view's stop: a block not yet collected goes to the deferred-free list, the worker is
  // told to end and waited for, the deferred blocks are freed and the object deleted.
  void StopSearchWorker();

  int GetCategoryImage(const std::string& categoryClass) const;

 private:
  CQRLAssetInteraction job_;
  SearchWorkerOwner* owner_ = nullptr;
  uint32_t viewWindow_ = 0;
  Dispatcher* dispatcher_ = nullptr;
  uint32_t mainWindow_ = 0;
  const KeywordIndex* categoryImages_ = nullptr;
  uint32_t idleSleep_ = 100;
  std::atomic<bool> resultsReady_{false};
  std::atomic<bool> searchRequested_{false};
  std::atomic<bool> endPosted_{false};
};

}  // namespace gantrel
