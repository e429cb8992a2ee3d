#pragma once
// The scenes the render kernel knows of: their root particles, in the order they were added.
// The graph does not own them.
#include <cstdint>

#include "brov/base/FastDynamicArray.h"

namespace Brov {

class Particle;

class SceneGraph {
 public:
  SceneGraph();
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;
  ~SceneGraph();

  // A root already in the graph is not added twice.
  void AddScene(Particle* root);
  // False when the root is not in the graph.
  bool UnlinkScene(Particle* root);
  bool Contains(const Particle* root) const;
  uint32_t GetSceneCount() const { return scenes_.Count(); }

 private:
  FastDynamicArray<Particle*, 8> scenes_;
};

}  // namespace Brov
