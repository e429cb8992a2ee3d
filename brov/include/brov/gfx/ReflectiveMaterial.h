#pragma once
// The reflective material ("reflect"): the one-texture material with a reflection texture
// (type 9) on stage 1, mixed in by the stage constant (the amount). The reflection is a sphere
// map or, for a cube texture, a cube map; the display generates its coordinates where it can,
// otherwise they are computed here into the chunk's second coordinate set. Its two stage
// set-ups are the plugin's.
#include "brov/base/Matrix4.h"
#include "brov/gfx/OneTextureMaterial.h"

namespace Brov {

class ReflectiveMaterial : public OneTextureMaterial {
 public:
  // The one-texture base without an alpha-mask cache; the sphere- and cube-mapping
  // capabilities are read from the display of the manager's kernel.
  ReflectiveMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache, AlphaBlendCache* blendCache,
                     unsigned combinerCount, void** combiners);

  // Shares both textures and copies the reflective settings and the base settings.
  void InitInstance(ReflectiveMaterial& target) const;
  bool Equals(const ReflectiveMaterial& other) const;
  using OneTextureMaterial::Equals;
  // Coordinate generation on stage 1 on (where the display can for this reflection) or off.
  void ChangeTexGen(Display* display, bool on) const;
  // Texture1 of every vertex from its normal: (0.5 + 0.5 n·c0, 0.5 - 0.5 n·c1), c0 and c1 the
  // first two columns of m's upper 3x3 (identity for null); marks the vertex data changed.
  static void SetSphericalTexureCoordinates(GeometryChunk* chunk, const Matrix4* m);

  float GetAmount() const { return amount_; }
  unsigned GetCombinerCount() const { return combinerCount_; }
  bool HasSphereMapping() const { return sphereMapping_; }
  bool HasCubeMapping() const { return cubeMapping_; }
  const Matrix4& GetReflectionMatrix() const { return reflectionMatrix_; }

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
  unsigned GetNumPasses() const override { return 2; }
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
  // Stage combiners cleared, stage-1 generation off where it was on, back-face culling and the
  // blend state as the one-texture step saved it.
  void ClearDisplayState(Display* display) const override;

 protected:
  ~ReflectiveMaterial() override;

  // The one-texture state, then the reflection on stage 1 with its set-ups (and coordinate
  // generation when asked).
  void SetReflectiveState(Display* display, bool generation) const;
  bool IsCubeMap() const;
  bool IsReflectionLoaded() const;
  // Whether the display makes this reflection's coordinates itself.
  bool DisplayGenerates() const;
  // Stage 1's texture matrix: the transpose of the upper 3x3 of source times the reflection
  // matrix.
  void SetReflectionMatrix(Display* display, const Matrix4& source) const;
  void DrawReflective(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                      const Matrix4* matrix, unsigned first, const uint16_t* indices, unsigned count,
                      DPrimitive primitive) const;

  mutable AutoReference<Texture> reflection_;
  float amount_ = 1.0f;
  unsigned combinerCount_;
  void** combiners_;
  bool sphereMapping_ = false;
  bool cubeMapping_ = false;
  Matrix4 reflectionMatrix_;
};

}  // namespace Brov
