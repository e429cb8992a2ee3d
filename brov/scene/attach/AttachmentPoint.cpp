/*
 * A tree node that carries a target name and tells its observers when a child joins or leaves it.
 * The tree operations run Particle's version first and report afterwards, so observers meet a tree
 * that has already changed. The observer list is made by the first AddObserver and freed by
 * ClearObservers, which the destructor calls.
 */
#include "brov/scene/AttachmentPoint.h"

#include <new>

#include "brov/scene/AttachmentObserver.h"

namespace Brov {

AttachmentPoint::AttachmentPoint(const PString& name, const PString& target) : target_(target) {
  SetName(name);
}

AttachmentPoint::~AttachmentPoint() { ClearObservers(); }

Particle* AttachmentPoint::CreateInstance() const {
  auto* copy = new (std::nothrow) AttachmentPoint(PString(), PString());
  if (!copy) return nullptr;
  InitInstance(copy);
  // Observers are not copied, so the copy reports to nobody until some are added to it.
  copy->target_ = target_;
  return copy;
}

int AttachmentPoint::GetID() const { return kTypeId; }
bool AttachmentPoint::IsOfType(int id) const { return id == kTypeId || Particle::IsOfType(id); }

// ---- Tree operations that report

void AttachmentPoint::NotifyIfHere(Particle* child) {
  // The calls that lead here return no success flag, so the child's parent tells whether it was
  // taken.
  if (child && child->GetParent() == this) NotifyObservers(true, child);
}

bool AttachmentPoint::Add(const PString& name, Particle* child) {
  if (!Particle::Add(name, child)) return false;
  NotifyObservers(true, child);
  return true;
}

void AttachmentPoint::Add(Particle* child) {
  Particle::Add(child);
  NotifyIfHere(child);
}

void AttachmentPoint::Push(Particle* child) {
  Particle::Push(child);
  NotifyIfHere(child);
}

ITree<Particle>::Iterator AttachmentPoint::InsertBefore(Iterator& position, Particle* child) {
  Iterator result = Particle::InsertBefore(position, child);
  NotifyIfHere(child);
  return result;
}

ITree<Particle>::Iterator AttachmentPoint::InsertAfter(Iterator& position, Particle* child) {
  Iterator result = Particle::InsertAfter(position, child);
  NotifyIfHere(child);
  return result;
}

ITree<Particle>::Iterator AttachmentPoint::Remove(Iterator& position) {
  Particle* child = position.Get();
  // Read before the base call, because once the child is off the tree its parent no longer shows
  // that it was here.
  const bool ours = child && child->GetParent() == this;
  Iterator next = Particle::Remove(position);
  if (ours) NotifyObservers(false, child);
  return next;
}

bool AttachmentPoint::Remove(Particle* child) {
  if (!Particle::Remove(child)) return false;
  NotifyObservers(false, child);
  return true;
}

Particle* AttachmentPoint::Remove() {
  Particle* child = Particle::Remove();
  if (child) NotifyObservers(false, child);
  return child;
}

Particle* AttachmentPoint::Pop() {
  Particle* child = Particle::Pop();
  if (child) NotifyObservers(false, child);
  return child;
}

// ---- Observers

void AttachmentPoint::AddObserver(AttachmentObserver* observer) {
  if (!observer) return;
  if (!observers_) observers_ = new FastDynamicArray<AttachmentObserver*, 8>;
  // The observer's destructor uses this back pointer to take itself off the list.
  observer->point_ = this;
  observers_->Add(observer);
}

bool AttachmentPoint::RemoveObserver(AttachmentObserver* observer) {
  if (!observers_) return false;
  auto it = observers_->Find(observer);
  if (it == observers_->End()) return false;
  // The observer is told while point_ is still set, so it can reach the point from OnDetach.
  observer->OnDetach();
  observer->point_ = nullptr;
  observers_->Remove(it);
  return true;
}

void AttachmentPoint::ClearObservers() {
  if (!observers_) return;
  // Each observer is unhooked as it is told, so none keeps a pointer to this point after the
  // point is gone.
  for (auto it = observers_->Begin(); it != observers_->End(); ++it) {
    AttachmentObserver* observer = *it;
    observer->OnDetach();
    observer->point_ = nullptr;
  }
  // Frees the list but not the observers, which the point does not own.
  delete observers_;
  observers_ = nullptr;
}

void AttachmentPoint::NotifyObservers(bool added, Particle* child) {
  if (!observers_) return;
  for (auto it = observers_->Begin(); it != observers_->End(); ++it) {
    if (added)
      (*it)->OnChildAdded(child);
    else
      (*it)->OnChildRemoved(child);
  }
}

// ---- Names

void AttachmentPoint::GetSubNames(const PString& name, PString& part, PString& target) {
  // Splits at the first slash. "xArm/Hand" has its slash at 4, so part becomes "Hand" and target
  // "bArm": the first character gives way to a "b". Without a slash, "xArm" gives part "xArm" and
  // target "bArm". A later slash stays in part.
  const char* text = name.Text();
  const unsigned int length = name.Length();
  unsigned int slash = length;
  for (unsigned int i = 0; i < length; ++i)
    if (text[i] == '/') {
      slash = i;
      break;
    }
  // Read before part or target is written: either may be the same object as name.
  PString own = slash < length ? PString(text + slash + 1, length - slash - 1) : name;
  // An empty name leaves target as it was, while part becomes empty.
  if (length > 0) {
    const unsigned int end = slash < length ? slash : length;
    PString bone("b");
    if (end > 1) bone += PString(text + 1, end - 1);
    target = bone;
  }
  part = own;
}

}  // namespace Brov
