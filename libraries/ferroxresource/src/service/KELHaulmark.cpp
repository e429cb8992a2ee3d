/*
 * Keeps the asset index up to date by downloading lists of assets. RequestAssetUpdate sets a flag,
 * and Idle then starts a search whose reply ParseSearchResults turns into a queue of list
 * addresses. Idle downloads these one at a time, feeds each to the index and removes it from the
 * queue. The queue, last reply timestamp and last update time are saved with the index through
 * Write and Read. All of this state sits in one object behind one mutex, which is not recursive,
 * so helpers that lock must be called without it held.
 */
#include "service/KELHaulmark.h"

#include <algorithm>
#include <mutex>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "brov/base/Time.h"
#include "database/KELDatabase.h"
#include "files/TStream.h"
#include "index/KELIndexFileTable.h"
#include "log/FerroxLog.h"
#include "service/KELDownloadService.h"
#include "text/URI.h"
#include "values/VersionData.h"

namespace {

constexpr const char* kSearchPath = "/games/gamefiles/ferrox/scripts/RecordManager/client.php?LASTRECEIVEDFILE=";

// The client's values. The transfers and flags belong to the idle step (user-interface
// thread); the stored values are also read and written by the index's loader and writer
// threads, hence the lock.
struct Haulmark {
  std::mutex lock;
  DownloadTask* searchTask = nullptr;
  DownloadTask* listTask = nullptr;
  bool updateRequested = false;
  // Earliest running time for the next attempt. Searches and list downloads share it, so a failure
  // of either delays both.
  float retryTime = 0.0f;
  // Set when a search reply is accepted, not when a search starts, so a failed search does not
  // count against the update interval.
  uint64_t lastUpdateTime = 0;
  // Holds the timestamp text of the last accepted reply, which the next search sends back to the
  // service.
  std::string lastReceivedFile;
  // The front is downloaded next. An address stays queued during its download, so an interrupted
  // or failed one is tried again.
  std::vector<URI> queue;
};

Haulmark& State() {
  static Haulmark* state = new Haulmark();  // the index may write it at exit
  return *state;
}

// The returned pointer belongs to keep and is valid only until keep changes or is destroyed.
const char* Display(const URI& uri, Brov::PString& keep) {
  keep = uri.GetDisplayString();
  return keep.Text() ? keep.Text() : "";
}

class HaulmarkTable : public KELIndexFileTable {
 public:
  bool Read(TStream& stream) override { return KELHaulmark::Read(stream); }
  void Write(TStream& stream) override { KELHaulmark::Write(stream); }
  void Clear() override { KELHaulmark::Clear(); }
};

}  // namespace

namespace KELHaulmark {

// Returns true if a search is already running. Otherwise it records the request for Idle and
// returns false; clearing the retry time also lifts a delay left by an earlier failure.
bool RequestAssetUpdate() {
  Haulmark& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.searchTask) return true;
  s.updateRequested = true;
  s.retryTime = 0.0f;
  return false;
}

void BeginAssetUpdateSearch() {
  Haulmark& s = State();
  std::string received;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Cleared before the interval test, so a request that comes too soon is dropped rather than
    // postponed.
    s.updateRequested = false;
    if (Brov::Time::TimeStamp() < s.lastUpdateTime + kUpdateInterval) {
      FerroxLog("KELHaulmark::BeginAssetUpdateSearch> too soon for auto-update");
      return;
    }
    received = s.lastReceivedFile;
  }
  FerroxLog("KELHaulmark::BeginAssetUpdateSearch> starting update");
  DownloadManager* manager = gDownloadManager;
  if (!manager) return;
  // The value goes into the address encoded, so that no byte of it can change the request.
  const Brov::PString escaped = URIEscapeAll(received.c_str());
  const std::string pathAndQuery = std::string(kSearchPath) + (escaped.Text() ? escaped.Text() : "");
  URI uri;
  if (!KELDownloadServiceURI(pathAndQuery.c_str(), uri)) {
    FerroxLog("KELHaulmark::BeginAssetUpdateSearch> no download service address");
    return;
  }
  DownloadTask* task = manager->OpenDownload(uri, DownloadTask::kOptionDoNotKeep);
  std::lock_guard<std::mutex> guard(s.lock);
  // The lock was not held while the download was opened. If another search was stored meanwhile,
  // that one stays and the new task is closed.
  if (s.searchTask) {
    manager->CloseDownload(task);
    return;
  }
  s.searchTask = task;
}

