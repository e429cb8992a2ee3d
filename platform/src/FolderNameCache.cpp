#include "FolderNameCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FolderNames.h"
#include "KeyedNameHash.h"
#include "NameText.h"
#include "platform/CodePage.h"

namespace platform {

namespace {

constexpr size_t kMaxFolders = 512;
// An installation of several hundred thousand assets keeps them in one "local" folder (and as
// many in "editing"): both must fit, or every question in them reads the folder again.
constexpr size_t kMaxNames = 1000000;
// A folder is kept from its second question, and only when its read found this many names: a
// smaller one reads in about the time a kept one answers, and a scan asks twice or so in each of
// a great many small folders, where keeping (and watching) each would cost more than its reads.
constexpr size_t kKeepFrom = 128;
// Folders of that size asked about once, remembered so that a second question keeps them.
constexpr size_t kSeenFolders = 4096;
// Names whose reports disagree with the kept names, looked up one by one before the next
// answer; past this many the folder is read again.
constexpr size_t kMaxDoubtful = 256;
// Where changes can be made unreported, a folder's times are a stamp of its names only once
// they are older than a tick of the coarsest file system clock (and a little clock skew).
constexpr time_t kSettledSeconds = 3;
// The changes that add or remove names, and the end of the folder itself.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

// One kept folder: its names and the times they were read at.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec modified{};
  timespec changed{};
  // Every change to the folder reaches the kernel of this machine and is reported: a local
  // file system, its names compared as bytes.
  bool reportsAll = false;
  // The times were older than any clock tick when the names were read (see kSettledSeconds).
  bool settled = false;
  // Reports changed the names since the times were taken: the next times seen are theirs.
  bool reported = false;
  // The kept names no longer follow from the reports: read the folder again.
  bool stale = false;
  FolderNames names;
  // Names a report did not fit (an add of a name kept, a removal of one not kept: an exchange
  // of two names, or a name replaced by a rename), looked up before the next answer.
  std::vector<std::string> doubtful;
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

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// File systems whose every change passes through this machine's kernel, which reports it.
// Network and user-space file systems, overlays (whose layers can change beneath them) and
// any other are not trusted to.
bool ReportsEveryChange(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case RAMFS_MAGIC:
      break;
    default:
      return false;
  }
  // A folder that folds case itself answers a look-up of one name with another.
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL)) return false;
  return true;
}

// Whether times are older than kSettledSeconds now.
bool Settled(const timespec& modified, const timespec& changed) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const time_t newest = std::max(modified.tv_sec, changed.tv_sec);
  return now.tv_sec - newest >= kSettledSeconds;
}

