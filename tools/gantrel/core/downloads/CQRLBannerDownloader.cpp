/*
 * Fetches banner images one at a time on a worker thread and keeps them as files in a cache
 * folder, whose paths a caller can cycle through. Step opens a transfer for one record, and the
 * step that finds it done has FinishFetch store the image, update the record and close the
 * transfer. The records and the cursor are shared between threads, so they are touched under
 * AssetListGuard, while the file copying runs outside it.
 */
#include "CQRLBannerDownloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "Transfers.h"
#include "files/RootPath.h"
#include "lists/AssetListLock.h"
#include "log/FerroxLog.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace gantrel {
namespace {

std::string Lower(const char* text) {
  std::string out = text ? text : "";
  // The cast matters because tolower is undefined for negative char values, which bytes above 127
  // may be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string AddressText(const URI& uri) {
  const Brov::PString text = uri.GetString();
  return text.Text() ? text.Text() : "";
}

size_t PathAndQueryLength(const URI& uri) {
  const Brov::PString text = uri.GetPathAndQuery();
  return text.Length();
}

// Creates each missing level in turn: for "/a/b" it makes "/a" and then "/a/b". The empty piece
// before a leading slash is skipped, and a level that already exists is no error.
bool MakeFolders(const std::string& folder) {
  std::string partial;
  for (size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (i < folder.size()) partial += folder[i];
  }
  return true;
}

}  // namespace

CQRLBannerDownloader::CQRLBannerDownloader(Transfers& transfers, std::string rootFolder)
    : transfers_(transfers), root_(std::move(rootFolder)) {}

CQRLBannerDownloader::~CQRLBannerDownloader() {
  if (transfer_) transfers_.CloseDownload(transfer_);
}

std::string CQRLBannerDownloader::CacheNameFor(const URI& uri) {
  // FNV-1a over the lower-case address: the same banner in any letter case shares its file.
  uint64_t hash = 14695981039346656037ull;
  for (char c : Lower(AddressText(uri).c_str())) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char name[40];
  // The name takes 8 + 16 + 4 = 28 characters and a terminator, which fits the 40 bytes.
  std::snprintf(name, sizeof name, "banners/%016llx.jpg", static_cast<unsigned long long>(hash));
  return name;
}

std::string CQRLBannerDownloader::CacheFolder() const {
  // Without a database open there is no root, and no cache: a relative folder would put the
  // files in the working folder.
  std::string root = root_.empty() ? std::string(KELRootPathIfOpen()) : root_;
  if (root.empty()) return std::string();
  if (root.back() != '/') root += '/';
  return root + "cache/banners";
}

// Addresses are compared in lower case, as CacheNameFor hashes them, so two records never differ
// by letter case alone and share one file.
void CQRLBannerDownloader::AddBanner(const URI& uri) {
  AssetListGuard guard;
  const std::string text = Lower(AddressText(uri).c_str());
  for (const auto& banner : banners_) {
    if (Lower(AddressText(banner->uri).c_str()) == text) return;
  }
  auto record = std::make_unique<BannerURLObjects>();
  record->uri = uri;
  banners_.push_back(std::move(record));
}

void CQRLBannerDownloader::ClearBanners() {
  AssetListGuard guard;
  banners_.clear();
  cursor_ = 0;
}

// Returns the path under the cursor and moves on, wrapping to 0 after the last record. The path is
// empty for a record whose image has not been stored yet, so callers must expect that as well as
// the empty result of an empty list.
std::string CQRLBannerDownloader::GetNextBannerPath() {
  AssetListGuard guard;
  if (banners_.empty()) return {};
  if (cursor_ >= banners_.size()) cursor_ = static_cast<uint32_t>(banners_.size() - 1);
  std::string path = banners_[cursor_]->path;
  if (++cursor_ >= banners_.size()) cursor_ = 0;
  return path;
}

void CQRLBannerDownloader::RemoveLastBanner() {
  AssetListGuard guard;
  if (banners_.empty()) return;
  // GetNextBannerPath has already moved on, so the record it last returned lies one before the
  // cursor. A cursor of 0 means it wrapped: with 3 records that is index 2.
  const size_t last = cursor_ == 0 ? banners_.size() - 1 : cursor_ - 1;
  banners_.erase(banners_.begin() + static_cast<std::ptrdiff_t>(last));
}

size_t CQRLBannerDownloader::GetBannerCount() const {
  AssetListGuard guard;
  return banners_.size();
}

void CQRLBannerDownloader::SetHeld(bool held) {
  if (held) {
    flags_ |= Held;
  } else {
    flags_ &= static_cast<uint8_t>(~Held);
  }
}

void CQRLBannerDownloader::SingleStep() {
  CGDIThread::SingleStep();
  if (IsEnding()) return;
  Step();
  SleepStep(100);
}

void CQRLBannerDownloader::Step() {
  if (flags_ & Held) return;
  // A timeout of 0 only looks at the stop event, so once a stop is signalled no new fetch is
  // opened, without delaying the step.
  if (!(flags_ & RequestOpen) && platform::WaitForSingle(StopEvent(), 0) != platform::WaitObject0) {
    AssetListGuard guard;
    const uint64_t now = platform::MonotonicNanoseconds();
    BannerURLObjects* next = nullptr;
    // Records never tried come first; one that failed waits out its pause behind them.
    for (const auto& banner : banners_) {
      // A record with a path is already stored, and one whose path and query are too short is
      // never fetched.
      if (!banner->path.empty() || PathAndQueryLength(banner->uri) < kMinPathAndQuery) continue;
      if (!banner->failed) {
        next = banner.get();
        break;
      }
      // Keeps the first failed record whose pause is over, but the loop goes on because an untried
      // one further down takes precedence.
      if (!next && banner->retryAt <= now) next = banner.get();
    }
    if (next) {
      URI uri;
      uri.Set(AddressText(next->uri).c_str());
      transfer_ = transfers_.OpenDownload(uri, Transfers::kMayUseCache);
      if (transfer_) {
        current_ = next;
        flags_ |= RequestOpen;
      } else {
        // A refused open counts as a failed fetch, so the record is not tried again at every step.
        next->failed = true;
        next->retryAt = now + kRetryPauseNs;
      }
    }
  }
  if ((flags_ & RequestOpen) && transfer_ && transfer_->IsDone()) FinishFetch();
}

