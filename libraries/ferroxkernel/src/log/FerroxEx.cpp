/*
 * Supplies the fixed type label that a FerroxEx reports about itself.
 */
#include "log/FerroxEx.h"

const char* FerroxEx::GetType() const { return "Ferrox Error"; }
