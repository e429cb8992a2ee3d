/*
 * Carries a resource from unread to usable and ends it when its counts run out. Lock drives the
 * load: it waits for or takes over work held by the loader, calls Read for the data and Complete
 * to make it available, then counts the lock. Complete also registers the resource as resident and
 * tells its observers. Two counts govern lifetime: when the last user leaves, a resource with a
 * database stays in memory, while one without drops a reference and may be destroyed. Redirections
 * are listed by their target and destroyed with it.
 */
#include "brov/load/Resource.h"

#include <algorithm>
#include <new>
#include <string>

#include "brov/base/SyncLock.h"
#include "brov/base/Time.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/load/ResourceSystem.h"
#include "brov/load/ResourceType.h"
#include "platform/PathScan.h"

namespace Brov {

const char* const Resource::kStateNames[10] = {"None",   "Ready",     "Cached",   "Loading", "Loaded",
                                               "Locking", "Available", "Inactive", "Invalid", "Delete"};

const ResultEntry Resource::kResults[] = {
    {"RES_FAILED_TO_LOAD", "Failed to load resource"},
    {"RES_NOT_AVAILABLE", "Resource not available"},
    {"RES_LOCK_TIMEOUT", "Lock timed out"},
    {"RES_LOCK_FAILED", "Failed to lock resource"},
    {"RES_PARTIAL_LOAD", "Resource is partially loaded"},
    {"RES_NO_LOAD_METHOD", "No load method provided for resource"},
    {"RES_INVALID", "Unable to load resource or is missing"},
    {nullptr, nullptr},
};

namespace {
// Without a resource system the time is 0, so resources can be made and released before one
// exists.
float SystemClock() {
  ResourceSystem* system = ResourceSystem::Get();
  return system ? system->GetClock() : 0.0f;
}
}  // namespace

Resource::Resource(const PString& name, const ResourceDatabase* db)
    : name_(name),
      database_(db),
      creationTime_(static_cast<float>(Time::GetSeconds())),
      lastUse_(SystemClock()),
      state_(db ? kNone : kReady),
      filePath_(name) {}

Resource::~Resource() = default;

std::atomic<uint64_t> Resource::idleEvents_{0};

// True means the last user has gone and the object is still held by its database, or that it has
// been deleted; false means it lives on or had no users. Without a database, the caller must not
// touch the object after true.
bool Resource::ReleaseReference() const {
  if (users_ <= 0) return false;
  if (--users_ != 0) return false;
  NoteIdleEvent();
  if (database_) {
    lastUse_ = SystemClock();
    return true;
  }
  return DropRef();
}

bool Resource::DropRef() const {
  if (--references_ > 0) return false;
  Destroy();
  return true;
}

void Resource::Destroy() const {
  Resource* self = const_cast<Resource*>(this);
  // The redirections pointing here go first; each takes itself off the list as it goes.
  while (!self->redirections_.empty()) {
    RedirResource* redir = self->redirections_.back();
    // Forcing the count to 1 makes DropRef destroy the redirection whatever other references it
    // had.
    redir->references_ = 1;
    redir->DropRef();
  }
  ResourceSystem* system = ResourceSystem::Get();
  if ((flags_ & kResident) && system) system->SubResident(self);
  if (database_) database_->Remove(self);
  if (system) system->SubRegistered(self);
  // Read before the delete, because the type's reference is released only after the destructor has
  // run. CreateInstance takes that reference.
  ResourceTypeBase* type = type_;
  delete self;
  if (type) type->ReleaseReference();
}

void Resource::StampLastUse() { lastUse_ = SystemClock(); }

// Resolves a relative name against the folder of this resource's path; empty names and names
// starting with a separator stay as they are. With path "a/b/c.res", the name "../d/e.res" joins
// to "a/b/../d/e.res" and becomes "a/d/e.res".
void Resource::ConvertResourceName(String& name) const {
  const char* text = name.Text();
  if (!text || !*text || *text == '\\' || *text == '/') return;
  std::string path(filePath_.Text() ? filePath_.Text() : "");
  size_t slash = platform::FindLastSeparator(path);
  std::string joined = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  joined += text;
  // Normalise: one kind of separator, "." dropped and ".." folded where possible.
  std::vector<std::string> parts;
  size_t start = 0;
  platform::ForwardSlashes(joined);
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // A ".." with no folder left to cancel is kept, so a path may still climb above its start.
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  name = out.c_str();
}

PString Resource::GetOwnerName() const { return database_ ? database_->GetName() : PString(); }

int Resource::Read() {
  // Every type's load runs here, on the locking thread or the loader's: an allocation a file
  // asks for that cannot be had fails this load only, never the program.
  try {
    if (flags_ & kTextForm) {
      PString path = filePath_ + ".txt";
      return LoadTxt(path.Text());
    }
    return Load(filePath_.Text());
  } catch (const std::bad_alloc&) {
    return RES_FAILED_TO_LOAD;
  }
}

bool Resource::Complete() {
  int completed = RES_FAILED_TO_LOAD;
  try {
    completed = LoadComplete();
  } catch (const std::bad_alloc&) {
    completed = RES_FAILED_TO_LOAD;
  }
  if (completed != RES_OK) {
    state_ = kInvalid;
    return false;
  }
  ResourceSystem* system = ResourceSystem::Get();
  // The flag keeps a second completion from registering the resource again, and tells Destroy
  // whether there is a registration to undo.
  if (!(flags_ & kResident)) {
    flags_ |= kResident;
    if (system) system->AddResident(this);
  }
  if (state_ == kLoaded) {
    state_ = kAvailable;
    if (users_ == 0 && database_) database_->Park(this);
  }
  OnLoadNotify();
  return true;
}

// Only RES_OK raises the lock count, so a failed Lock must not be paired with Unlock. Failure is
// lasting: the attempt that fails to read gives RES_FAILED_TO_LOAD and leaves kInvalid, after
// which further calls give RES_INVALID without reading again.
int Resource::Lock() {
  lastUse_ = SystemClock();
  if (state_ == kAvailable) {
    ++lockCount_;
    return RES_OK;
  }
  ResourceSystem* system = ResourceSystem::Get();
  // A resource queued or being read by the loader: take it back, or wait for the thread.
  if (system && (state_ == kCached || state_ == kLoading)) system->GiveUp(this);
  // The loader may have finished the work during GiveUp, so the state is checked again before a
  // load begins.
  if (state_ == kAvailable) {
    ++lockCount_;
    return RES_OK;
  }
  if (system) system->BeginLoad(this);
  int result = RES_OK;
  if (state_ == kLoaded) {
    if (system) system->TakeCompleted(this);
    if (state_ == kLoaded) Complete();
  }
  if (state_ == kInactive && database_) {
    // Parked with its data: back from the bin before use, so it cannot be evicted while locked.
    SyncLock guard(&database_->lock_);
    // Checked again under the database lock, since the state could change between the first test
    // and getting the lock.
    if (state_ == kInactive && system) system->GetBin()->Reuse(this);
  }
  if (state_ == kAvailable || state_ == kInactive) {
    ++lockCount_;
  } else if (state_ == kInvalid) {
    result = RES_INVALID;
  } else if ((state_ = kLocking, Read() != RES_OK)) {
    state_ = kInvalid;
    result = RES_FAILED_TO_LOAD;
  } else {
    state_ = kLoaded;
    if (Complete()) ++lockCount_;
    else result = RES_FAILED_TO_LOAD;
  }
  if (system) system->EndLoad(this);
  return result;
}

void Resource::Unlock() {
  if (--lockCount_ == 0) NoteIdleEvent();
}

// Brings the data in without keeping it locked.
bool Resource::LoadAll() {
  if (Lock() != RES_OK) return false;
  Unlock();
  return true;
}

int Resource::IsAllLoaded() {
  if (state_ == kAvailable) return RES_OK;
  if (state_ == kInvalid) return RES_FAILED_TO_LOAD;
  return RES_PARTIAL_LOAD;
}

void Resource::SetPriority(float priority) { priority_ = priority; }

// After notification has finished, a late observer is called at once and not stored.
void Resource::AddObserver(const ResourceObserver* observer) {
  if (notified_) {
    const_cast<ResourceObserver*>(observer)->OnResourceLoaded(this);
    return;
  }
  observers_.push_back(observer);
}

void Resource::RemoveObserver(const ResourceObserver* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
}

Resource* Resource::CreateInstance(const PString& name) const {
  if (!type_) return nullptr;
  Resource* r = type_->CreateResource(name, database_);
  if (!r) return nullptr;
  r->filePath_ = filePath_;
  r->type_ = type_;
  type_->AddReference();
  // Only the text-form flag is copied; residence and redirection belong to the original object.
  r->flags_ |= flags_ & kTextForm;
  return r;
}

// A type that overrides neither load method fails in Read, and Lock then marks it invalid.
int Resource::Load(const char*) { return RES_NO_LOAD_METHOD; }
int Resource::LoadTxt(const char*) { return RES_NO_LOAD_METHOD; }
int Resource::LoadComplete() { return RES_OK; }

void Resource::OnLoadNotify() {
  // By index, newest first: an observer may take itself off the list while it is called.
  for (size_t i = observers_.size(); i > 0; --i) {
    if (i > observers_.size()) {
      // Restarts at the new end when observers have left: if five shrink to two during the first
      // call, i drops to 4, is set to 3, and the loop's decrement makes it 2, the last one
      // remaining.
      i = observers_.size() + 1;
      continue;
    }
    const_cast<ResourceObserver*>(observers_[i - 1])->OnResourceLoaded(this);
  }
  notified_ = true;
}

bool Resource::Unload() { return false; }
int32_t Resource::CalculateSize() { return -1; }
int32_t Resource::CalculateDataSize() { return 0; }
Resource* Resource::GetRedirection() const { return nullptr; }

int32_t Resource::GetSize() {
  // -1 stands for not yet known, so the base CalculateSize is asked again on each call, whereas a
  // real size is kept.
  if (size_ == -1) size_ = CalculateSize();
  return size_;
}

int32_t Resource::GetDataSize() {
  if (dataSize_ == -1) dataSize_ = CalculateDataSize();
  return dataSize_;
}

RedirResource::RedirResource(const PString& name, const ResourceDatabase* db, Resource* target)
    : Resource(name, db), target_(target) {
  flags_ |= kRedirection;
  target->redirections_.push_back(this);
}

RedirResource::~RedirResource() {
  // Uses the target, which must therefore outlive its redirections; Destroy ensures this by ending
  // them before deleting itself.
  auto& list = target_->redirections_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) list.erase(it);
}

Resource* ResourceTypeBase::CreateResource(const PString&, const ResourceDatabase*) const { return nullptr; }
uint32_t ResourceTypeBase::GetResourceSize() const { return 0; }
Resource* ResourceTypeBase::CreateOnTheFly(const PString&, const ResourceDatabase*) const { return nullptr; }

}  // namespace Brov
