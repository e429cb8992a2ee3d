/*
 * Builds an ordinary view port that also keeps a pointer to another one.
 */
#include "brov/scene/DebugViewPort.h"

namespace Brov {

DebugViewPort::DebugViewPort(Camera* camera, LayerGroup* group, ViewPort* watched)
    : ViewPort(camera, group), watched_(watched) {}

DebugViewPort::~DebugViewPort() = default;

}  // namespace Brov
