/*
 * Implements a chunk whose vertices lie in one stream and sends it to the display, in one go or in
 * several passes. Because there is one stream, the pass and stream arguments are mostly ignored
 * and the state sits in single flag bits. A multipass draw runs SetupMultipassRender, then
 * RenderGeometryPass as often as needed, then CleanupMultipassRender. Vertex type, program and
 * static buffers are reference-counted objects which a chunk and its instances each hold on their
 * own account.
 */
#include "brov/gfx/GeometryChunkSingleStream.h"

#include "brov/gfx/Display.h"
#include "brov/gfx/StaticBuffer.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

namespace {

// Takes a reference to the new object before letting the old one go, so that setting the
// object already held keeps it alive.
template <class T>
void Hold(T*& slot, T* object) {
  if (object) object->AddReference();
  T* old = slot;
  slot = object;
  if (old) old->Release();
}

}  // namespace

GeometryChunkSingleStream::GeometryChunkSingleStream() = default;

GeometryChunkSingleStream::GeometryChunkSingleStream(uint32_t vertexCount, uint32_t primitiveCount,
                                                     uint32_t indexCount, uint32_t faceNormalCount, uint32_t flags)
    : GeometryChunk(vertexCount, primitiveCount, indexCount, faceNormalCount, flags) {}

GeometryChunkSingleStream::~GeometryChunkSingleStream() {
  // The type is spelled out because T cannot be deduced from nullptr.
  Hold<VertexType>(vertexType_, nullptr);
  Hold<StaticBuffer>(vertexBuffer_, nullptr);
  Hold<StaticBuffer>(indexBuffer_, nullptr);
  Hold<VertexProgram>(program_, nullptr);
}

void GeometryChunkSingleStream::InitInstance(GeometryChunkSingleStream& instance) const {
  GeometryChunk::InitInstance(instance);
  // The instance takes references of its own, so either chunk may be destroyed first; the buffers
  // themselves are shared.
  Hold(instance.vertexBuffer_, vertexBuffer_);
  Hold(instance.indexBuffer_, indexBuffer_);
  Hold(instance.vertexType_, vertexType_);
  Hold(instance.program_, program_);
}

const VertexType* GeometryChunkSingleStream::DrawType(VertexProgram* program) const {
  // The program's vertex type takes precedence, and a null one there is not replaced by
  // vertexType_.
  return program ? program->GetVertexType() : vertexType_;
}

void GeometryChunkSingleStream::RenderGeometry(Display* display, ViewPort* /*viewport*/, VertexProgram* program,
                                               bool bindProgram, int /*pass*/) {
  const VertexType* type = DrawType(program);
  // Without a vertex type the display cannot read the vertices: nothing is drawn and the
  // dirty marks stay for the draw that can.
  if (!display || !type) return;
  // With bindProgram false the program still decides the vertex type, but its BeginUse and EndUse
  // are left to the caller.
  const bool bind = program && bindProgram;
  if (bind) program->BeginUse(GetInfluenceTable(), GetNumInfluenceMatrices());
  const uint32_t flags = GetFlags();
  // The dynamic path needs both kinds of data dynamic; if only one is, the static path is taken.
  if ((flags & kVertexDynamic) && (flags & kIndexDynamic)) {
    display->DrawDynamic(type, GetDisplayPrimitive(), GetNumPrimitives(), GetVertexData(0, 0), GetNumVertices(),
                         GetIndexArray(), GetMaxIndices());
  } else {
    display->DrawStatic(type, GetDisplayPrimitive(), GetNumPrimitives(), GetVertexData(0, 0), GetMaxVertices(),
                        GetIndexArray(), GetMaxIndices(), GetStaticVertexBuffer(0, 0), GetVertexDataDirty(0, 0),
                        GetStaticIndexBuffer(0), GetIndexDataDirty());
    // Cleared only after the draw, which reads both marks above as arguments.
    SetIndexDataDirty(false);
    SetVertexDataDirty(false, 0, -2);
  }
  if (bind) program->EndUse();
}

void GeometryChunkSingleStream::RenderPrimitives(Display* display, ViewPort* /*viewport*/, VertexProgram* program,
                                                 uint32_t indexCount, const uint16_t* indices,
                                                 uint32_t primitiveCount, DPrimitive primitive, bool bindProgram,
                                                 int /*pass*/) {
  const VertexType* type = DrawType(program);
  if (!display || !type) return;
  const bool bind = program && bindProgram;
  if (bind) program->BeginUse(GetInfluenceTable(), GetNumInfluenceMatrices());
  if (!GetVertexDataDynamic(0, 0)) {
    // The caller's indices are not those in the chunk's static index buffer, so none is passed,
    // and the chunk's index dirty mark is left as it is.
    display->DrawStatic(type, primitive, primitiveCount, GetVertexData(0, 0), GetMaxVertices(), indices, indexCount,
                        GetStaticVertexBuffer(0, 0), GetVertexDataDirty(0, 0), nullptr, false);
    SetVertexDataDirty(false, 0, -2);
  } else {
    display->DrawDynamic(type, primitive, primitiveCount, GetVertexData(0, 0), GetNumVertices(), indices,
                         indexCount);
  }
  if (bind) program->EndUse();
}

bool GeometryChunkSingleStream::SetupMultipassRender(Display* display, ViewPort* viewport, const uint16_t* indices,
                                                     uint32_t indexCount) {
  return SetupMultipassRender(display, viewport, GetVertexProgram(0), indices, indexCount);
}

