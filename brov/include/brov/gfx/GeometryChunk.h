#pragma once
// A geometry chunk: one batch of geometry drawn with one material. It owns 16-bit indices,
// the primitive kind (in its flags), per-triangle face normals and neighbours, the table of
// bone (influence) matrices that skinning programs read, named float properties, an opacity
// and the flags that say which data may change and which changed since the display last saw
// it. Index, face-normal and neighbour blocks are counted and shared between instances.
//
// This base is abstract: how vertices are stored and drawn is the business of the derived
// chunks (GeometryChunkSingleStream and the packed-layout templates). The base reaches vertex
// items only through the strided item accessors, so lighting, opacity and the data transfers
// (interpolation, copying, loading of stored layouts) are written once for every layout.
#include <cstdint>

#include "brov/base/Array.h"
#include "brov/base/AutoReferenceArray.h"
#include "brov/base/Color.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/Vector2.h"
#include "brov/base/Vector3.h"
#include "brov/gfx/DisplayTypes.h"
#include "brov/gfx/VertexElement.h"
#include "brov/gfx/VertexItemPtr.h"
#include "brov/gfx/VertexProgram.h"

namespace Brov {

class Display;
class DisplayLight;
class Material;
class StaticBuffer;
class VertexType;
class ViewPort;
struct Matrix4;

// The stored description of one vertex stream, as mesh files keep it: the stride and, per
// item, its name, data type, component count and byte offset within the stored vertex.
struct GeometryStreamType {
  struct Item {
    PString name;
    DVertexItemDataType dataType = DVIDT_UNDEFINED;
    uint32_t components = 0;
    uint32_t offset = 0;
  };
  uint32_t stride = 0;
  Array<Item, 4> items;
};
// A stored layout: one description per stream; and a set of candidate layouts.
using GeometryStreamLayout = Array<GeometryStreamType, 1>;
using GeometryStreamLayouts = Array<GeometryStreamLayout, 1>;

// The item types an operation transfers, in order.
using VertexItemList = FastDynamicArray<VertexItemType, 13>;

class GeometryChunk : public ReferenceCount {
 public:
  // Flag bits.
  enum : uint32_t {
    kLineList = 0x1,
    kLineStrip = 0x2,
    kTriangleList = 0x4,
    kTriangleStrip = 0x8,
    kTriangleFan = 0x10,
    kPrimitiveMask = 0x1F,
    kProcessorLighting = 0x20,   // vertex colours carry lighting computed here
    kNoInfluenceMatrices = 0x40,
    kIndexDynamic = 0x100,
    kIndexDirty = 0x200,
    kVertexPrivateCopy = 0x1000,  // some stream needs a private copy per instance (recorded only)
    kVertexDynamic = 0x10000,
    kVertexDirty = 0x20000,
    kVertexNotShared = 0x40000,
  };

  // The largest vertex count 16-bit indices can address.
  static constexpr uint32_t kMaxIndexedVertices = 65536;

  // One triangle's neighbours, as the mesh layer stores them.
  struct FaceNeighbors {
    int32_t neighbor[3];
  };
  static_assert(sizeof(FaceNeighbors) == 12);

  struct Property {
    PString name;
    float value;
  };

  GeometryChunk();
  GeometryChunk(uint32_t vertexCount, uint32_t primitiveCount, uint32_t indexCount,
                uint32_t faceNormalCount, uint32_t flags);

  // ---- Creation and arrays
  // A new chunk of the same kind with these counts and this chunk's flags; null on failure.
  virtual GeometryChunk* CreateChunk(uint32_t vertexCount, uint32_t primitiveCount, uint32_t indexCount,
                                     uint32_t faceNormalCount) const = 0;
  // A new chunk of the same kind sharing this chunk's data.
  virtual GeometryChunk* CreateInstance() const = 0;
  virtual bool CreateStaticBuffers(Display* display, bool uploadNow) = 0;
  virtual bool UpdateStaticBuffers(Display* display) = 0;
  // Private copies of the vertex data of every stream marked not shared.
  virtual void DuplicateUnsharedArrays(Display* display);
  virtual void DuplicateVertexArray(Display* display, int pass, int stream) = 0;
  virtual void DuplicateIndexArray(Display* display);
  virtual void ResizeVertexArray(Display* display, uint32_t count, int pass, int stream);
  // Keeps the leading indices; new indices are zero.
  virtual void ResizeIndexArray(Display* display, uint32_t count);
  // Appends the other chunk's vertices, indices (moved by this chunk's vertex count), primitive
  // count and face normals. A chunk of another layout, or one that would take the vertex count
  // past what 16-bit indices address, is refused with a warning and nothing changes.
  virtual void AppendChunk(Display* display, const GeometryChunk& other);
  virtual void* GetVertexData(int pass, int stream) = 0;
  virtual const void* GetVertexData(int pass, int stream) const = 0;