// Advances the update by one step without waiting for transfers: first the search, then the
// finished list, then the start of the next list.
void Idle() {
  DownloadManager* manager = gDownloadManager;
  if (!manager) return;
  KELDatabaseLock databaseLock(true, true);
  // Without the database lock nothing is touched; finished transfers stay in place for a later
  // call.
  if (!databaseLock.IsHeld()) return;
  Haulmark& s = State();
  Brov::PString shown;

  // The update search.
  DownloadTask* search = nullptr;
  bool startSearch = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Swapping the task out makes this call its owner, so Close on another thread cannot close it
    // a second time.
    if (s.searchTask && s.searchTask->IsDone()) std::swap(search, s.searchTask);
    startSearch = !search && !s.searchTask && s.updateRequested && gRunningTime > s.retryTime;
  }
  if (search) {
    char path[DownloadTask::kPathSize];
    Brov::PString name;
    if (search->GetDownloadedFile(path, &name)) {
      // Called without s.lock, which ParseSearchResults takes itself; holding it here would
      // deadlock.
      ParseSearchResults(name.Text() ? name.Text() : "", path);
    } else {
      FerroxLog("KELHaulmark::Idle> Asset update failed '%s'. Retrying in 2 minutes.",
                Display(search->GetRequestedURI(), shown));
      std::lock_guard<std::mutex> guard(s.lock);
      s.retryTime = gRunningTime + kRetryDelay;
      // Starting the search cleared the flag, so it must be set again for the retry to happen.
      s.updateRequested = true;
    }
    manager->CloseDownload(search);
  } else if (startSearch) {
    BeginAssetUpdateSearch();
  }

  // The asset lists.
  DownloadTask* list = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.listTask) {
      // One list at a time: while it is still downloading, nothing further is started.
      if (!s.listTask->IsDone()) return;
      std::swap(list, s.listTask);
    }
  }
  if (list) {
    char path[DownloadTask::kPathSize];
    const URI requested = list->GetRequestedURI();
    if (list->GetDownloadedFile(path, nullptr)) {
      KELDatabaseLock parseLock(true, false);
      FerroxLog("KELHaulmark::Idle> Parsing asset list '%s'.", Display(requested, shown));
      AssetIndex& index = KELGetAssetIndex();
      index.ParseAssetIndexGZIP(path);
      {
        std::lock_guard<std::mutex> guard(s.lock);
        // Searches for the address instead of removing the front, because Read or Clear may have
        // replaced the queue while the download ran.
        auto it = std::find(s.queue.begin(), s.queue.end(), requested);
        if (it != s.queue.end()) s.queue.erase(it);
      }
      index.Touch(1);
    } else {
      FerroxLog("KELHaulmark::Idle> Failed download of '%s'. Retrying in 2 minutes.", Display(requested, shown));
      std::lock_guard<std::mutex> guard(s.lock);
      // The address remains at the front, so this same list is retried before those behind it.
      s.retryTime = gRunningTime + kRetryDelay;
    }
    manager->CloseDownload(list);
  }

  URI next;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.listTask || s.queue.empty() || !(gRunningTime > s.retryTime)) return;
    // Copied under the lock, since the queue may change once it is released.
    next = s.queue.front();
  }
  FerroxLog("KELHaulmark::Idle> Downloading asset list: %s", Display(next, shown));
  DownloadTask* task = manager->OpenDownload(next, 0);
  std::lock_guard<std::mutex> guard(s.lock);
  s.listTask = task;
}

// Takes over the service's answer to a search. A reply that cannot be read, lacks a timestamp or
// has an overlong one changes nothing, so the previous timestamp and update time stay in force.
void ParseSearchResults(const char*, const char* localPath) {
  TagContainer reply;
  const bool read = KELReadServiceReply(localPath, reply);
  const std::string timestamp = read ? KELReplyText(reply, "timestamp") : std::string();
  if (!read || !reply.HasSubTag("timestamp") || timestamp.size() > kMaxTimestampLength) {
    FerroxLog("KELHaulmark::ParseSearchResults> bad data in '%s'", localPath ? localPath : "");
    return;
  }
  Haulmark& s = State();
  const TagContainer files = reply.GetSubContainer("files");
  const int n = files.IsValid() ? files.GetSubTagCount() : 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Uses the local clock, as does the interval test; the reply's own timestamp is kept only as
    // text to send back.
    s.lastUpdateTime = Brov::Time::TimeStamp();
    s.lastReceivedFile = timestamp;
    // Addresses are named "0" to n-1. An unusable one is skipped without giving up the rest.
    for (int i = 0; i < n; ++i) {
      const std::string text = KELReplyText(files, std::to_string(i).c_str());
      URI uri;
      if (!uri.Set(text.c_str()) || !KELIsServiceDownloadURI(uri)) {
        FerroxLog("KELHaulmark::ParseSearchResults> unusable address skipped");
        continue;
      }
      // An address already waiting keeps its place and is not queued twice.
      if (std::find(s.queue.begin(), s.queue.end(), uri) != s.queue.end()) continue;
      if (s.queue.size() >= kMaxQueued) {
        FerroxLog("KELHaulmark::ParseSearchResults> queue full; address dropped");
        continue;
      }
      s.queue.push_back(uri);
    }
  }
  FerroxLog("KELHaulmark::ParseSearchResults> %d files", n);
  KELGetAssetIndex().Touch(1);
}

