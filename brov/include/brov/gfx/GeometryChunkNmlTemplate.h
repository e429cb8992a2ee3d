#pragma once
// A chunk of a packed layout with a colour and no normal that still keeps a normal per vertex,
// in an array of its own beside the records, so that processor lighting has normals to light
// from. The normals never reach the display: the records, their offsets and the static vertex
// buffer have none; only the "Normal" item pointers lead to the array.
//
// Instantiated once per colour-without-normal layout in GeometryChunkNmlTemplate.cpp.
#include "brov/gfx/GeometryChunkTemplate.h"

// The layouts with a colour and no normal: X(record).
#define BROV_PACKED_VERTEX_COLOUR_RECORDS(X)                                                             \
  X(PackedVertexPC) X(PackedVertexPWb4IC) X(PackedVertexPW1IC) X(PackedVertexPW2IC) X(PackedVertexPW3IC) \
  X(PackedVertexPW4IC) X(PackedVertexPCT) X(PackedVertexPWb4ICT) X(PackedVertexPW1ICT)                   \
  X(PackedVertexPW2ICT) X(PackedVertexPW3ICT) X(PackedVertexPW4ICT) X(PackedVertexPCTT)                  \
  X(PackedVertexPWb4ICTT) X(PackedVertexPW1ICTT) X(PackedVertexPW2ICTT) X(PackedVertexPW3ICTT)           \
  X(PackedVertexPW4ICTT)

namespace Brov {

template <class V, class Base>
class GeometryChunkNmlTemplate;

template <class V>
class GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>
    : public GeometryChunkTemplate<V, GeometryChunkSingleStream> {
  using Template = GeometryChunkTemplate<V, GeometryChunkSingleStream>;

 public:
  // The template's construction, then a zeroed normal array of vertexCount entries.
  GeometryChunkNmlTemplate(uint32_t vertexCount, uint32_t primitiveCount, uint32_t indexCount,
                           uint32_t faceNormalCount, uint32_t flags);

  GeometryChunk* CreateChunk(uint32_t vertexCount, uint32_t primitiveCount, uint32_t indexCount,
                             uint32_t faceNormalCount) const override;
  GeometryChunk* CreateInstance() const override;
  void DuplicateVertexArray(Display* display, int pass, int stream) override;
  void ResizeVertexArray(Display* display, uint32_t count, int pass, int stream) override;
  // The template's append, then the other's normals behind the kept ones (zero when the other
  // has no normals).
  void AppendChunk(Display* display, const GeometryChunk& other) override;
  ConstVertexItemPtr<Vector3> GetVector3Ptr(int item, int pass) const override;
  WritableVertexItemPtr<Vector3> GetVector3Ptr(int item, int pass) override;

  int32_t GetNormalArrayReferences() const { return GeometryChunk::BlockReferences(normals_.Items()); }
  uint32_t GetNormalArrayCount() const { return normals_.Count(); }

 protected:
  GeometryChunkNmlTemplate();
  ~GeometryChunkNmlTemplate() override;
  bool IsComplete() const override { return Template::IsComplete() && normals_.Items() != nullptr; }

 private:
  AutoReferenceArray<Vector3> normals_;
};

#define BROV_DECLARE_NML_TEMPLATE(V) extern template class GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>;
BROV_PACKED_VERTEX_COLOUR_RECORDS(BROV_DECLARE_NML_TEMPLATE)
#undef BROV_DECLARE_NML_TEMPLATE

}  // namespace Brov