  // ---- Drawing
  virtual void RenderGeometry(Display* display, ViewPort* viewport, VertexProgram* program, bool bindProgram,
                              int pass) = 0;
  virtual void RenderPrimitives(Display* display, ViewPort* viewport, VertexProgram* program, uint32_t indexCount,
                                const uint16_t* indices, uint32_t primitiveCount, DPrimitive primitive,
                                bool bindProgram, int pass) = 0;
  virtual bool SetupMultipassRender(Display* display, ViewPort* viewport, const uint16_t* indices,
                                    uint32_t indexCount) = 0;
  virtual bool SetupMultipassRender(Display* display, ViewPort* viewport, VertexProgram* program,
                                    const uint16_t* indices, uint32_t indexCount) = 0;
  virtual void BindVertexProgram(int pass, bool withMatrices) = 0;
  virtual void BindVertexProgram(VertexProgram* previous, VertexProgram* program, bool withMatrices) = 0;
  virtual void RenderGeometryPass(Display* display, ViewPort* viewport, uint32_t primitiveCount,
                                  DPrimitive primitive, int pass) = 0;
  virtual void RenderGeometryPass(Display* display, ViewPort* viewport, int pass) = 0;
  virtual void CleanupMultipassRender(Display* display, VertexProgram* program) = 0;
  virtual int GetNumPasses() const = 0;
  virtual int GetNumStreams() const = 0;

  // ---- Data state
  virtual void SetVertexDataDynamic(int pass, int stream, bool keepShared) = 0;
  virtual bool GetVertexDataDynamic(int pass, int stream) const = 0;
  virtual void SetVertexDataShared(int pass, int stream, bool shared) = 0;
  virtual bool GetVertexDataShared(int pass, int stream) const = 0;
  virtual void SetIndexDataDynamic() { flags_ |= kIndexDynamic; }
  virtual bool GetIndexDataDynamic() const { return (flags_ & kIndexDynamic) != 0; }
  virtual void SetVertexDataDirty(bool dirty, int pass, int stream) = 0;
  virtual bool GetVertexDataDirty(int pass, int stream) const = 0;
  virtual void SetIndexDataDirty(bool dirty) {
    flags_ = dirty ? (flags_ | kIndexDirty) : (flags_ & ~uint32_t(kIndexDirty));
  }
  virtual bool GetIndexDataDirty() const { return (flags_ & kIndexDirty) != 0; }
  virtual StaticBuffer* GetStaticVertexBuffer(int pass, int stream) const = 0;
  virtual void SetStaticVertexBuffer(StaticBuffer* buffer, int pass, int stream) = 0;
  virtual StaticBuffer* GetStaticIndexBuffer(int pass) const = 0;
  virtual void SetStaticIndexBuffer(StaticBuffer* buffer, int pass) = 0;

  // ---- Layout
  virtual VertexType* ResolveVertexType(Display* display) = 0;
  virtual void SetVertexType(VertexType* type, int pass) = 0;
  virtual VertexType* GetVertexType(int pass) const = 0;
  // The display's vertex type of that identifier, handed to SetVertexType.
  void SetVertexType(Display* display, VertexTypeID id, int pass);
  virtual VertexTypeID GetVertexTypeID(int stream) const = 0;
  virtual uint32_t GetVertexSize(int stream) const = 0;
  // Byte offset of an item in the vertex, -1 when absent (also for item types outside 0-38).
  virtual int32_t GetItemOffset(int item, int pass) const = 0;
  virtual int GetItemStream(int item, int pass) const = 0;