// Closes running transfers but keeps the queue and stored values, so an interrupted list can be
// downloaded again later.
void Close() {
  Haulmark& s = State();
  DownloadTask* search = nullptr;
  DownloadTask* list = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    std::swap(search, s.searchTask);
    std::swap(list, s.listTask);
  }
  if (DownloadManager* manager = gDownloadManager) {
    if (search) manager->CloseDownload(search);
    if (list) manager->CloseDownload(list);
  }
  FerroxLog("KELHaulmark::Close");
}

// The task still belongs to this client: Idle or Close may close it after the pointer is returned.
DownloadTask* GetUpdateSearchTask() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().searchTask;
}

DownloadTask* GetAssetListTask() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().listTask;
}

// Writes version, timestamp text, update time, count and then the addresses; Read depends on
// exactly this order. The lock is held throughout so that the count agrees with the addresses
// written.
void Write(TStream& stream) {
  Haulmark& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  FerroxLog("KELHaulmark::Write> %d", static_cast<int>(s.queue.size()));
  stream.WriteUInt(kFormatVersion);
  KELWriteIndexText(stream, s.lastReceivedFile.c_str());
  stream.WriteInt64(static_cast<int64_t>(s.lastUpdateTime));
  stream.WriteUInt(static_cast<uint32_t>(s.queue.size()));
  for (const URI& uri : s.queue) {
    const Brov::PString text = uri.GetString();
    KELWriteIndexText(stream, text.Text());
  }
}

// Replaces the stored values from the index file. The queue is emptied first, so every failure
// leaves it empty.
bool Read(TStream& stream) {
  Haulmark& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.queue.clear();
  const uint32_t end = stream.GetLength();
  uint32_t version = 0;
  stream.ReadUInt(version);
  if (stream.HadShortRead()) return false;
  if (version != kFormatVersion) {
    FerroxLog("KELHaulmark::Read> unknown file format version %d", static_cast<int>(version));
    return false;
  }
  std::string received;
  int64_t time = 0;
  uint32_t count = 0;
  if (!KELReadIndexText(stream, end, received)) return false;
  stream.ReadInt64(time);
  stream.ReadUInt(count);
  // Each address takes four bytes at least.
  if (stream.HadShortRead() || count > KELBytesLeft(stream, end) / 4) return false;
  s.lastReceivedFile = received;
  s.lastUpdateTime = static_cast<uint64_t>(time);
  // A future time, for instance after the clock was set back, would hold off updates until that
  // time plus the interval had passed.
  if (s.lastUpdateTime > Brov::Time::TimeStamp()) {
    FerroxLog("KELHaulmark::Read> future-dated timestamp, resetting");
    s.lastUpdateTime = 0;
  }
  FerroxLog("KELHaulmark::Read> queued urls: %d", static_cast<int>(count));
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    if (!KELReadIndexText(stream, end, text)) {
      // Drops the addresses read so far rather than keeping part of a list. The timestamp and
      // update time read above remain.
      s.queue.clear();
      return false;
    }
    URI uri;
    uri.Set(text.c_str());
    s.queue.push_back(uri);
    Brov::PString shown;
    FerroxLog("KELHaulmark::Read> queued url: %s", Display(uri, shown));
  }
  return true;
}

// Forgets the saved values only; running transfers, the request flag and the retry time are left
// alone.
void Clear() {
  Haulmark& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.lastReceivedFile.clear();
  s.lastUpdateTime = 0;
  s.queue.clear();
}

KELIndexFileTable& GetIndexFileTable() {
  // Never deleted, so the reference handed out stays valid through exit.
  static HaulmarkTable* table = new HaulmarkTable();
  return *table;
}

std::string GetLastReceivedFile() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().lastReceivedFile;
}

uint64_t GetLastUpdateTime() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().lastUpdateTime;
}

// Returns text copies made under the lock, so callers can use them while the queue changes.
std::vector<std::string> GetQueue() {
  std::lock_guard<std::mutex> guard(State().lock);
  std::vector<std::string> out;
  for (const URI& uri : State().queue) {
    const Brov::PString text = uri.GetString();
    out.emplace_back(text.Text() ? text.Text() : "");
  }
  return out;
}

bool IsUpdateRequested() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().updateRequested;
}

float GetRetryTime() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().retryTime;
}

}  // namespace KELHaulmark
