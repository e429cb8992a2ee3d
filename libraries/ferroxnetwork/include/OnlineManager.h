#pragma once
// OnlineManager: the user's community name and password, the logged-in state of the community
// site, and the one query that asks the site for the user id this installation gives its new
// assets. The log-in itself is the download of "skrlogin://", started by an HTTPS request to
// the site when no log-in cookie is stored. NetworkIdle is the periodic network step.
#include <cstdint>

#include "brov/base/String.h"
#include "text/URI.h"

class DownloadTask;

namespace OnlineManager {

Brov::String GetUserName();
Brov::String GetPassword();
// Store the value and forget the stored cookie jars, so the next HTTPS request logs in anew.
void SetUserName(const char* name);
void SetPassword(const char* password);

void SetCookie(const char* text);
Brov::String GetCookie();
void ClearCookie();

bool IsLoggedIn();
void SetLoggedIn(bool loggedIn);

// The open user-id query, or null.
DownloadTask* GetQuery();
// Closes the user-id query and forgets it (at exit).
void CloseQuery();
// Opens the user-id query when none is open; the query task, or null.
DownloadTask* NotifySkyrowOnline();
// Prefetches the already-online page into the cache.
void OpenAlreadyOnlinePage();
void GetAlreadyOnlineURI(URI& uri);
// The user-id query's address (https, on the production host).
void GetUserLookupURI(URI& uri);
// Drives the user-id query: opened once per process after the first log-in; its "userid"
// (0..16777215) becomes the local user id.
void Idle();

// The community hosts of the network settings: whether the address's host is one of them.
bool IsProductionHost(const char* host);
bool IsCommunityHost(const char* host);

// Back to the state of a new process (tests).
void Reset();

}  // namespace OnlineManager

// The periodic network step: the manager's Idle, then the online state's.
void NetworkIdle();
