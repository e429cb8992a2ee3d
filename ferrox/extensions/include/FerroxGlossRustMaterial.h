#pragma once
// The gloss-rust material ("tglossrust"): a reflective material whose reflection (gloss) fades
// and whose rust colour grows with each chunk's rust age (the chunk property "RustAge", 0.0 for
// new metal). A chunk is drawn in one of two passes over the plugin's four stage set-ups: the
// gloss pass while (1 - 2 * age) * amount is above 1/255, with the reflection mixed in by that
// value; else the rust pass, which blends the lit rust colour in where the diffuse texture's
// alpha is low, the more the older the chunk is. Past an age of 0.5 the highlight dims too.
#include "brov/gfx/ReflectiveMaterial.h"

namespace Brov {

class FerroxGlossRustMaterial : public ReflectiveMaterial {
 public:
  // The reflective material over the plugin's caches and stage set-ups (setupCount handles at
  // setups, the plugin's own array).
  FerroxGlossRustMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache, AlphaBlendCache* blendCache,
                          unsigned setupCount, void** setups);

  // The reflection's strength for a chunk of that rust age and reflection amount; the gloss
  // pass draws the chunk when it is above kGlossThreshold.
  static float GlossOf(float rustAge, float amount) { return (1.0f - 2.0f * rustAge) * amount; }
  static constexpr float kGlossThreshold = 1.0f / 255.0f;
  // The chunk's rust age (0 without the property).
  static float RustAgeOf(const GeometryChunk* chunk);

  const PString* GetTypeName() const override;
  // The reflective chunk; one without its private-copy bit has its vertex data unshared, and
  // every chunk gets the property "RustAge", 0.0 when new.
  GeometryChunk* CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices, uint32_t faceNormals,
                                     GeometryType type, const GeometryChunkCreateHint* hint) const override;
  // Translucent (material times chunk opacity below 1) to the alpha-blend cache, else to the
  // chunk cache.
  void CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                  const Matrix4* matrix) const override;
  void RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                   const Matrix4* matrix, int pass) const override;
  // All gloss chunks first, then the rust pass for every chunk the gloss pass did not draw.
  void RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks, const LightArray** lights,
                       const Matrix4** matrices, unsigned count, int pass) const override;
  void RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                        const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
                        DPrimitive primitive, int pass) const override;
  // The one-texture clear step, then stages 1 and 0 reset.
  void ClearDisplayState(Display* display) const override;

 protected:
  ~FerroxGlossRustMaterial() override;

 private:
  // Draws the chunk, or the index range when indices is given.
  static void Draw(Display* display, ViewPort* viewPort, GeometryChunk* chunk, VertexProgram* program,
                   unsigned first, const uint16_t* indices, unsigned count, DPrimitive primitive);
  void DrawOne(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
               const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
               DPrimitive primitive) const;
  // The stage constant of both stages in the gloss pass.
  void SetGlossConstants(Display* display, float gloss) const;
  // The rust colour: the display's ambient plus every light's diffuse colour, clamped, tinted by
  // the material's saved ambient colour, with alpha from the rust age; on both stages.
  void SetRustConstants(Display* display, const LightArray* lights, const Color& ambient, float rustAge) const;
  // The gloss pass's texture-coordinate and stage-1 transform set-up for one chunk.
  void PrepareReflection(Display* display, ViewPort* viewPort, const Matrix4* view, GeometryChunk* chunk,
                         const Matrix4* matrix) const;
  // After the gloss pass: stage 1's generation back off where the display made the coordinates,
  // and its transform reset.
  void EndReflection(Display* display) const;
  void ApplySetups(Display* display, unsigned first) const;
  void ScaleSpecular(float rustAge) const;
  void SetSpecular(const Color& colour) const;
  void SetAmbient(const Color& colour) const;
};

}  // namespace Brov