// The answer read straight from the folder, as without the table; `names` is the number of
// names read.
std::string ReadNoCase(const char* dir, const std::string& want, size_t& names) {
  names = 0;
  DIR* d = ::opendir(dir);
  if (!d) return {};
  std::string best, folded;
  while (dirent* e = ::readdir(d)) {
    if (IsDotName(e->d_name)) continue;
    ++names;
    const std::string_view real(e->d_name);
    // Folding keeps the length of a name of ASCII bytes.
    if (real.size() != want.size() && name_text::IsAscii(real)) continue;
    name_text::FoldInto(real, folded);
    if (folded != want) continue;
    if (best.empty() || real < std::string_view(best)) best = real;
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
  // the table cannot answer for it. `id` is then the folder the path named (zero when none).
  bool Find(const char* dir, const std::string& want, std::string& answer, FolderId& id) {
    id = FolderId{0, 0};
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Ready()) return false;
    Drain();
    if (fd_ < 0) return false;  // reports were lost and the table emptied: read this time
    struct stat st;
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
      answer.clear();
      return true;
    }
    id = FolderId{st.st_dev, st.st_ino};
    Listing* listing = nullptr;
    int wd = -1;
    auto found = watchOf_.find(id);
    if (found != watchOf_.end()) {
      wd = found->second;
      listing = &byWatch_.at(wd);
      if (!Current(dir, st, *listing)) {
        Forget(wd, true);
        return false;
      }
      recent_.splice(recent_.begin(), recent_, listing->recent);
    } else {
      if (!seen_.count(id)) return false;  // the first question reads, as without the table
      wd = ::inotify_add_watch(fd_, dir, kWatchMask);
      if (wd < 0) return false;
      if (byWatch_.count(wd)) Forget(wd, false);  // a stale entry of the same folder
      listing = &byWatch_[wd];
      listing->dev = st.st_dev;
      listing->ino = st.st_ino;
      recent_.push_front(wd);
      listing->recent = recent_.begin();
      watchOf_[id] = wd;
      if (!Fill(dir, *listing)) {
        Forget(wd, true);
        return false;
      }
    }
    const char* least = listing->names.Least(want);
    answer = least ? least : "";
    MakeRoom();
    return true;
  }

  // Notes a question answered by a read of `names` names in the folder: one of the size worth
  // keeping is kept on its next question.
  void Read(const FolderId& id, size_t names) {
    if (names < kKeepFrom || id.ino == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!seen_.insert(id).second) return;
    seenOrder_.push_back(id);
    if (seenOrder_.size() > kSeenFolders) {
      seen_.erase(seenOrder_.front());
      seenOrder_.pop_front();
    }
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

  // Brings the kept names of a folder up to date for an answer, `st` being what its path names
  // now. The times vouch for the names only where every change is reported and the reports
  // explain the times; anything else reads the folder again. False when it cannot be read.
  bool Current(const char* dir, const struct stat& st, Listing& listing) {
    const bool moved = !SameTime(listing.modified, st.st_mtim) || !SameTime(listing.changed, st.st_ctim);
    if (listing.stale || !listing.reportsAll) {
      if (listing.stale || moved || !listing.settled) return Fill(dir, listing);
      return true;
    }
    if (moved && !listing.reported) return Fill(dir, listing);  // changed unreported
    if (!listing.doubtful.empty() && !LookUpDoubtful(dir, listing)) return Fill(dir, listing);
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
    listing.reported = false;
    return true;
  }

  // Looks up each doubtful name in the folder and keeps it or not as it is found. False when
  // the folder is no longer the listing's or a name cannot be looked up.
  bool LookUpDoubtful(const char* dir, Listing& listing) {
    const int fd = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && st.st_dev == listing.dev && st.st_ino == listing.ino;
    for (size_t i = 0; ok && i < listing.doubtful.size(); ++i) {
      const std::string& real = listing.doubtful[i];
      struct stat entry;
      if (::fstatat(fd, real.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        if (listing.names.Add(real)) ++names_;
      } else if (errno == ENOENT) {
        if (listing.names.Remove(real)) --names_;
      } else {
        ok = false;
      }
    }
    ::close(fd);
    listing.doubtful.clear();
    return ok;
  }

  // Reads the folder's names into the listing, with the times they are as of. False when the
  // folder cannot be read, is no longer the folder the listing is for, or holds more names
  // than the table.
  bool Fill(const char* dir, Listing& listing) {
    names_ -= listing.names.Count();
    listing.names.Clear();
    listing.doubtful.clear();
    listing.reported = false;
    listing.stale = false;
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
    listing.reportsAll = ReportsEveryChange(::dirfd(d));
    listing.settled = Settled(st.st_mtim, st.st_ctim);
    listing.names.StartGathering();
    bool fits = true;
    while (dirent* e = ::readdir(d)) {
      if (IsDotName(e->d_name)) continue;
      if (listing.names.Count() >= kMaxNames) {
        fits = false;
        break;
      }
      listing.names.Gather(e->d_name);
    }
    ::closedir(d);
    if (!fits) {
      listing.names.Clear();
      return false;
    }
    listing.names.FinishGathering();
    names_ += listing.names.Count();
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
    listing.reported = true;
    // Where changes can go unreported, one reported says the folder changed: read it again.
    if (listing.stale || !listing.reportsAll) {
      listing.stale = true;
      return;
    }
    const std::string_view real(name, ::strnlen(name, event.len));
    // A move in may replace a name, and an exchange of two names is reported as a move out
    // and a move in of each: a report that does not fit the kept names leaves its name to be
    // looked up.
    bool fits = true;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      fits = listing.names.Add(real);
      if (fits) ++names_;
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      fits = listing.names.Remove(real);
      if (fits) --names_;
    }
    if (fits) return;
    if (listing.doubtful.size() >= kMaxDoubtful) {
      listing.stale = true;
      listing.doubtful.clear();
    } else {
      listing.doubtful.emplace_back(real);
    }
  }

  void Forget(int wd, bool removeWatch) {
    auto it = byWatch_.find(wd);
    if (it == byWatch_.end()) return;
    if (removeWatch) ::inotify_rm_watch(fd_, wd);
    names_ -= it->second.names.Count();
    recent_.erase(it->second.recent);
    auto id = watchOf_.find(FolderId{it->second.dev, it->second.ino});
    if (id != watchOf_.end() && id->second == wd) watchOf_.erase(id);
    byWatch_.erase(it);
  }

  // Forgets every folder, and those asked about once; closing the notifications ends every
  // watch at once.
  void ForgetAll() {
    byWatch_.clear();
    watchOf_.clear();
    recent_.clear();
    names_ = 0;
    seen_.clear();
    seenOrder_.clear();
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
  std::unordered_set<FolderId, FolderIdHash> seen_;
  std::deque<FolderId> seenOrder_;  // the folders of seen_, the one asked first first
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
  size_t names = 0;
  if (gForkedChild.load(std::memory_order_relaxed)) return ReadNoCase(path, want, names);
  FolderId id{0, 0};
  if (TheTable().Find(path, want, answer, id)) return answer;
  answer = ReadNoCase(path, want, names);
  TheTable().Read(id, names);
  return answer;
}

}  // namespace platform
