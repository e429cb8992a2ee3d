/*
 * Gives the box primitive its debug factory, copying, bounding volume and exact ray test. The
 * volume is an oriented box fitted to the vertices of chunk 0, so it can be fitted only once the
 * geometry exists. The ray test reads no vertices and works from half_ and shapeScale_ alone.
 */
#include "brov/scene/RenderBox.h"

#include <cmath>
#include <new>

#include "brov/scene/OrientedBox.h"
#include "brov/scene/ParticleOrientedBoundingBox.h"
#include "brov/scene/Ray.h"

namespace Brov {

namespace {
// The bounding volumes make their debug boxes through this once the scene library is loaded.
const bool g_makerInstalled = (DebugBox::SetMaker(&RenderBox::MakeDebugBox), true);
}  // namespace

DebugBox* RenderBox::MakeDebugBox(RenderKernel* kernel, const Color& colour, const Vector3& size, int segments,
                                  uint32_t primitiveFlags) {
  (void)g_makerInstalled;
  // One segment count serves all three axes. A box whose Create fails is deleted here, so the
  // caller gets a finished box or null.
  auto* box = new (std::nothrow) RenderBox;
  if (!box) return nullptr;
  if (!box->Create(kernel, colour, size.x, size.y, size.z, segments, segments, segments, primitiveFlags)) {
    delete box;
    return nullptr;
  }
  return box;
}

Particle* RenderBox::CreateInstance() const {
  auto* copy = new (std::nothrow) RenderBox;
  if (!copy) return nullptr;
  InitInstance(copy);
  // RenderPrimitive::InitInstance does not carry half_; without this line the copy's radius and
  // ray test would not match its geometry.
  copy->half_ = half_;
  return copy;
}

// Half the diagonal of the scaled box: half sizes (1, 2, 2) at scale 1 give 3.
float RenderBox::GetBoundingRadius() const {
  const float x = half_.x * shapeScale_.x, y = half_.y * shapeScale_.y, z = half_.z * shapeScale_.z;
  // Exact: an estimate below the true length would let the sphere cut off the corners.
  return std::sqrt(x * x + y * y + z * z);
}

void RenderBox::UpdateBoundingVolume() {
  auto* volume = new (std::nothrow) ParticleOrientedBoundingBox(this);
  if (!volume) return;
  // A refused volume is still owned here and must be deleted; an accepted one is not, even if the
  // fit below is skipped.
  if (!SetBoundingVolume(volume)) {
    delete volume;
    return;
  }
  GeometryChunk* chunk = GetChunk(0);
  if (!chunk) return;
  // Item 1 is the position channel that BuildBox fills.
  ConstVertexItemPtr<Vector3> positions = static_cast<const GeometryChunk*>(chunk)->GetVector3Ptr(1, 0);
  if (positions.IsNull()) return;
  volume->SetLocalVolume(OrientedBox::FromPoints(chunk->GetNumVertices(), positions.GetStride(), positions.GetAddress()));
}

bool RenderBox::IntersectShape(const Ray& ray, Vector3& hit) const {
  const float h[3] = {half_.x * shapeScale_.x, half_.y * shapeScale_.y, half_.z * shapeScale_.z};
  const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  // The tolerance grows with the box: half sizes (1, 1, 1) give 3e-5.
  const float tol = 1e-5f * (std::fabs(h[0]) + std::fabs(h[1]) + std::fabs(h[2]));
  float t = -1.0f;
  const bool inside = -h[0] < o[0] && o[0] < h[0] && -h[1] < o[1] && o[1] < h[1] && -h[2] < o[2] && o[2] < h[2];
  if (inside) {
    // From inside, only a two-sided box can be hit, at the nearest exit: with half size 1 and
    // origin 0.5, going +x leaves after 0.5 and going -x after 1.5.
    if (!(flags_ & kTwoSided)) return false;
    for (int k = 0; k < 3; ++k) {
      if (!(std::fabs(d[k]) > tol)) continue;
      const float exit = d[k] > 0.0f ? (h[k] - o[k]) / std::fabs(d[k]) : (h[k] + o[k]) / std::fabs(d[k]);
      if (t < 0.0f || exit < t) t = exit;
    }
  } else {
    for (int k = 0; k < 3; ++k) {
      if (!(std::fabs(d[k]) > tol)) continue;
      // Only axes on which the origin lies outside, or on a face, can supply an entry; the latest
      // entry is where the ray is within all of them.
      if (!(o[k] <= -h[k] || o[k] >= h[k])) continue;
      const float entry = (std::fabs(o[k]) - h[k]) / std::fabs(d[k]);
      if (entry > t) t = entry;
    }
  }
  if (t < 0.0f) return false;
  hit = ray.origin + ray.direction * t;
  // Entry times ignore the sign of the direction, so a ray pointing away also gets a t. With half
  // size 1, origin 5 and direction +1, t is 4 and the point lands at 9, which this check rejects.
  const float p[3] = {hit.x, hit.y, hit.z};
  for (int k = 0; k < 3; ++k)
    if (p[k] < -h[k] - tol || p[k] > h[k] + tol) return false;
  return true;
}

}  // namespace Brov
