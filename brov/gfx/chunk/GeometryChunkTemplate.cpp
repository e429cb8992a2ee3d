/*
 * Keeps the vertices of a chunk in one array of the record type V and moves them into static
 * buffers of a display. V supplies the vertex type ID and a table of item offsets, from which the
 * typed getters work out strided pointers into the array. Static buffers are created once and
 * reloaded by the update call; replacing an array drops its buffer and creates another that is
 * marked dirty instead of loaded. The template bodies live here rather than in a header, so the
 * explicit instantiations at the end provide them for the packed vertex records.
 */
#include "brov/gfx/GeometryChunkTemplate.h"

#include <cstring>
#include <new>

#include "brov/gfx/Display.h"
#include "brov/gfx/StaticBuffer.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

template <class V>
GeometryChunkTemplate<V, GeometryChunkSingleStream>::GeometryChunkTemplate() = default;

template <class V>
GeometryChunkTemplate<V, GeometryChunkSingleStream>::GeometryChunkTemplate(uint32_t vertexCount,
                                                                           uint32_t primitiveCount,
                                                                           uint32_t indexCount,
                                                                           uint32_t faceNormalCount, uint32_t flags)
    : GeometryChunkSingleStream(vertexCount, primitiveCount, indexCount, faceNormalCount, flags) {
  AllocateBlock(vertices_, vertexCount);
}

template <class V>
GeometryChunkTemplate<V, GeometryChunkSingleStream>::~GeometryChunkTemplate() = default;

// Makes a chunk of the same record type and flags, sized by the arguments. The caller gets either
// a complete chunk or null: a failed allocation of the object gives null, and a chunk that reports
// itself incomplete is released first.
template <class V>
GeometryChunk* GeometryChunkTemplate<V, GeometryChunkSingleStream>::CreateChunk(uint32_t vertexCount,
                                                                                uint32_t primitiveCount,
                                                                                uint32_t indexCount,
                                                                                uint32_t faceNormalCount) const {
  auto* chunk = new (std::nothrow)
      GeometryChunkTemplate(vertexCount, primitiveCount, indexCount, faceNormalCount, GetFlags());
  if (chunk && !chunk->IsComplete()) {
    chunk->Release();
    return nullptr;
  }
  return chunk;
}

template <class V>
void GeometryChunkTemplate<V, GeometryChunkSingleStream>::InitInstance(GeometryChunkTemplate& instance) const {
  GeometryChunkSingleStream::InitInstance(instance);
  instance.vertices_ = vertices_;
}

// Starts from the default constructor, which allocates no vertex block, because InitInstance
// assigns the array from this chunk. Returns null when the object cannot be allocated.
template <class V>
GeometryChunk* GeometryChunkTemplate<V, GeometryChunkSingleStream>::CreateInstance() const {
  auto* chunk = new (std::nothrow) GeometryChunkTemplate();
  if (chunk) InitInstance(*chunk);
  return chunk;
}

// Creates the static buffers that are missing and not flagged dynamic, vertices first. With
// uploadNow the data is loaded at once and the dirty mark cleared; otherwise the buffer is
// attached unloaded and marked dirty. If the index half fails, a vertex buffer already attached
// stays, so a repeated call goes straight to the indices.
template <class V>
bool GeometryChunkTemplate<V, GeometryChunkSingleStream>::CreateStaticBuffers(Display* display, bool uploadNow) {
  if (!display) return false;
  const uint32_t flags = GetFlags();
  if (!(flags & kVertexDynamic) && !GetStaticVertexBuffer(0, 0)) {
    VertexType* type = ResolveVertexType(display);
    const VertexType::Stream* stream = type ? type->GetStream(0) : nullptr;
    if (!stream) return false;
    // Sized for the maximum count while the load passes the current count: with room for 100
    // vertices and 40 in use, the buffer holds 100 and 40 are loaded.
    StaticBuffer* buffer = display->CreateStaticVertexBuffer(GetMaxVertices(), stream->stride);
    if (!buffer) return false;
    if (uploadNow) {
      // The buffer is attached only after a successful load, so a failure leaves the chunk without
      // one and a later call can try again.
      if (display->LoadVertexBuffer(type, buffer, GetVertexData(0, 0), GetNumVertices()) < 0) {
        buffer->Release();
        return false;
      }
      SetVertexDataDirty(false, 0, 0);
    } else {
      SetVertexDataDirty(true, 0, 0);
    }
    SetStaticVertexBuffer(buffer, 0, 0);
    buffer->Release();
  }
  if ((flags & kIndexDynamic) || GetStaticIndexBuffer(0)) return true;
  const uint16_t* indices = GetIndexArray();
  // Without an index array the buffer is requested with a count of 0 instead of the maximum.
  StaticBuffer* buffer = display->CreateStaticIndexBuffer(indices ? GetMaxIndices() : 0);
  if (!buffer) return false;
  if (uploadNow) {
    if (display->LoadIndexBuffer(buffer, indices, GetMaxIndices()) == -1) {
      buffer->Release();
      return false;
    }
    SetIndexDataDirty(false);
  } else {
    SetIndexDataDirty(true);
  }
  SetStaticIndexBuffer(buffer, 0);
  buffer->Release();
  return true;
}

