#pragma once
// A viewport that draws debugging views of another viewport (the one it watches), such as
// that viewport camera's view cone.
#include "brov/scene/ViewPort.h"

namespace Brov {

class DebugViewPort : public ViewPort {
 public:
  DebugViewPort(Camera* camera, LayerGroup* group, ViewPort* watched);
  ~DebugViewPort() override;

  ViewPort* GetWatchedViewPort() const { return watched_; }
  void SetWatchedViewPort(ViewPort* watched) { watched_ = watched; }

 private:
  ViewPort* watched_;
};

}  // namespace Brov
