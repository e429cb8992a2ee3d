/*
 * Turns user ids into author names, and asks the download service for the names it does not hold.
 * GetAuthorName answers at once, with a placeholder if need be, and queues the id; repeated calls
 * of Idle open one request at a time, bind its reply and close it. Read and Write move the
 * entries, not the queues, from and to a stream. The entries, queues and running request are
 * shared under m_lock, which Idle and Clear let go before they call the download manager, except
 * when Idle drops a surplus task.
 */
#include "service/KELProfileTable.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "files/TStream.h"
#include "log/FerroxLog.h"
#include "service/KELDownloadService.h"

namespace {

constexpr const char* kProfilePath = "/games/gamefiles/ferrox/scripts/profile_details.php?SearchCriteria=%d";
constexpr uint32_t kProfileTableVersion = 0;
// A stored entry: a text (four bytes at least) and two numbers.
constexpr uint32_t kSmallestEntry = 12;

void Erase(std::deque<int32_t>& queue, int32_t value) {
  queue.erase(std::remove(queue.begin(), queue.end(), value), queue.end());
}

}  // namespace

KELProfileTable::~KELProfileTable() = default;

KELProfileTable& KELGetProfileTable() {
  static KELProfileTable* table = new KELProfileTable();  // the index may write it at exit
  return *table;
}

// Zero and negative ids get fixed texts and are never queued. An unknown positive id gives "#" and
// its number, 42 becoming "#42", until a name is bound.
Brov::PString KELProfileTable::GetAuthorName(int32_t userID) {
  if (userID == 0) return Brov::PString("-");
  if (userID == -2) return Brov::PString("unknown");
  if (userID < 0) return Brov::PString("Velquin");
  std::lock_guard<std::mutex> guard(m_lock);
  if (const KELAuthorEntry* entry = FindUser(userID)) return Brov::PString(entry->name.c_str());
  if (!m_requested.count(userID)) {
    // The oldest waiting id makes room and leaves m_requested too, so that a later call can queue
    // it again. An id that Idle has taken from the queue stays in m_requested, which keeps it from
    // being asked for twice while its reply is awaited.
    if (m_requestQueue.size() > kMaxQueued) {
      m_requested.erase(m_requestQueue.front());
      m_requestQueue.pop_front();
    }
    if (std::find(m_requestQueue.begin(), m_requestQueue.end(), userID) == m_requestQueue.end())
      m_requestQueue.push_back(userID);
    m_requested.insert(userID);
  }
  char text[16];
  std::snprintf(text, sizeof text, "#%d", userID);
  return Brov::PString(text);
}

// Drops both ids from the queues and their sets, as nothing is left to ask. It takes no lock, so
// the caller must hold m_lock.
void KELProfileTable::OnBound(int32_t profileID, int32_t userID) {
  Erase(m_profileQueue, profileID);
  m_queuedProfiles.erase(profileID);
  Erase(m_requestQueue, userID);
  m_requested.erase(userID);
}

void KELProfileTable::Idle() {
  DownloadManager* manager = gDownloadManager;
  if (!manager) return;
  DownloadTask* done = nullptr;
  int32_t next = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_request) {
      if (!m_request->IsDone()) return;
      // Taking the task out under the lock makes this call its sole closer: a Clear that runs
      // meanwhile finds no request to close. The next request waits for a later call.
      done = m_request;
      m_request = nullptr;
    } else {
      if (m_requestQueue.empty()) return;
      next = m_requestQueue.front();
      m_requestQueue.pop_front();
    }
  }
  if (done) {
    char path[DownloadTask::kPathSize];
    if (done->GetDownloadedFile(path, nullptr)) BindReply(path);
    manager->CloseDownload(done);
    return;
  }
  char pathAndQuery[128];
  std::snprintf(pathAndQuery, sizeof pathAndQuery, kProfilePath, next);
  URI uri;
  if (!KELDownloadServiceURI(pathAndQuery, uri)) {
    FerroxLog("KELProfileTable::Idle> no download service host");
    return;
  }
  DownloadTask* task = manager->OpenDownload(uri, 0);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_request) {
    // Cleared and asked again meanwhile: one request at a time.
    manager->CloseDownload(task);
    return;
  }
  m_request = task;
}

// A reply-wide "error" binds nothing, while a bad entry is skipped on its own and the rest still
// bind.
void KELProfileTable::BindReply(const char* path) {
  TagContainer reply;
  if (!KELReadServiceReply(path, reply) || reply.HasSubTag("error")) return;
  const int count = std::min(reply.GetSubTagCount(), kMaxReplyEntries);
  for (int i = 0; i < count; ++i) {
    const TagContainer entry = reply.GetSubContainerAt(i);
    if (!entry.IsValid() || !KELReplyText(entry, "result").empty()) continue;
    const std::string name = KELReplyText(entry, "username");
    if (name.size() > kMaxNameLength) {
      FerroxLog("KELProfileTable::Idle> profile name too long; not bound");
      continue;
    }
    BindProfileName(entry.GetInt("profileid", 0), name.c_str(), entry.GetInt("userid", 0));
  }
}

bool KELProfileTable::Read(TStream& stream) {
  Clear();
  const uint32_t end = stream.GetLength();
  uint32_t version = 1, count = 0;
  stream.ReadUInt(version);
  stream.ReadUInt(count);
  // The count is held against the bytes left before anything is reserved: with 30 left, two
  // entries of 12 can fit and a count of 3 is refused.
  if (stream.HadShortRead() || version != kProfileTableVersion || count > KELBytesLeft(stream, end) / kSmallestEntry)
    return false;
  // Entries gather here first, so a failure halfway leaves the table empty, as Clear left it, and
  // not half filled.
  std::vector<KELAuthorEntry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    KELAuthorEntry entry;
    if (!KELReadIndexText(stream, end, entry.name)) return false;
    stream.ReadInt(entry.profileID);
    stream.ReadInt(entry.userID);
    if (stream.HadShortRead() || entry.profileID == -1 || (entry.name.empty() && entry.userID == -1)) return false;
    entries.push_back(std::move(entry));
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries = std::move(entries);
  EntriesChanged();
  return true;
}

void KELProfileTable::Write(TStream& stream) {
  std::lock_guard<std::mutex> guard(m_lock);
  stream.WriteUInt(kProfileTableVersion);
  stream.WriteUInt(static_cast<uint32_t>(m_entries.size()));
  for (const KELAuthorEntry& entry : m_entries) {
    KELWriteIndexText(stream, entry.name.c_str());
    stream.WriteInt(entry.profileID);
    stream.WriteInt(entry.userID);
  }
}

void KELProfileTable::Clear() {
  DownloadTask* request = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
    EntriesChanged();
    m_profileQueue.clear();
    m_requestQueue.clear();
    m_requested.clear();
    m_queuedProfiles.clear();
    std::swap(request, m_request);
  }
  if (request && gDownloadManager) gDownloadManager->CloseDownload(request);
}

std::deque<int32_t> KELProfileTable::GetRequestQueue() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requestQueue;
}

bool KELProfileTable::IsRequested(int32_t userID) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requested.count(userID) != 0;
}

DownloadTask* KELProfileTable::GetRequest() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_request;
}
