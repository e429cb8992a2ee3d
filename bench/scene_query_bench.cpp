// Scene queries on a tree of 10,000 leaf particles with own boxes (fan-out 10, depth 4):
//  - a ray pick through the tree (volumes prune whole subtrees),
//  - a GetAllWithin over six planes,
//  - one leaf SetPosition followed by a pick (only the marked path is recomputed),
// each against testing every particle's world box one by one in the same run. Ratios at the end.
#include <benchmark/benchmark.h>

#include <vector>

#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/Particle.h"
#include "brov/scene/ParticleBoundingVolume.h"
#include "brov/scene/Ray.h"
#include "support/RatioReporter.h"

namespace {

using Brov::AxisAlignedBox;
using Brov::Particle;
using Brov::Vector3;

// A leaf whose geometry is its own unit box: the hit is where the ray enters it.
class BoxLeaf : public Particle {
 public:
  // The box is centred on the origin, so the ray must already be in the leaf's own space. A ray
  // from z = -10 along +z through the middle enters at 9.6 and gives a hit at z = -0.4. The face
  // descriptor is left as it came.
  bool TestCollisionGeometry(const Brov::Ray& ray, float maxDistance, Vector3& hit,
                             Brov::ConstFaceDescriptor&) const override {
    float enter, exit;
    const AxisAlignedBox box(Vector3(-0.4f, -0.4f, -0.4f), Vector3(0.4f, 0.4f, 0.4f));
    // A negative exit puts the whole box behind the ray. The negated comparison also turns down an
    // enter that is not a number.
    if (!box.IntersectSlab(ray.origin, ray.direction, enter, exit) || exit < 0 || !(enter < maxDistance))
      return false;
    // A negative enter means the ray starts inside the box, so the hit is the origin itself and
    // not a point behind it.
    hit = ray.origin + ray.direction * (enter < 0 ? 0 : enter);
    return true;
  }
  using Particle::TestCollisionGeometry;
};

// Both vectors hold plain pointers into the tree under root, so nothing may be taken out of the
// tree while they are in use; the benchmarks only move a leaf.
struct Scene {
  Particle root;
  std::vector<Particle*> all;
  std::vector<Particle*> leaves;

  Scene() {
    // Depth 4 under the root, fan-out 10: 10 + 100 + 1000 groups, 10,000 leaves on a grid.
    Build(&root, 0, 0);
    // The walk starts at root's first child, so root itself is not listed: 11,110 particles,
    // groups and leaves together.
    for (Particle* p = root.GetFirstChild(); p; p = Brov::ITree<Particle>::IteratorNext(p, &root))
      all.push_back(p);
  }
  void Build(Particle* parent, int depth, int index) {
    for (int i = 0; i < 10; ++i) {
      // The id gathers one decimal digit per level: children 4, 9, 5 and 0 on the way down give
      // leaf 4950. Leaves are therefore added in id order, and leaves[id] is the leaf with that
      // id.
      const int id = index * 10 + i;
      if (depth == 3) {
        auto* leaf = new BoxLeaf;
        parent->Add(leaf);
        // Integer division gives the row: id 4950 lands at (100, 98, 0). Ten leaves under one
        // group stand side by side in a row, which keeps the group's volume small.
        leaf->SetPosition(Vector3(float(id % 100) * 2.0f, float(id / 100) * 2.0f, 0.0f));
        // The same box as in BoxLeaf::TestCollisionGeometry; the two must change together.
        leaf->GetBoundingVolume()->SetLocalVolume(
            AxisAlignedBox(Vector3(-0.4f, -0.4f, -0.4f), Vector3(0.4f, 0.4f, 0.4f)));
        leaves.push_back(leaf);
      } else {
        auto* group = new Particle;
        parent->Add(group);
        Build(group, depth + 1, id);
      }
    }
  }
};

// Built on the first call, which each benchmark makes before its timed loop, and then shared by
// all of them.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

const Brov::Ray kPick(Vector3(101.0f, 99.0f, -10.0f), Vector3(0.0f, 0.0f, 1.0f));

void BM_TreePick(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    Brov::CollisionResult result;
    benchmark::DoNotOptimize(s.root.TestCollision(kPick, result, nullptr));
  }
}
BENCHMARK(BM_TreePick);

