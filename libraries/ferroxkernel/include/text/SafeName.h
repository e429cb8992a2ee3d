#pragma once
// Names made safe for files, and interned names in lower case.
#include "brov/base/PString.h"
#include "brov/base/String.h"

// Every character but 0-9, A-Z, a-z, '_' and ' ' becomes '_'; trailing spaces go.
Brov::String MakeSafeName(const char* text);
// True when the name is its own interned lower-case form.
bool IsLowerCaseName(const Brov::PString& name);
// Replaces the name by its interned lower-case form.
void PStringToLower(Brov::PString& name);
