/*
 * Joins two views of the same modifiers: the list inherited from ModifierList, which updates each
 * modifier, and one BoneBlender per bone, which weighs the modifiers of that bone against each
 * other. An insert goes through AddToBlenders first and reaches the list only when that accepts; a
 * removal clears both. Update runs the list and then the blenders, so a modifier that leaves in
 * its own update no longer poses a bone.
 */
#include "brov/model/SkeletonModifier.h"

#include "brov/model/BoneBlender.h"
#include "brov/model/BoneModifier.h"
#include "brov/scene/Particle.h"

namespace Brov {

SkeletonModifier::SkeletonModifier(Particle* skeleton, RenderKernel* kernel, float priority)
    : Modifier(kernel, PString("BROVSkeletonModifier"), priority) {
  CreateBoneBlenders(skeleton);
}

SkeletonModifier::~SkeletonModifier() {
  while (!blenders_.empty()) {
    delete blenders_.back();
    blenders_.pop_back();
  }
  // The modifier side leaves its host in its own destructor; the list side then lets every
  // modifier go without destroying any.
}

// Particles met on the walk whose names begin with "b." get a blender each, and the first of them
// is the default in AddToBlenders. A null skeleton gives none, and bone modifiers are then
// refused.
void SkeletonModifier::CreateBoneBlenders(Particle* skeleton) {
  if (!skeleton) return;
  for (Particle* p = Particle::IteratorNext(skeleton, skeleton); p; p = Particle::IteratorNext(p, skeleton)) {
    const char* name = p->GetName().Text();
    if (name && name[0] == 'b' && name[1] == '.') blenders_.push_back(new BoneBlender(this, p->GetName(), p));
  }
}

BoneBlender* SkeletonModifier::FindBoneBlender(const PString& name) const {
  for (BoneBlender* b : blenders_)
    if (b->GetBoneName() == name) return b;
  return nullptr;
}

int SkeletonModifier::AddToBlenders(Modifier* mm, const Modifier* rr, bool before) {
  auto* m = dynamic_cast<BoneModifier*>(mm);
  const BoneModifier* reference = rr ? dynamic_cast<const BoneModifier*>(rr) : nullptr;
  // Accepted with no blender touched: such a modifier lives in the list only.
  if (!m || (rr && !reference)) return ModifierHost::RES_OK;
  if (blenders_.empty()) return RES_REFUSED;
  if (reference && reference->GetPriority() != m->GetPriority()) return RES_PRIORITY_MISMATCH;
  std::vector<PString> names;
  m->GetBoneNames(names);
  // Placing a new modifier before e, one of equal priority, lets it draw influence first: at 0.25
  // it leaves e at most 0.75, and at 1.0 it leaves nothing, so the blender marks e complete if
  // this is its own bone.
  const bool mayRetire = !m->TestBoneFlags(BoneModifier::kBoneAlwaysRun);
  if (names.empty()) {
    BoneBlender* b = blenders_.front();
    BoneModifier* e = mayRetire ? b->FindEqualPriority(m->GetPriority()) : nullptr;
    if (e)
      b->InsertBefore(m, e);
    else if (reference)
      before ? b->InsertBefore(m, reference) : b->InsertAfter(m, reference);
    else
      before ? b->InsertBefore(m) : b->InsertAfter(m);
    m->SetBoneName(b->GetBoneName());
    return ModifierHost::RES_OK;
  }
  BoneModifier* e = nullptr;
  if (mayRetire) {
    BoneBlender* own = FindBoneBlender(m->GetBoneName());
    if (!own) own = blenders_.front();
    // Sought on one bone only; in a blender without e, InsertBefore puts the modifier ahead of its
    // equals.
    e = own->FindEqualPriority(m->GetPriority());
  }
  bool taken = false;
  for (const PString& name : names) {
    BoneBlender* b = FindBoneBlender(name);
    if (!b) continue;
    if (reference)
      before ? b->InsertBefore(m, reference) : b->InsertAfter(m, reference);
    else if (before)
      b->InsertBefore(m);
    else if (e)
      b->InsertBefore(m, e);
    else
      b->InsertAfter(m);
    // The first named bone that has a blender becomes the modifier's own. Names without one are
    // skipped, and if none has one the modifier is refused.
    if (!taken) m->SetBoneName(name);
    taken = true;
  }
  return taken ? ModifierHost::RES_OK : RES_REFUSED;
}

Modifier* SkeletonModifier::Find(const PString& name) { return ModifierList::Find(name); }

int SkeletonModifier::Add(Modifier* m) { return InsertAfter(m); }

int SkeletonModifier::InsertBefore(Modifier* m, const Modifier* reference) {
  // The blenders come first, so a refused modifier is not in the list and gets no host.
  if (AddToBlenders(m, reference, true) != ModifierHost::RES_OK) return RES_REFUSED;
  ModifierList::InsertBefore(m, reference);
  return ModifierHost::RES_OK;
}

int SkeletonModifier::InsertBefore(Modifier* m) {
  if (AddToBlenders(m, nullptr, true) != ModifierHost::RES_OK) return RES_REFUSED;
  ModifierList::InsertBefore(m);
  return ModifierHost::RES_OK;
}

int SkeletonModifier::InsertAfter(Modifier* m, const Modifier* reference) {
  if (AddToBlenders(m, reference, false) != ModifierHost::RES_OK) return RES_REFUSED;
  ModifierList::InsertAfter(m, reference);
  return ModifierHost::RES_OK;
}

int SkeletonModifier::InsertAfter(Modifier* m) {
  if (AddToBlenders(m, nullptr, false) != ModifierHost::RES_OK) return RES_REFUSED;
  ModifierList::InsertAfter(m);
  return ModifierHost::RES_OK;
}

int SkeletonModifier::Remove(const PString& name) {
  bool all = true;
  // The call stands left of && so that every blender is asked, even after one that lacked the
  // modifier.
  for (BoneBlender* b : blenders_) all = b->Remove(name) && all;
  const int list = ModifierList::Remove(name);
  return all ? list : RES_NOT_FOUND;
}

int SkeletonModifier::Remove(const Modifier* m) {
  bool all = true;
  const auto* bm = dynamic_cast<const BoneModifier*>(m);
  for (BoneBlender* b : blenders_) all = (bm && b->Remove(bm)) && all;
  const int list = ModifierList::Remove(m);
  return all ? list : RES_NOT_FOUND;
}

void SkeletonModifier::RemoveAll() {
  for (BoneBlender* b : blenders_) b->RemoveAll();
  ModifierList::RemoveAll();
}

int SkeletonModifier::UpdateModifiers(float seconds) {
  Update(seconds).Code();
  return ModifierHost::RES_OK;
}

Modifier::Result SkeletonModifier::Update(float seconds) {
  if (IsComplete()) return RES_REMOVE;
  ModifierList::UpdateModifiers(seconds);
  for (BoneBlender* b : blenders_) b->UpdateBoneModifiers(seconds);
  return Modifier::RES_OK;
}

}  // namespace Brov
