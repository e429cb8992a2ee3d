#pragma once
// A named point of a mesh under which other particles are hung. It reports every child that
// comes or goes to its observers, after the tree and the bounding volume have changed. Its
// target name names the particle (a bone) the point belongs under.
#include "brov/base/FastDynamicArray.h"
#include "brov/scene/Particle.h"

namespace Brov {

class AttachmentObserver;

class AttachmentPoint : public Particle {
 public:
  static constexpr int kTypeId = 4;

  AttachmentPoint(const PString& name, const PString& target);
  // Detaches the observers first, so children deleted with the point are reported to nobody.
  ~AttachmentPoint() override;

  Particle* CreateInstance() const override;
  int GetID() const override;
  bool IsOfType(int id) const override;

  // The linking operations report the child when it ends up under this point (a child that
  // was already here is reported again); the unlinking ones report each child that left.
  bool Add(const PString& name, Particle* child) override;
  void Add(Particle* child) override;
  void Push(Particle* child) override;
  Iterator InsertBefore(Iterator& position, Particle* child) override;
  Iterator InsertAfter(Iterator& position, Particle* child) override;
  Iterator Remove(Iterator& position) override;
  bool Remove(Particle* child) override;
  Particle* Remove() override;
  Particle* Pop() override;
  using Particle::Remove;

  virtual void AddObserver(AttachmentObserver* observer);
  // False for an observer that is not attached here; otherwise it is told, unhooked and
  // removed.
  virtual bool RemoveObserver(AttachmentObserver* observer);
  // Tells every observer, in order, that it is detached, and forgets them all.
  virtual void ClearObservers();

  const PString& GetTargetName() const { return target_; }
  void SetTargetName(const PString& target) { target_ = target; }
  uint32_t GetObserverCount() const { return observers_ ? observers_->Count() : 0; }

  // Splits an attachment name into the point's own part and the name of the particle it
  // belongs under: "a.lamp/light" gives "light" and "b.lamp"; "a.lamp" gives "a.lamp" and
  // "b.lamp". The first character of the target is always replaced by 'b'. An empty name
  // leaves target as it was.
  static void GetSubNames(const PString& name, PString& part, PString& target);

 protected:
  virtual void NotifyObservers(bool added, Particle* child);

 private:
  void NotifyIfHere(Particle* child);

  PString target_;
  FastDynamicArray<AttachmentObserver*, 8>* observers_ = nullptr;
};

}  // namespace Brov
