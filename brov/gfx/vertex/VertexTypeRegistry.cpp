/*
 * Keeps named vertex types in a hash table keyed by the interned name's node. The first type
 * entered under a name stays, and an empty name node is neither stored nor found.
 */
#include "VertexTypeRegistry.h"

namespace Brov {

VertexTypeRegistry& VertexTypeRegistry::Get() {
  static VertexTypeRegistry registry;
  return registry;
}

bool VertexTypeRegistry::Insert(VertexType* type, const PString& name) {
  if (!name.GetNode() || table_.Find(name.GetNode()).GetPosition().item) return false;
  Entry* entry = new Entry;
  // The entry's own reference keeps the type alive while it is registered.
  entry->type.Assign(type);
  entry->name = name;
  table_.Insert(entry);
  return true;
}

VertexType* VertexTypeRegistry::Find(const PString& name) {
  if (!name.GetNode()) return nullptr;
  auto it = table_.Find(name.GetNode());
  if (!it.GetPosition().item) return nullptr;
  Entry* entry = *it;
  return entry->type.IsNull() ? nullptr : &*entry->type;
}

VertexTypeRegistry::~VertexTypeRegistry() { table_.DeleteAll(); }

}  // namespace Brov
