#pragma once
// A particle that draws a simple flat-coloured shape, for debugging and display: it owns a
// material made for its colour, the geometry chunks built with it, and a shape transform
// (orientation, offset, scale) applied to the chunks inside the particle's frame. Copies share
// the chunks and the material. A view-port particle that owns a primitive cuts its kernel link
// before deleting it; bounding volumes make their debug boxes through the box subclass.
#include <cstdint>

#include "brov/base/AutoReferenceArray.h"
#include "brov/base/Color.h"
#include "brov/base/Quaternion.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/Vector3.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/Material.h"
#include "brov/scene/DebugBox.h"
#include "brov/scene/OwnedPrimitive.h"
#include "brov/scene/ViewPortParticle.h"

namespace Brov {

class RenderKernel;

class RenderPrimitive : public ViewPortParticle, public DebugBox, public OwnedPrimitive {
 public:
  // Flags given to CreateMaterial.
  static constexpr uint32_t kWireUnsplit = 1;  // wire box with one segment per axis
  static constexpr uint32_t kWire = 2;
  static constexpr uint32_t kTwoSided = 4;  // material two-sided; a box is also hit from inside
  static constexpr uint32_t kPickable = 8;
  // State bits.
  static constexpr uint8_t kStateRotated = 1;
  static constexpr uint8_t kStateOffset = 2;
  static constexpr uint8_t kStateScaled = 4;
  static constexpr uint8_t kStateFresh = 8;  // set at construction; cleared by the volumes
  // Index lists are 16-bit: no chunk may hold more vertices.
  static constexpr uint64_t kMaxVertices = 65536;

  explicit RenderPrimitive(uint32_t chunkSlots);
  ~RenderPrimitive() override;

  // ---- Particle
  // Makes the material's textures current and queues the primitive; children are not culled.
  void Cull(ViewPoint& viewPoint, const Matrix4& parentMatrix) override;
  // Composes the shape transform before matrix and hands every chunk to the material's cache.
  void Render(Display* display, ViewPort& viewPort, Matrix4& matrix) override;
  float GetOpacity() const override;
  void SetOpacity(float opacity) override;

  // ---- Shape transform; each setter updates the bounds. State bits are only ever set.
  virtual void SetShapeScale(const Vector3& scale);
  virtual const Vector3& GetShapeScale() const { return shapeScale_; }
  virtual void SetShapeOrientation(const Quaternion& orientation);
  virtual const Quaternion& GetShapeOrientation() const { return shapeOrientation_; }
  virtual void MoveShape(const Vector3& offset);
  virtual const Vector3& GetShapeOffset() const { return shapeOffset_; }

  // The flat-coloured material named after the packed colour: false when the primitive has a
  // material already or the kernel's manager provides none.
  virtual bool CreateMaterial(RenderKernel* kernel, const Color& colour, uint32_t flags);
  virtual float GetBoundingRadius() const { return 0.0f; }
  virtual Vector3 GetBoundingCentre() const { return Vector3(0.0f, 0.0f, 0.0f); }
  virtual void UpdateBoundingVolume();

  // Material, box of the given full sizes and segments, bounds. False (no chunks) when the
  // material or the box cannot be made.
  bool Create(RenderKernel* kernel, const Color& colour, float sizeX, float sizeY, float sizeZ, int segmentsX,
              int segmentsY, int segmentsZ, uint32_t flags);
  // A box of twice the half sizes around the origin, solid or wire by the flags. False for a
  // zero or negative half size, without a material, or beyond kMaxVertices vertices.
  bool BuildBox(RenderKernel* kernel, const Color& colour, int segmentsX, int segmentsY, int segmentsZ,
                uint32_t flags);

  // ---- Owned primitive
  void ClearRenderKernel() override { kernel_ = nullptr; }

  // ---- Debug box
  Vector3 GetBoxSize() const override { return GetHalfSizes() * 2.0f; }
  Color GetBoxColor() const override { return colour_; }
  void ClearBoxState(uint8_t bits) override { state_ = static_cast<uint8_t>(state_ & ~bits); }
  void PlaceBox(const Vector3& position) override { SetPosition(position); }
  void PlaceBox(const Vector3& position, const Quaternion& orientation) override {
    SetReferenceFrame(position, orientation);
  }

  uint8_t GetState() const { return state_; }
  uint32_t GetPrimitiveFlags() const { return flags_; }
  RenderKernel* GetRenderKernel() const { return kernel_; }
  uint32_t GetChunkCount() const { return chunks_.Count(); }
  GeometryChunk* GetChunk(uint32_t i) const { return i < chunks_.Count() ? &*chunks_.Items()[i] : nullptr; }
  Material* GetMaterial() const { return materials_.Count() ? &*materials_.Items()[0] : nullptr; }

 protected:
  // Half sizes of the shape; the base has none.
  virtual Vector3 GetHalfSizes() const { return Vector3(0.0f, 0.0f, 0.0f); }
  virtual void SetHalfSizes(const Vector3& /*half*/) {}
  // Shares chunks and material, copies colour, flags, shape, kernel and state bits 0 to 2.
  void InitInstance(RenderPrimitive* dest) const;
  // A chunk from the material, appended to the chunks; its normals (when present) zeroed.
  GeometryChunk* CreateChunk(uint32_t vertices, uint32_t primitives, uint32_t indices, Material::GeometryType type,
                             const GeometryChunkCreateHint& hint);

  RenderKernel* kernel_ = nullptr;
  AutoReferenceArray<AutoReference<GeometryChunk>> chunks_;
  AutoReferenceArray<AutoReference<Material>> materials_;
  Quaternion shapeOrientation_{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 shapeOffset_{0.0f, 0.0f, 0.0f};
  Vector3 shapeScale_{1.0f, 1.0f, 1.0f};
  Color colour_{0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t flags_ = 0;
  uint8_t state_ = kStateFresh;
  uint32_t chunkSlots_;
};

}  // namespace Brov
