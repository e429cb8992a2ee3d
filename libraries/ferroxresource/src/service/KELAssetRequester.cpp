/*
 * Runs at most one query download at a time for asset details and remembers which assets were
 * asked for. Request starts a query, and a later TakeFinishedQuery hands the finished task to its
 * caller, which frees the slot for the next one. One mutex guards the shared tasks and request
 * records.
 */
#include "service/KELAssetRequester.h"

#include <cstdio>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "service/KELDownloadService.h"
#include "values/VersionData.h"

KELAssetRequester::KELAssetRequester(const char* pathFormat) : m_pathFormat(pathFormat) {}

KELAssetRequester::~KELAssetRequester() = default;

// Packs the user id into the upper 32 bits and the content id into the lower. The unsigned cast
// stops a negative content id from sign-extending over the user id: ids 1 and -1 give 0x1FFFFFFFF.
KELAssetRequester::Key KELAssetRequester::KeyOf(const KUID& kuid) {
  return {(static_cast<int64_t>(kuid.userid) << 32) | static_cast<uint32_t>(kuid.contentid),
          static_cast<int32_t>(kuid.version)};
}

void KELAssetRequester::Request(const KUID& kuid) {
  DownloadManager* manager = gDownloadManager;
  if (!manager || kuid.userid < 0) return;
  const float now = gRunningTime;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queryTask || kuid == m_lastRequested || m_requested.count(KeyOf(kuid)) ||
        !(now > m_lastRequestTime + kRequestInterval))
      return;
  }
  const Brov::String shortText = kuid.GetShortString(':');
  char pathAndQuery[256];
  std::snprintf(pathAndQuery, sizeof pathAndQuery, m_pathFormat, static_cast<const char*>(shortText));
  URI uri;
  if (!KELDownloadServiceURI(pathAndQuery, uri)) return;
  // The lock was released while the address was built, so another thread may have started a query;
  // hence the second test. Recording the asset only now leaves it requestable if no address could
  // be formed.
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_queryTask) return;
  m_lastRequested = kuid;
  m_queryTask = manager->OpenDownload(uri, 0);
  m_lastRequestTime = now;
  m_requested.insert(KeyOf(kuid));
}

// Detaches the tasks under the lock and closes them after releasing it. Clearing the records lets
// the same assets be requested again, though the request interval still applies.
void KELAssetRequester::Reset() {
  DownloadTask* query = nullptr;
  DownloadTask* image = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    std::swap(query, m_queryTask);
    std::swap(image, m_imageTask);
    m_lastRequested = KUID();
    m_pendingKUID = KUID();
    m_requested.clear();
  }
  if (DownloadManager* manager = gDownloadManager) {
    if (query) manager->CloseDownload(query);
    if (image) manager->CloseDownload(image);
  }
}

// Returns null while a query is running or absent. Otherwise ownership passes to the caller, who
// must close the download.
DownloadTask* KELAssetRequester::TakeFinishedQuery() {
  std::lock_guard<std::mutex> guard(m_lock);
  DownloadTask* query = nullptr;
  if (m_queryTask && m_queryTask->IsDone()) std::swap(query, m_queryTask);
  return query;
}

DownloadTask* KELAssetRequester::GetQueryTask() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queryTask;
}

DownloadTask* KELAssetRequester::GetImageTask() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_imageTask;
}

KUID KELAssetRequester::GetLastRequested() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lastRequested;
}

bool KELAssetRequester::WasRequested(const KUID& kuid) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requested.count(KeyOf(kuid)) != 0;
}
