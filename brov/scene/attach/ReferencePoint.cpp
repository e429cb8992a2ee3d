#include "brov/ReferencePoint.h"

#include "brov/AttachmentPoint.h"

namespace Brov {

void ReferencePoint::GetSubNames(const PString& name, PString& part, PString& target) {
  AttachmentPoint::GetSubNames(name, part, target);
}

}  // namespace Brov
