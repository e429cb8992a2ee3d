/*
 * Forwards the main view's calls to a search thread object and manages that object's lifetime. The
 * constructor creates and wires it, CreateSuspended and Resume start it, and Stop or the
 * destructor ends it. After Stop the pointer is null, which Stop, SetCategoryImages and
 * SetSearchPanelExists check for; the other forwarding calls need a thread that has not been
 * stopped.
 */
#include "ThreadSearchWorker.h"

#include "CQRLAssetThread.h"
#include "search/KELSearchCriteria.h"

namespace gantrel {

namespace {

// The lowest priority a thread takes.
constexpr int kIdlePriority = -15;

}  // namespace

// Refers to the worker's flag rather than copying it, so the worker must outlive the thread's last
// question.
class ThreadSearchWorker::Owner : public SearchWorkerOwner {
 public:
  explicit Owner(const std::atomic<bool>& exists) : exists_(exists) {}
  bool SearchPanelExists() const override { return exists_.load(std::memory_order_acquire); }

 private:
  const std::atomic<bool>& exists_;
};

ThreadSearchWorker::ThreadSearchWorker(Dispatcher* dispatcher, uint32_t mainWindow, uint32_t viewWindow,
                                       const KeywordIndex* images)
    : owner_(std::make_unique<Owner>(panelExists_)), thread_(new CQRLAssetThread) {
  thread_->SetOwner(owner_.get(), viewWindow);
  thread_->SetMainWindow(dispatcher, mainWindow);
  thread_->SetCategoryImages(images);
}

ThreadSearchWorker::~ThreadSearchWorker() {
  if (!thread_) return;
  // A thread that never started is only an object; one that did is stopped and waited for.
  if (started_) thread_->StopSearchWorker();
  else delete thread_;
}

bool ThreadSearchWorker::CreateSuspended() {
  // The result also picks the way of disposal: after a failure the object is deleted directly
  // instead of being stopped.
  started_ = thread_->CreateThread(true);
  return started_;
}

void ThreadSearchWorker::SetLowestPriority() { thread_->SetPriorityAfterFirstResults(kIdlePriority); }

bool ThreadSearchWorker::Resume() { return thread_->ResumeThread(); }

bool ThreadSearchWorker::RequestSearch() { return thread_->RequestSearch(); }

void ThreadSearchWorker::SetCriteria(std::unique_ptr<KELSearchCriteria> criteria) {
  thread_->GetJob().SetCriteria(std::move(criteria));
}

bool ThreadSearchWorker::ResultsReady() const { return thread_->ResultsReady(); }

bool ThreadSearchWorker::IsSearchRequested() const { return thread_->IsSearchRequested(); }

ResultBlock* ThreadSearchWorker::TakeResults(size_t* count) { return thread_->TakeResults(count); }

// exchange returns the old value, so only a change from false to true wakes the thread; a repeated
// true does not wake it again.
void ThreadSearchWorker::SetSearchPanelExists(bool exists) {
  // A worker waiting for the panel goes on at once.
  if (!panelExists_.exchange(exists, std::memory_order_acq_rel) && exists && thread_) thread_->Wake();
}

void ThreadSearchWorker::SetRowOrder(int columnId, bool ascending) { thread_->SetRowOrder(columnId, ascending); }

OrderedResults ThreadSearchWorker::TakeOrderedRows() {
  OrderedResults results;
  results.rows = thread_->TakeOrderedRows(&results.columnId, &results.ascending);
  return results;
}

int ThreadSearchWorker::GetCategoryImage(const std::string& categoryClass) const {
  return thread_->GetCategoryImage(categoryClass);
}

void ThreadSearchWorker::SetCategoryImages(const KeywordIndex* images) {
  if (thread_) thread_->SetCategoryImages(images);
}

void ThreadSearchWorker::Stop() {
  if (!thread_) return;
  if (started_) thread_->StopSearchWorker();
  else delete thread_;
  // Cleared so that the destructor or a second Stop does not dispose of the object again.
  thread_ = nullptr;
}

}  // namespace gantrel
