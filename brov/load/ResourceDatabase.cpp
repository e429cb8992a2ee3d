#include "brov/load/ResourceDatabase.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "brov/base/files/File.h"
#include "brov/base/SyncLock.h"
#include "brov/hub/PluginSystem.h"
#include "brov/load/ResourceSystem.h"
#include "brov/load/ResourceType.h"
#include "platform/PathScan.h"

namespace Brov {

namespace {

unsigned NameKey(const PString& name, unsigned buckets) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(name.GetNode()) % buckets);
}

// Joins folder and name below the database's root. Names come from asset files: one that is
// absolute in the disk's sense (a drive), or climbs above the root, yields false.
bool JoinUnderRoot(const char* folder, const char* name, std::string& out) {
  std::string joined = folder && *folder ? std::string(folder) + "/" : std::string();
  if (!name) return false;
  if (std::strlen(name) >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  joined += name;
  std::vector<std::string> parts;
  size_t start = 0;
  platform::ForwardSlashes(joined);
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return false;
  out.clear();
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return true;
}

// The name the first line of an alias file gives; empty when none.
std::string ReadAlias(const PString& path) {
  File file;
  if (file.Open(path.Text(), File::kModeRead).Failed()) return std::string();
  char line[1024];
  // The alias's name is on its first line that is not a comment; a bounded number of lines is
  // read so that a huge file costs little.
  for (int n = 0; n < 4096; ++n) {
    if (file.ReadLine(line, sizeof(line)) == 0) break;
    const char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (!*p) continue;
    if (*p == ';') continue;
    const char* end;
    if (*p == '"') {
      ++p;
      end = p;
      while (*end && *end != '"' && *end != '\r' && *end != '\n') ++end;
    } else {
      end = p;
      while (*end && *end != '\r' && *end != '\n') ++end;
    }
    return std::string(p, end - p);
  }
  return std::string();
}

}  // namespace

ResourceDatabase::ResourceDatabase(const PString& name)
    : name_(name), table_(new std::vector<Resource*>[kBuckets]) {
  if (ResourceSystem* system = ResourceSystem::Get()) system->AddDatabase(this);
}

void ResourceDatabase::Close() {
  if (closed_) return;
  closed_ = true;
  ResourceSystem* system = ResourceSystem::Get();
  if (!system) return;
  // Waits for a read in progress: from here on the loader touches nothing of this database.
  system->Pause();
  pausedSystem_ = system;
  // Nothing of this database stays with the loader or waits for completion.
  SyncLock guard(&lock_);
  for (unsigned b = 0; b < kBuckets; ++b) {
    std::vector<Resource*> bucket = table_[b];
    for (Resource* r : bucket) {
      if (r->state_ == Resource::kCached) system->CancelLoad(r);
      if (r->state_ == Resource::kLoaded) system->TakeCompleted(r);
    }
  }
}

ResourceDatabase::~ResourceDatabase() {
  Close();
  ResourceSystem* system = ResourceSystem::Get();
  {
    SyncLock guard(&lock_);
    ReleaseIdle(true);
  }
  // Other databases forget this one and their redirections into it.
  if (system) system->RemoveDatabase(this);
  {
    SyncLock guard(&lock_);
    // Resources still held stay with their holders, detached from this database (its reference
    // kept), so that their last release destroys them.
    for (unsigned b = 0; b < kBuckets; ++b) {
      for (Resource* r : table_[b]) {
        r->database_ = nullptr;
        r->accessDatabase_ = nullptr;
      }
      table_[b].clear();
    }
  }
  // The substitution named after the database goes with it (when it was ever bound).
  if (name_.Length()) {
    PString probe = name_ + ":";
    if (File::FindSubst(probe.Text())) {
      try {
        File::Subst(name_, nullptr, false);
      } catch (...) {
        // A binding that cannot be removed now stays; the destructor must not throw.
      }
    }
  }
  delete[] table_;
  table_ = nullptr;
  // The pause taken by Close ends with the database.
  if (pausedSystem_) pausedSystem_->Resume();
}

PString ResourceDatabase::GetFileName(const PString& path) const {
  if (name_.Length() == 0) return path;
  return name_ + ":" + path;
}

