#include "database/FerroxResourceDatabase.h"

#include <cctype>
#include <string>

#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/SyncLock.h"
#include "brov/base/SyncObject.h"
#include "log/FerroxLog.h"

namespace {

struct CacheEntry {
  Brov::PString name;
  std::string root;  // the root the name is bound under
  FerroxResourceDatabase* database = nullptr;
  int32_t uses = 0;
};

struct ResourceCache {
  CacheEntry entries[kResourceCacheSize];
  int count = 0;
  Brov::CriticalSection lock;
};

ResourceCache& Cache() {
  static ResourceCache* cache = new ResourceCache();  // lives to the very end of the process
  return *cache;
}

// The binding's target: the archive file or the folder (with its trailing separator); false when
// the name would leave the root or the path is too long for the file layer.
bool TargetOf(const char* rootPath, const char* name, bool isArchive, Brov::File::Path& target) {
  if (!rootPath || !*rootPath || !name || !*name) return false;
  if (!Brov::File::Path::JoinUnder(target, rootPath, name) || target.IsEmpty() || target.IsTooLong()) return false;
  if (isArchive) {
    target.Add(".ja");
  } else {
    target.AddSlash();
  }
  return !target.IsTooLong();
}

// A plain name below the root: not empty, not absolute, no drive and no "..".
bool IsPlainName(const char* name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  Brov::File::Path check;
  return Brov::File::Path::JoinUnder(check, "root", name);
}

// The root an entry is kept under: the path as given, without a trailing separator.
std::string RootKey(const char* rootPath) {
  Brov::File::Path root(rootPath);
  root.DelSlash();
  return std::string(static_cast<const char*>(root));
}

// Deletes the entry at i (its database, and with it the name's binding); the last entry takes
// its place.
void DeleteLocked(ResourceCache& cache, int i) {
  CacheEntry& entry = cache.entries[i];
  delete entry.database;
  CacheEntry& last = cache.entries[cache.count - 1];
  if (&last != &entry) {
    entry.name = last.name;
    entry.root = last.root;
    entry.database = last.database;
    entry.uses = last.uses;
  }
  last.name = Brov::PString();
  last.root.clear();
  last.database = nullptr;
  last.uses = 0;
  --cache.count;
}

// Deletes the entries without uses; with a root, only those bound under another root.
void UpdateLocked(ResourceCache& cache, const std::string* keep = nullptr) {
  for (int i = 0; i < cache.count;) {
    const CacheEntry& entry = cache.entries[i];
    if (entry.database && entry.uses == 0 && (!keep || entry.root != *keep)) {
      DeleteLocked(cache, i);
    } else {
      if (keep && entry.root != *keep)
        FerroxLog("UpdateResourceCacheForRoot> '%s' is still in use under '%s'", entry.name.Text(), entry.root.c_str());
      ++i;
    }
  }
}

}  // namespace

FerroxResourceDatabase::FerroxResourceDatabase(const Brov::PString& name, const char* rootPath, bool isArchive)
    : Brov::ResourceDatabase(name), isArchive(isArchive), name(name) {
  Brov::File::Path target;
  if (!TargetOf(rootPath, name.Text(), isArchive, target)) {
    FerroxLog("FerroxResourceDatabase> no path for '%s'", name.Text() ? name.Text() : "");
    return;
  }
  try {
    Brov::File::Subst(name, target, !isArchive);
  } catch (const Brov::Exception&) {
    FerroxLog("FerroxResourceDatabase> cannot bind '%s'", name.Text());
  }
}

FerroxResourceDatabase::~FerroxResourceDatabase() {
  // The loader may be reading one of this database's resources through the binding: it is
  // paused, and the resources it holds settled, before the binding goes.
  Close();
  // A binding someone else removed already is no error worth ending the process for.
  try {
    Brov::File::Subst(name, nullptr, false);
  } catch (const Brov::Exception&) {
    FerroxLog("FerroxResourceDatabase> '%s' was no longer bound", name.Text() ? name.Text() : "");
  }
}

FerroxResourceDatabase* NewResourceDatabase(const Brov::PString& name, const char* rootPath) {
  if (!IsPlainName(name.Text()) || !rootPath || !*rootPath) return nullptr;
  const std::string root = RootKey(rootPath);
  ResourceCache& cache = Cache();
  Brov::SyncLock guard(&cache.lock);
  // The binding is the name's, process-wide: one entry a name. An entry of another root gives
  // way when no one uses it; one still in use keeps the name bound where its users read.
  for (int i = 0; i < cache.count; ++i) {
    CacheEntry& entry = cache.entries[i];
    if (!(entry.name == name)) continue;
    if (entry.root == root) {
      ++entry.uses;
      return entry.database;
    }
    if (entry.uses > 0) {
      FerroxLog("NewResourceDatabase> '%s' is in use under '%s'", name.Text(), entry.root.c_str());
      return nullptr;
    }
    DeleteLocked(cache, i);
    break;
  }
  if (cache.count == kResourceCacheSize) {
    UpdateLocked(cache);
    if (cache.count == kResourceCacheSize) return nullptr;
  }
  Brov::File::Path archive;
  const bool isArchive = TargetOf(rootPath, name.Text(), true, archive) && !Brov::File::Exists(archive).Failed();
  auto* database = new FerroxResourceDatabase(name, rootPath, isArchive);
  CacheEntry& entry = cache.entries[cache.count++];
  entry.name = name;
  entry.root = root;
  entry.database = database;
  entry.uses = 1;
  return database;
}

void ReleaseResourceDatabase(FerroxResourceDatabase* database) {
  if (!database) return;
  ResourceCache& cache = Cache();
  Brov::SyncLock guard(&cache.lock);
  for (int i = 0; i < cache.count; ++i) {
    if (cache.entries[i].database != database) continue;
    if (cache.entries[i].uses > 0) --cache.entries[i].uses;
    return;
  }
}

void UpdateResourceCache(int minimumCount) {
  ResourceCache& cache = Cache();
  {
    Brov::SyncLock guard(&cache.lock);
    if (cache.count < minimumCount) return;
    UpdateLocked(cache);
  }
}

void FlushResourceCache() { UpdateResourceCache(0); }

void UpdateResourceCacheForRoot(const char* rootPath) {
  const std::string keep = RootKey(rootPath);
  ResourceCache& cache = Cache();
  Brov::SyncLock guard(&cache.lock);
  UpdateLocked(cache, &keep);
}

int GetResourceCacheCount() {
  ResourceCache& cache = Cache();
  Brov::SyncLock guard(&cache.lock);
  return cache.count;
}

int GetResourceCacheUses(const Brov::PString& name) {
  ResourceCache& cache = Cache();
  Brov::SyncLock guard(&cache.lock);
  for (int i = 0; i < cache.count; ++i)
    if (cache.entries[i].name == name) return cache.entries[i].uses;
  return -1;
}
