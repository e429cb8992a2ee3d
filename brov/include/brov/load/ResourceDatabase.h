#pragma once
// A named set of resources whose files lie under one substitution name: "<name>:<path>".
// Files of a resource N in folder F: F/N (plain form), F/N.txt (text form), F/N.alias (a
// text naming another resource of the database).
#include <vector>

#include "brov/base/files/File.h"
#include "brov/base/files/FileFind.h"
#include "brov/base/PString.h"
#include "brov/base/SyncObject.h"
#include "brov/load/Resource.h"

namespace Brov {

class ResourceSystem;

class ResourceDatabase {
 public:
  enum GetFlags { kNoLoad = 2, kNoRemember = 4 };
  // Alias files that lead to alias files are followed this deep at most.
  static constexpr int kMaxAliasDepth = 8;

  // Closes the database (see Close) when the derived destructor did not, then releases its
  // resources and leaves the resource system.
  virtual ~ResourceDatabase();
  ResourceDatabase(const ResourceDatabase&) = delete;
  ResourceDatabase& operator=(const ResourceDatabase&) = delete;

  // Finds or creates the resource and takes one user on it (given back with
  // Resource::ReleaseReference); null when there is none. Flag 2: do not start loading it;
  // flag 4: do not remember a missing name.
  virtual Resource* Get(const PString& name, int flags = 0) const;
  // True when the name finds a resource that did not fail.
  virtual bool Exists(const PString& name) const;
  // "<name>:<path>", or the path itself for a database without a name.
  virtual PString GetFileName(const PString& path) const;

  const PString& GetName() const { return name_; }

  // A search over the files of a database.
  class SearchHandle {
   public:
    virtual ~SearchHandle() = default;
    // Starts a search for the pattern among the files of db; true when a first match is there.
    virtual bool Open(const char* pattern, const ResourceDatabase* db);
    virtual bool Close();
    // Moves to the next match; whether there is one.
    virtual bool Next();
    // The current match, or null.
    virtual const File::Entry* GetEntry() const;
  };
  class RDBSearchHandle : public File::Find, public SearchHandle {
   public:
    bool Open(const char* pattern, const ResourceDatabase* db) override;
    bool Close() override;
    bool Next() override;
    const File::Entry* GetEntry() const override;

   private:
    bool open_ = false;
  };

  // Number of resources the table holds (failure placeholders included).
  unsigned int GetCount() const;

 protected:
  explicit ResourceDatabase(const PString& name);
  // Pauses the loader (until the destructor ends) and settles the resources of this database
  // that the loader holds: queued ones are taken back and read ones leave the completion list.
  // The loader calls this database's virtual operations while it reads one of its resources,
  // so a derived class whose destructor takes anything apart (its file binding, its members)
  // calls this first in its destructor; later calls do nothing.
  void Close();
  // A new search handle; the caller deletes it.
  SearchHandle* GetSearchHandle() const;

  std::vector<ResourceDatabase*> included_;
  std::vector<PString> searchFolders_;

 private:
  static constexpr unsigned kBuckets = 401;
  Resource* Find(const PString& name, int depth) const;
  Resource* LookupOne(const PString& name, int depth) const;
  Resource* FindInTable(const PString& name) const;
  Resource* CreateFromFiles(const PString& folder, const PString& name, int depth) const;
  void Insert(Resource* resource) const;
  void Remove(Resource* resource) const;
  void Park(Resource* resource) const;
  // Releases resources without users: queued ones are taken back and read ones completed
  // first, then those ready, available, failed or locking go (every state with everyState,
  // as the database ends). FreeMemory parks at most five while excess > 0.
  void ReleaseIdle(bool everyState = false);
  void FreeMemory(int64_t& excess);
  void DropRedirectionsInto(const ResourceDatabase* other);

  PString name_;
  mutable std::vector<Resource*>* table_;
  mutable uint32_t lookups_ = 0, misses_ = 0, failures_ = 0;
  // Counts insertions into the table and removals from it; the last resource removed. Under
  // lock_; for ReleaseIdle to tell whether only the resource it dropped left the table.
  mutable uint64_t tableChanges_ = 0;
  mutable const Resource* lastRemoved_ = nullptr;
  uint8_t flags_ = 1;
  // Set by Close; the system whose loader it paused until the destructor ends.
  bool closed_ = false;
  ResourceSystem* pausedSystem_ = nullptr;
  mutable CriticalSection lock_;

  friend class Resource;
  friend class ResourceSystem;
  friend class ResourceBinCache;
};

}  // namespace Brov
