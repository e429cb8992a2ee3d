/*
 * Keeps the downloads of the process in two lists: tasks in use or still running, and finished
 * ones kept for reuse. Opening an address raises the count of a task that fits or makes a new one;
 * closing lowers it, and Idle later moves an unreferenced task to the kept list or destroys it.
 * The same object holds the connection pools, the proxies, the cookie jars by host and the cache
 * index, which the tasks' own threads also use. One recursive lock guards all of this. At exit
 * FlushDownloads has to run before the destructor.
 */
#include "DownloadManager.h"

#include <cstdint>

#include "DownloadTask.h"
#include "FTPConnection.h"
#include "HTTPConnection.h"
#include "HTTPCookieJar.h"
#include "NetworkLog.h"
#include "brov/base/Thread.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "text/TextCompare.h"
#include "platform/PathScan.h"

// Set by the constructor and cleared by the destructor. The tasks' threads reach the pools,
// proxies and cookies through it, so it must stay set until the last of them has ended.
DownloadManager* gDownloadManager = nullptr;

namespace {

// Milliseconds that a thread other than the main one sleeps in WaitIdle.
constexpr uint32_t kWaitStep = 100;

// Widens a pointer to the type that "%llx" expects, since NetworkLog's arguments are checked
// against its format.
unsigned long long PointerValue(const void* pointer) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

// Log lines use this form of an address because it leaves out passwords.
std::string Display(const URI& uri) { return NetworkLogSafeTarget(uri.GetDisplayString().Text()); }

// The folder above path (a trailing separator ignored); empty when there is none.
std::string ParentOf(std::string path) {
  while (path.size() > 1 && platform::EndsWithSeparator(path)) path.pop_back();
  // "/data/cache/internet/" gives "/data/cache", "/data" gives "/", and "data" gives an empty
  // string. "/" gives itself, which callers that climb upwards must allow for.
  const size_t slash = platform::FindLastSeparator(path);
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Makes every missing folder of path.
void MakeFolders(const std::string& path) {
  // Works from the top down by calling itself for the parent first, since a folder can be made
  // only inside an existing one. An existing folder or an empty path ends the climb.
  if (path.empty() || platform::IsDirectory(path.c_str())) return;
  const std::string parent = ParentOf(path);
  // The root is its own parent, so without the comparison a root that is not seen as a folder
  // would recurse without end.
  if (!parent.empty() && parent != path) MakeFolders(parent);
  platform::MakeDirectory(path.c_str());
}

}  // namespace

// Made at first use and never deleted, so threads and static destructors that run late in the exit
// still find a valid lock.
FerroxRecursiveLock& DownloadManagerLock() {
  static FerroxRecursiveLock* lock = new FerroxRecursiveLock;
  return *lock;
}

// The folders are made and the global pointer is set before LoadCache runs. A null folder counts
// as an empty one.
DownloadManager::DownloadManager(const char* cacheFolder) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  m_cacheFolder = cacheFolder ? cacheFolder : "";
  while (m_cacheFolder.size() > 1 && platform::EndsWithSeparator(m_cacheFolder))
    m_cacheFolder.pop_back();
  // The cache folder is "cache/internet" below the data root.
  m_dataRoot = ParentOf(ParentOf(m_cacheFolder));
  MakeFolders(m_cacheFolder);
  gDownloadManager = this;
  LoadCache();
}

// Tasks still listed are reported but not destroyed here; FlushDownloads is what empties both
// lists.
DownloadManager::~DownloadManager() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  if (!m_tasks.empty()) NetworkLog("~DownloadManager> tasks remain");
  if (!m_cachedTasks.empty()) NetworkLog("~DownloadManager> cachedTasks remain");
  WriteCacheFile();
  for (HTTPCookieJar* jar : m_cookies) delete jar;
  m_cookies.clear();
  for (HTTPConnection* connection : m_httpPool) delete connection;
  for (FTPConnection* connection : m_ftpPool) delete connection;
  m_httpPool.clear();
  m_ftpPool.clear();
  if (gDownloadManager == this) gDownloadManager = nullptr;
}

