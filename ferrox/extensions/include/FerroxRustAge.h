#pragma once
// The chunk property "RustAge": a float per geometry chunk, 0.0 for new metal. The gloss-rust
// and bump-gloss materials fade the reflection and bring in the rust colour as it grows. The
// name is interned once, at start-up, and compared by identity.
#include "brov/base/PString.h"

namespace Brov {

extern const PString kFerroxRustAge;

}  // namespace Brov