// Reloads the existing buffers and clears their dirty marks. It creates nothing, so a missing
// buffer that is not flagged dynamic is a failure and CreateStaticBuffers has to run first. When
// the index load fails, the vertices are already loaded and marked as up to date.
template <class V>
bool GeometryChunkTemplate<V, GeometryChunkSingleStream>::UpdateStaticBuffers(Display* display) {
  if (!display) return false;
  if (!(GetFlags() & kVertexDynamic)) {
    StaticBuffer* buffer = GetStaticVertexBuffer(0, 0);
    if (!buffer) return false;
    if (display->LoadVertexBuffer(GetVertexType(0), buffer, GetVertexData(0, 0), GetNumVertices()) < 0) return false;
    SetVertexDataDirty(false, 0, 0);
  }
  if (GetFlags() & kIndexDynamic) return true;
  StaticBuffer* buffer = GetStaticIndexBuffer(0);
  if (!buffer) return false;
  if (display->LoadIndexBuffer(buffer, GetIndexArray(), GetMaxIndices()) == -1) return false;
  SetIndexDataDirty(false);
  return true;
}

// Replaces the vertex array with a newly allocated one of the maximum count that holds the same
// records. The copy is filled before the member is assigned, because the member is its source.
template <class V>
void GeometryChunkTemplate<V, GeometryChunkSingleStream>::DuplicateVertexArray(Display* display, int /*pass*/,
                                                                               int /*stream*/) {
  if (!vertices_.Items()) return;
  const uint32_t n = GetMaxVertices();
  AutoReferenceArray<V> copy;
  AllocateBlock(copy, n);
  // Limited by both blocks: a maximum of 10 with 6 records stored copies 6.
  const uint32_t keep = n < vertices_.Count() ? n : vertices_.Count();
  if (keep) std::memcpy(static_cast<void*>(copy.Items()), vertices_.Items(), size_t(keep) * sizeof(V));
  vertices_ = copy;
  if (GetStaticVertexBuffer(0, 0)) {
    // CreateStaticBuffers skips the vertex half while a buffer is set, so the old one must be
    // cleared first.
    SetStaticVertexBuffer(nullptr, 0, 0);
    CreateStaticBuffers(display, false);
  }
}

// The base class deals with the array itself; this adds the rebuild of the static index buffer. An
// existing vertex buffer is left alone by the same call.
template <class V>
void GeometryChunkTemplate<V, GeometryChunkSingleStream>::DuplicateIndexArray(Display* display) {
  GeometryChunk::DuplicateIndexArray(display);
  if (GetStaticIndexBuffer(0)) {
    SetStaticIndexBuffer(nullptr, 0);
    CreateStaticBuffers(display, false);
  }
}

// Gives the chunk an array of count records and keeps the leading ones that fit: going from 4 to 6
// copies 4, going from 6 to 4 copies the first 4.
template <class V>
void GeometryChunkTemplate<V, GeometryChunkSingleStream>::ResizeVertexArray(Display* display, uint32_t count,
                                                                            int /*pass*/, int /*stream*/) {
  AutoReferenceArray<V> resized;
  AllocateBlock(resized, count);
  uint32_t keep = count < GetMaxVertices() ? count : GetMaxVertices();
  if (keep > vertices_.Count()) keep = vertices_.Count();
  if (keep) std::memcpy(static_cast<void*>(resized.Items()), vertices_.Items(), size_t(keep) * sizeof(V));
  vertices_ = resized;
  // Has to follow the computation of keep, which needs the old maximum, and precede
  // CreateStaticBuffers, which sizes the new buffer by the new one.
  SetVertexCounts(count, count);
  if (GetStaticVertexBuffer(0, 0)) {
    SetStaticVertexBuffer(nullptr, 0, 0);
    CreateStaticBuffers(display, false);
  }
}

