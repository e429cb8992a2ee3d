/*
 * Draws geometry without a texture, by vertex colours or by normals and lighting, with optional
 * skinning by a vertex program. Chunks reach the screen in two ways: CacheChunk queues them in a
 * shared cache, whose drawing can use Bind, DrawChunk and Unbind, while the Render methods draw at
 * once. Either way SetState must come before the drawing and ClearState after it. The blend state
 * found on the display is kept in the material between the two, so these pairs must not be nested
 * on one material.
 */
#include "brov/gfx/NoTextureMaterial.h"

#include "MaterialChunkBuilder.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/MaterialChunkCache.h"

#include <string>

namespace Brov {

namespace {
// One string for the whole run, so the pointer GetTypeName hands out stays valid.
const PString& TypeName() {
  static const PString name("notex");
  return name;
}
}  // namespace

// The material counts its own references to the caches, so they stay alive for it after the plugin
// has dropped its own. Either cache may be null.
NoTextureMaterial::NoTextureMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                     AlphaBlendCache* blendCache)
    : Material(manager), chunkCache_(chunkCache), blendCache_(blendCache) {
  if (chunkCache_) chunkCache_->AddReference();
  if (blendCache_) blendCache_->AddReference();
}

NoTextureMaterial::~NoTextureMaterial() {
  if (chunkCache_) chunkCache_->Release();
  if (blendCache_) blendCache_->Release();
}

// Makes the copy through the type name and not by copying members, then passes the settings on.
// Null when no instance can be made.
Material* NoTextureMaterial::Clone() const {
  Material* copy = CreateInstance(TypeName(), GetMaterialManager());
  // A copy is an equal material: it takes the settings, as every material's copy does.
  if (copy) InitInstance(*copy);
  return copy;
}

// The type is compared first, so a material of another class with the same settings is not equal.
bool NoTextureMaterial::IsEqual(const Material& other) const {
  return dynamic_cast<const NoTextureMaterial*>(&other) && Equals(other);
}

const PString* NoTextureMaterial::GetTypeName() const { return &TypeName(); }

// Chooses the vertex layout and program from the hint, then leaves the making to the chunk
// builder. An unskinned chunk has position with colour or normal. A skinned one needs 1 to 4
// weights and gives null otherwise.
GeometryChunk* NoTextureMaterial::CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
                                                      uint32_t faceNormals, GeometryType type,
                                                      const GeometryChunkCreateHint* hint) const {
  MaterialChunkBuilder::Request r;
  r.vertices = vertices;
  r.primitives = primitives;
  r.indices = indices;
  r.faceNormals = faceNormals;
  r.flags = MakeGeometryChunkFlags(type, hint);
  r.hint = hint;
  const uint8_t options = MaterialChunkBuilder::Options(hint);
  const bool colours = (options & GeometryChunkCreateHint::kVertexColours) != 0;
  Display* display = GetKernelDisplay();
  if (!MaterialChunkBuilder::UsesProgram(display, hint)) {
    r.layout = colours ? "PC" : "PN";
  } else {
    const int weights = hint->weights;
    if (weights < 1 || weights > 4) return nullptr;
    // Three constants for each bone on top of 19 fixed ones: 20 bones give 3 * 20 + 19 = 79.
    r.maxConstants = 3 * hint->bones + 19;
    // Float weights put their number in the layout, so 2 weights without colours give "PW2IN".
    // Packed weights use the same four-weight layout for any number; there only the program name,
    // "anim2" and its lighting part, tells how many count.
    if (options & GeometryChunkCreateHint::kFloatWeights)
      r.layout = "PW" + std::to_string(weights) + (colours ? "IC" : "IN");
    else
      r.layout = colours ? "PWb4IC" : "PWb4IN";
    r.program = "anim" + std::to_string(weights) + MaterialChunkBuilder::LightingPart(options);
  }
  return MaterialChunkBuilder::Build(display, r);
}

// Saves the display's blend state before changing it, and only when this material blends.
// Texturing and culling are not saved.
void NoTextureMaterial::SetState(Display* display) const {
  display->SetTexturing(false);
  display->SetCullMode(IsTwoSided() ? DCULL_NONE : DCULL_BACK);
  if (!IsBlendingOff()) {
    const DisplayState& state = display->GetState();
    savedBlendOn_ = state.blendOn;
    savedSource_ = state.blendSource;
    savedDestination_ = state.blendDestination;
    display->SetAlphaBlendFunction(GetSourceFactor(), GetDestinationFactor());
    display->SetAlphaBlendMode(true);
  }
  if (combiner_) display->SetTextureCombinerSetup(combiner_);
}

