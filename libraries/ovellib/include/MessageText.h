#pragma once
// The texts of numbered messages. A message text comes from the template folder, so it is
// never used as a printf format: it is filled by the results-log formatter with typed
// arguments, which writes conversions it cannot fill safely ("%n", one past the arguments,
// one of the wrong kind) out as they stand.
#include <initializer_list>

#include "brov/base/PString.h"
#include "text/ResultFormat.h"

namespace OvelLib {

// Message n as the table holds it (unformatted); empty past the table or before Init.
Brov::PString MessageText(int n);
// Message n filled with the arguments; with none, the text as it stands.
Brov::PString FormatMessage(int n, std::initializer_list<ResultArgument> arguments);

}  // namespace OvelLib
