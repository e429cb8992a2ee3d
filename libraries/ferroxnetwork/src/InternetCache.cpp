// The internet cache: downloaded files in one folder, indexed by address in "cachefile.txt",
// cleaned at start-up by age, state and size. Every operation runs under the manager's lock.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "LocalFile.h"
#include "NetworkLog.h"
#include "brov/base/Time.h"
#include "files/RootPath.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tags/TagDatabaseFile.h"
#include "text/TextCompare.h"

namespace {

constexpr const char* kIndexName = "cachefile.txt";
constexpr size_t kMaxExtension = 16;

// A name the index may give for a cached file: one plain name inside the cache folder, other
// than the index's own.
bool IsPlainFileName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return !std::strpbrk(name, "/\\:") && CompareTextNoCase(name, kIndexName) != 0;
}

bool IsFtp(const char* scheme) { return CompareTextNoCase(scheme, "ftp") == 0; }

// The index key of a kept entry tells its scheme.
bool KeyIsFtp(const char* key) { return key && std::strncmp(key, "ftp://", 6) == 0; }

uint64_t FileSize(const std::string& path, bool& exists) {
  platform::FileInfo info;
  exists = platform::GetFileInfo(path.c_str(), info) && !(info.attrib & platform::kAttribDirectory);
  return exists ? info.size : 0;
}

int NowSeconds() { return static_cast<int>(Brov::Time::TimeStamp()); }

// A cached file's name as the file system tells names apart: without regard to case.
std::string FoldedName(const char* name) {
  std::string folded = name ? name : "";
  platform::LowerInPlace(folded.data(), folded.size());
  return folded;
}

// Whether the index file holds the names of container's tags as they stand (recursively). The
// text writer spells some names otherwise, and leaves out siblings it would spell alike: such
// an entry would come back under another address or not at all, and it would keep the index
// from being written whole.
bool NamesStand(const TagContainer& container) {
  const int count = container.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    if (!TagDatabaseFile::WritesAsItself(container.GetSubTagName(i))) return false;
    const TagContainer inner = container.GetSubContainerAt(i);
    if (!inner.IsNull() && !NamesStand(inner)) return false;
  }
  return true;
}

}  // namespace

std::string DownloadExtension(const URI& uri) {
  const char* path = uri.path;
  const char* segment = std::strrchr(path, '/');
  segment = segment ? segment + 1 : path;
  const char* dot = std::strrchr(segment, '.');
  if (!dot) return std::string();
  const std::string extension = dot + 1;
  if (extension.empty() || extension.size() > kMaxExtension) return std::string();
  for (char c : extension)
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::string();
  return extension;
}

bool CreateCacheTempPath(Brov::File::Path& out, const char* extension) {
  out = "";
  DownloadManager* manager = gDownloadManager;
  if (!manager) return false;
  const std::string& folder = manager->GetCacheFolder();
  if (!platform::IsDirectory(folder.c_str())) platform::MakeDirectory(folder.c_str());
  return CreateTemporaryFilePath(nullptr, folder.c_str(), "", extension, out, nullptr);
}

std::string DownloadManager::CacheKey(const URI& uri) {
  // Without the password, in lower case; bytes the text form cannot hold in a name, and the
  // '}' that would end a block there, are written as "%xx".
  const Brov::PString text = uri.GetDisplayString();
  static const char kDigits[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text.Text() ? text.Text() : ""); *p; ++p) {
    const unsigned char c = *p;
    if (c <= 0x20 || c >= 0x80 || c == '}') {
      key += '%';
      key += kDigits[c >> 4];
      key += kDigits[c & 15];
    } else {
      key += static_cast<char>(std::tolower(c));
    }
  }
  if (key.size() > kMaxKeyLength) return std::string();
  return key;
}

bool DownloadManager::IsCacheable(const URI& uri) const { return !CacheKey(uri).empty(); }

bool DownloadManager::WriteCacheFile() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  m_cacheIndex.Create();
  const std::string path = m_cacheFolder + "/" + kIndexName;
  // Replaced in one step: a crash leaves the old index or the new one, never half of one. The
  // cache folder is the program's own and is written while no installation is open (at start
  // and at exit), so the write is not tied to the installation's root.
  if (!m_cacheIndex.WriteSafelyOwnerOnly(path.c_str(), "txt")) {
    NetworkLog("DownloadManager::WriteCacheFile> cannot write '%s'", path.c_str());
    return false;
  }
  m_cacheIndexChanged = false;
  return true;
}

void DownloadManager::CacheIndexChanged() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  if (m_cacheIndexChanged) return;
  m_cacheIndexChanged = true;
  m_cacheChangedSince = platform::MonotonicNanoseconds();
}

bool DownloadManager::SaveCacheIfChanged() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return !m_cacheIndexChanged || WriteCacheFile();
}