  // ---- Item arrays: {stride, address in vertex 0}, {0, null} when the layout lacks the item.
  virtual ConstVertexItemPtr<Vector2> GetVector2Ptr(int item, int pass) const = 0;
  virtual WritableVertexItemPtr<Vector2> GetVector2Ptr(int item, int pass) = 0;
  virtual ConstVertexItemPtr<Vector3> GetVector3Ptr(int item, int pass) const = 0;
  virtual WritableVertexItemPtr<Vector3> GetVector3Ptr(int item, int pass) = 0;
  virtual ConstVertexItemPtr<Float4> GetFloat4Ptr(int item, int pass) const = 0;
  virtual WritableVertexItemPtr<Float4> GetFloat4Ptr(int item, int pass) = 0;
  virtual ConstVertexItemPtr<float> GetFloatPtr(int item, int pass) const = 0;
  virtual WritableVertexItemPtr<float> GetFloatPtr(int item, int pass) = 0;
  virtual ConstVertexItemPtr<uint32_t> GetDWordPtr(int item, int pass) const;
  virtual WritableVertexItemPtr<uint32_t> GetDWordPtr(int item, int pass);

  // ---- Lighting on the processor and debugging
  // With flag 0x20: the light adds its diffuse part to the vertex colours.
  virtual void UpdateLighting(Display* display, const DisplayLight& light, const Material* material,
                              const Matrix4& first, const Matrix4& second);
  // With flag 0x20: colours become emissive + material ambient x ambient (RGB), alpha kept.
  virtual void ResetToAmbient(Display* display, const Material* material, const Color& ambient);
  // Draws the overlays the display's debug settings ask for, as coloured line lists.
  virtual void RenderDebug(Display* display) const;
  virtual void SetVertexProgram(VertexProgram* program, int pass) = 0;
  virtual VertexProgram* GetVertexProgram(int pass) const = 0;

