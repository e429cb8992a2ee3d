#pragma once
// KUIDRecordTable: the asset index's records by KUID, in one open-addressed array of record
// pointers (linear probing, at most three quarters full), so that finding a record reads the
// array once and the record itself, and filing one allocates nothing until the array doubles. A KUID filed twice
// is found as the record filed first, until that one is taken out.
#include <cstdint>
#include <vector>

#include "values/KUID.h"

class AssetIndexRec;

class KUIDRecordTable {
 public:
  AssetIndexRec* Find(const KUID& kuid) const;
  void Insert(AssetIndexRec* record);
  // Takes out this record (not another of the same KUID); nothing when it is not filed.
  void Remove(const AssetIndexRec* record);
  // Room for this many records in all without growing.
  void Reserve(uint32_t count);
  void Clear();
  uint32_t Count() const { return m_count; }

 private:
  uint32_t Home(const KUID& kuid) const;
  void Grow(uint32_t capacity);

  std::vector<AssetIndexRec*> m_slots;  // a power of two long, or empty
  uint32_t m_count = 0;
};