bool DownloadManager::IsCacheIndexChanged() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  return m_cacheIndexChanged;
}

void DownloadManager::StoreCacheEntry(const URI& uri, const char* localPath, bool finished) {
  const std::string key = CacheKey(uri);
  if (key.empty()) return;
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  m_cacheIndex.Create();
  const Brov::PString name(key.c_str());
  TagContainer entry = m_cacheIndex.GetSubContainer(name);
  if (entry.IsNull()) entry.Create();
  const int now = NowSeconds();
  entry.SetString("cachefilename", Brov::File::Path::GetFileName(localPath ? localPath : ""));
  entry.SetInt("datedownloaded", now);
  entry.SetInt("datelastreferenced", now);
  if (!finished) {
    entry.SetInt("cachestate", 0);
  } else {
    const Brov::File::Path local(localPath ? localPath : "");
    const char* extension = local.GetExt();
    const bool shortLived = IsFtp(uri.scheme) && extension &&
                            (CompareTextNoCase(extension, "htm") == 0 || CompareTextNoCase(extension, "html") == 0 ||
                             CompareTextNoCase(extension, "php") == 0);
    entry.SetInt("cachestate", shortLived ? 2 : 3);
    bool exists = false;
    entry.SetInt("cachefilesize", static_cast<int>(FileSize(localPath ? localPath : "", exists)));
  }
  m_cacheIndex.SetSubContainer(name, entry);
  CacheIndexChanged();
}

bool DownloadManager::LookupCache(const URI& uri, char* localPath, int32_t& state) {
  const std::string key = CacheKey(uri);
  if (key.empty()) return false;
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  TagContainer entry = m_cacheIndex.GetSubContainer(Brov::PString(key.c_str()));
  if (entry.IsNull()) return false;
  const Brov::PString fileName = entry.GetString("cachefilename");
  if (!IsPlainFileName(fileName.Text())) return false;
  const std::string path = m_cacheFolder + "/" + fileName.Text();
  if (path.size() >= static_cast<size_t>(DownloadTask::kPathSize)) return false;
  std::snprintf(localPath, DownloadTask::kPathSize, "%s", path.c_str());
  entry.SetInt("datelastreferenced", NowSeconds());
  state = entry.GetInt("cachestate", 0) != 0 ? DownloadTask::kStateDone : DownloadTask::kStateResume;
  return true;
}

void DownloadManager::RemoveCacheEntry(const URI& uri, const char* expectedFile) {
  const std::string key = CacheKey(uri);
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  const Brov::PString name(key.c_str());
  TagContainer entry = key.empty() ? TagContainer() : m_cacheIndex.GetSubContainer(name);
  if (!entry.IsNull()) {
    const Brov::PString fileName = entry.GetString("cachefilename");
    // Another task's newer download of the address keeps its entry and file.
    if (expectedFile && std::strcmp(expectedFile, fileName.Text() ? fileName.Text() : "") != 0) return;
    if (IsPlainFileName(fileName.Text())) platform::DeleteFile((m_cacheFolder + "/" + fileName.Text()).c_str());
    m_cacheIndex.RemoveSubTag(name);
  } else if (expectedFile) {
    return;
  }
  // A finished task of the address would hand out the deleted file to the next open.
  if (!expectedFile) DropTasksFor(uri, key);
  CacheIndexChanged();
}

void DownloadManager::DropTasksFor(const URI& uri, const std::string& key) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  const auto holds = [&](DownloadTask* task) {
    if (task->GetRequestedURI() == uri) return true;
    return !key.empty() && (CacheKey(task->GetRequestedURI()) == key || CacheKey(task->GetCurrentURI()) == key);
  };
  for (size_t i = 0; i < m_cachedTasks.size();) {
    DownloadTask* task = m_cachedTasks[i];
    if (!holds(task)) {
      ++i;
      continue;
    }
    m_cachedTasks.erase(m_cachedTasks.begin() + static_cast<std::ptrdiff_t>(i));
    // A kept task is unreferenced and its thread has ended: destroying it does not wait.
    DestroyTask(task);
  }
  for (DownloadTask* task : m_tasks) {
    if (holds(task)) task->m_cacheDropped = true;
  }
}

