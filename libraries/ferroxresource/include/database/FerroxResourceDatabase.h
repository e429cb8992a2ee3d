#pragma once
// FerroxResourceDatabase: one asset folder or ".ja" archive below the database root, bound to a
// substitution name ("world/<name>", "trains") so the engine's files can be opened through it,
// and at the same time an engine resource database of that name.
//
// Opening a binding costs a folder or archive scan, so the process keeps up to 256 of them in a
// cache with use counts: NewResourceDatabase takes one (made on first use), ReleaseResourceDatabase
// gives it back, and a database without uses stays cached until UpdateResourceCache deletes it.
// The substitution name is bound process-wide, so the cache holds one database a name, kept
// with the root it is bound under: asked for under another root, an unused one is made again
// there, and one still in use is refused rather than moved under its users.
// Any thread may use the cache calls.
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/load/ResourceDatabase.h"

class FerroxResourceDatabase : public Brov::ResourceDatabase {
 public:
  // Binds name to rootPath + name + ".ja" (read-only) or to the folder rootPath + name + "/"
  // (writable).
  FerroxResourceDatabase(const Brov::PString& name, const char* rootPath, bool isArchive);
  // Removes the binding.
  ~FerroxResourceDatabase() override;

  bool IsArchive() const { return isArchive; }
  const Brov::PString& GetSubstName() const { return name; }

 private:
  bool isArchive;
  Brov::PString name;
};

inline constexpr int kResourceCacheSize = 256;

// The cached database of a name under rootPath, one use more; null when the name is not a plain
// relative name (empty, absolute, a drive or a ".." component), the root is unset, all 256
// entries are in use, or the name is in use under another root (the root is compared as given,
// without a trailing separator). A ".ja" file of that name wins over a folder.
FerroxResourceDatabase* NewResourceDatabase(const Brov::PString& name, const char* rootPath);
// One use less; the database stays cached. Null, or a database the cache does not hold, changes
// nothing.
void ReleaseResourceDatabase(FerroxResourceDatabase* database);
// Deletes the databases without uses, when the cache holds at least minimumCount entries.
void UpdateResourceCache(int minimumCount);
// Deletes every database without uses (at program exit).
void FlushResourceCache();
// Deletes the databases without uses bound under another root than rootPath (an installation
// opens): no name stays bound into a root no longer open, and those of this root stay cached.
void UpdateResourceCacheForRoot(const char* rootPath);

// For tests: the cached entries and the uses of a name (-1 when not cached).
int GetResourceCacheCount();
int GetResourceCacheUses(const Brov::PString& name);
