/*
 * Reads and writes a property through its getter and setter functions, handing each a
 * name-and-text pair.
 */
#include "properties/FerroxProperty.h"

void AccessorProperty::SetFromString(const Brov::PString& text) {
  Pair pair{GetName(), text};
  m_setter(&pair);
}

void AccessorProperty::GetAsString(Brov::PString& text) const {
  Pair pair{GetName(), Brov::PString()};
  m_getter(&pair);
  text = pair.text;
}
