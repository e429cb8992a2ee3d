/*
 * Adapts the process's download manager to the Transfer interface. Each opened task is wrapped in
 * a small object that forwards the polling calls; the manager keeps charge of the task, while the
 * wrapper is freed in CloseDownload.
 */
#include "Transfers.h"

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "text/URI.h"

namespace gantrel {
namespace {

class TaskTransfer : public Transfer {
 public:
  explicit TaskTransfer(DownloadTask* task) : task_(task) {}
  bool IsDone() override { return task_->IsDone(); }
  int32_t GetErrorCode() override { return task_->GetErrorCode(); }
  bool GetDownloadedFile(std::string& path, std::string& name) override {
    char local[DownloadTask::kPathSize] = {};
    Brov::PString fileName;
    // The outputs are written only on success, so a caller's strings survive a false answer.
    if (!task_->GetDownloadedFile(local, &fileName)) return false;
    path = local;
    // A std::string must not be built from a null pointer, so a missing name becomes empty.
    name = fileName.Text() ? fileName.Text() : "";
    return true;
  }
  uint32_t GetBytesReceived() override { return task_->GetBytesReceived(); }
  DownloadTask* Task() const { return task_; }

 private:
  DownloadTask* task_;
};

class ManagerTransfers : public Transfers {
 public:
  Transfer* OpenDownload(const URI& uri, uint32_t options) override {
    if (!gDownloadManager) return nullptr;
    DownloadTask* task = gDownloadManager->OpenDownload(uri, options);
    return task ? new TaskTransfer(task) : nullptr;
  }
  // The cast requires a transfer that OpenDownload here returned. The task is handed back before
  // its wrapper is deleted, and the wrapper is freed even when the manager is already gone.
  void CloseDownload(Transfer* transfer) override {
    if (!transfer) return;
    auto* own = static_cast<TaskTransfer*>(transfer);
    if (gDownloadManager) gDownloadManager->CloseDownload(own->Task());
    delete own;
  }
  void RemoveCacheEntry(const URI& uri) override {
    if (gDownloadManager) gDownloadManager->RemoveCacheEntry(uri);
  }
};

}  // namespace

Transfers& Transfers::Network() {
  static ManagerTransfers transfers;
  return transfers;
}

}  // namespace gantrel
