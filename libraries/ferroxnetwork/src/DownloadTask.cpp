/*
 * Runs one download on its own thread and leaves the result in a local file. The constructor looks
 * the address up in the cache index and starts the thread; ThreadProc then does one transfer per
 * server, following redirects until a result, a refusal or a cancel. Other threads watch the
 * state, error and cancel flag, while m_lock guards the attached connection so that a cancel can
 * interrupt it. The manager's lock guards the current address and the connection pools. A transfer
 * attaches its connection, asks, sets the outcome, and then pools or deletes the connection.
 */
#include "DownloadTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "DownloadManager.h"
#include "FTPConnection.h"
#include "HTTPConnection.h"
#include "NetCancelScope.h"
#include "NetworkLog.h"
#include "NetworkSettings.h"
#include "OnlineManager.h"
#include "SSLTransport.h"
#include "TCPTransport.h"
#include "URIReference.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/SyncLock.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "text/TextCompare.h"

namespace {

// Transfers that may run at once, by kind.
constexpr int kHTTPUnits = 10;
// Counted apart from HTTP, so slow FTP transfers do not hold back the others.
constexpr int kFTPUnits = 5;
// Steps of the waits for a semaphore unit and for the log-in (milliseconds).
constexpr uint32_t kUnitWaitStep = 100;
// A cancelled HTTPS task notices the cancel within about one such step while it waits for the
// log-in.
constexpr uint32_t kLoginPollStep = 100;
// Milliseconds between Kill's checks whether the thread has ended.
constexpr uint32_t kKillPollStep = 20;

// Built at first use and shared by all tasks. Whoever takes a unit through TakeUnit has to unlock
// it after the transfer.
Brov::Semaphore& HTTPSemaphore() {
  static Brov::Semaphore semaphore(kHTTPUnits, kHTTPUnits);
  return semaphore;
}

Brov::Semaphore& FTPSemaphore() {
  static Brov::Semaphore semaphore(kFTPUnits, kFTPUnits);
  return semaphore;
}

// The scheme of an address; empty counts as "http".
bool SchemeIs(const URI& uri, const char* scheme) {
  // An address without a scheme therefore runs as plain HTTP, and matches "http" when a redirect
  // is compared.
  return CompareTextNoCase(uri.scheme[0] ? uri.scheme : "http", scheme) == 0;
}

std::string DisplayURI(const URI& uri) { return NetworkLogSafeTarget(uri.GetDisplayString().Text()); }

// Decides whether a redirect may be asked for on the connection already open. Host names are
// compared without case.
bool SameServer(const URI& a, const URI& b) {
  return CompareTextNoCase(a.host, b.host) == 0 && a.GetPort() == b.GetPort();
}

// Reads the body of an accepted reply. A redirect's body is read only when it is counted and
// not empty, or chunked: "Content-Length: 0" is an empty body, and a body up to the close is
// left unread with the connection marked for closing.
bool ReadResult(HTTPConnection& connection, const char* localPath) {
  // A body left unread would be taken for the start of the next reply: after a redirect with
  // "Content-Length: 120", those 120 bytes must be read before the connection can ask again.
  if (connection.GetStatusClass() != HTTPConnection::kStatusRedirect) return connection.ReadBody(localPath);
  const bool chunked = CompareTextNoCase(connection.GetTransferEncoding(), "chunked") == 0;
  if (chunked || connection.GetContentLength() > 0) return connection.ReadBody(localPath);
  if (!connection.HasContentLength()) connection.SetCloseFlag(true);
  return true;
}

// The address a redirect leads to: its location read at the address that answered it. False
// when the location makes no address a URI can hold.
bool NextLocation(const HTTPConnection& connection, const URI& current, URI& next) {
  // Locations may be relative, so the base has to be the address that was really asked, not the
  // one the task started with.
  if (ResolveURIReference(current, connection.GetLocation().Text(), next)) return true;
  NetworkLog("DownloadTask::RedirectURI> Bad redirect location '%s'",
             NetworkLogSafeTarget(connection.GetLocation().Text()).c_str());
  return false;
}

// Takes out of a pool the first connection that can serve the address: through a proxy every
// connection goes to the proxy, whatever its host; else host (without case) and port must match.
template <class Connection>
Connection* TakePooled(std::vector<Connection*>& pool, bool viaProxy, const URI& uri) {
  // The caller holds the manager's lock. A connection taken out belongs to the caller alone, so no
  // two tasks can use the same one.
  for (size_t i = 0; i < pool.size(); ++i) {
    // Host and port are recorded by TCPTransport; a connection with another transport, or with
    // none, cannot be matched and stays in the pool.
    auto* transport = dynamic_cast<TCPTransport*>(pool[i]->GetTransport());
    if (!transport) continue;
    if (viaProxy ||
        (CompareTextNoCase(transport->GetHost(), uri.host) == 0 && transport->GetPort() == uri.GetPort())) {
      Connection* taken = pool[i];
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
      return taken;
    }
  }
  return nullptr;
}

}  // namespace