// The caller holds the manager's lock and must raise the count itself before releasing it. With
// usableOnly false, failed and cancelled tasks are found too.
DownloadTask* DownloadManager::FindTask(std::vector<DownloadTask*>& list, const URI& uri, bool usableOnly) {
  for (DownloadTask* task : list) {
    // A task whose cached result was removed is never handed out again.
    if (task->GetRequestedURI() != uri || task->m_cacheDropped.load()) continue;
    // A cancelled task, or one that failed with an error code, has no result to share.
    if (usableOnly &&
        (task->IsCancelled() || (task->GetState() == DownloadTask::kStateFailed && task->m_error.load() != 0))) {
      continue;
    }
    // A task opened not to be kept and released by all its holders is only waiting for the idle
    // step to retire it; its reply was that caller's, and a new open asks afresh.
    if (usableOnly && task->m_refCount == 0 && (task->GetOptions() & DownloadTask::kOptionDoNotKeep)) continue;
    return task;
  }
  return nullptr;
}

// Looks first among the kept results, then among the current tasks, and makes a new task last. A
// caller that asks for kOptionDoNotKeep skips the kept results. Each returned task must be given
// back with one CloseDownload.
DownloadTask* DownloadManager::OpenDownload(const URI& uri, uint32_t options) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  if (!(options & DownloadTask::kOptionDoNotKeep)) {
    for (size_t i = 0; i < m_cachedTasks.size(); ++i) {
      DownloadTask* task = m_cachedTasks[i];
      if (task->GetRequestedURI() != uri) continue;
      m_cachedTasks.erase(m_cachedTasks.begin() + static_cast<std::ptrdiff_t>(i));
      // Kept tasks have a count of 0, so this goes from 0 to 1. Being back in m_tasks lets Idle
      // retire the task again after it is closed.
      const int32_t before = task->m_refCount++;
      m_tasks.push_back(task);
      NetworkLog("OpenDownload> cached task=0x%llx  refCount= %d -> %d", PointerValue(task), before,
                 task->m_refCount);
      return task;
    }
  }
  // A running or finished task is shared; a failed or cancelled one is passed over, and a
  // new one made beside it (it leaves the list once unreferenced).
  DownloadTask* task = FindTask(m_tasks, uri, true);
  if (task) {
    const int32_t before = task->m_refCount++;
    NetworkLog("OpenDownload> current task=0x%llx; refCount= %d -> %d; uri='%s'", PointerValue(task), before,
               task->m_refCount, Display(uri).c_str());
    return task;
  }
  // The constructor already starts the thread, so the transfer can be under way before the task is
  // listed. The held lock stops another caller from opening a second task for the address in
  // between.
  task = new DownloadTask(uri, nullptr, options);
  m_tasks.push_back(task);
  NetworkLog("OpenDownload> new task=0x%llx; refCount=%d; uri='%s'", PointerValue(task), task->m_refCount,
             Display(uri).c_str());
  return task;
}

void DownloadManager::CacheDownload(const URI& uri) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  // Failed and cancelled tasks count here as well, so a failed prefetch is not repeated until Idle
  // has removed its task.
  if (FindTask(m_cachedTasks, uri, false) || FindTask(m_tasks, uri, false)) return;
  auto* task = new DownloadTask(uri, nullptr, 0);
  // Nobody holds a prefetched task, so no CloseDownload follows. Idle may file it as soon as its
  // thread ends.
  task->m_refCount = 0;
  m_tasks.push_back(task);
  NetworkLog("CacheDownload> new task=0x%llx  refCount= %d", PointerValue(task), task->m_refCount);
}

DownloadTask* DownloadManager::OpenPostCall(const URI& uri, const TagContainer& postData) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  // No list is searched: every call makes its own task, even for an address that is already open,
  // because the reply belongs to the data posted.
  auto* task = new DownloadTask(uri, &postData, DownloadTask::kOptionBypassCache);
  m_tasks.push_back(task);
  NetworkLog("OpenPostCall> new task=0x%llx  refCount= %d", PointerValue(task), task->m_refCount);
  return task;
}

