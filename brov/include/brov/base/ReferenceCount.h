#pragma once
// Counted engine objects and the holder that manages one reference. A new object has the count 1,
// held by its creator; the release that reaches 0 deletes it through DeleteThis. The count is
// atomic, so threads may share an object (a material found by name on one thread while another
// drops its reference) as long as each holds its own reference.
#include <atomic>
#include <cstdint>

#include "brov/base/Assert.h"

namespace Brov {

class ReferenceCount {
 public:
  ReferenceCount() : referenceCount(1) {}
  ReferenceCount(const ReferenceCount&) = delete;
  ReferenceCount& operator=(const ReferenceCount&) = delete;

  void AddReference() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
  // Adds a reference only while the object still has one, for a registry that finds objects
  // it does not own: false once the last reference is gone and the deletion may be under way.
  bool TryAddReference() {
    int32_t count = referenceCount.load(std::memory_order_relaxed);
    while (count > 0)
      if (referenceCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
    return false;
  }
  // Drops one reference; true when that deleted the object. A count that is already 0 is a
  // programming error: it is reported and nothing is deleted.
  bool Release() {
    BROV_ASSERT(referenceCount>0, "Bad reference count!");
    const int32_t before = referenceCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
      DeleteThis();
      return true;
    }
    if (before <= 0) referenceCount.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  int32_t GetReferenceCount() const { return referenceCount.load(std::memory_order_relaxed); }

 protected:
  // Deletes the object; classes that allocate differently replace it.
  virtual void DeleteThis() const { delete this; }
  virtual ~ReferenceCount() = default;

 private:
  std::atomic<int32_t> referenceCount;
};

// Holds one reference of an object whose class counts its own references (AddReference and
// Release), whether through ReferenceCount, a virtual base of it, or interlocked counting of its
// own.
template <class T>
class AutoReference {
 public:
  AutoReference() : obj(nullptr) {}
  AutoReference(const AutoReference& other) : obj(other.obj) {
    if (obj) obj->AddReference();
  }
  ~AutoReference() {
    if (obj) obj->Release();
  }

  // Adds a reference to the new object first and only then releases the old one, so that
  // assigning a holder to itself, or to a holder of the same object, leaves the count as it was.
  AutoReference& operator=(const AutoReference& other) {
    Assign(other.obj);
    return *this;
  }
  void Assign(T* object) {
    if (object) object->AddReference();
    T* old = obj;
    obj = object;
    if (old) old->Release();
  }

  // Releases the object held before and adopts a reference the caller already owns (typically the
  // count of 1 of an object just created) without adding one.
  void Attach(T* object) {
    T* old = obj;
    obj = object;
    if (old) old->Release();
  }

  bool IsValid() const { return obj != nullptr; }
  bool IsNull() const { return obj == nullptr; }
  bool operator==(const T* object) const { return obj == object; }

  T* operator->() {
    BROV_ASSERT(obj, "Invalid Object");
    return obj;
  }
  const T* operator->() const {
    BROV_ASSERT(obj, "Invalid Object");
    return obj;
  }
  T& operator*() {
    BROV_ASSERT(obj, "Invalid Object");
    return *obj;
  }
  const T& operator*() const {
    BROV_ASSERT(obj, "Invalid Object");
    return *obj;
  }

 private:
  T* obj;
};

}  // namespace Brov
