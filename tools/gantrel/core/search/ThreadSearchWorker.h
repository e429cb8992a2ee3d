#pragma once
// The main view's search worker over the program's search thread (CQRLAssetThread). The
// thread asks whether the search panel exists from its own thread; the answer is the one the
// view last gave on the user-interface thread, so the thread never reaches into a window.
#include "MainAssetView.h"

#include <atomic>
#include <cstdint>

namespace gantrel {

class CQRLAssetThread;
class Dispatcher;
class KeywordIndex;

class ThreadSearchWorker : public AssetSearchWorker {
 public:
  // mainWindow receives WM_USER+0x71 when the thread has ended; images give category images.
  ThreadSearchWorker(Dispatcher* dispatcher, uint32_t mainWindow, uint32_t viewWindow, const KeywordIndex* images);
  ~ThreadSearchWorker() override;

  CQRLAssetThread* Thread() const { return thread_; }

  bool CreateSuspended() override;
  void SetLowestPriority() override;
  bool Resume() override;
  bool RequestSearch() override;
  void SetCriteria(std::unique_ptr<KELSearchCriteria> criteria) override;
  bool ResultsReady() const override;
  bool IsSearchRequested() const override;
  ResultBlock* TakeResults(size_t* count) override;
  void SetRowOrder(int columnId, bool ascending) override;
  OrderedResults TakeOrderedRows() override;
  int GetCategoryImage(const std::string& categoryClass) const override;
  void SetCategoryImages(const KeywordIndex* images) override;
  void Stop() override;
  void SetSearchPanelExists(bool exists) override;

 private:
  class Owner;
  std::unique_ptr<Owner> owner_;
  std::atomic<bool> panelExists_{false};
  CQRLAssetThread* thread_ = nullptr;  // deletes itself when stopped
  bool started_ = false;
};

}  // namespace gantrel