uint32_t DownloadManager::GetCachedFileSize(const URI& uri) {
  const std::string key = CacheKey(uri);
  if (key.empty()) return 0;
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  TagContainer entry = m_cacheIndex.GetSubContainer(Brov::PString(key.c_str()));
  if (entry.IsNull()) return 0;
  const Brov::PString fileName = entry.GetString("cachefilename");
  if (!IsPlainFileName(fileName.Text())) return 0;
  bool exists = false;
  const uint64_t size = FileSize(m_cacheFolder + "/" + fileName.Text(), exists);
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

void DownloadManager::LoadCache() {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  const std::string indexPath = m_cacheFolder + "/" + kIndexName;
  m_cacheIndex.Clear();
  bool exists = false;
  const uint64_t indexSize = FileSize(indexPath, exists);
  bool read = false;
  if (exists && indexSize <= kMaxIndexBytes) {
    read = m_cacheIndex.Read(nullptr, indexPath.c_str(), "txt");
  } else if (exists) {
    NetworkLog("DownloadManager::LoadCache> '%s' is too large to be an index", indexPath.c_str());
  }
  if (!read) m_cacheIndex.Clear();
  m_cacheIndex.Create();

  std::set<std::string> keep;  // folded names of the files kept entries own
  if (read) {
    const int64_t now = static_cast<int64_t>(Brov::Time::TimeStamp());
    std::vector<Brov::PString> drop;
    const int count = m_cacheIndex.GetSubTagCount();
    // A cached file belongs to one entry: when several name it, the last one (the latest
    // stored, since a stored entry moves to the end) owns it, and the others go without
    // touching it. (A field an entry repeats was already settled by the reader: the last wins.)
    // An entry whose address or fields the index file cannot hold as they stand (bytes that
    // no address of ours holds there) is damaged: it goes, and owns no file.
    std::vector<char> whole(static_cast<size_t>(count));
    std::map<std::string, int> owner;
    for (int i = 0; i < count; ++i) {
      TagContainer entry = m_cacheIndex.GetSubContainerAt(i);
      whole[static_cast<size_t>(i)] = !entry.IsNull() &&
                                      TagDatabaseFile::WritesAsItself(m_cacheIndex.GetSubTagName(i)) &&
                                      NamesStand(entry);
      if (whole[static_cast<size_t>(i)]) owner[FoldedName(entry.GetString("cachefilename").Text())] = i;
    }
    for (int i = 0; i < count; ++i) {
      const Brov::PString key = m_cacheIndex.GetSubTagName(i);
      TagContainer entry = m_cacheIndex.GetSubContainerAt(i);
      const Brov::PString fileName = entry.IsNull() ? Brov::PString() : entry.GetString("cachefilename");
      if (!whole[static_cast<size_t>(i)] || !IsPlainFileName(fileName.Text()) ||
          owner[FoldedName(fileName.Text())] != i) {
        drop.push_back(key);
        continue;
      }
      const int64_t age = now - static_cast<int64_t>(entry.GetInt("datedownloaded", 0));
      bool kept;
      if (KeyIsFtp(key.Text())) {
        // A partial FTP file stays for resuming.
        kept = age <= kKeepFinished;
      } else {
        const int state = entry.GetInt("cachestate", 0);
        kept = (state == 2 && age <= kKeepShort) || (state == 3 && age <= kKeepFinished);
        if (kept) {
          bool fileExists = false;
          const uint64_t size = FileSize(m_cacheFolder + "/" + fileName.Text(), fileExists);
          kept = fileExists && size == static_cast<uint32_t>(entry.GetInt("cachefilesize", -1));
        }
      }
      if (kept) {
        keep.insert(FoldedName(fileName.Text()));
      } else {
        platform::DeleteFile((m_cacheFolder + "/" + fileName.Text()).c_str());
        drop.push_back(key);
      }
    }
    for (const Brov::PString& key : drop) m_cacheIndex.RemoveSubTag(key);
  } else {
    NetworkLog("DownloadManager::LoadCache> no index: the cache folder is emptied");
  }

  // Files no entry names go; so does everything when there was no index.
  std::vector<platform::DirEntry> entries;
  if (platform::ListDirectory(m_cacheFolder.c_str(), entries)) {
    for (const platform::DirEntry& file : entries) {
      if (file.info.attrib & platform::kAttribDirectory) continue;
      if (file.name == kIndexName || keep.count(FoldedName(file.name.c_str()))) continue;
      platform::DeleteFile((m_cacheFolder + "/" + file.name).c_str());
    }
  }
  WriteCacheFile();
}

bool DownloadManager::StoreInCache(const void* data, uint32_t length, URI& uri) {
  FerroxRecursiveLockGuard guard(&DownloadManagerLock());
  uri.Clear();
  Brov::File::Path path;
  if (!CreateCacheTempPath(path, "dat") || path.IsEmpty()) return false;
  const int file = OpenLocalFile(path.Text(), false);
  if (file < 0) return false;
  const bool written = length == 0 || WriteLocalFile(file, data, length);
  CloseLocalFile(file);
  if (!written) {
    platform::DeleteFile(path.Text());
    return false;
  }
  std::string text = "file://ferrox/cache/internet/";
  text += path.GetFileName();
  return uri.Set(text.c_str());
}
