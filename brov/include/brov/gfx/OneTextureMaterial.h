#pragma once
// The one-texture material ("onetex"): the ordinary textured, lit material and the base of the
// reflective and gloss materials. It holds the diffuse texture (type 1), routes each chunk to
// the chunk cache, the alpha-mask cache (a masked texture) or the alpha-blend cache (a blended
// texture, or opacity below 1), draws chunks with its culling, texture, blend and stage set-up,
// and builds chunks in the textured packed layouts, skinned through a vertex program sized by
// "%MAXCONST" when the hint asks for it.
#include "brov/base/ReferenceCount.h"
#include "brov/gfx/Material.h"

namespace Brov {

class AlphaBlendCache;
class AlphaMaskCache;
class MaterialChunkCache;

class OneTextureMaterial : public Material {
 public:
  // The type name without decoration.
  static const PString UNDECORATED_TYPE;

  // Takes a reference on each cache given; the texture starts as the shared default texture of
  // the manager's texture manager (none without one).
  OneTextureMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache, AlphaMaskCache* maskCache,
                     AlphaBlendCache* blendCache);

  // The stage set-up the plugin built (null for none); not owned.
  void SetCombiner(void* combiner) { combiner_ = combiner; }
  void* GetCombiner() const { return combiner_; }
  // The texture's alpha type: -1 not read yet, 1 blended, 2 masked, others opaque.
  int GetAlphaKind() const { return alphaKind_; }
  MaterialChunkCache* GetChunkCache() const { return chunkCache_; }
  AlphaMaskCache* GetAlphaMaskCache() const { return maskCache_; }
  AlphaBlendCache* GetAlphaBlendCache() const { return blendCache_; }

  // Same texture, same alpha kind and the base comparison.
  bool Equals(const OneTextureMaterial& other) const;
  using Material::Equals;

  Material* Clone() const override;
  bool IsEqual(const Material& other) const override;
  void SetResourcePriority(float priority) const override;
  const PString* GetTypeName() const override;
  void Activate(float value) override;
  GeometryChunk* CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices, uint32_t faceNormals,
                                     GeometryType type, const GeometryChunkCreateHint* hint) const override;
  Result DuplicateTexture(int type) override;
  const Texture* GetTexture(int type) const override;
  Texture* GetTexture(int type) override;
  Result SetTexture(int type, const AutoReference<Texture>& texture, float value) override;
  Result SetTexture(int type, const ResourceDatabase* database, const PString& name, float value) override;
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
  Result IsLoaded() const override;
  // Culling, the texture on stage 0, the blend state (saved first) and the stage set-up.
  virtual void SetDisplayState(Display* display) const;
  // Back-face culling, the saved blend state and the stage set-up cleared.
  virtual void ClearDisplayState(Display* display) const;

 protected:
  ~OneTextureMaterial() override;

  // Reads the texture's alpha kind once it has loaded.
  void ReadAlphaKind() const;
  // The camera's view transform brought up to date, or null without a viewport or camera.
  static const Matrix4* ViewOf(ViewPort* viewPort);
  // Lighting, world matrix and the draw of one chunk (indices null: the whole chunk).
  void DrawChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                 const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
                 DPrimitive primitive) const;
  // The diffuse texture of the texture manager for that name, with its reference, or null.
  Texture* FindTexture(const ResourceDatabase* database, const PString& name) const;
  // The copy Clone hands out: the material the manager makes for that type, given this one's
  // settings and diffuse texture, once `fits` (the caller's class test) takes it; null, the
  // material made released, otherwise.
  OneTextureMaterial* CloneAs(const PString& type, bool (*fits)(const Material&)) const;

  MaterialChunkCache* chunkCache_;
  AlphaMaskCache* maskCache_;
  AlphaBlendCache* blendCache_;
  mutable AutoReference<Texture> texture_;
  mutable int alphaKind_ = -1;
  void* combiner_ = nullptr;

  friend class ReflectiveMaterial;
};

}  // namespace Brov