// Gives back one reference; null is ignored. The task is not destroyed here but by a later Idle,
// once its thread has ended.
void DownloadManager::CloseDownload(DownloadTask* task) {
  if (!task) return;
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  // An extra close is logged and dropped, which keeps the count from going below zero and Idle's
  // test for 0 valid.
  if (task->m_refCount <= 0) {
    NetworkLog("DownloadManager::CloseDownload> refCount is already zero");
    return;
  }
  const int32_t before = task->m_refCount--;
  NetworkLog("CloseDownload> task=0x%llx  refCount= %d -> %d", PointerValue(task), before, task->m_refCount);
  // Abort ends only transfers in kStateNoCache or kStateResume. A download meant for the cache
  // runs on without holders, and Idle then keeps its result.
  if (task->m_refCount == 0) task->Abort();
}

// Kill waits for the task's thread and deletes the task. Take the task out of its list first, and
// do not hold the manager's lock while the thread may still run.
void DownloadManager::DestroyTask(DownloadTask* task) { task->Kill(); }

void DownloadManager::Idle() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  // No step forward after an erase: the next task has moved into place i.
  for (size_t i = 0; i < m_tasks.size();) {
    DownloadTask* task = m_tasks[i];
    // Only a task whose thread has ended is retired: destroying it never waits here, where
    // its thread could need this lock.
    if (task->m_refCount != 0 || task->IsAlive()) {
      ++i;
      continue;
    }
    m_tasks.erase(m_tasks.begin() + static_cast<std::ptrdiff_t>(i));
    // Both null arguments make this a plain question whether the download is done.
    if (task->GetDownloadedFile(nullptr, nullptr) && !(task->GetOptions() & DownloadTask::kOptionDoNotKeep) &&
        !task->m_cacheDropped.load()) {
      task->m_fromCache = true;
      m_cachedTasks.push_back(task);
      continue;
    }
    NetworkLog("DownloadManager::Idle> killing failed/cancelled task 0x%llx", PointerValue(task));
    // This reference points into the task, so its use has to come before DestroyTask.
    const URI& requested = task->GetRequestedURI();
    // The entry of an unfinished FTP download stays in the index, since DoFTP can resume from the
    // file size recorded there.
    if (CompareTextNoCase(requested.scheme, "ftp") != 0) {
      RemoveCacheEntry(requested, Brov::File::Path::GetFileName(task->GetLocalPath()));
    }
    DestroyTask(task);
  }
  // At most one kept task goes per call, the one filed longest ago. With three too many, three
  // calls are needed to get back to the limit.
  if (m_cachedTasks.size() > kMaxCachedTasks) {
    DownloadTask* task = m_cachedTasks.front();
    m_cachedTasks.erase(m_cachedTasks.begin());
    NetworkLog("DownloadManager::Idle> killing cached task 0x%llx", PointerValue(task));
    DestroyTask(task);
  }
  // The cache index's changes go to disk together, once the first has waited a while; a write
  // that fails is tried again after as long.
  const uint64_t now = platform::MonotonicNanoseconds();
  if (m_cacheIndexChanged && now - m_cacheChangedSince >= kCacheWriteDelayNs && !WriteCacheFile())
    m_cacheChangedSince = now;
}

// Meant for loops that wait on a download. Only the main thread does the idle work here; another
// thread just sleeps a step, leaving the retiring of tasks to the main one.
void DownloadManager::WaitIdle() {
  if (Brov::Thread::GetCurrentId() == Brov::Thread::GetMainThreadId()) {
    Idle();
  } else {
    platform::SleepMilliseconds(kWaitStep);
  }
}

