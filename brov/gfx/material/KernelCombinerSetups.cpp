/*
 * Keeps one set of texture combiner setups for each render kernel, made on first request and found
 * by a linear search. Releasing a set hands its setups back to the display stored with it.
 */
#include "brov/gfx/KernelCombinerSetups.h"

#include "brov/gfx/Display.h"

namespace Brov {

KernelCombinerSetups::Set* KernelCombinerSetups::Find(const RenderKernel* kernel) const {
  if (!kernel) return nullptr;
  for (const std::unique_ptr<Set>& set : sets_)
    if (set->kernel == kernel) return set.get();
  return nullptr;
}

// The display counts only when the set is made; a later call with another one returns the set
// unchanged. Sets live on the heap, so the reference survives growth of the list.
KernelCombinerSetups::Set& KernelCombinerSetups::For(RenderKernel* kernel, Display* display) {
  if (Set* found = Find(kernel)) return *found;
  auto made = std::make_unique<Set>();
  made->kernel = kernel;
  made->display = display;
  sets_.push_back(std::move(made));
  return *sets_.back();
}

void KernelCombinerSetups::Empty(Set& set) {
  // Goes through all slots rather than up to count, so gaps do no harm.
  for (unsigned i = 0; i < kMostSetups; ++i) {
    if (set.setups[i] && set.display) set.display->ReleaseTextureCombinerSetup(set.setups[i]);
    set.setups[i] = nullptr;
  }
  set.count = 0;
}

void KernelCombinerSetups::Release(const RenderKernel* kernel) {
  for (auto it = sets_.begin(); it != sets_.end(); ++it) {
    if ((*it)->kernel != kernel) continue;
    Empty(**it);
    sets_.erase(it);
    // The erase has made the iterator invalid, so the loop must end here.
    return;
  }
}

void KernelCombinerSetups::ReleaseAll() {
  for (std::unique_ptr<Set>& set : sets_) Empty(*set);
  sets_.clear();
}

}  // namespace Brov
