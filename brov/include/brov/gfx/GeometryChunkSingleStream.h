#pragma once
// The geometry chunk whose vertices lie in one stream and are drawn in one pass. It decides
// which of the display's draws is used (static buffers, dynamic arrays, caller-given indices,
// multipass) and which dirty flags change afterwards, and holds by reference the static
// vertex and index buffers, the vertex type and the vertex program. The vertex storage itself
// comes from the packed-layout templates.
#include "brov/gfx/GeometryChunk.h"

namespace Brov {

class GeometryChunkSingleStream : public GeometryChunk {
 public:
  GeometryChunkSingleStream();
  GeometryChunkSingleStream(uint32_t vertexCount, uint32_t primitiveCount, uint32_t indexCount,
                            uint32_t faceNormalCount, uint32_t flags);

  using GeometryChunk::SetVertexType;

  void RenderGeometry(Display* display, ViewPort* viewport, VertexProgram* program, bool bindProgram,
                      int pass) override;
  void RenderPrimitives(Display* display, ViewPort* viewport, VertexProgram* program, uint32_t indexCount,
                        const uint16_t* indices, uint32_t primitiveCount, DPrimitive primitive, bool bindProgram,
                        int pass) override;
  bool SetupMultipassRender(Display* display, ViewPort* viewport, const uint16_t* indices,
                            uint32_t indexCount) override;
  bool SetupMultipassRender(Display* display, ViewPort* viewport, VertexProgram* program, const uint16_t* indices,
                            uint32_t indexCount) override;
  void BindVertexProgram(int pass, bool withMatrices) override;
  void BindVertexProgram(VertexProgram* previous, VertexProgram* program, bool withMatrices) override;
  void RenderGeometryPass(Display* display, ViewPort* viewport, uint32_t primitiveCount, DPrimitive primitive,
                          int pass) override;
  void RenderGeometryPass(Display* display, ViewPort* viewport, int pass) override;
  void CleanupMultipassRender(Display* display, VertexProgram* program) override;
  int GetNumPasses() const override { return 1; }
  int GetNumStreams() const override { return 1; }

  // keepShared false also records that the data needs a private copy per instance and is not
  // shared (0x1000 and 0x40000).
  void SetVertexDataDynamic(int pass, int stream, bool keepShared) override;
  bool GetVertexDataDynamic(int pass, int stream) const override;
  // shared false sets 0x1000 and, except for stream -3 (which only records the need for a
  // private copy per instance), 0x40000.
  void SetVertexDataShared(int pass, int stream, bool shared) override;
  bool GetVertexDataShared(int pass, int stream) const override;
  void SetVertexDataDirty(bool dirty, int pass, int stream) override;
  bool GetVertexDataDirty(int pass, int stream) const override;

  StaticBuffer* GetStaticVertexBuffer(int /*pass*/, int /*stream*/) const override { return vertexBuffer_; }
  void SetStaticVertexBuffer(StaticBuffer* buffer, int pass, int stream) override;
  StaticBuffer* GetStaticIndexBuffer(int /*pass*/) const override { return indexBuffer_; }
  void SetStaticIndexBuffer(StaticBuffer* buffer, int pass) override;
  void SetVertexType(VertexType* type, int pass) override;
  VertexType* GetVertexType(int /*pass*/) const override { return vertexType_; }
  int GetItemStream(int /*item*/, int /*pass*/) const override { return 0; }
  void SetVertexProgram(VertexProgram* program, int pass) override;
  VertexProgram* GetVertexProgram(int /*pass*/) const override { return program_; }

 protected:
  ~GeometryChunkSingleStream() override;

  // The base part, then the static buffers, vertex type and program (one more reference each).
  void InitInstance(GeometryChunkSingleStream& instance) const;

 private:
  // The vertex type a draw uses: the program's when one is given, else the chunk's.
  const VertexType* DrawType(VertexProgram* program) const;

  StaticBuffer* vertexBuffer_ = nullptr;
  StaticBuffer* indexBuffer_ = nullptr;
  VertexType* vertexType_ = nullptr;
  VertexProgram* program_ = nullptr;
};

}  // namespace Brov
