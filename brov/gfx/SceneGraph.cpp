/*
 * Keeps a list of scene roots in which a root appears once; null is ignored and membership is
 * found by comparing pointers.
 */
#include "brov/gfx/SceneGraph.h"

namespace Brov {

SceneGraph::SceneGraph() = default;
SceneGraph::~SceneGraph() = default;

void SceneGraph::AddScene(Particle* root) {
  if (root && !Contains(root)) scenes_.Add(root);
}

bool SceneGraph::UnlinkScene(Particle* root) { return scenes_.Remove(root); }

bool SceneGraph::Contains(const Particle* root) const {
  for (auto it = scenes_.Begin(); it != scenes_.End(); ++it)
    if (*it == root) return true;
  return false;
}

}  // namespace Brov