// Settles path, options and state before the thread runs. The thread reads them without a lock, so
// Resume has to stay the last step.
DownloadTask::DownloadTask(const URI& uri, const TagContainer* postData, uint32_t options)
    : Brov::Thread(&DownloadTask::ThreadProc, this, false),
      m_options(options),
      m_requestedURI(uri),
      m_currentURI(uri) {
  // Comes before the index is asked: a lookup that finds nothing leaves this fresh temporary path
  // to be stored as the place of the coming file.
  SetLocalPathFor(uri);
  if (postData && postData->IsValid()) m_postData.CopyFrom(*postData);
  // A reply to posted data or to a query depends on more than the path, so the cache index is not
  // asked for it.
  if (m_postData.GetSubTagCount() > 0 || uri.query[0]) m_options |= kOptionBypassCache;
  DownloadManager* manager = gDownloadManager;
  // A local file is checked right here on the caller's thread. Setting m_fromCache, even after a
  // failure, makes ThreadProc skip the transfer.
  if (SchemeIs(uri, "file")) {
    DoFILE();
    m_fromCache = true;
  } else if (!manager || !manager->IsCacheable(uri)) {
    // An address the index cannot hold runs as one that bypasses the cache.
    m_options |= kOptionBypassCache;
    m_state = kStateNoCache;
  } else if (m_options & (kOptionBypassCache | kOptionDoNotKeep)) {
    m_state = kStateNoCache;
  } else {
    // On a hit the index supplies the path and the state, which may be finished or kStateResume.
    // On a miss the entry is stored as unfinished, and DoHTTP stores it again as complete at the
    // end.
    int32_t state = kStateCache;
    if (manager->LookupCache(uri, m_localPath, state)) {
      m_state = state;
      m_fromCache = true;
    } else {
      manager->StoreCacheEntry(uri, m_localPath, false);
    }
  }
  Resume();
}

// Kill is the usual way here, and it has already waited for the thread. The connection is deleted
// in case one is still attached.
DownloadTask::~DownloadTask() {
  if (m_refCount != 0) NetworkLog("~DownloadTask> refCount = %d", m_refCount);
  if (IsAlive()) NetworkLog("~DownloadTask> thread still alive!");
  delete m_connection;
  m_connection = nullptr;
}

// Says only that nothing more will happen: a task whose thread ended in failure is done as well.
// Ask GetErrorCode or GetDownloadedFile for the outcome.
bool DownloadTask::IsDone() const { return m_state.load() == kStateDone || !IsAlive(); }

// A cancel outranks the recorded error, because breaking off a transfer usually makes its
// transport report an error too.
int32_t DownloadTask::GetErrorCode() const {
  if (m_cancelled.load()) return kErrorCancelled;
  if (m_state.load() == kStateFailed) return m_error.load();
  return 0;
}

// The path buffer needs room for kPathSize bytes, since the whole array is copied whatever the
// length of the name. Either argument may be null; on false neither is touched.
bool DownloadTask::GetDownloadedFile(char* path, Brov::PString* name) const {
  if (m_state.load() != kStateDone) return false;
  if (path) std::memcpy(path, m_localPath, kPathSize);
  if (name) *name = m_fileName;
  return true;
}

// Returns 0 while no connection is attached. The lock keeps the connection from being detached and
// deleted during the call.
uint32_t DownloadTask::GetBytesReceived() {
  Brov::SyncLock guard(&m_lock);
  return m_connection ? m_connection->GetBytesReceived() : 0;
}

// An unknown total gives 0 rather than a division by zero. 512 of 2048 bytes give 0.25, and more
// bytes than announced still give 1.
float DownloadTask::GetProgress() {
  const uint32_t total = m_totalSize.load();
  if (total == 0) return 0.0f;
  const uint32_t received = GetBytesReceived();
  if (received >= total) return 1.0f;
  return static_cast<float>(received) / static_cast<float>(total);
}

// Called when the last holder has closed the task. A download in kStateCache is left running,
// because its file is wanted for the cache; CancelTransfer is the call that ends any state.
void DownloadTask::Abort() {
  const int32_t state = m_state.load();
  if (state != kStateNoCache && state != kStateResume) return;
  CancelTransfer();
}

