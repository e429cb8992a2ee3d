#include "FerroxRustAge.h"

namespace Brov {

const PString kFerroxRustAge("RustAge");

}  // namespace Brov
