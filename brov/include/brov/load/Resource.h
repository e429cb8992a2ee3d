#pragma once
// A named piece of engine data read from a file on demand (a texture, a mesh, ...). Every
// resource belongs to a resource database, which finds it by name, and is made by a resource
// type chosen by the extension of its name.
#include <atomic>
#include <cstdint>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/Result.h"
#include "brov/base/String.h"

namespace Brov {

class Resource;
class ResourceDatabase;
class ResourceTypeBase;
class RedirResource;

class ResourceObserver {
 public:
  virtual void OnResourceLoaded(Resource* resource) = 0;

 protected:
  virtual ~ResourceObserver() = default;
};

class Resource {
 public:
  enum State : int32_t {
    kNone = 0,
    kReady = 1,
    kCached = 2,
    kLoading = 3,
    kLoaded = 4,
    kLocking = 5,
    kAvailable = 6,
    kInactive = 7,
    kInvalid = 8,
    kDelete = 9,
  };
  static const char* const kStateNames[10];

  enum Results {
    RES_OK = 0,
    RES_FAILED_TO_LOAD = 1,
    RES_NOT_AVAILABLE = 2,
    RES_LOCK_TIMEOUT = 3,
    RES_LOCK_FAILED = 4,
    RES_PARTIAL_LOAD = 5,
    RES_NO_LOAD_METHOD = 6,
    RES_INVALID = 7,
  };
  static const ResultEntry kResults[];

  enum Flags : uint8_t { kResident = 1, kAlias = 2, kTextForm = 4, kRedirection = 8 };

  Resource(const PString& name, const ResourceDatabase* db);
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  // Makes the data usable now, reading it on this thread when needed: 0, 1 (the read or its
  // completion failed) or 7 (it failed before).
  virtual int Lock();
  virtual void Unlock();
  virtual bool LoadAll();
  // 0 when available, 1 when invalid, 5 otherwise.
  virtual int IsAllLoaded();
  virtual void SetPriority(float priority);
  // Called at once when the observers were called already.
  virtual void AddObserver(const ResourceObserver* observer);
  virtual void RemoveObserver(const ResourceObserver* observer);
  virtual ~Resource();
  // A new resource of that name in the same database, reading the same file.
  virtual Resource* CreateInstance(const PString& name) const;
  virtual int Load(const char* path);
  virtual int LoadTxt(const char* path);
  virtual int LoadComplete();
  // Calls the observers, the newest first.
  virtual void OnLoadNotify();
  virtual bool Unload();
  virtual int32_t CalculateSize();
  virtual int32_t CalculateDataSize();
  virtual Resource* GetRedirection() const;

  // Gives back one user; see the class notes of the database.
  bool ReleaseReference() const;
  // Takes one more user for a holder that already reaches the resource through one.
  void AddUse() const { ++users_; }
  void StampLastUse();
  // A relative name becomes the folder of this resource's file joined with it.
  void ConvertResourceName(String& name) const;
  PString GetOwnerName() const;

  const PString& GetName() const { return name_; }
  const PString& GetFilePath() const { return filePath_; }
  const ResourceDatabase* GetDatabase() const { return database_; }
  int GetState() const { return state_; }
  int GetUsers() const { return users_; }
  int GetReferences() const { return references_; }
  int GetLockCount() const { return lockCount_; }
  float GetPriority() const { return priority_; }
  float GetLastUse() const { return lastUse_; }
  float GetQueueKey() const { return queueKey_; }
  uint8_t GetFlags() const { return flags_; }
  ResourceTypeBase* GetType() const { return type_; }
  // Counts the times any resource's users or locks came down to 0: a resource found busy
  // before the count last changed may have become idle since.
  static uint64_t GetIdleEvents() { return idleEvents_.load(std::memory_order_acquire); }
  // Cached sizes (-1: none).
  int32_t GetSize();
  int32_t GetDataSize();

 protected:
  // The read itself: the text form or the plain form of the file.
  int Read();
  // The step after a read: LoadComplete, totals, parking, observers. False when it failed.
  bool Complete();
  void AddRef() const { ++references_; }
  // Drops one owner; the last one destroys the resource. True when it did.
  bool DropRef() const;
  void Destroy() const;

  PString name_;
  const ResourceDatabase* database_;
  const ResourceDatabase* accessDatabase_ = nullptr;
  float creationTime_;
  // The fields below are reached by the loader thread, the periodic update and the callers that
  // get and lock the resource, under different locks or none: each is atomic on its own.
  std::atomic<float> priority_{0};
  float queueKey_ = 0;  // the loader's, under its queue lock
  mutable std::atomic<int32_t> users_{0};
  mutable std::atomic<float> lastUse_{0};
  mutable std::atomic<int32_t> references_{1};
  std::atomic<int32_t> state_;
  std::vector<const ResourceObserver*> observers_;
  bool notified_ = false;
  ResourceTypeBase* type_ = nullptr;
  PString filePath_;
  std::atomic<int32_t> lockCount_{0};
  std::vector<RedirResource*> redirections_;
  int32_t size_ = -1;
  int32_t dataSize_ = -1;

  static void NoteIdleEvent() { idleEvents_.fetch_add(1, std::memory_order_acq_rel); }
  static std::atomic<uint64_t> idleEvents_;
  uint8_t flags_ = 0;

  friend class ResourceDatabase;
  friend class ResourceSystem;
  friend class ResourceBin;
  friend class ResourceBinCache;
  friend class RedirResource;
  friend class ResourceLoader;
};

// A name of one database standing for a resource of another (or an alias of the same one).
class RedirResource : public Resource {
 public:
  RedirResource(const PString& name, const ResourceDatabase* db, Resource* target);
  ~RedirResource() override;
  Resource* GetRedirection() const override { return target_; }

 private:
  Resource* target_;
};

}  // namespace Brov
