/*
 * Holds a KUID as a property; empty text stores a default-constructed KUID instead of being
 * parsed.
 */
#include "properties/FerroxPropertyAssetID.h"

void FerroxPropertyAssetID::SetFromString(const Brov::PString& text) {
  m_kuid = text.Length() ? KUID(text.Text(), false) : KUID();
}

void FerroxPropertyAssetID::GetAsString(Brov::PString& text) const { text = m_kuid.GetString(); }
