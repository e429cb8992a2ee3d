#pragma once
// Something that watches an attachment point: it hears of every child that is hung under the
// point or leaves it, and of being detached from the point. An observer still attached when
// it is destroyed takes itself off its point.
namespace Brov {

class AttachmentPoint;
class Particle;

class AttachmentObserver {
 public:
  AttachmentObserver() = default;
  AttachmentObserver(const AttachmentObserver&) = delete;
  AttachmentObserver& operator=(const AttachmentObserver&) = delete;
  virtual ~AttachmentObserver();

  virtual void OnChildAdded(Particle* child);
  virtual void OnChildRemoved(Particle* child);
  // The point no longer reports to this observer.
  virtual void OnDetach();

  AttachmentPoint* GetAttachmentPoint() const { return point_; }

 private:
  friend class AttachmentPoint;
  AttachmentPoint* point_ = nullptr;
};

}  // namespace Brov
