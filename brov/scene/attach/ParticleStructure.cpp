/*
 * Hangs attachment points on the structure itself or under the particle their target names, and
 * hands its reference points on to copies.
 */
#include "brov/scene/ParticleStructure.h"

#include "brov/scene/AttachmentPoint.h"

namespace Brov {

ParticleStructure::ParticleStructure() = default;
ParticleStructure::~ParticleStructure() = default;

bool ParticleStructure::AddAttachmentPoint(AttachmentPoint* point, bool underTarget) {
  if (!point) return false;
  if (!underTarget) {
    Add(point);
    // Add returns nothing, so the parent shows whether the point was taken.
    return point->GetParent() == this;
  }
  const PString& target = point->GetTargetName();
  Particle* under = nullptr;
  if (GetName() == target) {
    under = this;
  } else {
    for (Particle* p = ITree<Particle>::IteratorNext(static_cast<Particle*>(this), this); p;
         p = ITree<Particle>::IteratorNext(p, this))
      if (p->GetName() == target) {
        // The first match in the walk wins when several particles share the name.
        under = p;
        break;
      }
  }
  // Without a match the point is not added, and the caller still has it to deal with.
  if (!under) return false;
  under->Add(point);
  return point->GetParent() == under;
}

void ParticleStructure::AddReferencePoint(const ReferencePoint& point) { referencePoints_.Add(point); }

void ParticleStructure::InitInstance(ParticleStructure* dest) const {
  ViewPortParticle::InitInstance(dest);
  for (auto it = referencePoints_.Begin(); it != referencePoints_.End(); ++it) dest->AddReferencePoint(*it);
}

}  // namespace Brov