// Every particle's world box, one by one.
void BM_EachBoxPick(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    int hits = 0;
    for (Particle* p : s.all) hits += p->GetBoundingVolume()->GetWorldBox().TestCollision(kPick);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_EachBoxPick);

// Read as normal · point = distance, the pairs of opposite planes bound x and y to 40..60 and z to
// -5..5.
Brov::DynamicArray<Brov::Plane, 16> Planes() {
  Brov::DynamicArray<Brov::Plane, 16> planes;
  planes.Add(Brov::Plane(Vector3(1, 0, 0), 40.0f));
  planes.Add(Brov::Plane(Vector3(-1, 0, 0), -60.0f));
  planes.Add(Brov::Plane(Vector3(0, 1, 0), 40.0f));
  planes.Add(Brov::Plane(Vector3(0, -1, 0), -60.0f));
  planes.Add(Brov::Plane(Vector3(0, 0, 1), -5.0f));
  planes.Add(Brov::Plane(Vector3(0, 0, -1), -5.0f));
  return planes;
}

void BM_TreeWithin(benchmark::State& state) {
  Scene& s = TheScene();
  const auto planes = Planes();
  for (auto _ : state) {
    Brov::FastDynamicArray<Particle*, 21> out;
    s.root.GetAllWithin(planes, out);
    benchmark::DoNotOptimize(out.Count());
  }
}
BENCHMARK(BM_TreeWithin);

void BM_EachBoxWithin(benchmark::State& state) {
  Scene& s = TheScene();
  // Room for exactly the six planes of Planes(); the copy below has no bound check, so a plane
  // added there needs a larger array here.
  Brov::Plane planes[6];
  const auto list = Planes();
  int i = 0;
  for (auto it = list.Begin(); it != list.End(); ++it) planes[i++] = *it;
  for (auto _ : state) {
    Brov::FastDynamicArray<Particle*, 21> out;
    for (Particle* p : s.all)
      if (p->GetBoundingVolume()->GetWorldBox().IsInFrustum(planes)) out.Add(p);
    benchmark::DoNotOptimize(out.Count());
  }
}
BENCHMARK(BM_EachBoxWithin);

void BM_TreeMoveThenPick(benchmark::State& state) {
  Scene& s = TheScene();
  Particle* leaf = s.leaves[4950];
  const Vector3 home = leaf->GetPosition();
  bool flip = false;
  for (auto _ : state) {
    // Alternates between two places, so each iteration really changes the position.
    leaf->SetPosition(flip ? home : home + Vector3(0.5f, 0, 0));
    flip = !flip;
    Brov::CollisionResult result;
    benchmark::DoNotOptimize(s.root.TestCollision(kPick, result, nullptr));
  }
}
BENCHMARK(BM_TreeMoveThenPick);

void BM_EachBoxMoveThenPick(benchmark::State& state) {
  Scene& s = TheScene();
  Particle* leaf = s.leaves[4950];
  const Vector3 home = leaf->GetPosition();
  bool flip = false;
  for (auto _ : state) {
    leaf->SetPosition(flip ? home : home + Vector3(0.5f, 0, 0));
    flip = !flip;
    int hits = 0;
    for (Particle* p : s.all) hits += p->GetBoundingVolume()->GetWorldBox().TestCollision(kPick);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_EachBoxMoveThenPick);

}  // namespace

int main(int argc, char** argv) {
  // Benchmarks are named here by text, so renaming a function above means renaming it here too.
  return bench_support::RunWithRatios(argc, argv, {{"BM_TreePick", "BM_EachBoxPick"}, {"BM_TreeWithin", "BM_EachBoxWithin"},
                                                   {"BM_TreeMoveThenPick", "BM_EachBoxMoveThenPick"}});
}