bool GeometryChunkSingleStream::SetupMultipassRender(Display* display, ViewPort* /*viewport*/,
                                                     VertexProgram* program, const uint16_t* indices,
                                                     uint32_t indexCount) {
  const VertexType* type = DrawType(program);
  if (!display || !type) return false;
  // Stays in use across the passes; CleanupMultipassRender ends it.
  if (program) program->BeginUse(GetInfluenceTable(), GetNumInfluenceMatrices());
  DisplayStreamSource source;
  source.vertices = GetVertexData(0, 0);
  source.buffer = GetStaticVertexBuffer(0, 0);
  source.dirty = GetVertexDataDirty(0, 0);
  StaticBuffer* indexBuffer = nullptr;
  // Null indices mean the chunk's own array, and only then does its static index buffer apply.
  if (!indices) {
    indices = GetIndexArray();
    indexCount = GetMaxIndices();
    indexBuffer = GetStaticIndexBuffer(0);
  }
  if (!display->SetupMultipass(type, source, GetMaxVertices(), indexBuffer, indices, indexCount,
                               GetIndexDataDirty()))
    return false;
  // A failed setup has returned already and keeps the marks; dynamic vertex data keeps its mark in
  // either case.
  if (!GetVertexDataDynamic(0, 0)) SetVertexDataDirty(false, 0, -2);
  if (!GetIndexDataDynamic()) SetIndexDataDirty(false);
  return true;
}

void GeometryChunkSingleStream::BindVertexProgram(int /*pass*/, bool /*withMatrices*/) {}

void GeometryChunkSingleStream::BindVertexProgram(VertexProgram* previous, VertexProgram* program,
                                                  bool withMatrices) {
  if (previous) previous->EndUse();
  if (program) {
    // Without matrices the program begins with a null table and a count of 0.
    if (withMatrices)
      program->BeginUse(GetInfluenceTable(), GetNumInfluenceMatrices());
    else
      program->BeginUse(nullptr, 0);
  }
}

void GeometryChunkSingleStream::RenderGeometryPass(Display* display, ViewPort* /*viewport*/, uint32_t primitiveCount,
                                                   DPrimitive primitive, int /*pass*/) {
  // Relies on the sources given to the display by SetupMultipassRender; only the primitive type
  // and count are passed here.
  if (display) display->DrawMultipassPass(primitive, primitiveCount);
}

void GeometryChunkSingleStream::RenderGeometryPass(Display* display, ViewPort* /*viewport*/, int /*pass*/) {
  if (display) display->DrawMultipassPass(GetDisplayPrimitive(), GetNumPrimitives());
}

void GeometryChunkSingleStream::CleanupMultipassRender(Display* display, VertexProgram* program) {
  // Must be the program that setup began: the overload without one uses GetVertexProgram(0).
  if (program) program->EndUse();
  if (display) display->CleanupMultipass();
}

void GeometryChunkSingleStream::SetVertexDataDynamic(int /*pass*/, int /*stream*/, bool keepShared) {
  SetFlagBits(kVertexDynamic);
  // Without keepShared the chunk also counts as not shared, so DuplicateUnsharedArrays will copy
  // its vertices.
  if (!keepShared) SetFlagBits(kVertexPrivateCopy | kVertexNotShared);
}

bool GeometryChunkSingleStream::GetVertexDataDynamic(int /*pass*/, int /*stream*/) const {
  return (GetFlags() & kVertexDynamic) != 0;
}

void GeometryChunkSingleStream::SetVertexDataShared(int /*pass*/, int stream, bool shared) {
  if (shared) {
    // kVertexPrivateCopy stays set when sharing is turned back on.
    ClearFlagBits(kVertexNotShared);
    return;
  }
  SetFlagBits(kVertexPrivateCopy);
  // Stream -3 marks the private copy without ending sharing, so GetVertexDataShared keeps its
  // former answer.
  if (stream != -3) SetFlagBits(kVertexNotShared);
}

bool GeometryChunkSingleStream::GetVertexDataShared(int /*pass*/, int /*stream*/) const {
  // The flag is stored inverted, so a chunk with no flags set counts as shared.
  return (GetFlags() & kVertexNotShared) == 0;
}

// One bit serves the whole chunk, which is why the callers' stream value of -2 makes no difference
// here.
void GeometryChunkSingleStream::SetVertexDataDirty(bool dirty, int /*pass*/, int /*stream*/) {
  if (dirty)
    SetFlagBits(kVertexDirty);
  else
    ClearFlagBits(kVertexDirty);
}

bool GeometryChunkSingleStream::GetVertexDataDirty(int /*pass*/, int /*stream*/) const {
  return (GetFlags() & kVertexDirty) != 0;
}

void GeometryChunkSingleStream::SetStaticVertexBuffer(StaticBuffer* buffer, int /*pass*/, int /*stream*/) {
  Hold(vertexBuffer_, buffer);
}

void GeometryChunkSingleStream::SetStaticIndexBuffer(StaticBuffer* buffer, int /*pass*/) { Hold(indexBuffer_, buffer); }

void GeometryChunkSingleStream::SetVertexType(VertexType* type, int /*pass*/) { Hold(vertexType_, type); }

void GeometryChunkSingleStream::SetVertexProgram(VertexProgram* program, int /*pass*/) { Hold(program_, program); }

}  // namespace Brov
