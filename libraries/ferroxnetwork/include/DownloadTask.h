#pragma once
// DownloadTask: one transfer of one address into a local file, on a thread of its own: an HTTP
// GET or multipart POST, an FTP download that resumes, an HTTPS request to the community site
// (logging in first when needed), the community log-in itself, or a file the internet cache
// already holds. The download manager creates, shares, polls and retires tasks; callers only
// open a task, poll it and close it.
#include <atomic>
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/base/SyncObject.h"
#include "brov/base/Thread.h"
#include "tags/TagContainer.h"
#include "text/URI.h"

class NetConnection;
class HTTPConnection;
class FTPConnection;
class DownloadManager;

class DownloadTask : public Brov::Thread {
 public:
  // States.
  static constexpr int32_t kStateCache = 0;     // the result goes into the internet cache
  static constexpr int32_t kStateNoCache = 1;   // the transfer bypasses the cache
  static constexpr int32_t kStateResume = 2;    // the cache holds an unfinished earlier download
  static constexpr int32_t kStateDone = 3;
  static constexpr int32_t kStateFailed = 4;
  // Error codes beside the transports' (1 proxy, 2 server, 5 closed, 7 receive).
  static constexpr int32_t kErrorLogin = 3;       // an FTP or community log-in was refused
  static constexpr int32_t kErrorCacheFile = 4;   // the cached file is missing or empty
  static constexpr int32_t kErrorCancelled = 5;
  static constexpr int32_t kErrorGone = 6;        // the connection was gone
  // Options.
  static constexpr uint32_t kOptionBypassCache = 1;
  static constexpr uint32_t kOptionDoNotKeep = 2;
  // Redirects followed per task; one more fails it.
  static constexpr int kMaxRedirects = 10;
  static constexpr int kPathSize = 260;

  // True when the state is 3 or the thread has ended.
  bool IsDone() const;
  // 5 once cancelled; the error in state 4; else 0.
  int32_t GetErrorCode() const;
  // Only in state 3: the local path (kPathSize characters) and the file name; true.
  bool GetDownloadedFile(char* path, Brov::PString* name) const;
  uint32_t GetBytesReceived();
  uint32_t GetTotalSize() const { return m_totalSize.load(); }
  // Received ÷ total, 0 without a total size.
  float GetProgress();
  // Only in states 1 and 2: cancels the transfer. A state-0 download runs on to its end.
  void Abort();

  int32_t GetState() const { return m_state.load(); }
  uint32_t GetOptions() const { return m_options; }
  bool IsCancelled() const { return m_cancelled.load(); }
  bool IsFromCache() const { return m_fromCache.load(); }
  // True while the transfer waits for its turn: as many transfers of its kind as may run at
  // once are running.
  bool IsWaitingForUnit() const { return m_waitingForUnit.load(); }
  int32_t GetRefCount() const { return m_refCount; }
  const URI& GetRequestedURI() const { return m_requestedURI; }
  // A copy of the current address (it changes with redirects).
  URI GetCurrentURI() const;
  const char* GetLocalPath() const { return m_localPath; }

 private:
  friend class DownloadManager;

  DownloadTask(const URI& uri, const TagContainer* postData, uint32_t options);
  ~DownloadTask() override;

  // Cancels whatever the state, waits for the thread and destroys the task.
  void Kill();
  // Cancels whatever the state (shutdown).
  void CancelTransfer();

  static uint32_t ThreadProc(void* argument);
  // Runs the transfer of the current address's scheme, with its semaphore unit.
  void RunTransfer(bool allowLogin);
  void DoHTTP();
  void DoFTP();
  void DoHTTPS();
  void DoFILE();
  void DoSkyrowLogin();
  // Moves the task to a new address; true when a transfer is then to run.
  bool RedirectURI(const URI& uri);
  // Records a redirect for the thread's loop; false once the cap is reached (the task fails).
  bool CountRedirect();
  // Hands the connection to the FTP (kind 1) or HTTP (kind 2) pool.
  void ReleaseConnection(int kind);
  HTTPConnection* GetPooledHTTPConn();
  FTPConnection* GetPooledFTPConn();

  // Attaches a connection under the task lock; a cancelled task aborts it at once.
  void AttachConnection(NetConnection* connection);
  // Detaches the connection, recording its total size.
  NetConnection* DetachConnection();
  // Waits for a unit of the semaphore, giving up when the task is cancelled.
  bool TakeUnit(Brov::Semaphore& semaphore);
  void SetLocalPathFor(const URI& uri);
  void Fail(int32_t error);
  int32_t TransportError(NetConnection* connection) const;

  std::atomic<int32_t> m_state{kStateCache};
  std::atomic<int32_t> m_error{0};
  char m_localPath[kPathSize] = {};
  Brov::PString m_fileName;
  int32_t m_refCount = 1;
  std::atomic<bool> m_cancelled{false};
  Brov::CriticalSection m_lock;
  NetConnection* m_connection = nullptr;
  std::atomic<uint32_t> m_totalSize{0};
  TagContainer m_postData;
  std::atomic<bool> m_fromCache{false};
  std::atomic<bool> m_waitingForUnit{false};
  // The address's cache entry was removed after this task was made: its file is gone (or
  // goes), so the task is never handed to a later open nor kept, and records no entry.
  std::atomic<bool> m_cacheDropped{false};
  uint32_t m_options = 0;
  URI m_requestedURI;
  URI m_currentURI;
  // A redirect the transfer found for the thread's loop.
  bool m_hasRedirect = false;
  URI m_redirect;
  int m_redirectCount = 0;
};