// Puts back the saved blending, but sets texturing on and back-face culling as fixed values
// whatever was there before. The blend test must answer as it did in SetState, so the material's
// blend settings must not change between the two calls; otherwise the saved values are stale or
// never restored.
void NoTextureMaterial::ClearState(Display* display) const {
  display->SetTexturing(true);
  display->SetCullMode(DCULL_BACK);
  if (!IsBlendingOff()) {
    display->SetAlphaBlendMode(savedBlendOn_);
    display->SetAlphaBlendFunction(savedSource_, savedDestination_);
  }
  if (combiner_) display->ClearTextureCombinerSetup(0);
}

// The state belongs to the first pass; later passes change nothing, and Unbind must be called with
// the same pass number.
void NoTextureMaterial::Bind(Display* display, ViewPort*, unsigned pass) {
  if (display && pass == 0) SetState(display);
}

void NoTextureMaterial::Unbind(Display* display, ViewPort*, unsigned pass) {
  if (display && pass == 0) ClearState(display);
}

// Sorts by the product of both opacities: 1.0 * 0.5 is below 1 and goes to the blend cache, 1.0 *
// 1.0 to the chunk cache. If the cache chosen is null, the chunk is not queued.
void NoTextureMaterial::CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                   const LightArray* lights, const Matrix4* matrix) const {
  if (!chunk) return;
  if (GetOpacity() * chunk->GetOpacity() < 1.0f) {
    if (blendCache_) blendCache_->Add(display, viewPort, this, chunk, lights, matrix);
  } else if (chunkCache_) {
    chunkCache_->Add(display, viewPort, this, chunk, lights, matrix);
  }
}

// Draws one chunk and expects SetState to have been called. A null chunk is skipped. A null matrix
// leaves the display's world matrix as it is, so the chunk is drawn with the one set before.
void NoTextureMaterial::DrawChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                  const LightArray* lights, const Matrix4* matrix, unsigned first,
                                  const uint16_t* indices, unsigned count, DPrimitive primitive) const {
  if (!chunk) return;
  VertexProgram* program = chunk->GetVertexProgram(0);
  const Matrix4* view = GetViewTransformOf(viewPort);
  SetLightingState(display, view, chunk, program, lights, matrix, GetOpacity() * chunk->GetOpacity(), false);
  if (matrix) display->SetWorldMatrix(*matrix);
  // Without indices the whole chunk is drawn, and first, count and primitive have no effect.
  if (indices)
    chunk->RenderPrimitives(display, viewPort, program, first, indices, count, primitive, true, 0);
  else
    chunk->RenderGeometry(display, viewPort, program, true, 0);
}

// Draws at once, past both caches, so a translucent chunk is not deferred here.
void NoTextureMaterial::RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                    const LightArray* lights, const Matrix4* matrix, int) const {
  if (!display) return;
  SetState(display);
  DrawChunk(display, viewPort, chunk, lights, matrix, 0, nullptr, 0, DPRIM_TRIANGLE_LIST);
  ClearState(display);
}

// Sets the state once for the whole batch. The lights and matrices arrays may be null, as may
// single entries and chunks; when the arrays are given they need count entries.
void NoTextureMaterial::RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks,
                                        const LightArray** lights, const Matrix4** matrices, unsigned count,
                                        int) const {
  if (!display) return;
  SetState(display);
  for (unsigned i = 0; i < count; ++i)
    DrawChunk(display, viewPort, chunks[i], lights ? lights[i] : nullptr, matrices ? matrices[i] : nullptr, 0,
              nullptr, 0, DPRIM_TRIANGLE_LIST);
  ClearState(display);
}

// Draws only the primitives the index list names; a null list draws the whole chunk.
void NoTextureMaterial::RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                         const LightArray* lights, const Matrix4* matrix, unsigned first,
                                         const uint16_t* indices, unsigned count, DPrimitive primitive,
                                         int) const {
  if (!display) return;
  SetState(display);
  DrawChunk(display, viewPort, chunk, lights, matrix, first, indices, count, primitive);
  ClearState(display);
}

}  // namespace Brov
