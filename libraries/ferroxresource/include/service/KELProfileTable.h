#pragma once
// KELProfileTable: the author table of the process (one instance) with the requests that fill
// it: an author name asked for an unknown user id queues a profile request, and the idle step
// sends the queued requests to the download service one at a time and binds the names that
// come back. Only the entries are stored, inside the index file; the queues start empty.
#include <cstdint>
#include <deque>
#include <set>

#include "brov/base/PString.h"
#include "index/KELIndexFileTable.h"
#include "search/KELAuthorTable.h"

class DownloadTask;

class KELProfileTable : public KELAuthorTable, public KELIndexFileTable {
 public:
  // Request queue length beyond which the oldest id is dropped before another is queued.
  static constexpr size_t kMaxQueued = 32;
  // Profile entries taken from one reply at most.
  static constexpr int kMaxReplyEntries = 16;
  // Longest profile name bound from a reply.
  static constexpr size_t kMaxNameLength = 255;

  ~KELProfileTable() override;

  // "-" for 0, "unknown" for -2, the maker's name for other negative ids, the bound name, else
  // "#<id>" (and the id is queued for a request once).
  Brov::PString GetAuthorName(int32_t userID);
  // One step of the requests (nothing without a download manager).
  void Idle();

  bool Read(TStream& stream) override;
  void Write(TStream& stream) override;
  // Entries, queues and sets emptied; a request in flight closed.
  void Clear() override;

  // For inspection.
  std::deque<int32_t> GetRequestQueue() const;
  bool IsRequested(int32_t userID) const;
  DownloadTask* GetRequest() const;

 protected:
  void OnBound(int32_t profileID, int32_t userID) override;

 private:
  void BindReply(const char* path);

  std::deque<int32_t> m_profileQueue;  // profile ids waiting (nothing fills it yet)
  std::deque<int32_t> m_requestQueue;
  std::set<int32_t> m_requested;
  std::set<int32_t> m_queuedProfiles;
  DownloadTask* m_request = nullptr;
};

// The process's table.
KELProfileTable& KELGetProfileTable();