void CQRLBannerDownloader::FinishFetch() {
  URI uri;
  {
    AssetListGuard guard;
    uri = current_ ? current_->uri : URI();
  }
  std::string path;
  const StoreOutcome outcome = StoreFetchedImage(*transfer_, uri, path);
  // Downloads may be answered from the transfer cache, so a copy that could not be stored is
  // removed there; otherwise a retry could get the same file again.
  if (outcome != StoreOutcome::Stored) transfers_.RemoveCacheEntry(uri);
  {
    AssetListGuard guard;
    // The dialog may have dropped the record while it was fetched.
    for (size_t i = 0; i < banners_.size(); ++i) {
      if (banners_[i].get() != current_) continue;
      if (outcome == StoreOutcome::TooLarge) {
        banners_.erase(banners_.begin() + static_cast<std::ptrdiff_t>(i));
        // Keeps the cursor on the same record when an earlier one goes: with the cursor at 3 and
        // record 1 erased, it becomes 2.
        if (cursor_ > i) --cursor_;
      } else if (outcome == StoreOutcome::Failed) {
        current_->failed = true;
        current_->retryAt = platform::MonotonicNanoseconds() + kRetryPauseNs;
      } else {
        current_->path = path;
      }
      break;
    }
    current_ = nullptr;
  }
  transfers_.CloseDownload(transfer_);
  transfer_ = nullptr;
  flags_ &= static_cast<uint8_t>(~RequestOpen);
}

CQRLBannerDownloader::StoreOutcome CQRLBannerDownloader::StoreFetchedImage(Transfer& transfer,
                                                                             const URI& uri,
                                                                             std::string& path) {
  std::string local;
  std::string name;
  if (transfer.GetErrorCode() != 0 || !transfer.GetDownloadedFile(local, name)) return StoreOutcome::Failed;
  const int in = ::open(platform::ResolvePath(local.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return StoreOutcome::Failed;
  struct stat info;
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return StoreOutcome::Failed;
  }
  if (static_cast<uint64_t>(info.st_size) > kMaxBannerBytes) {
    ::close(in);
    return StoreOutcome::TooLarge;
  }
  const std::string folder = CacheFolder();
  if (folder.empty()) {
    ::close(in);
    return StoreOutcome::Failed;
  }
  // Cuts the 7 letters of "banners" off the folder, since CacheNameFor brings them again:
  // "/r/cache/banners" becomes "/r/cache/" and then "/r/cache/banners/<hash>.jpg".
  const std::string target = folder.substr(0, folder.size() - 7) + CacheNameFor(uri);
  std::string temporary = target + ".XXXXXX";
  if (!MakeFolders(folder)) {
    ::close(in);
    return StoreOutcome::Failed;
  }
  // The temporary file lies beside the target, so the rename below stays within one file system
  // and replaces the target in one move; a reader never sees half an image.
  const int out = ::mkstemp(temporary.data());
  if (out < 0) {
    ::close(in);
    return StoreOutcome::Failed;
  }
  // Copied in blocks, and never more than the limit even when the file grows meanwhile.
  char block[65536];
  uint64_t total = 0;
  bool good = true;
  for (;;) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n < 0) {
      good = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > kMaxBannerBytes) {
      good = false;
      break;
    }
    // write may take fewer bytes than asked, so the rest of the block is offered again until all n
    // are written.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, block + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        good = false;
        break;
      }
      done += w;
    }
    if (!good) break;
  }
  ::close(in);
  // An empty download is treated as a failure, so it is retried rather than shown.
  if (good && total == 0) good = false;
  if (::fsync(out) != 0) good = false;
  ::close(out);
  if (!good || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    // A file that outgrew the limit during the copy is TooLarge, which drops its record; other
    // errors are Failed and leave it for a retry.
    return total > kMaxBannerBytes ? StoreOutcome::TooLarge : StoreOutcome::Failed;
  }
  path = target;
  return StoreOutcome::Stored;
}

// Closes a transfer that is still running; one already done is left for the destructor to close. A
// record in flight has no path yet, so while it is listed it counts among the unfetched as well.
int CQRLBannerDownloader::ExitInstance() {
  int inFlight = 0;
  if (transfer_ && !transfer_->IsDone()) {
    transfers_.CloseDownload(transfer_);
    transfer_ = nullptr;
    current_ = nullptr;
    flags_ &= static_cast<uint8_t>(~RequestOpen);
    inFlight = 1;
  }
  size_t unfetched = 0;
  {
    AssetListGuard guard;
    for (const auto& banner : banners_)
      if (banner->path.empty() && PathAndQueryLength(banner->uri) >= kMinPathAndQuery) ++unfetched;
  }
  FerroxLog("CQRLBannerDownloader::Stop> %zu unfetched banners dropped, %d fetches in flight let go", unfetched,
            inFlight);
  return CGDIThread::ExitInstance();
}

}  // namespace gantrel
