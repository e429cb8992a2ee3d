#pragma once
// The worker that fetches the banner images of the download queue's rows, one at a time, into
// the banner cache below the asset database's root ("cache/banners"), and hands the downloads
// dialog the cached files in turn so it can rotate them. The banner list is shared with the
// user-interface thread under the asset lists' lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/CGDIThread.h"
#include "text/URI.h"

namespace gantrel {

class Transfer;
class Transfers;

struct BannerURLObjects {
  URI uri;
  // The cached image; empty until fetched.
  std::string path;
  // A failed fetch waits until this monotonic time (ns) and behind the other waiting records.
  uint64_t retryAt = 0;
  bool failed = false;
};

class CQRLBannerDownloader : public CGDIThread {
 public:
  // A banner larger than this is not kept; its record leaves the list.
  static constexpr uint64_t kMaxBannerBytes = 4u * 1024 * 1024;
  // A fetch that failed is not tried again sooner than this.
  static constexpr uint64_t kRetryPauseNs = 30ull * 1000 * 1000 * 1000;
  // Addresses whose path and query are shorter than this are never fetched.
  static constexpr size_t kMinPathAndQuery = 5;
  static constexpr uint8_t RequestOpen = 1;
  static constexpr uint8_t Held = 2;

  // rootFolder: where "cache" lies; empty means the asset database's root.
  explicit CQRLBannerDownloader(Transfers& transfers, std::string rootFolder = {});
  ~CQRLBannerDownloader() override;

  // ---- user-interface thread, under the asset lists' lock ----
  // Appends the address unless one equal to it without regard to case is listed.
  void AddBanner(const URI& uri);
  void ClearBanners();
  // The cached file at the rotation position (empty when not yet fetched or when there are no
  // records), then the position moves on, back to the first after the last.
  std::string GetNextBannerPath();
  // Drops the record the last GetNextBannerPath answered.
  void RemoveLastBanner();
  size_t GetBannerCount() const;

  // ---- worker ----
  void SingleStep() override;
  // The step without its pause.
  void Step();
  void SetHeld(bool held);
  uint8_t Flags() const { return flags_; }
  // The worker's end on its own thread: a fetch in flight is let go (it may finish into the
  // internet cache; nothing waits for it) and one log line says how many banners were left
  // unfetched and whether a fetch was in flight.
  int ExitInstance() override;

  // The cache file of an address, relative to "cache": "banners/" and 16 hex digits of a hash
  // of the address's lower-case text, ".jpg". Nothing of the address reaches the file name.
  static std::string CacheNameFor(const URI& uri);
  // The banner cache folder below the root; empty when there is no root (none given and no
  // database open), and nothing is then cached.
  std::string CacheFolder() const;

 private:
  enum class StoreOutcome { Stored, Failed, TooLarge };
  StoreOutcome StoreFetchedImage(Transfer& transfer, const URI& uri, std::string& path);
  void FinishFetch();

  Transfers& transfers_;
  std::string root_;
  std::vector<std::unique_ptr<BannerURLObjects>> banners_;
  std::atomic<uint8_t> flags_{0};
  Transfer* transfer_ = nullptr;
  BannerURLObjects* current_ = nullptr;
  uint32_t cursor_ = 0;
};

}  // namespace gantrel