void DownloadTask::CancelTransfer() {
  // A finished task keeps its result; setting the flag now would make GetErrorCode report it as
  // cancelled.
  if (m_state.load() == kStateDone && !IsAlive()) return;
  // The flag is set before the lock is taken. Either the connection is already attached and is
  // aborted below, or AttachConnection sees the flag and aborts it there; no order of the two
  // threads lets it slip through.
  m_cancelled = true;
  Brov::SyncLock guard(&m_lock);
  if (m_connection) m_connection->Abort();
}

// Blocks until the thread has ended and then frees the task, so the pointer is invalid on return.
// The thread may need the manager's lock to finish.
void DownloadTask::Kill() {
  CancelTransfer();
  while (IsAlive()) platform::SleepMilliseconds(kKillPollStep);
  delete this;
}

// Copied under the manager's lock, because RedirectURI replaces the address on the task's thread
// while others may be reading it.
URI DownloadTask::GetCurrentURI() const {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_currentURI;
}

// Names a new temporary file with an extension derived from the address. The last byte is set to 0
// so the buffer ends as a string even when the path fills it.
void DownloadTask::SetLocalPathFor(const URI& uri) {
  Brov::File::Path path;
  CreateCacheTempPath(path, DownloadExtension(uri).c_str());
  std::memcpy(m_localPath, path.Text(), kPathSize);
  m_localPath[kPathSize - 1] = 0;
  m_fileName = "";
}

// The error goes first: a thread that sees kStateFailed must already find the code that belongs to
// it.
void DownloadTask::Fail(int32_t error) {
  m_error = error;
  m_state = kStateFailed;
}

// Without a connection or a transport there is nobody to ask, and kErrorGone stands in. Call it
// before the connection is released.
int32_t DownloadTask::TransportError(NetConnection* connection) const {
  return connection && connection->GetTransport() ? connection->GetTransport()->GetError() : kErrorGone;
}

// From here on a cancel from another thread reaches the connection. One that came earlier is made
// good at once, under the same lock.
void DownloadTask::AttachConnection(NetConnection* connection) {
  Brov::SyncLock guard(&m_lock);
  m_connection = connection;
  if (m_cancelled.load() && connection) connection->Abort();
}

// The caller becomes the owner and must pool or delete the connection. Its total size is saved
// first, since it cannot be asked afterwards.
NetConnection* DownloadTask::DetachConnection() {
  Brov::SyncLock guard(&m_lock);
  NetConnection* connection = m_connection;
  if (connection && connection->GetTotalSize() != 0) m_totalSize = connection->GetTotalSize();
  m_connection = nullptr;
  return connection;
}

// True means the caller holds a unit and must unlock it. False means the task was cancelled and
// holds none.
bool DownloadTask::TakeUnit(Brov::Semaphore& semaphore) {
  // Waited for in steps, so a cancelled task leaves the queue.
  while (!semaphore.Lock(kUnitWaitStep)) {
    m_waitingForUnit.store(true);
    if (m_cancelled.load()) {
      m_waitingForUnit.store(false);
      return false;
    }
  }
  m_waitingForUnit.store(false);
  // The cancel may have come just as the unit was granted; it is handed back so that the semaphore
  // does not lose it.
  if (m_cancelled.load()) {
    semaphore.Unlock();
    return false;
  }
  return true;
}

// The count runs over the whole task, on one server or across several, so two addresses that point
// at each other come to an end.
bool DownloadTask::CountRedirect() {
  if (++m_redirectCount > kMaxRedirects) {
    NetworkLog("DownloadTask::RedirectURI> more than %d redirects for %s", kMaxRedirects,
               DisplayURI(m_requestedURI).c_str());
    return false;
  }
  return true;
}

// Leaves the state at kStateDone or kStateFailed, whatever happened on the way.
uint32_t DownloadTask::ThreadProc(void* argument) {
  auto* task = static_cast<DownloadTask*>(argument);
  // A cancel reaches a transfer still connecting too, not only one whose transport is attached.
  const NetCancelScope cancelScope(task->m_cancelled);
  // A cached result needs no transfer, except one in kStateResume: it came from the index, but its
  // file is incomplete.
  if (!task->m_fromCache.load() || task->m_state.load() == kStateResume) {
    // Redirects to another server start a new transfer on this thread; each transfer takes
    // and gives back its own unit, so a chain never holds more than one.
    bool first = true;
    for (;;) {
      // Cleared each round; only the transfer that has just run may ask for another.
      task->m_hasRedirect = false;
      task->RunTransfer(first);
      first = false;
      if (!task->m_hasRedirect || task->m_cancelled.load()) break;
      // False also covers the good case in which the redirect's target is already complete in the
      // cache; the state is then kStateDone.
      if (!task->RedirectURI(task->m_redirect)) break;
    }
  }
  // Catches the ways out that set no state, such as a cancel while waiting for a unit or a scheme
  // that nothing handles.
  if (task->m_state.load() != kStateDone) task->m_state = kStateFailed;
  return 0;
}