template <class V>
void* GeometryChunkTemplate<V, GeometryChunkSingleStream>::GetVertexData(int /*pass*/, int /*stream*/) {
  return vertices_.Items();
}

template <class V>
const void* GeometryChunkTemplate<V, GeometryChunkSingleStream>::GetVertexData(int /*pass*/, int /*stream*/) const {
  return vertices_.Items();
}

// Sets the vertex type from V's ID the first time it is needed and returns the stored one
// afterwards. The result can be null, which CreateStaticBuffers treats as a failure.
template <class V>
VertexType* GeometryChunkTemplate<V, GeometryChunkSingleStream>::ResolveVertexType(Display* display) {
  if (!GetVertexType(0)) GeometryChunk::SetVertexType(display, V::vertexTypeID, 0);
  return GetVertexType(0);
}

template <class V>
VertexTypeID GeometryChunkTemplate<V, GeometryChunkSingleStream>::GetVertexTypeID(int /*stream*/) const {
  return V::vertexTypeID;
}

template <class V>
uint32_t GeometryChunkTemplate<V, GeometryChunkSingleStream>::GetVertexSize(int /*stream*/) const {
  return sizeof(V);
}

template <class V>
int32_t GeometryChunkTemplate<V, GeometryChunkSingleStream>::GetItemOffset(int item, int /*pass*/) const {
  // Item types come from mesh files too: anything outside the table is absent.
  if (item < 0 || item >= VIT_COUNT) return -1;
  return V::vertexItemOffset[static_cast<size_t>(item)].offset;
}

// Finds an item in the first vertex and the step to the next one. With offset 12 in a 32-byte
// record, the item of vertex 2 lies at byte 12 + 2 * 32 = 76. An absent item or an empty array
// gives null and stride 0. The result is writable although the method is const, so that both
// getter variants can share it.
template <class V>
template <class T>
T* GeometryChunkTemplate<V, GeometryChunkSingleStream>::ItemAddress(int item, uint32_t& stride) const {
  const int32_t offset = GetItemOffset(item, 0);
  if (offset < 0 || !vertices_.Items()) {
    stride = 0;
    return nullptr;
  }
  stride = sizeof(V);
  return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(vertices_.Items()) + offset);
}

#define BROV_ITEM_GETTERS(Name, T)                                                                         \
  template <class V>                                                                                       \
  ConstVertexItemPtr<T> GeometryChunkTemplate<V, GeometryChunkSingleStream>::Name(int item, int) const {   \
    uint32_t stride;                                                                                       \
    const T* address = ItemAddress<T>(item, stride);                                                       \
    return ConstVertexItemPtr<T>(stride, address);                                                         \
  }                                                                                                        \
  template <class V>                                                                                       \
  WritableVertexItemPtr<T> GeometryChunkTemplate<V, GeometryChunkSingleStream>::Name(int item, int) {      \
    uint32_t stride;                                                                                       \
    T* address = ItemAddress<T>(item, stride);                                                             \
    return WritableVertexItemPtr<T>(stride, address);                                                      \
  }
// Each use defines a const and a writable getter. T merely sets the pointer type and is not
// checked against the item, so the caller must choose the getter that fits the item's data type
// and component count.
BROV_ITEM_GETTERS(GetVector2Ptr, Vector2)
BROV_ITEM_GETTERS(GetVector3Ptr, Vector3)
BROV_ITEM_GETTERS(GetFloat4Ptr, Float4)
BROV_ITEM_GETTERS(GetFloatPtr, float)
BROV_ITEM_GETTERS(GetDWordPtr, uint32_t)
#undef BROV_ITEM_GETTERS

#define BROV_INSTANTIATE_CHUNK_TEMPLATE(V) template class GeometryChunkTemplate<V, GeometryChunkSingleStream>;
BROV_PACKED_VERTEX_RECORDS(BROV_INSTANTIATE_CHUNK_TEMPLATE)
#undef BROV_INSTANTIATE_CHUNK_TEMPLATE

}  // namespace Brov
