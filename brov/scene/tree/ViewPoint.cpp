#include "brov/ViewPoint.h"

#include "brov/Display.h"
#include "brov/RenderKernel.h"
#include "brov/ViewCone.h"

namespace Brov {

ViewCone::~ViewCone() = default;

uint32_t ViewPoint::GetFrameNumber() const {
  const Display* display = kernel ? kernel->GetDisplay() : nullptr;
  return display ? display->GetFrameNumber() : 0;
}

}  // namespace Brov
