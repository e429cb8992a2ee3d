#pragma once
// The untextured material ("notex"): lit or vertex-coloured geometry with texturing switched
// off, in the untextured packed layouts and skinning programs. Chunks whose opacity (times the
// material's) is below 1 go to the alpha-blend cache, all others to the chunk cache.
#include "brov/gfx/Material.h"

namespace Brov {

class AlphaBlendCache;
class MaterialChunkCache;

class NoTextureMaterial : public Material {
 public:
  // Takes a reference on each cache given.
  NoTextureMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache, AlphaBlendCache* blendCache);

  // The stage set-up the plugin built (null for none); not owned.
  void SetCombiner(void* combiner) { combiner_ = combiner; }
  void* GetCombiner() const { return combiner_; }
  MaterialChunkCache* GetChunkCache() const { return chunkCache_; }
  AlphaBlendCache* GetAlphaBlendCache() const { return blendCache_; }

  // A fresh "notex" material of this manager with this material's settings.
  Material* Clone() const override;
  bool IsEqual(const Material& other) const override;
  const PString* GetTypeName() const override;
  GeometryChunk* CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices, uint32_t faceNormals,
                                     GeometryType type, const GeometryChunkCreateHint* hint) const override;
  void Bind(Display* display, ViewPort* viewPort, unsigned pass) override;
  void Unbind(Display* display, ViewPort* viewPort, unsigned pass) override;
  void CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                  const Matrix4* matrix) const override;
  void RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                   const Matrix4* matrix, int pass) const override;
  void RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks, const LightArray** lights,
                       const Matrix4** matrices, unsigned count, int pass) const override;
  void RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                        const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
                        DPrimitive primitive, int pass) const override;

 protected:
  ~NoTextureMaterial() override;

 private:
  void SetState(Display* display) const;
  void ClearState(Display* display) const;
  // Lighting, world matrix and the draw of one chunk (indices null: the whole chunk).
  void DrawChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                 const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
                 DPrimitive primitive) const;

  MaterialChunkCache* chunkCache_;
  AlphaBlendCache* blendCache_;
  void* combiner_ = nullptr;
};

}  // namespace Brov
