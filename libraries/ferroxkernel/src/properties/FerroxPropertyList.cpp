/*
 * Holds properties under unique names and forwards get, set and apply calls by a linear search for
 * the name. The list owns one reference to each property, released in the destructor; an unknown
 * name reads as empty text and is ignored when set or applied.
 */
#include "properties/FerroxPropertyList.h"

FerroxPropertyList::~FerroxPropertyList() {
  for (auto it = m_properties.Begin(); it.item; ++it) (*it.item)->Release();
  m_properties.Clear();
}

// The returned pointer is borrowed: no reference is added for the caller.
FerroxProperty* FerroxPropertyList::Find(const Brov::PString& name) const {
  for (auto it = m_properties.Begin(); it.item; ++it)
    if ((*it.item)->GetName() == name) return *it.item;
  return nullptr;
}

// Takes over the caller's reference. If the name is already present the newcomer is released, so
// the first one added stays.
void FerroxPropertyList::Add(FerroxProperty* property) {
  if (!property) return;
  if (Find(property->GetName())) {
    property->Release();
    return;
  }
  m_properties.Add(property);
}

Brov::PString FerroxPropertyList::GetAsString(const Brov::PString& name) const {
  Brov::PString text;
  if (FerroxProperty* property = Find(name)) property->GetAsString(text);
  return text;
}

void FerroxPropertyList::SetFromString(const Brov::PString& name, const Brov::PString& text) {
  for (auto it = m_properties.Begin(); it.item; ++it)
    if ((*it.item)->GetName() == name) (*it.item)->SetFromString(text);
}

void FerroxPropertyList::Apply(const Brov::PString& name, int value) {
  for (auto it = m_properties.Begin(); it.item; ++it)
    if ((*it.item)->GetName() == name) (*it.item)->Apply(value);
}
