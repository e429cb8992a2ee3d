#pragma once
// KELAssetRequester: asks the download service about assets that are not installed, one query
// at a time, at most one every three seconds of running time, and never twice for one asset
// until Reset (every clear of the index). The description and thumbnail requesters build on it
// with what they do with a reply.
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "values/KUID.h"

class DownloadTask;

class KELAssetRequester {
 public:
  // Running-time seconds that must pass between two queries.
  static constexpr float kRequestInterval = 3.0f;

  // pathFormat: the service's path and query with one "%s" for the KUID's short text.
  explicit KELAssetRequester(const char* pathFormat);
  virtual ~KELAssetRequester();
  KELAssetRequester(const KELAssetRequester&) = delete;
  KELAssetRequester& operator=(const KELAssetRequester&) = delete;

  // Starts a query for the asset unless one runs, it is too soon, the KUID is local or null,
  // or it was asked for already.
  void Request(const KUID& kuid);
  // Finishes a query (nothing without a download manager).
  virtual void Idle() = 0;
  // Closes the transfers and forgets what was asked.
  void Reset();

  // For inspection.
  DownloadTask* GetQueryTask() const;
  DownloadTask* GetImageTask() const;
  KUID GetLastRequested() const;
  bool WasRequested(const KUID& kuid) const;

 protected:
  // Takes a finished query out of the requester (null while none or still running).
  DownloadTask* TakeFinishedQuery();

  mutable std::mutex m_lock;
  DownloadTask* m_imageTask = nullptr;
  KUID m_pendingKUID;
  DownloadTask* m_queryTask = nullptr;
  KUID m_lastRequested;
  float m_lastRequestTime = 0.0f;

 private:
  using Key = std::pair<int64_t, int32_t>;
  static Key KeyOf(const KUID& kuid);

  const char* m_pathFormat;
  std::set<Key> m_requested;
};
