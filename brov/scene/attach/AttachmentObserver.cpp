/*
 * A destroyed observer takes itself off its point first; the notifications here do nothing until a
 * derived observer overrides them.
 */
#include "brov/scene/AttachmentObserver.h"

#include "brov/scene/AttachmentPoint.h"

namespace Brov {

AttachmentObserver::~AttachmentObserver() {
  if (point_) point_->RemoveObserver(this);
}

void AttachmentObserver::OnChildAdded(Particle*) {}
void AttachmentObserver::OnChildRemoved(Particle*) {}
void AttachmentObserver::OnDetach() {}

}  // namespace Brov