// Picks the method by scheme. The log-in address is accepted only for the task's first transfer,
// so a server cannot redirect a task into a log-in.
void DownloadTask::RunTransfer(bool allowLogin) {
  const URI uri = GetCurrentURI();
  if (SchemeIs(uri, "ftp")) {
    // With an FTP proxy set, the address is fetched by an HTTP request and therefore counts
    // against the HTTP units.
    if (!gDownloadManager->GetFTPProxyHost().empty()) {
      NetworkLog("DownloadTask::ThreadProc> ftp but downloading with http");
      if (!TakeUnit(HTTPSemaphore())) return;
      DoHTTP();
      HTTPSemaphore().Unlock();
    } else {
      NetworkLog("DownloadTask::ThreadProc> downloading with FTP");
      if (!TakeUnit(FTPSemaphore())) return;
      DoFTP();
      FTPSemaphore().Unlock();
    }
  } else if (SchemeIs(uri, "http")) {
    NetworkLog("DownloadTask::ThreadProc> downloading with http");
    if (!TakeUnit(HTTPSemaphore())) return;
    DoHTTP();
    HTTPSemaphore().Unlock();
  } else if (SchemeIs(uri, "https")) {
    NetworkLog("DownloadTask::ThreadProc> downloading with https");
    // Takes no unit of either semaphore, so its wait for a log-in task holds up no other transfer.
    DoHTTPS();
  } else if (allowLogin && SchemeIs(uri, "skrlogin")) {
    DoSkyrowLogin();
  }
}

// Asks on a pooled or new connection, follows redirects within the same server itself, and hands
// one to another server back to ThreadProc through m_redirect.
void DownloadTask::DoHTTP() {
  HTTPConnection* connection = GetPooledHTTPConn();
  if (!connection) {
    if (m_state.load() != kStateFailed) m_state = kStateFailed;
    return;
  }
  URI target = GetCurrentURI();
  const bool post = m_postData.GetSubTagCount() > 0;
  bool result = false;
  for (bool retried = false;;) {
    AttachConnection(connection);
    // A POST names only path and query, while a GET gives the whole address.
    if (post) {
      connection->RequestPOST(target.scheme[0] ? target.scheme : "http", target.GetPathAndQuery().Text(),
                              m_postData);
    } else {
      // The address is passed through "%s" because escapes in it, such as "%20", would otherwise
      // be read as format codes.
      connection->RequestGET(nullptr, "%s", target.GetString().Text());
    }
    if (connection->ReadHeader()) {
      result = ReadResult(*connection, m_localPath);
      break;
    }
    // A kept connection the server has closed answers nothing: one more try on a fresh one.
    if (connection->GetStatusClass() == HTTPConnection::kStatusNoData && !retried && !m_cancelled.load()) {
      retried = true;
      // Deleted rather than pooled, so the second try cannot pick the same dead connection again.
      delete DetachConnection();
      connection = GetPooledHTTPConn();
      if (!connection) {
        if (m_state.load() != kStateFailed) m_state = kStateFailed;
        return;
      }
      continue;
    }
    break;
  }

  // NextLocation comes before CountRedirect below, so a location that makes no address ends the
  // chain without being counted.
  while (result && connection->GetStatusClass() == HTTPConnection::kStatusRedirect) {
    URI next;
    if (!NextLocation(*connection, target, next) || !CountRedirect()) {
      result = false;
      break;
    }
    if (SchemeIs(next, "file")) {
      NetworkLog("DownloadTask::RedirectURI> Bad local URI '%s'", DisplayURI(next).c_str());
      result = false;
      break;
    }
    // The follow-up is a GET even when the first request was a POST; the posted data is not sent
    // to the new address.
    if (SchemeIs(next, "http") && SameServer(next, target)) {
      // The same server: the same connection asks again.
      target = next;
      result = connection->RequestGET(nullptr, "%s", next.GetString().Text()) && connection->ReadHeader() &&
               ReadResult(*connection, m_localPath);
      continue;
    }
    // The connection goes back to the pool before the next transfer starts, since that one looks
    // for its own.
    ReleaseConnection(2);
    m_redirect = next;
    m_hasRedirect = true;
    return;
  }

  if (result) {
    {
      FerroxRecursiveLockGuard guard(&DownloadManagerLock());
      // The entry is stored under the address this transfer began with, not under target: if "/a"
      // leads to "/b" on the same server, the file is found again under "/a". A result dropped
      // from the cache meanwhile is not put back.
      if (!m_cacheDropped.load()) gDownloadManager->StoreCacheEntry(GetCurrentURI(), m_localPath, true);
    }
    m_state = kStateDone;
  } else {
    // Read while the connection is still attached to this task; after the release another task may
    // take it.
    Fail(TransportError(connection));
  }
  // Failed connections are pooled too; GetPooledHTTPConn tests whether one is alive before it is
  // used again.
  ReleaseConnection(2);
}

