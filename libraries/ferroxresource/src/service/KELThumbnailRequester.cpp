/*
 * Fetches asset thumbnails in two steps and keeps them as JPEG files in a cache folder under the
 * root. Repeated calls of Idle drive it: one takes a finished query, reads the image's address
 * from the reply and opens its download; a later one stores the finished image. m_imageTask and
 * m_pendingKUID carry the state between calls under m_lock, and while an image is running no
 * further query is taken.
 */
#include "service/KELThumbnailRequester.h"

#include <cstdio>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "brov/base/files/FilePath.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"
#include "service/KELDownloadService.h"

namespace {

constexpr const char* kThumbnailFolder = "cache/thumbnails";

// Whether the file begins as a JPEG image does.
bool IsJPEGFile(const char* path) {
  FILE* file = std::fopen(platform::ResolvePath(path).c_str(), "rb");
  if (!file) return false;
  unsigned char head[3] = {};
  const bool jpeg = std::fread(head, 1, 3, file) == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  std::fclose(file);
  return jpeg;
}

// The leading bytes are checked before the copy, so that an error page sent in place of an image
// does not reach the cache.
void StoreImage(const KUID& kuid, const char* downloaded) {
  if (!IsJPEGFile(downloaded)) {
    FerroxLog("KELThumbnailRequester::Idle> the image of %s is not a JPEG file; dropped",
              static_cast<const char*>(kuid.GetLogString()));
    return;
  }
  const std::string target = KELThumbnailRequester::GetThumbnailPath(kuid);
  if (target.empty() || !KELMd("cache", "thumbnails")) return;
  if (!CopyFileContents(Brov::PString(), downloaded, Brov::PString(), target.c_str()))
    FerroxLog("KELThumbnailRequester::Idle> cannot store the image of %s", static_cast<const char*>(kuid.GetLogString()));
}

}  // namespace

KELThumbnailRequester::KELThumbnailRequester()
    : KELAssetRequester("/games/gamefiles/ferrox/scripts/asset_thumbnail.php?SearchCriteria=%s") {}

KELThumbnailRequester& KELGetThumbnailRequester() {
  static KELThumbnailRequester* requester = new KELThumbnailRequester();
  return *requester;
}

// Gives an empty text for a null KUID or when the root cannot be joined; StoreImage then stores
// nothing.
std::string KELThumbnailRequester::GetThumbnailPath(const KUID& kuid) {
  if (kuid.IsNull()) return std::string();
  const std::string name = std::string(kThumbnailFolder) + "/" + static_cast<const char*>(kuid.GetLogString()) + ".jpg";
  Brov::File::Path path;
  {
    // The root is read in a hold: a close resets it in its own.
    KELDatabaseLock lock;
    if (!KELJoinRoot(path, name.c_str())) return std::string();
  }
  return std::string(path.operator const char*());
}

void KELThumbnailRequester::Idle() {
  DownloadManager* manager = gDownloadManager;
  if (!manager) return;
  bool imageRunning = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    imageRunning = m_imageTask != nullptr;
  }
  if (!imageRunning) {
    DownloadTask* query = TakeFinishedQuery();
    if (!query) return;
    char path[DownloadTask::kPathSize];
    TagContainer reply;
    DownloadTask* image = nullptr;
    KUID kuid;
    if (query->GetDownloadedFile(path, nullptr) && KELReadServiceReply(path, reply)) {
      // Only the entry named "0" is used, even if the reply holds more.
      const TagContainer first = reply.GetSubContainer("0");
      kuid = first.GetAsKUID("asset-kuid", KUID());
      const std::string imagePath = KELReplyText(first, "thumbnail-path");
      URI uri;
      // A reply that names no asset has nowhere to put the image.
      if (!imagePath.empty() && !kuid.IsNull() && uri.Set(imagePath.c_str()) && KELIsServiceDownloadURI(uri))
        image = manager->OpenDownload(uri, 0);
    }
    manager->CloseDownload(query);
    if (!image) return;
    std::lock_guard<std::mutex> guard(m_lock);
    // The lock was free while the download was opened, so another call may have set an image task;
    // that one stays and this one is closed.
    if (m_imageTask) {
      manager->CloseDownload(image);
      return;
    }
    m_pendingKUID = kuid;
    m_imageTask = image;
    return;
  }
  DownloadTask* image = nullptr;
  KUID kuid;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Looked at again, since the lock was let go after the first check.
    if (!m_imageTask || !m_imageTask->IsDone()) return;
    std::swap(image, m_imageTask);
    // Read in the hold that frees m_imageTask, before a new image can overwrite it.
    kuid = m_pendingKUID;
  }
  char path[DownloadTask::kPathSize];
  if (image->GetDownloadedFile(path, nullptr)) StoreImage(kuid, path);
  manager->CloseDownload(image);
}