unsigned int ResourceDatabase::GetCount() const {
  SyncLock guard(&lock_);
  unsigned n = 0;
  for (unsigned b = 0; b < kBuckets; ++b) n += static_cast<unsigned>(table_[b].size());
  return n;
}

void ResourceDatabase::Insert(Resource* resource) const {
  table_[NameKey(resource->name_, kBuckets)].push_back(resource);
  ++tableChanges_;
}

void ResourceDatabase::Remove(Resource* resource) const {
  SyncLock guard(&lock_);
  auto& bucket = table_[NameKey(resource->name_, kBuckets)];
  auto it = std::find(bucket.begin(), bucket.end(), resource);
  if (it != bucket.end()) {
    bucket.erase(it);
    ++tableChanges_;
    lastRemoved_ = resource;
  }
}

void ResourceDatabase::Park(Resource* resource) const {
  SyncLock guard(&lock_);
  if (ResourceSystem* system = ResourceSystem::Get()) system->GetBin()->Add(resource);
}

Resource* ResourceDatabase::FindInTable(const PString& name) const {
  for (Resource* r : table_[NameKey(name, kBuckets)])
    if (r->name_ == name) return r;
  return nullptr;
}

Resource* ResourceDatabase::Get(const PString& name, int flags) const {
  if (name.Length() == 0) return nullptr;
  Resource* r = Find(name, 0);
  if (!r) {
    if (!(flags & kNoRemember)) {
      // The placeholder carries the whole name, so a repeated failure (alternatives included)
      // finds it and never touches the disk again.
      SyncLock guard(&lock_);
      if (!FindInTable(name)) {
        auto* placeholder = new Resource(name, this);
        placeholder->state_ = Resource::kInvalid;
        Insert(placeholder);
        if (ResourceSystem* system = ResourceSystem::Get()) system->AddRegistered(placeholder);
      }
      ++failures_;
    }
    return nullptr;
  }
  if (r->state_ == Resource::kInvalid) return nullptr;
  if (r->database_ != this) {
    SyncLock guard(&lock_);
    if (!FindInTable(r->name_)) {
      auto* redir = new RedirResource(r->name_, this, r);
      redir->state_ = Resource::kReady;
      Insert(redir);
      if (ResourceSystem* system = ResourceSystem::Get()) system->AddRegistered(redir);
    }
  }
  {
    // Threads asking for one resource through this database write it alike.
    SyncLock guard(&lock_);
    r->accessDatabase_ = this;
  }
  if (!(flags & kNoLoad) && r->state_ == Resource::kReady) {
    if (ResourceSystem* system = ResourceSystem::Get()) system->QueueLoad(r);
  }
  r->StampLastUse();
  return r;
}

bool ResourceDatabase::Exists(const PString& name) const {
  if (name.Length() == 0) return false;
  Resource* r = Find(name, 0);
  if (!r || r->state_ == Resource::kInvalid) return false;
  if (r->users_ > 0 && --r->users_ == 0) {
    Resource::NoteIdleEvent();
    if (r->database_) r->StampLastUse();
    else r->DropRef();
  }
  return true;
}

Resource* ResourceDatabase::Find(const PString& name, int depth) const {
  const char* text = name.Text();
  if (!std::strchr(text, ';')) return LookupOne(name, depth);
  {
    // A failure placeholder of the whole name answers at once.
    SyncLock guard(&lock_);
    Resource* r = FindInTable(name);
    if (r && r->state_ == Resource::kInvalid) return r;
  }
  const char* p = text;
  while (*p) {
    const char* end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    if (end > p) {
      if (Resource* r = LookupOne(PString(p, static_cast<unsigned>(end - p)), depth))
        if (r->state_ != Resource::kInvalid) return r;
    }
    p = *end ? end + 1 : end;
  }
  return nullptr;
}

