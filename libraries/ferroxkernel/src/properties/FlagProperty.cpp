/*
 * Presents the masked bits of an integer as one boolean, which reads as true only when the whole
 * mask is set.
 */
#include "properties/FerroxProperty.h"

void FlagProperty::SetFromString(const Brov::PString& text) {
  if (BoolProperty::IsTrue(text.Text()))
    *m_target |= m_mask;
  else
    *m_target &= ~m_mask;
}

void FlagProperty::GetAsString(Brov::PString& text) const { text = (*m_target & m_mask) == m_mask ? "true" : "false"; }