  // ---- Data transfer from a source chunk (which may be this one). Only items present with
  // the same data type and component count on both sides move; the destination's vertex data
  // is marked dirty afterwards.
  virtual void InterpolateChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, uint32_t destination,
                                    const Vector3& point, const VertexItemList& items, int pass);
  virtual void InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, uint32_t c,
                                       const Vector3* weights, uint32_t first, uint32_t count,
                                       const VertexItemList& items, int pass);
  virtual void InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, uint32_t c,
                                       const Vector3* weights, const VertexItemList& items, int pass);
  virtual void InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, uint32_t c,
                                       const VertexItemList& items, int pass);
  virtual void InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, const Vector2* weights,
                                       uint32_t first, uint32_t count, const VertexItemList& items, int pass);
  virtual void InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, const Vector2* weights,
                                       const VertexItemList& items, int pass);
  virtual void InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b,
                                       const VertexItemList& items, int pass);
  virtual void InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, const float* weights, uint32_t first,
                                       uint32_t count, const VertexItemList& items, int pass);
  virtual void InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, const float* weights,
                                       const VertexItemList& items, int pass);
  virtual void CopyChunkData(const GeometryChunk* source, uint32_t firstSource, uint32_t firstDestination,
                             uint32_t count, const VertexItemList& items, int pass);
  // Chooses the candidate stored layout that fits this chunk's vertex type: an exact match at
  // once, else the one sharing the most items (the first of equals); false when none shares any.
  virtual bool GetLoadChunkDataType(const GeometryStreamLayouts& candidates, uint32_t& chosen, bool& exact) const;
  // Copies the items of stored vertex data (one pointer per stored stream, vertex-count
  // vertices each) that this chunk's vertex type holds too. A stored layout whose stride is 0
  // or whose item passes its stride is refused whole (false, nothing copied).
  virtual bool LoadChunkData(const GeometryStreamLayout& layout, const void* const* data);

  // ---- Properties
  bool AddChunkProperty(const PString& name);
  bool SetChunkProperty(const PString& name, float value);
  bool GetChunkProperty(const PString& name, float& value) const;
  bool HasChunkProperty(const PString& name) const;

  // ---- Influence matrices
  // The slot of the bone's record, appended when the bone has none yet.
  int AddInfluenceMatrix(int bone);
  // Stores the matrix in the first record of that bone; false when the bone has none.
  bool AssignInfluenceMatrix(int bone, const Matrix4* matrix);
  // Frees every record; the table keeps its capacity.
  void ResetMatrixArray();
  uint32_t GetNumInfluenceMatrices() const { return influences_.Count(); }
  uint32_t GetInfluenceMatrixCapacity() const { return influences_.Capacity(); }
  const InfluenceMatrix* GetInfluenceMatrix(uint32_t slot) const {
    return slot < influences_.Count() ? influences_[slot] : nullptr;
  }
  // The whole table for a vertex program (null when empty).
  const InfluenceMatrix* const* GetInfluenceTable() const {
    return influences_.Count() ? &influences_[0] : nullptr;
  }

  // ---- Indices, faces and counts
  uint16_t* GetIndexArray() { return indices_.Items(); }
  const uint16_t* GetIndexArray() const { return indices_.Items(); }
  uint32_t GetMaxIndices() const { return indexCount_; }
  uint32_t GetNumPrimitives() const { return primitiveCount_; }
  void SetNumPrimitives(uint32_t count) { primitiveCount_ = count; }
  uint32_t GetNumVertices() const { return vertexCount_; }
  uint32_t GetMaxVertices() const { return maxVertexCount_; }
  uint32_t GetNumFaceNormals() const { return faceNormalCount_; }
  uint32_t GetFlags() const { return flags_; }
  DPrimitive GetDisplayPrimitive() const;
  Vector3* GetFaceNormalArray() { return faceNormals_.Items(); }
  const Vector3* GetFaceNormalArray() const { return faceNormals_.Items(); }
  FaceNeighbors* GetFaceNeighborArray() { return neighbors_.Items(); }
  const FaceNeighbors* GetFaceNeighborArray() const { return neighbors_.Items(); }
  uint32_t GetNumFaceNeighbors() const { return neighbors_.Count(); }
  void SetFaceNeighborArray(const AutoReferenceArray<FaceNeighbors>& neighbors) { neighbors_ = neighbors; }

  float GetOpacity() const { return opacity_; }
  // Stores the opacity and writes it into the alpha of every packed "Color0".
  void SetOpacity(Display* display, float opacity);
  float GetSizeScalar() const;
  void SetSizeScalar(float scale);

  // Holders of a counted block (for tests and tools): 0 without a block.
  static int32_t BlockReferences(const void* items);

 protected:
  ~GeometryChunk() override;

  // The base part of making an instance: counts, flags, opacity, reserved words, shared index
  // and face blocks, and the bones without matrices. Properties are not copied.
  void InitInstance(GeometryChunk& instance) const;

  void SetVertexCounts(uint32_t vertexCount, uint32_t maxVertexCount) {
    vertexCount_ = vertexCount;
    maxVertexCount_ = maxVertexCount;
  }
  void SetFlagBits(uint32_t bits) { flags_ |= bits; }
  void ClearFlagBits(uint32_t bits) { flags_ &= ~bits; }

  // Replaces the block by a new one of n items, zero-filled, element count n.
  template <class T>
  static void AllocateBlock(AutoReferenceArray<T>& block, uint32_t n) {
    block.Reallocate(n);
    if (n) __builtin_memset(static_cast<void*>(block.Items()), 0, size_t(n) * sizeof(T));
    block.SetCount(n);
  }

 private:
  template <class W>
  void TransferWeighted(const GeometryChunk* source, uint32_t first, uint32_t count, const VertexItemList& items,
                        const uint32_t* corners, uint32_t cornerCount, const W& weightOf);
  template <class F>
  void ForEachItem(const GeometryChunk* source, const VertexItemList& items, int pass, const F& f);

  FastDynamicArray<Property, 3> properties_;
  Array<InfluenceMatrix*, 128> influences_;
  uint32_t reservedA_ = 0;  // read as the size scalar
  float opacity_ = 1.0f;
  uint32_t reservedB_ = 0;
  ReferenceCount* reservedObject_ = nullptr;
  uint32_t flags_ = 0;
  uint32_t vertexCount_ = 0;
  uint32_t maxVertexCount_ = 0;
  uint32_t primitiveCount_ = 0;
  uint32_t indexCount_ = 0;
  uint32_t faceNormalCount_ = 0;
  AutoReferenceArray<uint16_t> indices_;
  AutoReferenceArray<Vector3> faceNormals_;
  AutoReferenceArray<FaceNeighbors> neighbors_;
};

}  // namespace Brov