// A null connection needs no further step, because GetPooledFTPConn has already recorded the
// error.
void DownloadTask::DoFTP() {
  FTPConnection* connection = GetPooledFTPConn();
  if (!connection) return;
  AttachConnection(connection);
  const URI uri = GetCurrentURI();
  // Only a resumed download starts at an offset, the size the index gives for the file; if that is
  // 4096, 4096 is passed to Get. All others start at 0.
  const uint32_t offset = m_state.load() == kStateResume ? gDownloadManager->GetCachedFileSize(uri) : 0;
  if (connection->Get(uri.path, m_localPath, offset)) {
    m_state = kStateDone;
  } else {
    Fail(TransportError(connection));
  }
  ReleaseConnection(1);
}

// Sends a request only with stored cookies for the host, logging in first where that can supply
// them. The log-in runs as a task of its own, which this thread waits for.
void DownloadTask::DoHTTPS() {
  DownloadManager* manager = gDownloadManager;
  URI uri = GetCurrentURI();
  auto* connection = new HTTPConnection;
  connection->SetHost(uri.host);
  AttachConnection(connection);

  bool proceed = false;
  // The flag alone is not enough: the cookie jars may have been cleared since, and then the flag
  // is taken back below.
  if (OnlineManager::IsLoggedIn() && manager->GetCookies(*connection)) {
    proceed = true;
  } else {
    if (OnlineManager::IsLoggedIn()) OnlineManager::SetLoggedIn(false);
    // For another host without a stored jar proceed stays false: no connection is made, and
    // ThreadProc marks the task as failed.
    if (OnlineManager::IsCommunityHost(uri.host)) {
      URI login;
      login.Set("skrlogin://");
      // Tasks that need a log-in at the same time share the one already running, as OpenDownload
      // returns it. kOptionDoNotKeep keeps its result from being reused for a later log-in.
      DownloadTask* loginTask = manager->OpenDownload(login, kOptionDoNotKeep);
      if (loginTask) {
        while (!loginTask->IsDone() && !m_cancelled.load()) platform::SleepMilliseconds(kLoginPollStep);
        // Read before CloseDownload, after which an idle step may destroy the log-in task.
        const int32_t state = loginTask->GetState();
        const bool succeeded = (state == kStateDone || !loginTask->IsAlive()) && !m_cancelled.load() &&
                               !(state == kStateFailed && loginTask->m_error.load() != 0);
        manager->CloseDownload(loginTask);
        // All three are needed: a log-in that ended well, the flag it set, and a jar for this very
        // host, which GetCookies copies into the connection.
        proceed = OnlineManager::IsLoggedIn() && succeeded && manager->GetCookies(*connection);
      }
    }
  }

  bool result = false;
  if (proceed) {
    // Made outside the task lock: a handshake can take long, and Abort must not wait for it.
    const std::string proxyHost = manager->GetHTTPProxyHost();
    auto* transport = new SSLTransport(uri.host, static_cast<uint16_t>(uri.GetPort()),
                                       proxyHost.empty() ? nullptr : proxyHost.c_str(), manager->GetHTTPProxyPort());
    {
      Brov::SyncLock guard(&m_lock);
      connection->AttachTransport(transport);
      // A cancel during the handshake found a connection without this transport, so the abort is
      // repeated now.
      if (m_cancelled.load()) connection->Abort();
    }
    if (m_postData.GetSubTagCount() > 0) {
      connection->RequestPOST(uri.scheme[0] ? uri.scheme : "http", uri.GetPathAndQuery().Text(), m_postData);
    } else {
      connection->RequestGET(nullptr, "%s", uri.GetString().Text());
    }
    result = connection->ReadHeader() && ReadResult(*connection, m_localPath);
    URI target = uri;
    while (result && connection->GetStatusClass() == HTTPConnection::kStatusRedirect) {
      URI next;
      if (!NextLocation(*connection, target, next) || !CountRedirect()) {
        result = false;
        break;
      }
      if (SchemeIs(next, "file")) {
        NetworkLog("DownloadTask::RedirectURI> Bad local URI '%s'", DisplayURI(next).c_str());
        result = false;
        break;
      }
      // Another port or scheme on the same host counts as another server, because this connection
      // cannot serve it.
      if (SchemeIs(next, "https") && SameServer(next, target)) {
        target = next;
        result = connection->RequestGET(nullptr, "%s", next.GetString().Text()) && connection->ReadHeader() &&
                 ReadResult(*connection, m_localPath);
        continue;
      }
      // Deleted before the redirect is passed on, so the next transfer starts with no connection
      // attached.
      delete DetachConnection();
      if (OnlineManager::IsProductionHost(uri.host)) {
        FerroxRecursiveLockGuard guard(&DownloadManagerLock());
        OnlineManager::SetLoggedIn(true);
      }
      m_redirect = next;
      m_hasRedirect = true;
      return;
    }
    if (result) {
      m_state = kStateDone;
    } else {
      NetworkLog("DownloadTask::DoHTTPS> failed doing https");
      Fail(TransportError(connection));
    }
  }
  // HTTPS connections are never kept.
  delete DetachConnection();
}

