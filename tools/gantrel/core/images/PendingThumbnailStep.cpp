/*
 * Works through the waiting list in place, dropping entries that are answered, whether loaded or
 * not, and keeping those still being fetched.
 */
#include "PendingThumbnailStep.h"

namespace gantrel {

bool ProcessPendingThumbnails(std::vector<KUID>& pending, const PreviewLoader& load,
                              const std::function<void(const KUID& asset)>& arrived) {
  if (pending.size() > kPendingThumbnailsKept)
    pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(kPendingThumbnailsKept));
  // Going backwards, an erase shifts only entries already tried.
  for (size_t i = pending.size(); i-- > 0;) {
    const int result = load(pending[i]);
    if (result == -1) continue;  // still being fetched: try an older one
    // Copied before the erase, which overwrites or ends that element.
    const KUID asset = pending[i];
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    if (result == 1) {
      if (arrived) arrived(asset);
      return true;
    }
  }
  return false;
}

}  // namespace gantrel
