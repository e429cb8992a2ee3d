#pragma once
// The bump-gloss material ("tbumpgloss"): the bump material with an environment (gloss)
// texture (texture 9, on stage 3) and the rust of ageing stock. A chunk's "RustAge" r decides
// its passes: while (1 - 2r) x the gloss amount is above 1/255 the gloss programs mix the
// environment in by that value ("Lerp"); otherwise the rust program tints the base texture
// with the display's ambient colour, more strongly and with less shine the older the chunk.
// Each branch adds an additive spot pass when a spot light reaches the chunk. Its chunks
// always go to the material chunk cache.
#include "FerroxBumpMaterial.h"

namespace Brov {

class FerroxBumpGlossMaterial : public FerroxBumpMaterial {
 public:
  static const PString TYPE_NAME;  // "tbumpgloss"
  static constexpr int kGlossTexture = 9;
  // The chunk property that holds a chunk's rust age.
  static const PString& RustAgeName();

  // gloss: the bump-gloss programs (the base's four); rust: the plain bump vertex programs
  // with the rust pixel program for both lights. The material holds a reference on each.
  FerroxBumpGlossMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache, AlphaMaskCache* maskCache,
                          AlphaBlendCache* blendCache, const Programs& gloss, const Programs& rust);

  const Programs& GetRustPrograms() const { return rust_; }
  float GetGlossAmount() const { return glossAmount_; }

  Material* Clone() const override;
  bool IsEqual(const Material& other) const override;
  const PString* GetTypeName() const override;
  // The gloss texture made current, then the bump material's.
  void Activate(float value) override;
  // The bump chunk with "RustAge" 0.0 added. A chunk not yet marked as wanting a private
  // vertex copy per instance is marked so (its data stays shared), as program-drawn chunks are.
  GeometryChunk* CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices, uint32_t faceNormals,
                                     GeometryType type, const GeometryChunkCreateHint* hint) const override;
  const Texture* GetTexture(int type) const override;
  Texture* GetTexture(int type) override;
  // Texture 9 is the gloss texture, value its gloss amount (3 when none can be had).
  Result SetTexture(int type, const AutoReference<Texture>& texture, float value) override;
  Result SetTexture(int type, const ResourceDatabase* database, const PString& name, float value) override;
  void CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                  const Matrix4* matrix) const override;
  // RenderChunk for each chunk.
  void RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks, const LightArray** lights,
                       const Matrix4** matrices, unsigned count, int pass) const override;
  // The bump material's answer once the gloss texture has loaded, 4 before.
  Result IsLoaded() const override;
  // The gloss texture on stage 3 (stage 3 off without one), then the bump material's state.
  void SetDisplayState(Display* display) const override;
  // Stage 3 switched off, then the bump material's clearing.
  void ClearDisplayState(Display* display) const override;

 protected:
  ~FerroxBumpGlossMaterial() override;

  // The gloss or the rust passes, with the display's ambient colour white while they draw.
  void DrawPiece(Display* display, ViewPort* viewPort, const Piece& piece) const override;

  mutable AutoReference<Texture> gloss_;
  float glossAmount_ = 0.0f;
  Programs rust_;
};

}  // namespace Brov