void DownloadTask::DoFILE() {
  const URI uri = m_currentURI;
  if (CompareTextNoCase(uri.host, "ferrox") != 0) {
    NetworkLog("DownloadTask::ThreadProc> Bad local URI '%s'", DisplayURI(uri).c_str());
    m_state = kStateFailed;
    return;
  }
  m_fileName = "";
  Brov::File::Path local;
  // "/cache/" is 7 characters long, so path[7] is the first one after it: 'a' in "/cache/a.png",
  // and 0 for the bare folder, which is refused. The join below starts at path + 1 to drop the
  // leading slash and make the path relative.
  const bool inCache = WildcardCompare(uri.path, "/cache/", true) && uri.path[7] != 0;
  // The path stays below the data root: no "..", no absolute part.
  if (!inCache || !gDownloadManager ||
      !Brov::File::Path::JoinUnder(local, gDownloadManager->GetDataRoot().c_str(), uri.path + 1)) {
    NetworkLog("DownloadTask::ThreadProc> Bad local URI '%s'", DisplayURI(uri).c_str());
    m_state = kStateFailed;
    return;
  }
  // The name as it stands on disk, for callers that open it by other means.
  std::snprintf(m_localPath, kPathSize, "%s", platform::ResolvePath(local.Text()).c_str());
  platform::FileInfo info;
  // A folder is refused like a missing file, since callers expect something they can open and
  // read.
  if (!platform::GetFileInfo(m_localPath, info) || (info.attrib & platform::kAttribDirectory)) {
    NetworkLog("DownloadTask::DoFILE> the file could not be open");
    Fail(kErrorCacheFile);
    return;
  }
  // An empty file counts as a failure, so a finished local task has at least one byte.
  if (info.size == 0) {
    NetworkLog("DownloadTask::DoFILE> the size of the file was 0");
    Fail(kErrorCacheFile);
    return;
  }
  m_state = kStateDone;
}

