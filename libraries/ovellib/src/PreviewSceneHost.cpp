/*
 * Defines the defaulted PreviewSceneHost destructor out of line, in one place.
 */
#include "PreviewScene.h"

namespace OvelLib {

PreviewSceneHost::~PreviewSceneHost() = default;

}  // namespace OvelLib
