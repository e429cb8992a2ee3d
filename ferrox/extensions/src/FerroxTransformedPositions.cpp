/*
 * Appends every chunk vertex of a mesh instance to a list, rotated and then translated, skipping
 * null chunks and those without positions.
 */
#include "FerroxTransformedPositions.h"

#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/VertexElement.h"

void FerroxCollectTransformedPositions(const Brov::IndexedMeshInstance& instance, std::vector<Brov::Vector3>& points,
                                       const Brov::Vector3& t, const Brov::Matrix3& r) {
  for (uint32_t c = 0; c < instance.GetChunkCount(); ++c) {
    const Brov::GeometryChunk* chunk = instance.GetChunk(c);
    if (!chunk) continue;
    const Brov::ConstVertexItemPtr<Brov::Vector3> p = chunk->GetVector3Ptr(Brov::VIT_POSITION, 0);
    if (p.IsNull()) continue;
    for (uint32_t v = 0; v < chunk->GetNumVertices(); ++v) {
      const Brov::Vector3& q = p[v];
      // The matrix is stored by rows: a vertex (1, 0, 0) becomes (m[0] + t.x, m[3] + t.y, m[6] +
      // t.z).
      points.emplace_back(r.m[0] * q.x + r.m[1] * q.y + r.m[2] * q.z + t.x, r.m[3] * q.x + r.m[4] * q.y + r.m[5] * q.z + t.y,
                          r.m[6] * q.x + r.m[7] * q.y + r.m[8] * q.z + t.z);
    }
  }
}