// Asks the production host for a cookie with the stored name and password. Success leaves the
// cookie, the jar and the logged-in flag behind for the HTTPS task that is waiting; the reply's
// file is not kept.
void DownloadTask::DoSkyrowLogin() {
  NetworkLog("DownloadTask::DoSkyrowLogin> logging in to skyrow");
  const Brov::String user = OnlineManager::GetUserName();
  const Brov::String password = OnlineManager::GetPassword();
  // Checked before anything is connected, so a missing name or password fails without contacting
  // the site.
  if (!*user.Text() || !*password.Text()) {
    NetworkLog("DownloadTask::DoSkyrowLogin> no profile password specified");
    Fail(kErrorLogin);
    return;
  }
  const NetworkSettings settings = GetNetworkSettings();
  const std::string host = HostSettingName(settings.communityProductionHost);
  uint16_t port = HostSettingPort(settings.communityProductionHost);
  // A setting "example.org" has port 0 and gets 443, the usual HTTPS port; "example.org:8443"
  // keeps 8443.
  if (port == 0) port = 443;
  if (host.empty()) {
    NetworkLog("DownloadTask::DoSkyrowLogin> no community host is set");
    Fail(NetTransport::kErrorServer);
    return;
  }
  auto* connection = new HTTPConnection;
  connection->SetHost(host.c_str());
  AttachConnection(connection);
  DownloadManager* manager = gDownloadManager;
  const std::string proxyHost = manager->GetHTTPProxyHost();
  auto* transport = new SSLTransport(host.c_str(), port, proxyHost.empty() ? nullptr : proxyHost.c_str(),
                                     manager->GetHTTPProxyPort());
  {
    Brov::SyncLock guard(&m_lock);
    connection->AttachTransport(transport);
    if (m_cancelled.load()) connection->Abort();
  }
  if (transport->GetError() != NetTransport::kErrorNone) {
    NetworkLog("DownloadTask::DoSkyrowLogin> there's been an error in the SSLTransport creation");
    // The error has to be read before the next line, which deletes the connection that now holds
    // the transport.
    Fail(transport->GetError());
    delete DetachConnection();
    return;
  }
  // Name and password are encoded whole, so no character of theirs can end a value.
  const Brov::PString userText = URIEscapeAll(user.Text());
  // A password "a&b" is sent as "a%26b", so its "&" does not begin another parameter.
  const Brov::PString passwordText = URIEscapeAll(password.Text());
  const bool sent = connection->RequestGET(
      "https", "/skyrow/iferrox/remote_login.php?username=%s&password=%s&screenwidth=%d&language=%s",
      userText.Text() ? userText.Text() : "", passwordText.Text() ? passwordText.Text() : "", 0, "english");
  if (sent && connection->ReadHeader()) {
    // The reply holds the cookie: its file is the owner's alone, and goes once read.
    const int file = open(m_localPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file >= 0) close(file);
    connection->ReadBody(m_localPath);
    // Stored under the host set on the connection above, where DoHTTPS looks for the jar.
    manager->SetCookies(*connection);
    TagContainer reply;
    reply.Read(nullptr, m_localPath, "txt");
    const Brov::PString cookie = reply.GetString("cookie");
    platform::DeleteFile(m_localPath);
    // A cookie in the reply's text is what marks a successful log-in; a reply that arrived in full
    // without one is a refusal.
    if (cookie.Length() > 0) {
      OnlineManager::SetCookie(cookie.Text());
      OnlineManager::SetLoggedIn(true);
      // Set last: the waiting task goes on as soon as it sees this state, and then reads the flag
      // and the jars.
      m_state = kStateDone;
    } else {
      NetworkLog("DownloadTask::DoSkyrowLogin> the log-in was refused");
      Fail(kErrorLogin);
    }
  } else {
    Fail(TransportError(connection));
  }
  delete DetachConnection();
}

// Prepares the task for the redirect's target. True means another transfer is needed; false means
// the state is already final, either complete in the cache or refused.
bool DownloadTask::RedirectURI(const URI& uri) {
  NetworkLog("DownloadTask::RedirectURI> Download task is being redirected - %s.", DisplayURI(uri).c_str());
  DownloadManager* manager = gDownloadManager;
  {
    FerroxRecursiveLockGuard guard(&DownloadManagerLock());
    m_currentURI = uri;
  }
  // The next server gets a plain GET, and the posted data stays with the one it was meant for.
  m_postData.Clear();
  // The old file may hold the body of the redirect reply, and the new address can have another
  // extension.
  SetLocalPathFor(uri);
  m_fromCache = false;
  m_state = kStateCache;
  if (SchemeIs(uri, "file")) {
    // A server never sends a transfer to a local file.
    NetworkLog("DownloadTask::RedirectURI> Bad local URI '%s'", DisplayURI(uri).c_str());
    m_state = kStateFailed;
    return false;
  }
  if (!manager->IsCacheable(uri)) {
    m_state = kStateNoCache;
  } else {
    int32_t state = kStateCache;
    // The same choice as in the constructor: a hit takes over the stored path and state, a miss
    // records the new path as unfinished.
    if (manager->LookupCache(uri, m_localPath, state)) {
      m_state = state;
      m_fromCache = true;
    } else {
      manager->StoreCacheEntry(uri, m_localPath, false);
    }
  }
  // A hit that is only partly downloaded still needs its transfer.
  return !m_fromCache.load() || m_state.load() == kStateResume;
}

// Kind 1 is FTP, any other value HTTP. It must match the connection's real type, since the casts
// do not check it. Without an attached connection nothing happens.
void DownloadTask::ReleaseConnection(int kind) {
  NetConnection* connection = DetachConnection();
  if (!connection) return;
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  DownloadManager* manager = gDownloadManager;
  if (kind == 1) {
    manager->m_ftpPool.push_back(static_cast<FTPConnection*>(connection));
  } else {
    manager->m_httpPool.push_back(static_cast<HTTPConnection*>(connection));
  }
}