Resource* ResourceDatabase::LookupOne(const PString& name, int depth) const {
  Resource* found = nullptr;
  {
    SyncLock guard(&lock_);
    ++lookups_;
    if (Resource* r = FindInTable(name)) {
      while (Resource* next = r->GetRedirection()) r = next;
      switch (r->state_) {
        case Resource::kInvalid:
          return r;
        case Resource::kInactive:
          if (ResourceSystem* system = ResourceSystem::Get()) system->GetBin()->Reuse(r);
          ++r->users_;
          return r;
        case Resource::kDelete:
          break;
        default:
          ++r->users_;
          return r;
      }
    } else {
      ++misses_;
      for (const PString& folder : searchFolders_)
        if ((found = CreateFromFiles(folder, name, depth))) break;
      if (!found) found = CreateFromFiles(PString(), name, depth);
      if (found) {
        if (!found->GetRedirection()) {
          ++found->users_;
        } else {
          Resource* target = found;
          while (Resource* next = target->GetRedirection()) target = next;
          ++target->users_;
          found = target;
        }
        return found;
      }
    }
  }
  for (ResourceDatabase* db : included_)
    if (Resource* r = db->Find(name, depth)) return r;
  return nullptr;
}

Resource* ResourceDatabase::CreateFromFiles(const PString& folder, const PString& name, int depth) const {
  std::string joined;
  if (!JoinUnderRoot(folder.Text(), name.Text(), joined)) return nullptr;
  PString path(joined.c_str());
  uint32_t plainTime = 0, textTime = 0;
  bool plain = File::GetWriteTime(plainTime, GetFileName(path).Text());
  bool text = File::GetWriteTime(textTime, GetFileName(path + ".txt").Text());
  if (plain || text) {
    bool textForm = text && (!plain || textTime > plainTime);
    std::string last = joined.substr(joined.find_last_of('/') == std::string::npos ? 0 : joined.find_last_of('/') + 1);
    size_t dot = last.find_last_of('.');
    if (dot == std::string::npos) return nullptr;
    std::string ext = last.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (textForm) ext += ".txt";
    PluginType* type = nullptr;
    if (PluginSystem::CreateInstance(&type, kResourceFactoryGroupId, PString(ext.c_str())) != PluginSystem::RES_OK)
      return nullptr;
    auto* factory = dynamic_cast<ResourceTypeBase*>(type);
    Resource* r = factory ? factory->CreateResource(name, this) : nullptr;
    if (!r) {
      type->ReleaseReference();
      return nullptr;
    }
    r->type_ = factory;
    if (textForm) r->flags_ |= Resource::kTextForm;
    r->filePath_ = path;
    r->state_ = Resource::kReady;
    Insert(r);
    if (ResourceSystem* system = ResourceSystem::Get()) system->AddRegistered(r);
    return r;
  }
  PString aliasPath = GetFileName(path + ".alias");
  if (File::Exists(aliasPath.Text()).Failed()) return nullptr;
  // Aliases naming themselves or each other would recurse without end.
  if (depth >= kMaxAliasDepth) return nullptr;
  std::string target = ReadAlias(aliasPath);
  if (target.empty()) return nullptr;
  Resource* r = Find(PString(target.c_str()), depth + 1);
  if (!r || r->state_ == Resource::kInvalid) return nullptr;
  // The search took a user on the target; the alias hands out its own.
  if (--r->users_ == 0) Resource::NoteIdleEvent();
  auto* redir = new RedirResource(name, this, r);
  redir->flags_ |= Resource::kAlias;
  redir->state_ = Resource::kReady;
  Insert(redir);
  if (ResourceSystem* system = ResourceSystem::Get()) system->AddRegistered(redir);
  return redir;
}

