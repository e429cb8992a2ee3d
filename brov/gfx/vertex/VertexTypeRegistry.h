#pragma once
// The process-wide registry of named vertex types: 97 buckets keyed by the identity of the
// interned name. A registered type is held until the process ends.
#include "brov/base/HashTable.h"
#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

class VertexTypeRegistry {
 public:
  static constexpr uint32_t kBuckets = 97;

  static VertexTypeRegistry& Get();

  // Enters {type, name} with one more reference to each; false when the name is there.
  bool Insert(VertexType* type, const PString& name);
  VertexType* Find(const PString& name);
  uint32_t Count() const { return table_.Count(); }

  // Releases the entries with their buckets at exit.
  ~VertexTypeRegistry();

 private:
  VertexTypeRegistry() : table_(kBuckets) {}

  struct Entry {
    AutoReference<VertexType> type;
    PString name;
  };
  HashTable<Entry*, NameKey<Entry, &Entry::name>> table_;
};

}  // namespace Brov
