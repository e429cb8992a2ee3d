/*
 * Keeps vertex normals in an array of their own beside the vertex records of a single-stream
 * chunk. The methods that copy, resize or append vertices call the base for the records and do the
 * same for normals_, so that both stay indexed by the same vertex number. GetVector3Ptr answers
 * requests for normals from that array and leaves other items to the base.
 */
#include "brov/gfx/GeometryChunkNmlTemplate.h"
#include <vector>

#include <cstring>
#include <new>

namespace Brov {

template <class V>
GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::GeometryChunkNmlTemplate() = default;

template <class V>
GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::GeometryChunkNmlTemplate(uint32_t vertexCount,
                                                                                 uint32_t primitiveCount,
                                                                                 uint32_t indexCount,
                                                                                 uint32_t faceNormalCount,
                                                                                 uint32_t flags)
    : Template(vertexCount, primitiveCount, indexCount, faceNormalCount, flags) {
  GeometryChunk::AllocateBlock(normals_, vertexCount);
}

template <class V>
GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::~GeometryChunkNmlTemplate() = default;

template <class V>
GeometryChunk* GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::CreateChunk(uint32_t vertexCount,
                                                                                   uint32_t primitiveCount,
                                                                                   uint32_t indexCount,
                                                                                   uint32_t faceNormalCount) const {
  auto* chunk = new (std::nothrow)
      GeometryChunkNmlTemplate(vertexCount, primitiveCount, indexCount, faceNormalCount, this->GetFlags());
  // The object may exist and still be incomplete; Release, rather than delete, then drops it
  // through its reference count.
  if (chunk && !chunk->IsComplete()) {
    chunk->Release();
    return nullptr;
  }
  return chunk;
}

template <class V>
GeometryChunk* GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::CreateInstance() const {
  auto* chunk = new (std::nothrow) GeometryChunkNmlTemplate();
  if (!chunk) return nullptr;
  this->InitInstance(*chunk);
  // Shared with this chunk until DuplicateVertexArray gives one of them its own block.
  chunk->normals_ = normals_;
  return chunk;
}

template <class V>
void GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::DuplicateVertexArray(Display* display, int pass,
                                                                                  int stream) {
  Template::DuplicateVertexArray(display, pass, stream);
  if (!normals_.Items()) return;
  const uint32_t n = this->GetMaxVertices();
  AutoReferenceArray<Vector3> copy;
  GeometryChunk::AllocateBlock(copy, n);
  // The copy has room for the maximum vertex count, yet only normals present in the old block are
  // copied: a maximum of 8 and a block of 6 copy 6.
  const uint32_t keep = n < normals_.Count() ? n : normals_.Count();
  if (keep) std::memcpy(static_cast<void*>(copy.Items()), normals_.Items(), size_t(keep) * sizeof(Vector3));
  normals_ = copy;
}

template <class V>
void GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::ResizeVertexArray(Display* display, uint32_t count,
                                                                               int pass, int stream) {
  if (normals_.Items()) {
    AutoReferenceArray<Vector3> resized;
    GeometryChunk::AllocateBlock(resized, count);
    // Growing from 4 to 10 keeps 4 normals, shrinking to 3 keeps 3; slots beyond them are for the
    // caller to fill, as AppendChunk does.
    const uint32_t keep = count < normals_.Count() ? count : normals_.Count();
    if (keep) std::memcpy(static_cast<void*>(resized.Items()), normals_.Items(), size_t(keep) * sizeof(Vector3));
    normals_ = resized;
  }
  Template::ResizeVertexArray(display, count, pass, stream);
}

template <class V>
void GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::AppendChunk(Display* display,
                                                                         const GeometryChunk& other) {
  const uint32_t n = this->GetNumVertices();
  const uint32_t m = other.GetNumVertices();
  // Read the other's normals before the append: it may be this chunk.
  std::vector<Vector3> added;
  const ConstVertexItemPtr<Vector3> from = other.GetVector3Ptr(VIT_NORMAL, 0);
  if (!from.IsNull()) {
    // The vector stays empty when the other chunk has no normals, which the last loop turns into
    // zero normals.
    added.resize(m);
    for (uint32_t i = 0; i < m; ++i) added[i] = from[i];
  }
  Template::AppendChunk(display, other);
  // The base append returns nothing, so a refusal shows only in the vertex count: 3 + 2 must now
  // be 5, else the normals are left alone.
  if (this->GetNumVertices() != n + m || !normals_.Items()) return;  // refused
  Vector3* normals = normals_.Items();
  // The bound on Count() keeps the writes inside normals_ should it be shorter than the new vertex
  // count.
  for (uint32_t i = 0; i < m && n + i < normals_.Count(); ++i)
    normals[n + i] = added.empty() ? Vector3(0.0f, 0.0f, 0.0f) : added[i];
}

template <class V>
ConstVertexItemPtr<Vector3> GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::GetVector3Ptr(int item,
                                                                                                  int pass) const {
  // A stride of 12 bytes is three floats; without an array both stride and pointer are zero, so
  // callers can test IsNull.
  if (item == VIT_NORMAL) return ConstVertexItemPtr<Vector3>(normals_.Items() ? 12 : 0, normals_.Items());
  return Template::GetVector3Ptr(item, pass);
}

template <class V>
WritableVertexItemPtr<Vector3> GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>::GetVector3Ptr(int item,
                                                                                                     int pass) {
  if (item == VIT_NORMAL) return WritableVertexItemPtr<Vector3>(normals_.Items() ? 12 : 0, normals_.Items());
  return Template::GetVector3Ptr(item, pass);
}

#define BROV_INSTANTIATE_NML_TEMPLATE(V) template class GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>;
// The template bodies are in this .cpp, so a record type outside this list fails to link when used
// elsewhere.
BROV_PACKED_VERTEX_COLOUR_RECORDS(BROV_INSTANTIATE_NML_TEMPLATE)
#undef BROV_INSTANTIATE_NML_TEMPLATE

}  // namespace Brov
