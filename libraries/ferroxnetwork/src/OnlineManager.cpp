/*
 * Holds the user's name, password, cookie and login flag for the process, and asks the community
 * server once per login for the numeric user id. Idle drives that query: it opens the download
 * after login, polls it on later calls, reads the reply file as tags, stores an acceptable id in
 * gLocalUserID and closes the download. Reset drops the query and the values, which also lets the
 * next login ask again. The texts are guarded by a mutex and the flags are atomic.
 */
#include "OnlineManager.h"

#include <atomic>
#include <mutex>
#include <string>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "NetworkLog.h"
#include "NetworkSettings.h"
#include "tags/TagContainer.h"
#include "text/TextCompare.h"
#include "values/KUID.h"

namespace {

// The highest user id a KUID holds (25 bits).
constexpr int32_t kMaxUserId = 16777215;

std::mutex gValuesMutex;
Brov::String gUserName;
Brov::String gPassword;
Brov::String gCookie;
std::atomic<bool> gLoggedIn{false};
std::atomic<bool> gQueryStarted{false};
// Neither atomic nor covered by gValuesMutex, so the functions that open, poll and close the query
// must run on one thread.
DownloadTask* gQuery = nullptr;

// "https://<production host>[:port]<path>"; empty without a production host.
void CommunityURI(URI& uri, const char* path) {
  const std::string host = GetNetworkSettings().communityProductionHost;
  uri.Clear();
  if (host.empty()) return;
  uri.Set(("https://" + host + path).c_str());
}

// The setting may carry a port, which is cut off before comparing: "example.org:8443" matches the
// host "Example.org". An empty setting matches nothing, not even an empty host.
bool HostMatches(const std::string& setting, const char* host) {
  const std::string name = HostSettingName(setting);
  return !name.empty() && host && CompareTextNoCase(name.c_str(), host) == 0;
}

}  // namespace

namespace OnlineManager {

Brov::String GetUserName() {
  std::lock_guard<std::mutex> guard(gValuesMutex);
  return gUserName;
}

Brov::String GetPassword() {
  std::lock_guard<std::mutex> guard(gValuesMutex);
  return gPassword;
}

void SetUserName(const char* name) {
  {
    // The inner block releases the mutex before the download manager is called, so nothing reached
    // from there can block on it.
    std::lock_guard<std::mutex> guard(gValuesMutex);
    gUserName = name ? name : "";
  }
  if (gDownloadManager) gDownloadManager->ClearCookies();
}

void SetPassword(const char* password) {
  {
    std::lock_guard<std::mutex> guard(gValuesMutex);
    gPassword = password ? password : "";
  }
  if (gDownloadManager) gDownloadManager->ClearCookies();
}

void SetCookie(const char* text) {
  std::lock_guard<std::mutex> guard(gValuesMutex);
  gCookie = text ? text : "";
}

Brov::String GetCookie() {
  std::lock_guard<std::mutex> guard(gValuesMutex);
  return gCookie;
}

void ClearCookie() { SetCookie(""); }

bool IsLoggedIn() { return gLoggedIn.load(); }
void SetLoggedIn(bool loggedIn) { gLoggedIn = loggedIn; }

bool IsProductionHost(const char* host) { return HostMatches(GetNetworkSettings().communityProductionHost, host); }

bool IsCommunityHost(const char* host) {
  const NetworkSettings settings = GetNetworkSettings();
  return HostMatches(settings.communityProductionHost, host) || HostMatches(settings.communityTestHost, host);
}

void GetUserLookupURI(URI& uri) { CommunityURI(uri, "/ferrox/GameFiles/user_lookup.php"); }

void GetAlreadyOnlineURI(URI& uri) { CommunityURI(uri, "/games/gamefiles/ferrox/alreadyonline.html"); }

DownloadTask* GetQuery() { return gQuery; }

void CloseQuery() {
  if (gQuery && gDownloadManager) gDownloadManager->CloseDownload(gQuery);
  gQuery = nullptr;
}

// Returns the query already open, if there is one, so repeated calls do not start a second
// download. Null means that there is no download manager, no valid lookup address, or that the
// download was not opened.
DownloadTask* NotifySkyrowOnline() {
  if (!gQuery && gDownloadManager) {
    URI uri;
    GetUserLookupURI(uri);
    if (!uri.IsValid()) return nullptr;
    NetworkLog("OnlineManager::NotifySkyrowOnline> * Querying Skyrow for UserID");
    gQuery = gDownloadManager->OpenDownload(uri, DownloadTask::kOptionDoNotKeep);
  }
  return gQuery;
}

void OpenAlreadyOnlinePage() {
  if (!gDownloadManager) return;
  URI uri;
  GetAlreadyOnlineURI(uri);
  if (uri.IsValid()) gDownloadManager->CacheDownload(uri);
}

void Idle() {
  if (gLoggedIn.load() && !gQueryStarted.load()) {
    // Set before the attempt, so a query that cannot be opened is not retried on every idle call;
    // only Reset allows another.
    gQueryStarted = true;
    if (!NotifySkyrowOnline()) return;
  } else if (!gQuery) {
    return;
  }
  if (!gQuery->IsDone()) return;
  char path[DownloadTask::kPathSize];
  if (gQuery->GetDownloadedFile(path, nullptr)) {
    TagContainer reply;
    reply.Read(nullptr, path, "txt");
    if (reply.HasSubTag("userid")) {
      // -2 lies outside the accepted range, so getting it back counts as no id assigned.
      const int id = reply.GetInt("userid", -2);
      // Only an id a KUID can hold is taken.
      if (id >= 0 && id <= kMaxUserId) {
        gLocalUserID = id;
        NetworkLog("OnlineManager::Idle> * Skyrow assigned UserID %d", id);
      } else {
        NetworkLog("OnlineManager::Idle> * Skyrow did not assign a UserID");
      }
    } else {
      NetworkLog("OnlineManager::Idle> * Skyrow did not assign a UserID");
    }
  } else {
    NetworkLog("OnlineManager::Idle> * Skyrow UserID query failed");
  }
  // Reached after success and failure alike, so a finished query is closed once and the pointer
  // cleared. NetworkIdle has checked gDownloadManager before it calls Idle.
  gDownloadManager->CloseDownload(gQuery);
  gQuery = nullptr;
}

void Reset() {
  CloseQuery();
  {
    std::lock_guard<std::mutex> guard(gValuesMutex);
    gUserName = "";
    gPassword = "";
    gCookie = "";
  }
  gLoggedIn = false;
  gQueryStarted = false;
}

}  // namespace OnlineManager

void NetworkIdle() {
  if (!gDownloadManager) return;
  gDownloadManager->Idle();
  OnlineManager::Idle();
}
