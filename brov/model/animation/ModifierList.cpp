/*
 * Keeps modifiers in ascending priority and updates them in that order without owning them: only
 * one that answers RES_REMOVE_DESTROY is deleted here. Since an update may remove modifiers,
 * Remove by pointer only notes them in pending_ while updating_ is set, and the outermost
 * UpdateModifiers takes them out at its end. The virtual Remove is also called after a modifier
 * has been taken out, so that a derived host can drop its own entries; the list's own part then
 * finds nothing to do.
 */
#include "brov/model/ModifierList.h"

#include <algorithm>

#include "brov/base/Profiler.h"
#include "brov/model/Modifier.h"

namespace Brov {

ModifierList::ModifierList() = default;

ModifierList::~ModifierList() { RemoveAll(); }

bool ModifierList::Contains(const Modifier* m) const {
  return std::find(modifiers_.begin(), modifiers_.end(), m) != modifiers_.end();
}

Modifier* ModifierList::Find(const PString& name) {
  for (Modifier* m : modifiers_)
    if (m->GetName() == name) return m;
  return nullptr;
}

int ModifierList::Add(Modifier* m) { return InsertBefore(m); }

void ModifierList::Place(Modifier* m, size_t at) {
  modifiers_.insert(modifiers_.begin() + static_cast<std::ptrdiff_t>(std::min(at, modifiers_.size())), m);
  SetHostOf(m, this);
}

// With priorities 1, 2, 2, 3 and p = 2 this gives 1, in front of the equals, while FirstAbove
// gives 3, behind them.
size_t ModifierList::FirstAtLeast(float p) const {
  for (size_t i = 0; i < modifiers_.size(); ++i)
    if (modifiers_[i]->GetPriority() >= p) return i;
  return modifiers_.size();
}

size_t ModifierList::FirstAbove(float p) const {
  for (size_t i = 0; i < modifiers_.size(); ++i)
    if (modifiers_[i]->GetPriority() > p) return i;
  return modifiers_.size();
}

size_t ModifierList::AfterLastAtLeast(float p) const {
  for (size_t i = modifiers_.size(); i-- > 0;)
    if (modifiers_[i]->GetPriority() >= p) return i + 1;
  return modifiers_.size();
}

int ModifierList::InsertBefore(Modifier* m) {
  Place(m, FirstAtLeast(m->GetPriority()));
  return RES_OK;
}

int ModifierList::InsertAfter(Modifier* m) {
  Place(m, FirstAbove(m->GetPriority()));
  return RES_OK;
}

int ModifierList::InsertBefore(Modifier* m, const Modifier* reference) {
  if (!reference) return InsertBefore(m);
  if (reference->GetPriority() != m->GetPriority()) return RES_PRIORITY_MISMATCH;
  auto it = std::find(modifiers_.begin(), modifiers_.end(), reference);
  Place(m, it != modifiers_.end() ? static_cast<size_t>(it - modifiers_.begin()) : FirstAtLeast(m->GetPriority()));
  return RES_OK;
}

int ModifierList::InsertAfter(Modifier* m, const Modifier* reference) {
  if (!reference) return InsertAfter(m);
  if (reference->GetPriority() != m->GetPriority()) return RES_PRIORITY_MISMATCH;
  auto it = std::find(modifiers_.begin(), modifiers_.end(), reference);
  // Without the reference in the list the modifier goes where the one-argument form puts it,
  // after the modifiers of equal priority and before any of a higher one.
  Place(m, it != modifiers_.end() ? static_cast<size_t>(it - modifiers_.begin()) + 1 : FirstAbove(m->GetPriority()));
  return RES_OK;
}

void ModifierList::TakeOut(Modifier* m) {
  auto it = std::find(modifiers_.begin(), modifiers_.end(), m);
  if (it != modifiers_.end()) modifiers_.erase(it);
  // During an update SetHost may have moved m to another host while its removal waited here; that
  // newer host must stay.
  if (m->GetHost() == this) SetHostOf(m, nullptr);
}

int ModifierList::Remove(const PString& name) {
  Modifier* m = Find(name);
  if (!m) return RES_NOT_FOUND;
  TakeOut(m);
  Remove(static_cast<const Modifier*>(m));  // lets a derived host drop its own references
  return RES_OK;
}

int ModifierList::Remove(const Modifier* m) {
  if (!m || !m->GetHost() || !Contains(m)) return RES_NOT_FOUND;
  auto* mm = const_cast<Modifier*>(m);
  if (updating_) {
    if (std::find(pending_.begin(), pending_.end(), m) == pending_.end()) pending_.push_back(mm);
  } else {
    TakeOut(mm);
  }
  return RES_OK;
}

void ModifierList::RemoveAll() {
  while (!modifiers_.empty()) {
    Modifier* m = modifiers_.front();
    // TakeOut comes first because Remove only notes the modifier during an update, and the loop
    // would then not end.
    TakeOut(m);
    Remove(static_cast<const Modifier*>(m));
  }
}

// Compares pointers only, as the object is already in its destructor.
void ModifierList::ForgetDestroyed(const Modifier* m) {
  modifiers_.erase(std::remove(modifiers_.begin(), modifiers_.end(), m), modifiers_.end());
  pending_.erase(std::remove(pending_.begin(), pending_.end(), m), pending_.end());
}

int ModifierList::UpdateModifiers(float seconds) {
  BROV_PROFILE_ZONE("ModifierList::UpdateModifiers", 0);
  bool dropped = false;
  size_t i = 0;
  while (i < modifiers_.size()) {
    Modifier* m = modifiers_[i];
    // Removed earlier in this walk: it is still in the list but must not be updated again.
    if (std::find(pending_.begin(), pending_.end(), m) != pending_.end()) {
      ++i;
      continue;
    }
    // Put back rather than cleared, so that a nested walk leaves the flag set for the outer one.
    const bool wasUpdating = updating_;
    updating_ = true;
    const uint32_t answer = m->Update(seconds).Code();
    updating_ = wasUpdating;
    // The update may have destroyed other modifiers of the list: find m again.
    auto it = std::find(modifiers_.begin(), modifiers_.end(), m);
    if (it == modifiers_.end()) continue;
    i = static_cast<size_t>(it - modifiers_.begin());
    if (answer == Modifier::RES_REMOVE || answer == Modifier::RES_REMOVE_DESTROY) {
      modifiers_.erase(it);
      pending_.erase(std::remove(pending_.begin(), pending_.end(), m), pending_.end());
      // The host is cleared and the derived entries are dropped before the delete, while m is
      // whole; its destructor then has no host to leave.
      SetHostOf(m, nullptr);
      Remove(static_cast<const Modifier*>(m));
      if (answer == Modifier::RES_REMOVE_DESTROY) delete m;
      dropped = true;
      // Index i now names the modifier that followed m.
      continue;
    }
    ++i;
  }
  // Only the outermost walk does this, and these removals do not make the answer RES_DROPPED.
  if (!updating_) {
    std::vector<Modifier*> pending;
    pending.swap(pending_);
    for (Modifier* m : pending) TakeOut(m);
  }
  return dropped ? RES_DROPPED : RES_OK;
}

}  // namespace Brov
