#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FolderNameCache.h"
#include "NameText.h"
#include "platform/CodePage.h"
#include "platform/PathScan.h"

namespace platform {

namespace {

// The process's file-creation mask, read without changing it (umask() can only be read by
// setting it, which would race with files other threads create).
mode_t CreationMask() {
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  return 022;
}

bool LStat(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

FileInfo InfoFromStat(const struct stat& st) {
  FileInfo info;
  info.size = static_cast<uint64_t>(st.st_size);
  info.writeTime = static_cast<uint32_t>(st.st_mtime);
  info.accessTime = static_cast<uint32_t>(st.st_atime);
  info.changeTime = static_cast<uint32_t>(st.st_ctime);
  if (S_ISDIR(st.st_mode)) info.attrib |= kAttribDirectory;
  if (!(st.st_mode & S_IWUSR)) info.attrib |= kAttribReadOnly;
  return info;
}

std::string ToAcp(const char* utf8) { return name_text::AcpOf(utf8); }

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The engine name with '/' separators, the drive letter turned into the root. A '\' that is
// the second byte of a double-byte character stays; '/' never is one, so the name can then be
// split at every '/'.
std::string Normalised(const char* name) {
  std::string n = name ? name : "";
  ForwardSlashes(n);
  if (n.size() >= 2 && n[1] == ':' && ((n[0] >= 'a' && n[0] <= 'z') || (n[0] >= 'A' && n[0] <= 'Z'))) {
    n.erase(0, 2);
    if (n.empty() || n[0] != '/') n.insert(n.begin(), '/');
  }
  return n;
}

}  // namespace

// Every component of the name that exists as written is taken as written; the first that does
// not is looked up without regard to case (FolderNameCache); below one found in neither way
// everything stays as written. Most names exist as written, or all but their last components,
// so the name is tried whole first and then by its prefixes from the longest down: each
// call costs a few system calls whatever the depth of the path.
std::string ResolvePath(const char* name) {
  const std::string n = Normalised(name);
  struct Component {
    std::string acp;
    bool dots;  // "." or "..": taken as written, never looked up
    size_t end;  // where the component ends in the path as written
  };
  std::vector<Component> components;
  std::string written = (!n.empty() && n[0] == '/') ? "/" : "";
  for (size_t pos = 0; pos <= n.size();) {
    size_t end = n.find('/', pos);
    if (end == std::string::npos) end = n.size();
    std::string acp = n.substr(pos, end - pos);
    pos = end + 1;
    if (acp.empty()) continue;
    if (!written.empty() && written.back() != '/') written += '/';
    written += name_text::Utf8Of(acp);
    const bool dots = acp == "." || acp == "..";
    components.push_back(Component{std::move(acp), dots, written.size()});
  }
  if (written.empty()) return n.empty() ? std::string() : ".";
  struct stat st;
  if (components.empty() || LStat(written, st)) return written;
  // The longest prefix that exists as written (the prefix of no component always does).
  size_t exist = components.size() - 1;
  while (exist > 0 && !LStat(written.substr(0, components[exist - 1].end), st)) --exist;
  std::string out = exist > 0 ? written.substr(0, components[exist - 1].end) : written.substr(0, written[0] == '/');
  bool missing = false;  // below a missing component nothing can exist
  for (size_t i = exist; i < components.size(); ++i) {
    const Component& c = components[i];
    const size_t begin = i == 0 ? (written[0] == '/') : components[i - 1].end + 1;
    const std::string utf8 = written.substr(begin, c.end - begin);
    const std::string exact = Join(out, utf8);
    // The component after the prefix was just found missing as written.
    if (c.dots || missing || (i != exist && LStat(exact, st))) {
      out = exact;
      continue;
    }
    const std::string found = FolderNameCache::FindNoCase(out, c.acp);
    if (found.empty()) {
      missing = true;
      out = exact;
    } else {
      out = Join(out, found);
    }
  }
  return out;
}

bool GetFileInfo(const char* name, FileInfo& info) {
  struct stat st;
  if (!LStat(ResolvePath(name), st)) return false;
  info = InfoFromStat(st);
  return true;
}

bool PathExists(const char* name) {
  struct stat st;
  return LStat(ResolvePath(name), st);
}

bool IsDirectory(const char* name) {
  struct stat st;
  return LStat(ResolvePath(name), st) && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const char* name) {
  struct stat st;
  return LStat(ResolvePath(name), st) && S_ISLNK(st.st_mode);
}

bool GetFolderIdentity(const char* name, FolderIdentity& id) {
  struct stat st;
  if (::stat(ResolvePath(name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

int OpenFile(const char* name, int flags, Share share) {
  const std::string path = ResolvePath(name);
  const bool truncate = (flags & O_TRUNC) != 0;
  // Truncation waits until the share lock is held, so a refused open changes nothing.
  int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  if (::flock(fd, (share == Share::Read ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int CloseFile(int fd) { return ::close(fd); }

bool DeleteFile(const char* name) {
  const std::string path = ResolvePath(name);
  struct stat st;
  if (!LStat(path, st) || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const char* from, const char* to) {
  const std::string src = ResolvePath(from);
  struct stat sst;
  if (!LStat(src, sst)) return false;
  const std::string resolvedTo = ResolvePath(to);
  // The target as written in its (resolved) folder.
  std::string written;
  AcpToUtf8(LastOf(Normalised(to)), written);
  const std::string dst = Join(DirOf(resolvedTo), written);
  struct stat dst_st;
  if (LStat(resolvedTo, dst_st)) {
    if (dst_st.st_ino != sst.st_ino || dst_st.st_dev != sst.st_dev) {
      errno = EEXIST;
      return false;  // another file already has that name
    }
    if (dst == src) return true;  // nothing changes
    if (LStat(dst, dst_st) && (dst_st.st_ino != sst.st_ino || dst_st.st_dev != sst.st_dev)) {
      errno = EEXIST;
      return false;
    }
    return ::rename(src.c_str(), dst.c_str()) == 0;  // only the case of the name changes
  }
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without no-replace renames: a hard link fails when the target exists.
  if (S_ISDIR(sst.st_mode)) return false;
  if (::link(src.c_str(), dst.c_str()) != 0) return false;
  return ::unlink(src.c_str()) == 0;
}

bool ReplaceFile(const char* from, const char* to) {
  const std::string src = ResolvePath(from);
  struct stat sst;
  if (!LStat(src, sst) || S_ISDIR(sst.st_mode)) return false;
  const std::string resolvedTo = ResolvePath(to);
  struct stat dst_st;
  std::string dst = resolvedTo;
  if (LStat(resolvedTo, dst_st)) {
    if (S_ISDIR(dst_st.st_mode)) {
      errno = EISDIR;
      return false;
    }
  } else {
    std::string written;
    AcpToUtf8(LastOf(Normalised(to)), written);
    dst = Join(DirOf(resolvedTo), written);
  }
  return ::rename(src.c_str(), dst.c_str()) == 0;
}

bool SyncDirectory(const char* name) {
  const int fd = ::open(ResolvePath(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool MakeDirectory(const char* name) { return ::mkdir(ResolvePath(name).c_str(), 0777) == 0; }

bool RemoveDirectory(const char* name) { return ::rmdir(ResolvePath(name).c_str()) == 0; }

bool SetReadOnly(const char* name, bool readOnly) {
  const std::string path = ResolvePath(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0;
}

bool ChangeDirectory(const char* name) { return ::chdir(ResolvePath(name).c_str()) == 0; }

bool ListDirectory(const char* name, std::vector<DirEntry>& entries) {
  entries.clear();
  const std::string dir = ResolvePath(name);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::pair<std::string, DirEntry>> keyed;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DirEntry entry;
    entry.name = ToAcp(e->d_name);
    entry.info = InfoFromStat(st);
    keyed.emplace_back(name_text::Folded(entry.name), std::move(entry));
  }
  ::closedir(d);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.name < b.second.name;
  });
  entries.reserve(keyed.size());
  for (auto& k : keyed) entries.push_back(std::move(k.second));
  return true;
}

int CreateTempFileBeside(const char* besideName, std::string& tempName) {
  static std::atomic<uint32_t> counter{0};
  const std::string engineName = Normalised(besideName);
  const std::string engineDir = DirOf(engineName);
  const std::string dir = DirOf(ResolvePath(besideName));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%08X.T%08X", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(counter.fetch_add(1)));
    const std::string path = Join(dir, name);
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      tempName = Join(engineDir, name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool TakeModeOf(int fd, const char* replacedName) {
  struct stat st;
  if (replacedName && ::stat(ResolvePath(replacedName).c_str(), &st) == 0)
    return ::fchmod(fd, st.st_mode & 07777) == 0;
  return ::fchmod(fd, 0666 & ~CreationMask()) == 0;
}

}  // namespace platform
