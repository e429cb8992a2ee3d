#pragma once
// What the tests of the simulator's materials share: a software display that keeps what each
// draw saw, the vertex type "PNTA_Ferrox" (98) made as the validation library makes it, the bump
// programs made from their packages as the plugins make them, textures and lights whose state
// a test sets, a camera view transform for the viewport a test passes, and checks of the four
// values of a constant.
#include <gtest/gtest.h>

#include <vector>

#include "FerroxBumpMaterial.h"
#include "FerroxBumpPrograms.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureCombiner.h"
#include "brov/gfx/TextureCombinerManager.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/gfx/VertexProgramManager.h"
#include "brov/gfx/VertexType.h"

namespace FerroxTesting {

using namespace Brov;

// The bump vertex type: position, normal, texture coordinates and a three-float tangent as
// the second texture coordinates, registered once for the process under its name.
inline VertexType* BumpVertexType() {
  static VertexType* type = [] {
    const PString name("PNTA_Ferrox");
    if (VertexType* known = VertexType::FindRegistered(name)) return known;
    auto* made = new VertexType(98);
    made->CreateStreams(1);
    made->CreateItems(0, 4);
    made->AddItem(0, VIT_POSITION);
    made->AddItem(0, VIT_NORMAL);
    made->AddItem(0, VIT_TEXTURE0);
    made->AddItem(0, VIT_TEXTURE1, 3);
    made->RegisterName(name);
    return made;
  }();
  return type;
}

// One draw as the display saw it: the chunk's vertex count, the blend state, the pixel program
// bound and its first four registers, and the vertex program in use with the locals the bump
// programs read.
struct DrawSnapshot {
  int vertices = 0;
  bool blending = false;
  Src::Factor source = Src::Zero;
  Dst::Factor destination = Dst::Zero;
  DFogMode fog = DFOG_OFF;
  int cull = 0;
  TextureCombiner* pixel = nullptr;
  std::vector<float> registers[4];
  VertexProgram* vertex = nullptr;
  std::vector<float> locals[14];
};

// A software display that keeps a snapshot of every draw.
class SnapshotDisplay : public SoftwareDisplay {
 public:
  bool DrawStatic(const VertexType* type, DPrimitive primitive, uint32_t primitiveCount, const void* vertices,
                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, StaticBuffer* vertexBuffer,
                  bool vertexDirty, StaticBuffer* indexBuffer, bool indexDirty) override {
    Snap(vertexCount);
    return SoftwareDisplay::DrawStatic(type, primitive, primitiveCount, vertices, vertexCount, indices, indexCount,
                                       vertexBuffer, vertexDirty, indexBuffer, indexDirty);
  }
  bool DrawDynamic(const VertexType* type, DPrimitive primitive, uint32_t primitiveCount, const void* vertices,
                   uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) override {
    Snap(vertexCount);
    return SoftwareDisplay::DrawDynamic(type, primitive, primitiveCount, vertices, vertexCount, indices, indexCount);
  }

  std::vector<VertexProgram*> watched;
  std::vector<DrawSnapshot> draws;

