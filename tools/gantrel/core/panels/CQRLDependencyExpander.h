#pragma once
// The worker that completes the rows of one panel list: each row waiting for a dependency
// lookup is looked up, one at a time, in the local asset database or on the download
// service's search page, and the assets it needs become child rows below it, with their
// download and banner addresses. It also runs the cart and pack requests of the service's web
// pages, whose replies become rows of the downloads list. Rows change under the asset lists'
// lock; windows hear of it only through the host, which posts.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "AssetListPanel.h"
#include "DependencyExpander.h"
#include "PanelAssetLookups.h"
#include "app/CGDIThread.h"
#include "text/URI.h"
#include "values/KUID.h"

namespace gantrel {

class AssetListControl;
class CContentLabelItem;
class PanelWorkerHost;
class Transfer;
class Transfers;

class CQRLDependencyExpander : public CGDIThread, public DependencyExpander {
 public:
  static constexpr uint8_t kRequestOpen = 1;
  static constexpr uint8_t kClearCartAfter = 4;
  static constexpr const char* kSearchPath = "/ferrox/HMKT_Search_Text.php";
  static constexpr const char* kCartEmptyPath = "/skyrow/download_cart_removeall.php";
  static constexpr const char* kTintryResult = "Content requires Tintry.";
  // The pause after a connection problem, in milliseconds.
  static constexpr uint32_t kErrorPauseMs = 5000;
  // What a step answers when nothing is left to do: the worker sleeps until it is woken.
  static constexpr uint32_t kWaitForWork = 0xFFFFFFFFu;

  // serviceHost: host (and port) of the download service's pages.
  CQRLDependencyExpander(PanelWorkerHost& host, Transfers& transfers, PanelAssetLookups& lookups,
                         std::string serviceHost);
  ~CQRLDependencyExpander() override;

  void AttachList(AssetListControl* list);
  void DetachList();
  // Queues a request of the service's web pages (a complete address); the worker opens it
  // when no other request is out. Any thread.
  void AddFromWebRequest(const std::string& url, bool clearCart);
  // Requests queued and not yet opened.
  size_t PendingRequests() const;

  // Lifting the hold wakes the worker.
  void SetHeld(bool held);
  bool IsHeld() const { return Held.load(); }

  // ---- the panel list's side ----
  bool Start() override;
  // The base's end on the worker's own thread; also wakes an idle worker.
  void Delete() override;
  // value: non-zero empties the user's cart after each later reply.
  void SendToExpander(const std::string& text, int value) override { AddFromWebRequest(text, value != 0); }
  void StopAndDelete() override { CGDIThread::StopAndDelete(); }
  void Wake() override;
  uint8_t Flags() const { return flags_.load(); }
  const KUID& CurrentKUID() const { return currentKUID_; }
  // Transfers open now (search and cart).
  int OpenTransfers() const { return (searchTransfer_ ? 1 : 0) + (cartTransfer_ ? 1 : 0); }

  void SingleStep() override;
  // The step without its pause; answers the pause it asks for in milliseconds, or
  // kWaitForWork when no request, row or transfer waits for the worker.
  uint32_t Step();
  // The worker's end on its own thread: drops what it had not done (see DropWork).
  int ExitInstance() override;

  // The search page's address for a KUID.
  std::string SearchAddress(const KUID& kuid) const;
  std::string CartEmptyAddress() const;

 private:
  void LookUpOnWeb(const KUID& kuid);
  // `hint`: the row's position when it was chosen, tried before the list's tables.
  void LookUpLocally(const KUID& kuid, int hint);
  bool OpenSearch(const std::string& address);
  // Answers the pause asked for.
  uint32_t ProcessReply();
  bool ResultCheck(const std::vector<DependencyRecord>& records);
  // forRow: the records were found for the row being looked up (currentKUID), and go below it.
  void AddRecords(bool forRow, const std::vector<DependencyRecord>& records);
  // underRow: the asset goes below the topmost row above the row being looked up, and not at
  // all when that row left the list.
  void AddOneAsset(bool underRow, const URI& path, const URI& banner, const KUID& kuid, int32_t size,
                   const std::string& name);
  // The row being looked up (currentKUID), found again; null when it left the list. Under the
  // lists' lock: no row pointer is kept across the lock's release.
  CContentLabelItem* CurrentRow() const;
  void CloseSearch();
  // Drops the queued requests and closes the open transfers (a running one is aborted), and
  // logs one line saying how many requests were dropped and transfers cancelled: always at the
  // thread's end (`always`), else only when anything was left (a worker never started).
  void DropWork(bool always);
  // The row being looked up (currentKUID) could not be: it shows so, and waits for a retry.
  void MarkLookupFailed();
  // The position of the row of exactly `kuid`, -1 when none; `hint`, a position the row
  // stood at, is tried first.
  int IndexOfKUID(const KUID& kuid, int hint = -1) const;

  PanelWorkerHost& host_;
  Transfers& transfers_;
  PanelAssetLookups& lookups_;
  std::string serviceHost_;
  std::atomic<AssetListControl*> list_{nullptr};
  std::atomic<uint8_t> flags_{0};
  Transfer* cartTransfer_ = nullptr;
  Transfer* searchTransfer_ = nullptr;
  KUID currentKUID_;

  struct WebRequest {
    std::string url;
    bool clearCart = false;
  };
  mutable std::mutex requestsLock_;
  std::deque<WebRequest> requests_;
  // Set (auto-reset) by Wake; an idle worker waits on it and on the stop event.
  platform::Handle wakeEvent_;
  // Set by Wake: a row before the list's look-up mark may wait now, so once no row after the mark
  // waits, the rows are read from the first.
  std::atomic<bool> readFromFirst_{true};
};

}  // namespace gantrel
