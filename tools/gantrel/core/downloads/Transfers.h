#pragma once
// The transfers the views' workers and the downloads queue open: one address fetched into a
// local file by the network layer, polled until done and handed back when no longer needed.
// The program's transfers go through the process's download manager; tests put their own in.
#include <cstdint>
#include <string>

class URI;

namespace gantrel {

class Transfer {
 public:
  virtual ~Transfer() = default;
  virtual bool IsDone() = 0;
  // 0 while running or when it ended well; the network layer's error code otherwise.
  virtual int32_t GetErrorCode() = 0;
  // The local file and the transfer's content name; false until the file is complete.
  virtual bool GetDownloadedFile(std::string& path, std::string& name) = 0;
  virtual uint32_t GetBytesReceived() = 0;
};

class Transfers {
 public:
  // Options of OpenDownload.
  static constexpr uint32_t kMayUseCache = 0;
  static constexpr uint32_t kFreshReply = 2;

  virtual ~Transfers() = default;
  // A transfer of the address, or null when none could be started.
  virtual Transfer* OpenDownload(const URI& uri, uint32_t options) = 0;
  // Hands the transfer back; null does nothing.
  virtual void CloseDownload(Transfer* transfer) = 0;
  // Forgets the internet cache's copy of the address, so the next open fetches it again.
  virtual void RemoveCacheEntry(const URI& uri) = 0;

  // The transfers of the process's download manager (none while it has no manager).
  static Transfers& Network();
};

}  // namespace gantrel
