#pragma once
// The assets whose rendered preview was not available, in order of arrival; the main view's
// timer retries them. A failure queues the asset once; a success cuts the queue back to its
// last 25 entries and takes the asset out.
#include "values/KUID.h"

#include <cstddef>
#include <vector>

namespace gantrel {

class PendingPreviews {
 public:
  static constexpr size_t kKeptOnSuccess = 25;

  void Failed(const KUID& asset);
  void Succeeded(const KUID& asset);

  const std::vector<KUID>& Entries() const { return entries_; }
  // The entries for the main view's timer step, which trims them and takes arrivals out.
  std::vector<KUID>& Entries() { return entries_; }
  bool Contains(const KUID& asset) const;

 private:
  std::vector<KUID> entries_;
};

}  // namespace gantrel
