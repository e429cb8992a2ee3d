/*
 * Defines the viewer's destructor, which does just the default clean-up.
 */
#include "brov/gfx/SystemResourceViewer.h"

namespace Brov {

SystemResourceViewer::~SystemResourceViewer() = default;

}  // namespace Brov