 private:
  void Snap(uint32_t vertexCount) {
    DrawSnapshot s;
    s.vertices = static_cast<int>(vertexCount);
    s.blending = GetState().blendOn;
    s.source = GetState().blendSource;
    s.destination = GetState().blendDestination;
    s.fog = GetFogMode();
    s.cull = GetDriverCull();
    if (TextureCombinerManager* combiners = GetTextureCombinerManager()) s.pixel = combiners->GetBound();
    for (unsigned i = 0; s.pixel && i < 4; ++i) {
      const float* r = s.pixel->GetConstantRegister(i);
      s.registers[i].assign(r, r + 4);
    }
    for (VertexProgram* p : watched)
      if (p && p->IsInUse()) s.vertex = p;
    for (unsigned i = 0; s.vertex && i < 14; ++i) {
      const float* l = s.vertex->GetLocalConstant(i);
      s.locals[i].assign(l, l + 4);
    }
    draws.push_back(std::move(s));
  }
};

// A display with its program managers started, the bump vertex type known and the bump
// packages registered; the programs made as the plugins make them.
struct Stage {
  Stage() {
    display.StartProgramManagers();
    display.SetVertexType(BumpVertexType());
    FerroxBumpPrograms::RegisterBump();
    FerroxBumpPrograms::RegisterBumpGloss();
    chunkCache = new MaterialChunkCache();
  }
  ~Stage() {
    for (VertexProgram* p : display.watched) p->Release();
    chunkCache->Release();
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  VertexProgram* Vertex(const char* name) {
    VertexProgram* program = nullptr;
    display.GetVertexProgramManager()->FindVertexProgram(&program, PString(FerroxBumpPrograms::kVertexPackage),
                                                        PString(name), nullptr, 0);
    if (program) display.watched.push_back(program);
    return program;
  }
  TextureCombiner* Pixel(const char* name) { return display.GetTextureCombinerManager()->Find(PString(name)); }

  // The bump plugin's four programs; the bump-gloss plugin's gloss and rust programs.
  FerroxBumpMaterial::Programs Bump() {
    return {Vertex(FerroxBumpPrograms::kBumpParallel), Pixel(FerroxBumpPrograms::kBumpPixel),
            Vertex(FerroxBumpPrograms::kBumpSpot), Pixel(FerroxBumpPrograms::kBumpPixel)};
  }
  FerroxBumpMaterial::Programs Gloss() {
    return {Vertex(FerroxBumpPrograms::kBumpGlossParallel), Pixel(FerroxBumpPrograms::kBumpGlossPixel),
            Vertex(FerroxBumpPrograms::kBumpGlossSpot), Pixel(FerroxBumpPrograms::kBumpGlossSpotPixel)};
  }
  FerroxBumpMaterial::Programs Rust() {
    return {Vertex(FerroxBumpPrograms::kBumpParallel), Pixel(FerroxBumpPrograms::kBumpRustPixel),
            Vertex(FerroxBumpPrograms::kBumpSpot), Pixel(FerroxBumpPrograms::kBumpRustPixel)};
  }

  SnapshotDisplay display;
  MaterialChunkCache* chunkCache;
};

// A texture whose loading a test sets, and which notes the stages it is selected on.
class BumpTestTexture : public Texture {
 public:
  BumpTestTexture(const char* name, bool valid) : Texture(PString(name), nullptr), valid(valid) {}
  bool IsValid() override { return valid; }
  void Select(int stage) override { selected.push_back(stage); }
  void Refresh() override { ++refreshes; }
  bool valid;
  int refreshes = 0;
  std::vector<int> selected;
};

inline AutoReference<Texture> Hold(BumpTestTexture* texture) {
  AutoReference<Texture> held;
  held.Attach(texture);
  return held;
}

// A light with a direction and a position in world space.
class TestLight : public DisplayLight {
 public:
  TestLight(DLightTypes kind, Vector3 direction, Vector3 position = Vector3(0, 0, 0))
      : DisplayLight(kind), direction(direction), position(position) {}
  const Vector3* GetLightDirection() const override { return &direction; }
  const Vector3* GetLightPosition() const override { return &position; }
  Vector3 direction, position;
};

// The camera's view transform the viewport a test passes stands for.
inline Matrix4& View() {
  static Matrix4 view = [] {
    Matrix4 m;
    m.SetIdentity();
    return m;
  }();
  return view;
}
struct CameraView {
  explicit CameraView(const Matrix4& view) : previous(Material::SetViewTransformSource([](ViewPort*) {
                                              return static_cast<const Matrix4*>(&View());
                                            })) {
    View() = view;
  }
  ~CameraView() { Material::SetViewTransformSource(previous); }
  Material::ViewTransformSource previous;
};

// A viewport pointer for the materials that draw only with one; never dereferenced here.
inline ViewPort* SomeViewPort() {
  static int place;
  return reinterpret_cast<ViewPort*>(&place);
}

inline Matrix4 Identity() {
  Matrix4 m;
  m.SetIdentity();
  return m;
}

// The values of a constant as a vector, for comparisons.
inline std::vector<float> Values(const float* v) { return v ? std::vector<float>(v, v + 4) : std::vector<float>(); }

// The four values of a constant against the expected ones, to within 1e-5.
inline void ExpectValues(const float* actual, std::vector<float> expected, const char* what) {
  ASSERT_NE(actual, nullptr) << what;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[size_t(i)], 1e-5f) << what << " [" << i << "]";
}
inline void ExpectValues(const std::vector<float>& actual, std::vector<float> expected, const char* what) {
  ASSERT_EQ(actual.size(), 4u) << what;
  ExpectValues(actual.data(), expected, what);
}

}  // namespace FerroxTesting
