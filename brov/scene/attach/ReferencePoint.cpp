/*
 * Splits names by AttachmentPoint's rule, so both kinds of point read them alike.
 */
#include "brov/scene/ReferencePoint.h"

#include "brov/scene/AttachmentPoint.h"

namespace Brov {

void ReferencePoint::GetSubNames(const PString& name, PString& part, PString& target) {
  AttachmentPoint::GetSubNames(name, part, target);
}

}  // namespace Brov
