/*
 * Connects the download service's clients to the database and supplies their common address and
 * reply helpers. Small adapters forward the database's service calls to process-wide requesters,
 * the profile table and KELHaulmark. KELInstallDownloadServiceClient registers them once, together
 * with the index file tables, a clear hook and the author directory.
 */
#include "service/KELDownloadService.h"

#include <sys/stat.h>

#include <mutex>

#include "NetworkSettings.h"
#include "database/KELDatabase.h"
#include "index/AssetIndex.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"
#include "search/KELAuthorNames.h"
#include "service/KELDescriptionRequester.h"
#include "service/KELHaulmark.h"
#include "service/KELProfileTable.h"
#include "service/KELThumbnailRequester.h"
#include "text/TextCompare.h"

namespace {

class ProfileRequests : public KELDatabaseService {
 public:
  void Idle() override { KELGetProfileTable().Idle(); }
};

class AssetListClient : public KELDatabaseService {
 public:
  void Idle() override { KELHaulmark::Idle(); }
  void Close() override { KELHaulmark::Close(); }
};

class ThumbnailRequests : public KELDatabaseService {
 public:
  void Idle() override { KELGetThumbnailRequester().Idle(); }
};

class DescriptionRequests : public KELDatabaseService {
 public:
  void Idle() override { KELGetDescriptionRequester().Idle(); }
};

// Runs as an index clear hook. It closes open queries and forgets earlier requests, so assets can
// be asked for anew.
void ResetRequesters(AssetIndex&) {
  KELGetThumbnailRequester().Reset();
  KELGetDescriptionRequester().Reset();
}

}  // namespace

// Joins host and path without adding a separator, so pathAndQuery must begin with '/'. On every
// failure uri is left cleared.
bool KELDownloadServiceURI(const char* pathAndQuery, URI& uri) {
  uri.Clear();
  const std::string host = GetNetworkSettings().communityProductionHost;
  if (host.empty() || !pathAndQuery) return false;
  const std::string text = "https://" + host + pathAndQuery;
  if (!uri.Set(text.c_str()) || !uri.IsValid()) {
    uri.Clear();
    return false;
  }
  return true;
}

// Accepts only a regular file within the size limit, and checks both before parsing so that an
// oversized reply is never loaded. The reply is cleared first, dropping whatever the caller had in
// it.
bool KELReadServiceReply(const char* path, TagContainer& reply) {
  reply.Clear();
  if (!path || !*path) return false;
  const std::string real = platform::ResolvePath(path);
  struct stat info;
  if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (static_cast<uint64_t>(info.st_size) > kKELServiceReplyLimit) {
    FerroxLog("KELReadServiceReply> '%s' is too large; not read", path);
    return false;
  }
  return reply.Read(nullptr, real.c_str(), "txt") && reply.IsValid();
}

// Looks at validity and scheme only, ignoring case; the host is not compared with the configured
// one.
bool KELIsServiceDownloadURI(const URI& uri) {
  if (!uri.IsValid()) return false;
  return CompareTextNoCase(uri.scheme, "http") == 0 || CompareTextNoCase(uri.scheme, "https") == 0 ||
         CompareTextNoCase(uri.scheme, "ftp") == 0;
}

std::string KELReplyText(const TagContainer& container, const char* name) {
  const Brov::PString text = container.GetString(name);
  // Building a std::string from a null pointer is undefined, so absent text becomes an empty
  // string.
  return text.Text() ? std::string(text.Text()) : std::string();
}

namespace {

// The author queries answered by the process-wide profile table.
class ProfileAuthorDirectory : public KELAuthorDirectory {
 public:
  Brov::PString GetAuthorName(int32_t userId) override {
    return KELGetProfileTable().GetAuthorName(userId);
  }
  int32_t GetUserID(const char* name) override { return KELGetProfileTable().GetUserID(name); }
};

}  // namespace

// Repeated or concurrent calls register once. The adapters are static because the registrations
// keep using their addresses after this function returns.
void KELInstallDownloadServiceClient() {
  static std::once_flag once;
  std::call_once(once, [] {
    static ProfileRequests profiles;
    static AssetListClient client;
    static ThumbnailRequests thumbnails;
    static DescriptionRequests descriptions;
    KELSetIndexFileTable(KEL_SLOT_PROFILES, &KELGetProfileTable());
    KELSetIndexFileTable(KEL_SLOT_DOWNLOAD_CLIENT, &KELHaulmark::GetIndexFileTable());
    KELSetDatabaseService(KEL_SERVICE_PROFILE_REQUESTS, &profiles);
    KELSetDatabaseService(KEL_SERVICE_DOWNLOAD_CLIENT, &client);
    KELSetDatabaseService(KEL_SERVICE_THUMBNAIL_REQUESTS, &thumbnails);
    KELSetDatabaseService(KEL_SERVICE_DESCRIPTION_REQUESTS, &descriptions);
    AssetIndex::AddClearHook(ResetRequesters);
    static ProfileAuthorDirectory authors;
    KELSetAuthorDirectory(&authors);
  });
}
