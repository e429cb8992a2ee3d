#pragma once
// The bump material ("tbumptex"): a textured mesh lit per pixel from a tangent-space bump map
// (texture 8, on stage 1). Each chunk is drawn in up to two passes: an ambient pass lit by the
// strongest parallel light, and, when a spot light reaches the chunk, an additive pass lit by
// the strongest spot light. The passes run a vertex program and a pixel program each, made by
// the plugin from the bump program packages and shared by every bump material of a kernel;
// the material sets their constants per chunk (the light in object space, the light and
// material colours).
//
// Chunks are position, normal, texture coordinates and tangent records, drawn through the
// programs' vertex type "PNTA_Ferrox".
#include "brov/base/Color.h"
#include "brov/gfx/OneTextureMaterial.h"

namespace Brov {

class DisplayLight;
class TextureCombiner;
class VertexProgram;

class FerroxBumpMaterial : public OneTextureMaterial {
 public:
  static const PString TYPE_NAME;  // "tbumptex"
  static constexpr int kBumpTexture = 8;

  // The programs of the two passes. The material holds a reference on each one given.
  struct Programs {
    VertexProgram* parallelVertex = nullptr;
    TextureCombiner* parallelPixel = nullptr;
    VertexProgram* spotVertex = nullptr;
    TextureCombiner* spotPixel = nullptr;
  };

  // The one-texture base with the plugin's caches; the bump texture starts as the shared
  // default texture of the manager's texture manager.
  FerroxBumpMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache, AlphaMaskCache* maskCache,
                     AlphaBlendCache* blendCache, const Programs& programs);

  const Programs& GetPrograms() const { return programs_; }

  Material* Clone() const override;
  bool IsEqual(const Material& other) const override;
  const PString* GetTypeName() const override;
  // The bump texture made current, then the base's.
  void Activate(float value) override;
  // A position, normal, texture, tangent chunk. A hint whose validity word has bit 0 set
  // loses its vertex-colour option, and a weighted one is skinned on the processor.
  GeometryChunk* CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices, uint32_t faceNormals,
                                     GeometryType type, const GeometryChunkCreateHint* hint) const override;
  const Texture* GetTexture(int type) const override;
  Texture* GetTexture(int type) override;
  // Texture 8 is the bump texture (3 when none can be had; the previous one stays); the
  // others are the base's.
  Result SetTexture(int type, const AutoReference<Texture>& texture, float value) override;
  Result SetTexture(int type, const ResourceDatabase* database, const PString& name, float value) override;
  // Nothing without a viewport.
  void RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                   const Matrix4* matrix, int pass) const override;
  // Every chunk's ambient pass, then every chunk's spot pass.
  void RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks, const LightArray** lights,
                       const Matrix4** matrices, unsigned count, int pass) const override;
  // The range drawn as RenderChunk draws a chunk.
  void RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                        const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
                        DPrimitive primitive, int pass) const override;
  // The base's answer once the bump texture has loaded, 4 before.
  Result IsLoaded() const override;
  // The bump texture on stage 1 (stage 1 off without one), then the one-texture state.
  void SetDisplayState(Display* display) const override;
  // Stage 1 switched off, then the base's clearing.
  void ClearDisplayState(Display* display) const override;

  // The strongest light of a kind in a list (largest red + green + blue of its diffuse
  // colour, the first of equals), or null.
  static const DisplayLight* Strongest(const LightArray* lights, int kind);

 protected:
  ~FerroxBumpMaterial() override;

  // One drawing: a whole chunk, or the primitives a cache sorted apart (indices not null).
  struct Piece {
    GeometryChunk* chunk = nullptr;
    const LightArray* lights = nullptr;
    const Matrix4* matrix = nullptr;
    unsigned indexCount = 0;
    const uint16_t* indices = nullptr;
    unsigned primitiveCount = 0;
    DPrimitive primitive = DPRIM_TRIANGLE_LIST;
  };
  // The programs of a pass and the register its pixel program takes the specular colour in.
  struct Pass {
    VertexProgram* vertex;
    TextureCombiner* pixel;
    unsigned specularRegister;
  };

  // The drawing of one piece between the state's set-up and clearing: the ambient and the spot
  // pass of the bump material, the gloss or rust passes of the bump-gloss material.
  virtual void DrawPiece(Display* display, ViewPort* viewPort, const Piece& piece) const;
  // Sets the state, draws the piece, clears the state; nothing without a display or viewport.
  void DrawAlone(Display* display, ViewPort* viewPort, const Piece& piece) const;

  // The constants of the ambient pass: world matrix set; with the strongest parallel light its
  // direction (local 7) and the camera (local 13) in object space, register 0 light diffuse x
  // material diffuse, the specular register light specular x specular with alpha 0.75; without
  // one those are zero. Register 1: the light sum (display ambient and the ambient of ambient
  // and parallel lights) x material ambient + emissive, clamped, alpha 1.
  void SetAmbientConstants(Display* display, ViewPort* viewPort, const Piece& piece, const Pass& pass,
                           const Color& specular) const;
  // The constants of a spot pass: locals 7 direction, 13 camera, 5 light position (object
  // space), 6 (cosine of the cone angle, 1 / range, 0, 0); registers 0 light diffuse x
  // material diffuse, 1 (0, 0, 0, 1), the specular register as in the ambient pass.
  void SetSpotConstants(Display* display, ViewPort* viewPort, const Piece& piece, const DisplayLight& light,
                        const Pass& pass, const Color& specular) const;
  // Binds the pixel program, draws the piece with the vertex program, unbinds.
  static void DrawWith(Display* display, ViewPort* viewPort, const Piece& piece, const Pass& pass);
  // The ambient pass and, with a spot light, the spot pass blended in with (4, 1).
  void DrawBumpPasses(Display* display, ViewPort* viewPort, const Piece& piece, bool ambient, bool spot) const;
  // A spot pass added on with the blend function (source, One); the blend mode and function
  // go back afterwards, so that nothing drawn later is added on.
  void DrawSpotPass(Display* display, ViewPort* viewPort, const Piece& piece, const DisplayLight& light,
                    const Pass& pass, const Color& specular, Src::Factor source) const;

  // A reference taken on (dropped from) each program of a set that is there.
  static void HoldPrograms(const Programs& programs);
  static void DropPrograms(const Programs& programs);
  // The texture of an extra slot (bump, gloss), or null.
  static Texture* InSlot(AutoReference<Texture>& slot);
  // The texture of an extra slot selected on its stage, or the stage switched off without one.
  static void SelectOrDisable(Display* display, AutoReference<Texture>& slot, int stage);
  // Puts a texture into an extra slot: its resource priority set, the slot's texture definition
  // recorded (under the name given, the texture's own when null), the alpha kind to be read
  // again. 3 without a texture; the slot keeps what it held.
  Result StoreTexture(int type, AutoReference<Texture>& slot, const AutoReference<Texture>& texture,
                      const PString* name, float value);
  // The same with the texture the texture manager has for that name.
  Result StoreTexture(int type, AutoReference<Texture>& slot, const ResourceDatabase* database, const PString& name,
                      float value);

  mutable AutoReference<Texture> bump_;
  Programs programs_;

 private:
  // The transform from world space into the piece's object space: the inverse of its matrix
  // after the camera's view transform.
  static Matrix4 ObjectTransform(ViewPort* viewPort, const Matrix4* matrix);
};

}  // namespace Brov
