/*
 * Passes text unchanged to and from the string it is bound to.
 */
#include "properties/FerroxProperty.h"

void PStringProperty::SetFromString(const Brov::PString& text) { *m_target = text; }

void PStringProperty::GetAsString(Brov::PString& text) const { text = *m_target; }
