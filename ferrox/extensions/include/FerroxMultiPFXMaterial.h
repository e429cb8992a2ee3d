#pragma once
// The multi-effect material ("tmpfx"): a one-texture material with a second, effect texture
// (texture type 12) on stage 1, which reads the first texture coordinates through its own
// texture transform. Its chunks are position-colour-texture records of a vertex type of its
// own (id 99, made once), in which texture coordinates 1 are declared over coordinates 0.
#include "brov/base/Matrix4.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/VertexElement.h"

namespace Brov {

class VertexType;

class FerroxMultiPFXMaterial : public OneTextureMaterial {
 public:
  static constexpr int kEffectTexture = 12;
  // The vertex type's identifier: not the bump materials' 98, as the display keeps types by id.
  static constexpr VertexTypeID kVertexTypeID = 99;

  // The one-texture material over the plugin's caches; setups is the plugin's array of its two
  // stage set-ups (stage 0, then stage 1), read when drawing.
  FerroxMultiPFXMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache, AlphaMaskCache* maskCache,
                         AlphaBlendCache* blendCache, void* const* setups);

  const Matrix4& GetTextureMatrix() const { return textureMatrix_; }
  void SetTextureMatrix(const Matrix4& matrix) { textureMatrix_ = matrix; }
  // The vertex type of the material's chunks, or null before the first chunk.
  VertexType* GetVertexType() const { return vertexType_; }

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
  // 4 while an effect texture is set and not loaded; else the one-texture answer.
  Result IsLoaded() const override;
  // The one-texture state, both set-ups, the effect texture on stage 1 (or stage 1 off) and
  // stage 1's texture transform.
  void SetDisplayState(Display* display) const override;
  // The one-texture clear step, stages 0 and 1 reset and stage 1's transform reset.
  void ClearDisplayState(Display* display) const override;

 protected:
  ~FerroxMultiPFXMaterial() override;

 private:
  Result TakeEffect(Texture* texture, const PString& name, float value);
  VertexType* MakeVertexType(Display* display) const;

  mutable AutoReference<Texture> effect_;
  void* const* setups_;
  Matrix4 textureMatrix_;
  mutable VertexType* vertexType_ = nullptr;
};

}  // namespace Brov
