/*
 * Gives properties do-nothing defaults: setting and applying are ignored, and reading yields empty
 * text. The static GetAsString also yields empty text for an object that is not a property.
 */
#include "properties/FerroxProperty.h"

#include "properties/ObjectRef.h"

void FerroxProperty::SetFromString(const Brov::PString&) {}

void FerroxProperty::GetAsString(Brov::PString& text) const { text = Brov::PString(); }

void FerroxProperty::Apply(int) {}

void FerroxProperty::GetAsString(const ObjectRef& object, Brov::PString& text) {
  const FerroxProperty* property = dynamic_cast<const FerroxProperty*>(object.Get());
  if (property)
    property->GetAsString(text);
  else
    text = Brov::PString();
}
