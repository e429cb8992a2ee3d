#pragma once
// AssetRef: a counted handle on an asset of the index, as the asset life cycle hands it out. All
// handles of one opening share a holder; the holder keeps its record alive, and when the record
// has left the index (a clear and re-read, a removal) the holder looks the KUID up again in the
// same index, or becomes unbound when the asset is gone.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "values/KUID.h"

class AssetIndex;
class AssetIndexRec;

class AssetRefHolder {
 public:
  // Binds the record (which may be null) of index, with no uses yet.
  AssetRefHolder(AssetIndex* index, AssetIndexRec* record);
  ~AssetRefHolder();
  AssetRefHolder(const AssetRefHolder&) = delete;
  AssetRefHolder& operator=(const AssetRefHolder&) = delete;

  void AddUse() { m_uses.fetch_add(1, std::memory_order_relaxed); }
  // Frees the holder at the last use.
  void ReleaseUse();
  int32_t GetUses() const { return m_uses.load(std::memory_order_relaxed); }
  // The record, found again by KUID when it left the index; null when unbound.
  AssetIndexRec* GetRecord();

 private:
  std::atomic<int32_t> m_uses{0};
  // Readers under a shared database hold may rebind at the same time.
  std::mutex m_bind;
  AssetIndexRec* m_record;
  AssetIndex* m_index;
  KUID m_kuid;
};

class AssetRef {
 public:
  AssetRef() = default;
  AssetRef(AssetRefHolder* holder, bool writeAccess);
  AssetRef(const AssetRef& other);
  AssetRef& operator=(const AssetRef& other);
  ~AssetRef();

  bool IsValid() const;
  AssetIndexRec* GetRecord() const;
  // The record's KUID; the null KUID when unbound.
  KUID GetKUID() const;
  bool HasWriteAccess() const { return m_writeAccess; }
  void ReleaseWriteAccess() { m_writeAccess = false; }
  // The copy this handle works on: the editing copy with write access, else the local copy or
  // the built-in one. False with a cleared archive name and path when there is none, or when
  // the stored path would lead outside the database root.
  bool GetAssetPath(Brov::PString& archiveName, Brov::File::Path& path) const;

 private:
  AssetRefHolder* m_holder = nullptr;
  bool m_writeAccess = false;
};
