#pragma once
// DownloadManager: the one owner of every download task. It finds a running or finished task
// again by its address, so one address is transferred once; keeps finished tasks for reuse;
// pools idle FTP and HTTP connections per host; stores cookie jars per host; holds the proxy
// settings; and keeps the internet cache's index ("cache/internet" with "cachefile.txt").
//
// One recursive lock (DownloadManagerLock) guards all of it and every task's reference count;
// it is taken before a task's lock.
#include <cstdint>
#include <string>
#include <vector>

#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "tags/TagContainer.h"
#include "text/URI.h"
#include "threads/FerroxLock.h"

class DownloadTask;
class FTPConnection;
class HTTPConnection;
class HTTPCookieJar;

class DownloadManager {
 public:
  // Finished tasks kept for reuse; one more drops the oldest at the next Idle.
  static constexpr size_t kMaxCachedTasks = 100;
  // Idle HTTP connections beyond which a request that finds no match drops the oldest.
  static constexpr size_t kMaxPooledHTTP = 10;
  static constexpr size_t kMaxPooledFTP = 4;
  // A changed cache index is written by the idle step once the first unsaved change is this old
  // (and always by FlushDownloads and the destructor), so a burst of downloads writes it once.
  static constexpr uint64_t kCacheWriteDelayNs = 2000000000ull;
  // Index entries older than these (seconds since "datedownloaded") go at start-up.
  static constexpr int64_t kKeepFinished = 2592000;
  static constexpr int64_t kKeepShort = 86400;
  // An index file larger than this is not read (the cache starts empty).
  static constexpr uint64_t kMaxIndexBytes = 64u * 1024 * 1024;
  // Longest index key the text form reads back whole.
  static constexpr size_t kMaxKeyLength = 511;

  // Creates the folder when missing and loads its index. The manager becomes the process's.
  explicit DownloadManager(const char* cacheFolder);
  // Saves the index. FlushDownloads has emptied the lists before.
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // A task for the address with one more reference: a kept finished one (unless options bit
  // 1), a running one, or a new one. A failed or cancelled task is passed over.
  DownloadTask* OpenDownload(const URI& uri, uint32_t options);
  // Starts a download nobody references unless one exists for the address (a prefetch).
  void CacheDownload(const URI& uri);
  // Always a new task (options 1) posting the container's fields and files.
  DownloadTask* OpenPostCall(const URI& uri, const TagContainer& postData);
  // Drops one reference; the last one aborts a task in state 1 or 2.
  void CloseDownload(DownloadTask* task);
  // Retires unreferenced tasks whose thread has ended; drops the oldest kept task beyond 100;
  // writes the cache index when its changes have waited long enough.
  void Idle();
  // One step of a waiting loop: Idle on the main thread, else a 100 ms sleep.
  void WaitIdle();
  // Ends every task and pooled connection, then saves the index (at exit).
  void FlushDownloads();

  void SetHTTPProxy(const char* host, uint16_t port);
  void SetFTPProxy(const char* host, uint16_t port);
  // Copies the stored jar of the connection's jar host into it; false when there is none.
  bool GetCookies(HTTPCookieJar& connection);
  // Stores a copy of the connection's jar under its host.
  void SetCookies(const HTTPCookieJar& connection);
  void ClearCookies();

  // The internet cache. Keys are the address without its password, in lower case.
  void StoreCacheEntry(const URI& uri, const char* localPath, bool finished);
  bool LookupCache(const URI& uri, char* localPath, int32_t& state);
  // Deletes the entry and its file; the index is saved with the next batch. Without expectedFile the tasks that
  // hold the address's result are dropped too (kept ones destroyed, open ones never handed out
  // again), so the next OpenDownload asks the server. With expectedFile (retiring a failed
  // task) only an entry that names that file goes.
  void RemoveCacheEntry(const URI& uri, const char* expectedFile = nullptr);
  uint32_t GetCachedFileSize(const URI& uri);
  // Replaces "cachefile.txt" with the whole index at once.
  bool WriteCacheFile();
  // Writes the index when it holds changes not yet written.
  bool SaveCacheIfChanged();
  bool IsCacheIndexChanged();
  void LoadCache();
  // Writes the bytes to a new "dat" file in the cache folder; uri names it as
  // "file://ferrox/cache/internet/<name>". No index entry is made.
  bool StoreInCache(const void* data, uint32_t length, URI& uri);
  // Whether the address can be indexed (its key is short enough to be read back).
  bool IsCacheable(const URI& uri) const;

  // Proxy values (copies, under the lock).
  std::string GetHTTPProxyHost();
  uint16_t GetHTTPProxyPort();
  std::string GetFTPProxyHost();
  uint16_t GetFTPProxyPort();

  // For inspection.
  size_t GetTaskCount();
  size_t GetCachedTaskCount();
  size_t GetPooledHTTPCount();
  size_t GetPooledFTPCount();
  TagContainer GetCacheIndex();
  const std::string& GetCacheFolder() const { return m_cacheFolder; }
  // The data root the cache folder lives in ("file://ferrox/cache/..." is below it).
  const std::string& GetDataRoot() const { return m_dataRoot; }

 private:
  friend class DownloadTask;

  // The index key of an address; empty when it cannot be indexed.
  static std::string CacheKey(const URI& uri);
  DownloadTask* FindTask(std::vector<DownloadTask*>& list, const URI& uri, bool usableOnly);
  // Destroys the kept tasks of the address (key: its index key, may be empty) and marks the
  // open ones as dropped.
  void DropTasksFor(const URI& uri, const std::string& key);
  void DestroyTask(DownloadTask* task);
  // Notes a change of the cache index for the next write.
  void CacheIndexChanged();

  std::vector<DownloadTask*> m_tasks;
  std::vector<DownloadTask*> m_cachedTasks;
  std::string m_httpProxyHost;
  uint16_t m_httpProxyPort = 0;
  std::string m_ftpProxyHost;
  uint16_t m_ftpProxyPort = 0;
  std::vector<HTTPCookieJar*> m_cookies;
  TagContainer m_cacheIndex;
  bool m_cacheIndexChanged = false;
  uint64_t m_cacheChangedSince = 0;  // monotonic time of the first unsaved change
  std::vector<FTPConnection*> m_ftpPool;
  std::vector<HTTPConnection*> m_httpPool;
  std::string m_cacheFolder;
  std::string m_dataRoot;
};

// The process's manager; null when none exists.
extern DownloadManager* gDownloadManager;
// The manager's lock.
FerroxRecursiveLock& DownloadManagerLock();

// A free path in the cache folder with the extension (none when empty).
bool CreateCacheTempPath(Brov::File::Path& out, const char* extension);
// The extension of an address's path for its local file: the last segment's text after its
// last '.', 1 to 16 letters or digits; else empty.
std::string DownloadExtension(const URI& uri);