// Returns a connection not yet attached to the task, or null with the error already set. Callers
// attach it themselves.
HTTPConnection* DownloadTask::GetPooledHTTPConn() {
  DownloadManager* manager = gDownloadManager;
  const URI uri = GetCurrentURI();
  std::string proxyHost;
  uint16_t proxyPort = 0;
  {
    // Proxy setting and pool are read under one lock, so the connection is chosen by the same
    // proxy setting that a new one would be made with.
    FerroxRecursiveLockGuard guard(&DownloadManagerLock());
    proxyHost = manager->m_httpProxyHost;
    proxyPort = manager->m_httpProxyPort;
    std::vector<HTTPConnection*>& pool = manager->m_httpPool;
    HTTPConnection* taken = TakePooled(pool, !proxyHost.empty(), uri);
    if (taken) {
      // Servers close idle connections, so one from the pool may be dead; it is deleted and a new
      // one made below.
      if (taken->IsAlive()) {
        NetworkLog("DownloadTask::GetPooledHTTPConn> Reusing socket connection for download %s",
                   DisplayURI(uri).c_str());
        // A connection kept for another host speaks for this one, with none of its cookies.
        if (CompareTextNoCase(taken->GetHost(), uri.host) != 0) {
          taken->SetHost(uri.host);
          taken->ClearCookies();
        }
        return taken;
      }
      delete taken;
    } else if (pool.size() >= DownloadManager::kMaxPooledHTTP) {
      // Drops the connection that has waited longest, to make room for the one this transfer will
      // give back.
      delete pool.front();
      pool.erase(pool.begin());
    }
  }
  // Plain connections never get stored cookie jars: those belong to TLS connections.
  auto* connection = new HTTPConnection;
  connection->SetHost(uri.host);
  if (!proxyHost.empty()) {
    // Connecting happens in the constructor and can take long, so it comes after the manager's
    // lock is released.
    auto* transport = new TCPTransport(proxyHost.c_str(), proxyPort);
    if (transport->GetError() != NetTransport::kErrorNone) {
      NetworkLog("DownloadTask::GetPooledHTTPConn> failed creating the TCPTransport for http using proxy");
      // The two are deleted separately because the transport is not attached yet.
      delete transport;
      delete connection;
      Fail(NetTransport::kErrorProxy);
      return nullptr;
    }
    connection->AttachTransport(transport);
  } else {
    // A failed direct connection is not noticed here: the request on it fails, and DoHTTP takes
    // the code from the transport.
    connection->AttachTransport(new TCPTransport(uri.host, static_cast<uint16_t>(uri.GetPort())));
  }
  return connection;
}

// Returns a connection that is already logged in. A new one is also attached to the task by then;
// null means the error is set and nothing is attached.
FTPConnection* DownloadTask::GetPooledFTPConn() {
  DownloadManager* manager = gDownloadManager;
  const URI uri = GetCurrentURI();
  std::string proxyHost;
  uint16_t proxyPort = 0;
  {
    FerroxRecursiveLockGuard guard(&DownloadManagerLock());
    proxyHost = manager->m_ftpProxyHost;
    proxyPort = manager->m_ftpProxyPort;
    std::vector<FTPConnection*>& pool = manager->m_ftpPool;
    FTPConnection* taken = TakePooled(pool, !proxyHost.empty(), uri);
    if (taken) {
      if (taken->IsAlive()) {
        NetworkLog("DownloadTask::GetPooledFTPConn> Reusing ftp control connection for download %s",
                   DisplayURI(uri).c_str());
        // No second log-in: a connection reaches the pool only through DoFTP, after its log-in
        // succeeded.
        return taken;
      }
      delete taken;
    } else if (pool.size() > DownloadManager::kMaxPooledFTP) {
      delete pool.front();
      pool.erase(pool.begin());
    }
  }
  NetTransport* transport;
  if (!proxyHost.empty()) {
    transport = new TCPTransport(uri.host, static_cast<uint16_t>(uri.GetPort()), proxyHost.c_str(), proxyPort);
    if (transport->GetError() != NetTransport::kErrorNone) {
      delete transport;
      // Any failure on this way, in the proxy or behind it, is reported as a proxy error.
      Fail(NetTransport::kErrorProxy);
      return nullptr;
    }
  } else {
    transport = new TCPTransport(uri.host, static_cast<uint16_t>(uri.GetPort()));
  }
  auto* connection = new FTPConnection(transport);
  // Attached while logging in, so an abort reaches it.
  AttachConnection(connection);
  if (!connection->Login(uri.user, uri.password)) {
    // An unreachable server, or one whose replies broke off or never ended, keeps its own
    // code; a refusal is a refused log-in.
    const int32_t error = transport->GetError();
    // A name the server turns down gives kErrorLogin, while a server that cannot be reached gives
    // kErrorServer.
    Fail(error == NetTransport::kErrorServer || error == NetTransport::kErrorReceive ? error : kErrorLogin);
    // The connection was attached for the log-in, so it is detached before it is deleted;
    // otherwise a cancel could reach freed memory.
    delete DetachConnection();
    return nullptr;
  }
  return connection;
}
