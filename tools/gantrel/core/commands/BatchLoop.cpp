#include "BatchLoop.h"

namespace gantrel {

namespace {
int gBatchDepth = 0;

struct BatchScope {
  BatchScope() { ++gBatchDepth; }
  ~BatchScope() { --gBatchDepth; }
};
}  // namespace

bool BatchRunning() { return gBatchDepth > 0; }

size_t RunBatch(size_t count, const bool& cancel, BatchProgress& progress,
                const std::function<void(size_t index)>& work) {
  BatchScope scope;
  progress.SetRange(0, static_cast<int>(count));
  int position = 0;
  size_t done = 0;
  for (size_t i = 0; i < count; ++i) {
    progress.RunPendingEvents();
    if (cancel) break;
    work(i);
    ++done;
    if (position != static_cast<int>(i)) {
      position = static_cast<int>(i);
      progress.SetPosition(position);
    }
  }
  return done;
}

}  // namespace gantrel