void ResourceDatabase::ReleaseIdle(bool everyState) {
  ResourceSystem* system = ResourceSystem::Get();
  // Resources go in table order, and after each one the scan starts over from the first
  // bucket: dropping one can free others (its users, its redirections), earlier in the table
  // among them, and those go next. Starting over finds nothing new in the part already passed
  // unless something there changed since the scan began there: a resource's users or locks
  // came down to 0, or the table gained or lost anything but the one dropped. Then it starts
  // over; otherwise it goes on where it stands, and the order is the same.
  unsigned b = 0;
  size_t i = 0;
  uint64_t events = Resource::GetIdleEvents();
  uint64_t changes = tableChanges_;
  while (b < kBuckets) {
    std::vector<Resource*>& bucket = table_[b];
    if (i >= bucket.size()) {
      ++b;
      i = 0;
      continue;
    }
    Resource* r = bucket[i];
    if (r->users_ != 0 || r->lockCount_ != 0) {
      ++i;
      continue;
    }
    if (system && !everyState) {
      // A queued one goes back to unread; a read one is completed first. Only what is
      // then ready, available, failed or being locked goes: a resource the loader reads
      // now stays with it, a parked one with the bin.
      if (r->state_ == Resource::kCached) {
        system->CancelLoad(r);
        system->TakeCompleted(r);
        r->state_ = Resource::kReady;
      }
      if (r->state_ == Resource::kLoaded) {
        system->TakeCompleted(r);
        r->Complete();
      }
      const int state = r->state_;
      if (state != Resource::kAvailable && state != Resource::kReady && state != Resource::kLocking &&
          state != Resource::kInvalid) {
        ++i;
        continue;
      }
    }
    if (system) {
      if (r->state_ == Resource::kCached) system->CancelLoad(r);
      if (r->state_ == Resource::kInactive) system->GetBin()->Remove(r);
      system->TakeCompleted(r);
    }
    const uint64_t before = tableChanges_;
    r->DropRef();
    // Gone from the table, the next one stands at i; still there, it is met again at i.
    const bool onlyItself =
        before == changes && (tableChanges_ == before || (tableChanges_ == before + 1 && lastRemoved_ == r));
    if (!onlyItself || Resource::GetIdleEvents() != events) {
      b = 0;
      i = 0;
      events = Resource::GetIdleEvents();
    }
    changes = tableChanges_;
  }
}

void ResourceDatabase::FreeMemory(int64_t& excess) {
  SyncLock guard(&lock_);
  std::vector<Resource*> candidates;
  for (unsigned b = 0; b < kBuckets; ++b)
    for (Resource* r : table_[b])
      if (r->state_ == Resource::kAvailable && r->users_ == 0 && r->lockCount_ == 0) candidates.push_back(r);
  std::sort(candidates.begin(), candidates.end(),
            [](Resource* a, Resource* b) { return a->lastUse_ < b->lastUse_; });
  int taken = 0;
  for (auto it = candidates.rbegin(); it != candidates.rend() && taken < 5 && excess > 0; ++it, ++taken) {
    Resource* r = *it;
    if (r->GetSize() != -1) excess -= r->GetSize();
    if (r->GetDataSize() != -1) excess -= r->GetDataSize();
    if (ResourceSystem* system = ResourceSystem::Get()) system->GetBin()->Add(r);
  }
}

void ResourceDatabase::DropRedirectionsInto(const ResourceDatabase* other) {
  SyncLock guard(&lock_);
  included_.erase(std::remove(included_.begin(), included_.end(), other), included_.end());
  for (unsigned b = 0; b < kBuckets; ++b) {
    std::vector<Resource*> drop;
    for (Resource* r : table_[b]) {
      Resource* target = r->GetRedirection();
      if (target && target->database_ == other) drop.push_back(r);
    }
    for (Resource* r : drop) {
      r->references_ = 1;
      r->DropRef();
    }
  }
}

}  // namespace Brov

namespace Brov {

bool ResourceDatabase::SearchHandle::Open(const char*, const ResourceDatabase*) { return false; }
bool ResourceDatabase::SearchHandle::Close() { return false; }
bool ResourceDatabase::SearchHandle::Next() { return false; }
const File::Entry* ResourceDatabase::SearchHandle::GetEntry() const { return nullptr; }

ResourceDatabase::SearchHandle* ResourceDatabase::GetSearchHandle() const { return new RDBSearchHandle; }

bool ResourceDatabase::RDBSearchHandle::Open(const char* pattern, const ResourceDatabase* db) {
  open_ = false;
  if (!pattern || !db) return false;
  if (db->GetName().Length() == 0) {
    open_ = File::Find::Open(pattern);
    return open_;
  }
  // A database whose name is not bound has no files to list.
  PString probe = db->GetName() + ":";
  if (!File::FindSubst(probe.Text())) return false;
  open_ = File::Find::Open(pattern, db->GetName());
  return open_;
}

bool ResourceDatabase::RDBSearchHandle::Close() {
  File::Find::Close();
  open_ = false;
  return true;
}

bool ResourceDatabase::RDBSearchHandle::Next() {
  if (!open_) return false;
  open_ = File::Find::Next();
  return open_;
}

const File::Entry* ResourceDatabase::RDBSearchHandle::GetEntry() const {
  return open_ ? static_cast<const File::Entry*>(this) : nullptr;
}

}  // namespace Brov
