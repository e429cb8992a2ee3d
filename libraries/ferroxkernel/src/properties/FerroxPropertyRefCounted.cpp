/*
 * Counts references atomically; the Release that drops the last one deletes the object.
 */
#include "properties/FerroxProperty.h"

IdentifiableType* FerroxPropertyRefCounted::AddReference() {
  m_refCount.fetch_add(1, std::memory_order_relaxed);
  return this;
}

void FerroxPropertyRefCounted::Release() {
  if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
