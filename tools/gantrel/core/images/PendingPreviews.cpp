/*
 * Keeps the retry queue free of duplicates by a linear search on arrival; failures alone never
 * shorten it.
 */
#include "PendingPreviews.h"

#include <algorithm>

namespace gantrel {

bool PendingPreviews::Contains(const KUID& asset) const {
  return std::find(entries_.begin(), entries_.end(), asset) != entries_.end();
}

void PendingPreviews::Failed(const KUID& asset) {
  if (!Contains(asset)) entries_.push_back(asset);
}

void PendingPreviews::Succeeded(const KUID& asset) {
  // Trimming comes first: of 30 entries the oldest five go, then the asset if still queued.
  if (entries_.size() > kKeptOnSuccess)
    entries_.erase(entries_.begin(), entries_.end() - static_cast<ptrdiff_t>(kKeptOnSuccess));
  entries_.erase(std::remove(entries_.begin(), entries_.end(), asset), entries_.end());
}

}  // namespace gantrel