// The caller must not hold the manager's lock: it is recursive, so the single unlock below would
// leave it held while Kill waits for a thread that needs it.
void DownloadManager::FlushDownloads() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  // Every transfer is ended, state-0 downloads included: the program is leaving.
  for (DownloadTask* task : m_tasks) task->CancelTransfer();
  // The front is taken afresh each round, because the lists can change while the lock is released.
  for (std::vector<DownloadTask*>* list : {&m_tasks, &m_cachedTasks}) {
    while (!list->empty()) {
      DownloadTask* task = list->front();
      list->erase(list->begin());
      NetworkLog(list == &m_tasks ? "DownloadManager::FlushDownloads> killing task 0x%llx"
                                  : "DownloadManager::FlushDownloads> killing cached task 0x%llx",
                 PointerValue(task));
      // The task's thread may need the lock to finish.
      guard.Unlock();
      // The count is dropped whoever still holds the task; pointers kept by callers are invalid
      // after this.
      task->m_refCount = 0;
      DestroyTask(task);
      guard.Lock();
    }
  }
  // Index and pools come after the tasks, since a thread that is ending can still store an entry
  // or return its connection to a pool.
  WriteCacheFile();
  for (HTTPConnection* connection : m_httpPool) delete connection;
  for (FTPConnection* connection : m_ftpPool) delete connection;
  m_httpPool.clear();
  m_ftpPool.clear();
  NetworkLog("DownloadManager::FlushDownloads> all downloads aborted");
}

// A null or empty host means direct connections. Transfers read the setting when they look for a
// connection, so one that already has its connection is not affected.
void DownloadManager::SetHTTPProxy(const char* host, uint16_t port) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  m_httpProxyHost = host ? host : "";
  m_httpProxyPort = port;
}

void DownloadManager::SetFTPProxy(const char* host, uint16_t port) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  m_ftpProxyHost = host ? host : "";
  m_ftpProxyPort = port;
}

// Returned as a copy, because the tasks' threads ask for it while another thread may be setting
// it.
std::string DownloadManager::GetHTTPProxyHost() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_httpProxyHost;
}

uint16_t DownloadManager::GetHTTPProxyPort() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_httpProxyPort;
}

std::string DownloadManager::GetFTPProxyHost() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_ftpProxyHost;
}

uint16_t DownloadManager::GetFTPProxyPort() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_ftpProxyPort;
}

// Fills the connection with the jar stored for its host, compared without case. False leaves it as
// it was, which DoHTTPS takes as a sign that a log-in is needed.
bool DownloadManager::GetCookies(HTTPCookieJar& connection) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  for (HTTPCookieJar* jar : m_cookies) {
    if (CompareTextNoCase(jar->GetHost(), connection.GetHost()) == 0) {
      connection.Copy(*jar);
      return true;
    }
  }
  return false;
}

// Keeps one jar per host: a known host's jar is overwritten, a new host gets a new jar owned by
// the manager until ClearCookies or the destructor.
void DownloadManager::SetCookies(const HTTPCookieJar& connection) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  for (HTTPCookieJar* jar : m_cookies) {
    if (CompareTextNoCase(jar->GetHost(), connection.GetHost()) == 0) {
      jar->Copy(connection);
      return;
    }
  }
  auto* jar = new HTTPCookieJar;
  jar->Copy(connection);
  m_cookies.push_back(jar);
}

// Without jars GetCookies fails, so the next HTTPS transfer to a community host logs in again.
void DownloadManager::ClearCookies() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  for (HTTPCookieJar* jar : m_cookies) delete jar;
  m_cookies.clear();
}

// Counts tasks without holders too, until Idle has retired them.
size_t DownloadManager::GetTaskCount() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_tasks.size();
}

size_t DownloadManager::GetCachedTaskCount() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_cachedTasks.size();
}

size_t DownloadManager::GetPooledHTTPCount() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_httpPool.size();
}

size_t DownloadManager::GetPooledFTPCount() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_ftpPool.size();
}

// Copied under the lock, since running tasks store entries in the index.
TagContainer DownloadManager::GetCacheIndex() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  TagContainer copy;
  copy.CopyFrom(m_cacheIndex);
  return copy;
}
