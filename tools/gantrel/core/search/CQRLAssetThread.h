#pragma once
// The asset search worker: when the main view requests a search, runs the search job on its
// own thread, and leaves the finished block for the view's timer to collect. It searches again
// only after the view collected the last block.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CGDIThread.h"
#include "platform/Sync.h"
#include "CQRLAssetInteraction.h"
#include "lists/CContentLabelItem.h"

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
  // Told on the worker's thread once a search has run, before its results are ready (nothing by
  // default): the point where a request still pending is refused after the criteria were read.
  virtual void SearchRan() const {}
};

// Posted to the main window when the search worker ended.
inline constexpr uint32_t WM_SEARCH_WORKER_ENDED = 0x0400 + 0x71;
// Posted to the main window when a search's results are ready, so that the view collects them
// at once rather than at its next timer step.
inline constexpr uint32_t WM_SEARCH_RESULTS_READY = 0x0400 + 0x72;

class CQRLAssetThread : public CGDIThread {
 public:
  CQRLAssetThread();
  ~CQRLAssetThread() override;

  void SetOwner(SearchWorkerOwner* owner, uint32_t viewWindow) {
    owner_ = owner;
    viewWindow_ = viewWindow;
  }
  // Where the worker-ended message goes.
  void SetMainWindow(Dispatcher* dispatcher, uint32_t mainWindow) {
    dispatcher_ = dispatcher;
    mainWindow_ = mainWindow;
  }
  // The status and category icons' keywords, for GetCategoryImage and for the images the
  // worker sets on the rows it found. A copy is kept, so the view may make its list anew at any
  // time; rows whose images came from an older copy get them again when collected.
  void SetCategoryImages(const KeywordIndex* images);
  // The order the rows of the next search come in: a column id (-1: as the search found them)
  // and its direction. Told on the user-interface thread.
  void SetRowOrder(int columnId, bool ascending);

  // Ends an idle step's sleep early: something it waits for may have changed.
  void Wake();
  // A priority the worker takes once it has made its first results ready: the first list is what
  // the window waits for at start, so it is made at the priority the thread was started with,
  // however busy the machine is; later searches run at the priority asked for.
  void SetPriorityAfterFirstResults(int priority) { laterPriority_.store(priority, std::memory_order_release); }
  // How long an idle step sleeps at most (100 ms; tests shorten it); a request or Wake ends it.
  void SetIdleSleep(uint32_t ms) { idleSleep_ = ms; }

  CQRLAssetInteraction& GetJob() { return job_; }
  // False while a search is already requested, but the request is not lost: the pending search
  // answers it when it has not yet read the job's criteria, else the worker searches once more
  // with the newest criteria once that search's results were collected (one search more however
  // many come meanwhile). A request ends in the same step that makes its results ready, so one
  // made once the view has collected them is taken, however long the worker then takes to go
  // round its loop.
  bool RequestSearch();
  bool IsSearchRequested() const { return (state_.load(std::memory_order_acquire) & kRequested) != 0; }
  bool ResultsReady() const { return (state_.load(std::memory_order_acquire) & kReady) != 0; }
  // The view's collect: the finished block (null for an empty result); the worker may search
  // again afterwards. Null when no results are ready.
  ResultBlock* TakeResults(size_t* count = nullptr);
  // After TakeResults: the rows of the block in the order asked for, their images set; empty
  // when they were not ordered, or their images came from a copy replaced since.
  std::vector<CContentLabelItem*> TakeOrderedRows(int* columnId, bool* ascending);

  void SingleStep() override;
  bool PostThreadMessage(uint32_t message) override;
  void Delete() override;

  // The view's stop: a block not yet collected goes to the deferred-free list, the worker is
  // told to end and waited for, the deferred blocks are freed and the object deleted. A search
  // running then is cut short (the database's walk and the rows' fill look at the stop), and a
  // requested one not begun is dropped: the wait is bounded whatever the worker was doing.
  void StopSearchWorker();
  // The worker's end on its own thread: one log line says whether a requested search was
  // dropped and whether a running one was cut short.
  int ExitInstance() override;

  int GetCategoryImage(const std::string& categoryClass) const;

 private:
  // On the worker's thread, before the results are ready: images and order of the new rows.
  void OrderResults();

  CQRLAssetInteraction job_;
  SearchWorkerOwner* owner_ = nullptr;
  uint32_t viewWindow_ = 0;
  Dispatcher* dispatcher_ = nullptr;
  uint32_t mainWindow_ = 0;
  mutable std::mutex imagesLock_;
  std::shared_ptr<const KeywordIndex> categoryImages_;
  uint64_t imagesGeneration_ = 0;
  std::atomic<int> orderColumn_{-1};
  std::atomic<bool> orderAscending_{true};
  // Made by the worker before its results are ready (state_), taken by the view after that.
  std::vector<CContentLabelItem*> orderedRows_;
  int orderedColumn_ = -1;
  bool orderedAscending_ = true;
  uint64_t orderedImages_ = 0;
  // What TakeResults took of the above, the view's until its next collect.
  struct {
    std::vector<CContentLabelItem*> rows;
    int columnId = -1;
    bool ascending = true;
    uint64_t images = 0;
  } collected_;
  uint32_t idleSleep_ = 100;
  static constexpr int kNoPriority = -1000;
  std::atomic<int> laterPriority_{kNoPriority};
  // A search requested (kRequested), its results waiting to be collected (kReady) and a request
  // refused while one was pending (kAgain), in one word: the worker turns a request into ready
  // results in one step, so no reader ever sees the request gone before its results are there,
  // nor a request left over once they were taken; a refused request made after the search read
  // its criteria stays requested through that step, for the search after the collect.
  static constexpr uint8_t kRequested = 1;
  static constexpr uint8_t kReady = 2;
  static constexpr uint8_t kAgain = 4;
  std::atomic<uint8_t> state_{0};
  std::atomic<bool> endPosted_{false};
  // Set first by StopSearchWorker; the running search looks at it.
  std::atomic<bool> stopping_{false};
  // A search the stop cut short (the worker's thread only).
  bool cutShort_ = false;
  platform::Handle wake_ = nullptr;
};

}  // namespace gantrel
