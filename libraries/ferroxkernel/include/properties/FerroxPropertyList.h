#pragma once
// A list of properties, searched front to back by interned name. The list owns one reference
// of each property it holds.
#include "FerroxProperty.h"
#include "brov/base/FastDynamicArray.h"

class FerroxPropertyList {
 public:
  FerroxPropertyList() = default;
  FerroxPropertyList(const FerroxPropertyList&) = delete;
  FerroxPropertyList& operator=(const FerroxPropertyList&) = delete;
  // Releases every property.
  ~FerroxPropertyList();

  // Appends the property, taking over the caller's reference; when one of the same name is
  // listed already, the new one is released instead.
  void Add(FerroxProperty* property);
  // The text of the first property of that name; empty when none is listed.
  Brov::PString GetAsString(const Brov::PString& name) const;
  // Sets every property of that name.
  void SetFromString(const Brov::PString& name, const Brov::PString& text);
  // Applies the number to every property of that name.
  void Apply(const Brov::PString& name, int value);

  uint32_t Count() const { return m_properties.Count(); }

 private:
  FerroxProperty* Find(const Brov::PString& name) const;

  Brov::FastDynamicArray<FerroxProperty*, 8> m_properties;
};
