#pragma once
// A material: how a geometry chunk is drawn. This holds the fixed-function display material
// (ambient, diffuse and specular white, emissive black, power 0 at construction) that the
// chunks' processor lighting and ambient reset read, and the drawing operations through which
// the rendering caches draw the chunks they collected; counted like every render object.
#include <cstdint>

#include "brov/Color.h"
#include "brov/DisplayMaterial.h"
#include "brov/DisplayTypes.h"
#include "brov/FastDynamicArray.h"
#include "brov/ReferenceCount.h"

namespace Brov {

class Display;
class DisplayLight;
class GeometryChunk;
struct Matrix4;
class ViewPort;

class Material : public ReferenceCount {
 public:
  // The lights that travel with a chunk to its drawing (may be null for none).
  using LightArray = FastDynamicArray<DisplayLight*, 13>;

  Material();

  const DisplayMaterial& GetDisplayMaterial() const { return displayMaterial_; }
  void SetDisplayMaterialProperties(const DisplayMaterial& material) { displayMaterial_ = material; }
  void SetAmbientColor(const Color& colour) { displayMaterial_.ambient = colour; }
  void SetSpecularColor(const Color& colour) { displayMaterial_.specular = colour; }

  // ---- Drawing, as the rendering caches call it. pass -1 draws every pass of the material.
  // One chunk with its lights and its transform from object space to view space.
  virtual void RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                           const Matrix4* matrix, int pass) const;
  // count chunks at once: entry i of the three arrays is one chunk, its lights and its transform.
  virtual void RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks,
                               const LightArray** lights, const Matrix4** matrices, unsigned count, int pass) const;
  // count indices of the chunk from first on, drawn as the given primitive kind: the part of
  // a chunk that the alpha-blend cache sorted apart. indices are the cache's, not the chunk's.
  virtual void RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                                const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
                                DPrimitive primitive, int pass) const;

 protected:
  ~Material() override;

 private:
  DisplayMaterial displayMaterial_;
};

}  // namespace Brov
