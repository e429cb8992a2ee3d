#pragma once
// A counted handle of one object of the IdentifiableType family (usually a property holding
// an asset's KUID): it holds one reference, taken through the object's AddReference and
// dropped through its Release.
#include "FerroxProperty.h"
#include "brov/base/PString.h"

class ObjectRef {
 public:
  ObjectRef() : m_object(nullptr) {}
  // Takes a reference of the object.
  explicit ObjectRef(IdentifiableType* object) : m_object(nullptr) { Attach(object); }
  ObjectRef(const ObjectRef& other) : m_object(nullptr) { Attach(other.m_object); }
  ObjectRef& operator=(const ObjectRef& other) {
    Attach(other.m_object);
    return *this;
  }
  ~ObjectRef() {
    if (m_object) m_object->Release();
  }

  // Holds the object instead: the new reference is taken before the old one is dropped.
  void Attach(IdentifiableType* object);

  IdentifiableType* Get() const { return m_object; }
  bool IsEmpty() const { return m_object == nullptr; }
  // The name of the property held; empty when there is none.
  Brov::PString GetName() const;

 private:
  IdentifiableType* m_object;
};
