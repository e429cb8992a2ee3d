/*
 * Holds a counted reference to an object and reads its name when it is a property.
 */
#include "properties/ObjectRef.h"

// The new object is referenced before the old one is released, so attaching the same object again
// cannot destroy it.
void ObjectRef::Attach(IdentifiableType* object) {
  if (object) object->AddReference();
  IdentifiableType* old = m_object;
  m_object = object;
  if (old) old->Release();
}

Brov::PString ObjectRef::GetName() const {
  const FerroxProperty* property = dynamic_cast<const FerroxProperty*>(m_object);
  return property ? property->GetName() : Brov::PString();
}
