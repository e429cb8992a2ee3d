#pragma once
// One timer step over the assets whose thumbnails were asked for but had not arrived: the
// list is cut to its newest 25, then tried from the newest back until one arrives. At most
// one thumbnail arrives per step.
#include "values/KUID.h"

#include <functional>
#include <vector>

namespace gantrel {

inline constexpr size_t kPendingThumbnailsKept = 25;

// What loading an asset's preview answers: 1 loaded, 0 none (or failed), -1 still fetched.
using PreviewLoader = std::function<int(const KUID& asset)>;

// Runs the step over `pending` (oldest first). `arrived` is told the asset whose thumbnail
// came (its row is redrawn and the details picture refreshed); answers whether one came.
bool ProcessPendingThumbnails(std::vector<KUID>& pending, const PreviewLoader& load,
                              const std::function<void(const KUID& asset)>& arrived);

}  // namespace gantrel
