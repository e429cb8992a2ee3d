#include "FolderNameCache.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "KeyedNameHash.h"
#include "NameText.h"
#include "platform/CodePage.h"

namespace platform {

namespace {

constexpr size_t kMaxFolders = 512;
// An installation of several hundred thousand assets keeps them in one "local" folder (and as
// many in "editing"): both must fit, or every question in them reads the folder again.
constexpr size_t kMaxNames = 1000000;
// The changes that add or remove names, and the end of the folder itself.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

// The real names of one folded name, the least in byte order first.
struct Names {
  std::string least;
  std::vector<std::string> others;  // other names that fold alike (rare), in no order
};

// One kept folder: its folded names and the times they were read at.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec modified{};
  timespec changed{};
  // Reports changed the names since the times were taken: the next times seen are theirs.
  bool reported = false;
  size_t count = 0;  // real names held
  std::unordered_map<std::string, Names, KeyedNameHash, std::equal_to<>> byFolded;
  std::list<int>::iterator recent;
};

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  size_t operator()(const FolderId& id) const {
    const uint64_t words[2] = {static_cast<uint64_t>(id.dev), static_cast<uint64_t>(id.ino)};
    return KeyedNameHash::Bytes(words, sizeof words);
  }
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Adds a real name under its folded form; false when it was there already.
bool AddName(Listing& listing, std::string&& folded, std::string_view real) {
  auto [it, fresh] = listing.byFolded.try_emplace(std::move(folded));
  Names& names = it->second;
  if (fresh) {
    names.least = real;
  } else {
    if (names.least == real || std::find(names.others.begin(), names.others.end(), real) != names.others.end())
      return false;
    if (real < names.least) {
      names.others.push_back(std::move(names.least));
      names.least = real;
    } else {
      names.others.emplace_back(real);
    }
  }
  ++listing.count;
  return true;
}

// Removes a real name; false when it was not there.
bool RemoveName(Listing& listing, const std::string& folded, std::string_view real) {
  auto it = listing.byFolded.find(folded);
  if (it == listing.byFolded.end()) return false;
  Names& names = it->second;
  if (names.least == real) {
    if (names.others.empty()) {
      listing.byFolded.erase(it);
    } else {
      auto next = std::min_element(names.others.begin(), names.others.end());
      names.least = std::move(*next);
      names.others.erase(next);
    }
  } else {
    auto found = std::find(names.others.begin(), names.others.end(), real);
    if (found == names.others.end()) return false;
    names.others.erase(found);
  }
  --listing.count;
  return true;
}

// The folded code-page form of a name from the disk.
std::string FoldedOf(std::string_view real) {
  std::string folded = name_text::AcpOf(real);
  LowerInPlace(folded.data(), folded.size());
  return folded;
}

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// The answer read straight from the folder, as without the table.
std::string ReadNoCase(const char* dir, const std::string& want) {
  DIR* d = ::opendir(dir);
  if (!d) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    if (IsDotName(e->d_name)) continue;
    if (FoldedOf(e->d_name) != want) continue;
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  ::closedir(d);
  return best;
}

// Set in a forked child: the notifications are its parent's, so the child reads folders.
std::atomic<bool> gForkedChild{false};

void ForkedChild() { gForkedChild.store(true, std::memory_order_relaxed); }

class Table {
 public:
  // Answers from the kept names of the folder (read and kept first when needed); false when
  // the table cannot answer for it.
  bool Find(const char* dir, const std::string& want, std::string& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Ready()) return false;
    Drain();
    if (fd_ < 0) return false;  // reports were lost and the table emptied: read this time
    struct stat st;
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
      answer.clear();
      return true;
    }
    Listing* listing = nullptr;
    int wd = -1;
    auto id = watchOf_.find(FolderId{st.st_dev, st.st_ino});
    if (id != watchOf_.end()) {
      wd = id->second;
      listing = &byWatch_.at(wd);
      if (!SameTime(listing->modified, st.st_mtim) || !SameTime(listing->changed, st.st_ctim)) {
        if (listing->reported) {
          // The times moved with the changes reported and applied.
          listing->modified = st.st_mtim;
          listing->changed = st.st_ctim;
          listing->reported = false;
        } else if (!Fill(dir, *listing)) {  // changed unreported: read again
          Forget(wd, true);
          return false;
        }
      }
      recent_.splice(recent_.begin(), recent_, listing->recent);
    } else {
      wd = ::inotify_add_watch(fd_, dir, kWatchMask);
      if (wd < 0) return false;
      if (byWatch_.count(wd)) Forget(wd, false);  // a stale entry of the same folder
      listing = &byWatch_[wd];
      listing->dev = st.st_dev;
      listing->ino = st.st_ino;
      recent_.push_front(wd);
      listing->recent = recent_.begin();
      watchOf_[FolderId{st.st_dev, st.st_ino}] = wd;
      if (!Fill(dir, *listing)) {
        Forget(wd, true);
        return false;
      }
    }
    auto found = listing->byFolded.find(want);
    if (found == listing->byFolded.end())
      answer.clear();
    else
      answer = found->second.least;
    MakeRoom();
    return true;
  }

 private:
  // Opens the notifications on first use, and forgets every folder when the code page (which
  // folds the names) has changed. False when the kernel gives no notifications.
  bool Ready() {
    if (unavailable_) return false;
    if (fd_ < 0) {
      static std::once_flag once;
      std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, ForkedChild); });
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ < 0) {
        unavailable_ = true;
        return false;
      }
      codePage_ = GetCodePage();
    }
    if (codePage_ != GetCodePage()) {
      ForgetAll();
      return Ready();
    }
    return true;
  }

  // Reads the folder's names into the listing, with the times they are as of. False when the
  // folder cannot be read or is no longer the folder the listing is for.
  bool Fill(const char* dir, Listing& listing) {
    names_ -= listing.count;
    listing.count = 0;
    listing.byFolded.clear();
    listing.reported = false;
    DIR* d = ::opendir(dir);
    if (!d) return false;
    struct stat st;
    if (::fstat(::dirfd(d), &st) != 0 || st.st_dev != listing.dev || st.st_ino != listing.ino) {
      ::closedir(d);
      return false;
    }
    // Times taken before the names: a change while reading is reported and applied later.
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
    // The names first, so that the table is sized once for all of them.
    std::vector<std::string> real;
    while (dirent* e = ::readdir(d))
      if (!IsDotName(e->d_name)) real.emplace_back(e->d_name);
    ::closedir(d);
    listing.byFolded.reserve(real.size());
    for (std::string& name : real) AddName(listing, FoldedOf(name), name);
    names_ += listing.count;
    return true;
  }

  // Applies the reports waiting, in the order the changes were made.
  void Drain() {
    alignas(inotify_event) char buffer[16384];
    constexpr size_t kLargest = sizeof(inotify_event) + NAME_MAX + 1;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // none waiting
      for (ssize_t at = 0; at < n && fd_ >= 0;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        Apply(event, buffer + at + sizeof event);
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
      if (fd_ < 0 || static_cast<size_t>(n) + kLargest <= sizeof buffer) return;  // read all there was
    }
  }

  void Apply(const inotify_event& event, const char* name) {
    if (event.mask & IN_Q_OVERFLOW) {  // reports were lost: nothing kept can be trusted
      ForgetAll();
      return;
    }
    auto it = byWatch_.find(event.wd);
    if (it == byWatch_.end()) return;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
      Forget(event.wd, (event.mask & IN_IGNORED) == 0);
      return;
    }
    if (event.len == 0) return;
    Listing& listing = it->second;
    const std::string real(name, ::strnlen(name, event.len));
    std::string folded = FoldedOf(real);
    listing.reported = true;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      if (AddName(listing, std::move(folded), real)) ++names_;
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      if (RemoveName(listing, folded, real)) --names_;
    }
  }

  void Forget(int wd, bool removeWatch) {
    auto it = byWatch_.find(wd);
    if (it == byWatch_.end()) return;
    if (removeWatch) ::inotify_rm_watch(fd_, wd);
    names_ -= it->second.count;
    recent_.erase(it->second.recent);
    auto id = watchOf_.find(FolderId{it->second.dev, it->second.ino});
    if (id != watchOf_.end() && id->second == wd) watchOf_.erase(id);
    byWatch_.erase(it);
  }

  // Forgets every folder; closing the notifications ends every watch at once.
  void ForgetAll() {
    byWatch_.clear();
    watchOf_.clear();
    recent_.clear();
    names_ = 0;
    ::close(fd_);
    fd_ = -1;
  }

  // Forgets the folders used longest ago while the table holds too much (the one just used
  // too, when it alone is too large).
  void MakeRoom() {
    while (!recent_.empty() && (byWatch_.size() > kMaxFolders || names_ > kMaxNames)) Forget(recent_.back(), true);
  }

  std::mutex mutex_;
  int fd_ = -1;
  bool unavailable_ = false;
  uint32_t codePage_ = 0;
  std::unordered_map<int, Listing> byWatch_;  // by watch descriptor (numbers the kernel gives)
  std::unordered_map<FolderId, int, FolderIdHash> watchOf_;
  std::list<int> recent_;  // watch descriptors, the one used last first
  size_t names_ = 0;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: threads may resolve paths until the end
  return *table;
}

}  // namespace

std::string FolderNameCache::FindNoCase(const std::string& dir, const std::string& acpName) {
  const char* path = dir.empty() ? "." : dir.c_str();
  const std::string want = name_text::Folded(acpName);
  std::string answer;
  if (!gForkedChild.load(std::memory_order_relaxed) && TheTable().Find(path, want, answer)) return answer;
  return ReadNoCase(path, want);
}

}  // namespace platform
