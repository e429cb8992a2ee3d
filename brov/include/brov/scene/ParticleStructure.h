#pragma once
// The drawable particle of a mesh instance: it collects the mesh's reference points and hangs
// attachment points under itself or under the particle (bone) they name.
#include "brov/base/FastDynamicArray.h"
#include "brov/scene/ReferencePoint.h"
#include "brov/scene/ViewPortParticle.h"

namespace Brov {

class AttachmentPoint;

class ParticleStructure : public ViewPortParticle {
 public:
  ParticleStructure();
  ~ParticleStructure() override;

  // Without underTarget the point goes under this structure. With it, under the structure
  // itself when its own name is the point's target name, else under the first particle of
  // that name in depth-first pre-order; false (the point stays detached and the caller's)
  // when none bears it.
  bool AddAttachmentPoint(AttachmentPoint* point, bool underTarget);
  void AddReferencePoint(const ReferencePoint& point);
  const FastDynamicArray<ReferencePoint, 3>& GetReferencePoints() const { return referencePoints_; }
  void ClearReferencePoints() { referencePoints_.Clear(); }

 protected:
  // View-port particle copy plus every reference point.
  void InitInstance(ParticleStructure* dest) const;

 private:
  FastDynamicArray<ReferencePoint, 3> referencePoints_;
};

}  // namespace Brov
