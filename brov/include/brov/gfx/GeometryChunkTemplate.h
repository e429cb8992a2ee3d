#pragma once
// A single-stream geometry chunk of one packed vertex layout V: it owns the shared, counted
// array of V records, creates chunks and instances of its layout, builds and refreshes the
// display's static buffers, copies, resizes and shares its vertex data, and answers the
// layout's identifier, record size, item offsets and strided item pointers.
//
// One generic body serves every layout; it is instantiated once, for each record, in
// GeometryChunkTemplate.cpp (the declarations below keep other sources from instantiating it).
#include "brov/gfx/GeometryChunkSingleStream.h"
#include "brov/gfx/PackedVertex.h"

// Every packed record, for lists of instantiations: X(record).
#define BROV_PACKED_VERTEX_RECORDS(X)                                                                      \
  X(PackedVertexPN) X(PackedVertexPC) X(PackedVertexPWb4IN) X(PackedVertexPWb4IC) X(PackedVertexPW1IN)     \
  X(PackedVertexPW2IN) X(PackedVertexPW3IN) X(PackedVertexPW4IN) X(PackedVertexPW1IC) X(PackedVertexPW2IC) \
  X(PackedVertexPW3IC) X(PackedVertexPW4IC) X(PackedVertexPNT) X(PackedVertexPCT) X(PackedVertexPCNT)      \
  X(PackedVertexPWb4INT) X(PackedVertexPWb4ICT) X(PackedVertexPWb4ICNT) X(PackedVertexPW1INT)              \
  X(PackedVertexPW2INT) X(PackedVertexPW3INT) X(PackedVertexPW4INT) X(PackedVertexPW1ICT)                  \
  X(PackedVertexPW2ICT) X(PackedVertexPW3ICT) X(PackedVertexPW4ICT) X(PackedVertexPNTT)                    \
  X(PackedVertexPCTT) X(PackedVertexPNTA) X(PackedVertexPWb4INTT) X(PackedVertexPWb4ICTT)                  \
  X(PackedVertexPW1INTT) X(PackedVertexPW2INTT) X(PackedVertexPW3INTT) X(PackedVertexPW4INTT)              \
  X(PackedVertexPW1ICTT) X(PackedVertexPW2ICTT) X(PackedVertexPW3ICTT) X(PackedVertexPW4ICTT)

namespace Brov {

template <class V, class Base>
class GeometryChunkTemplate;

template <class V>
class GeometryChunkTemplate<V, GeometryChunkSingleStream> : public GeometryChunkSingleStream {
 public:
  // Vertex and maximum vertex count take vertexCount; the records start zeroed.
  GeometryChunkTemplate(uint32_t vertexCount, uint32_t primitiveCount, uint32_t indexCount, uint32_t faceNormalCount,
                        uint32_t flags);

  using GeometryChunkSingleStream::SetVertexType;

  GeometryChunk* CreateChunk(uint32_t vertexCount, uint32_t primitiveCount, uint32_t indexCount,
                             uint32_t faceNormalCount) const override;
  GeometryChunk* CreateInstance() const override;
  bool CreateStaticBuffers(Display* display, bool uploadNow) override;
  bool UpdateStaticBuffers(Display* display) override;
  void DuplicateVertexArray(Display* display, int pass, int stream) override;
  void DuplicateIndexArray(Display* display) override;
  // Keeps the leading records; new records are zero.
  void ResizeVertexArray(Display* display, uint32_t count, int pass, int stream) override;
  void* GetVertexData(int pass, int stream) override;
  const void* GetVertexData(int pass, int stream) const override;
  VertexType* ResolveVertexType(Display* display) override;
  VertexTypeID GetVertexTypeID(int stream) const override;
  uint32_t GetVertexSize(int stream) const override;
  int32_t GetItemOffset(int item, int pass) const override;

  ConstVertexItemPtr<Vector2> GetVector2Ptr(int item, int pass) const override;
  WritableVertexItemPtr<Vector2> GetVector2Ptr(int item, int pass) override;
  ConstVertexItemPtr<Vector3> GetVector3Ptr(int item, int pass) const override;
  WritableVertexItemPtr<Vector3> GetVector3Ptr(int item, int pass) override;
  ConstVertexItemPtr<Float4> GetFloat4Ptr(int item, int pass) const override;
  WritableVertexItemPtr<Float4> GetFloat4Ptr(int item, int pass) override;
  ConstVertexItemPtr<float> GetFloatPtr(int item, int pass) const override;
  WritableVertexItemPtr<float> GetFloatPtr(int item, int pass) override;
  ConstVertexItemPtr<uint32_t> GetDWordPtr(int item, int pass) const override;
  WritableVertexItemPtr<uint32_t> GetDWordPtr(int item, int pass) override;

  // Holders of the vertex array (for tests and tools).
  int32_t GetVertexArrayReferences() const { return BlockReferences(vertices_.Items()); }
  uint32_t GetVertexArrayCount() const { return vertices_.Count(); }

 protected:
  GeometryChunkTemplate();
  ~GeometryChunkTemplate() override;

  void InitInstance(GeometryChunkTemplate& instance) const;
  // True when construction got its arrays.
  virtual bool IsComplete() const { return vertices_.Items() != nullptr; }

 private:
  // The address of an item in record 0 and the record size, or {0, null}.
  template <class T>
  T* ItemAddress(int item, uint32_t& stride) const;

  AutoReferenceArray<V> vertices_;
};

#define BROV_DECLARE_CHUNK_TEMPLATE(V) extern template class GeometryChunkTemplate<V, GeometryChunkSingleStream>;
BROV_PACKED_VERTEX_RECORDS(BROV_DECLARE_CHUNK_TEMPLATE)
#undef BROV_DECLARE_CHUNK_TEMPLATE

}  // namespace Brov
