#include "brov/SystemResourceViewer.h"

namespace Brov {

SystemResourceViewer::~SystemResourceViewer() = default;

}  // namespace Brov
