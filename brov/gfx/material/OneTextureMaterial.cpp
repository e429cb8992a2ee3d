/*
 * Draws geometry chunks with one diffuse texture on stage 0. CacheChunk sorts a chunk into the
 * blend, mask or plain cache by its opacity and the texture's alpha hint, and passes this material
 * along with it. The render methods set the display state, draw through DrawChunk and then undo
 * the state. Setting and clearing must come in pairs, because the display's earlier blend settings
 * are held in fields of the material between the two calls.
 */
#include "brov/gfx/OneTextureMaterial.h"

#include "MaterialChunkBuilder.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/SharedTextureCollection.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureManager.h"

#include <string>
#include <typeinfo>

namespace Brov {

const PString OneTextureMaterial::UNDECORATED_TYPE("onetex");

OneTextureMaterial::OneTextureMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                       AlphaMaskCache* maskCache, AlphaBlendCache* blendCache)
    : Material(manager), chunkCache_(chunkCache), maskCache_(maskCache), blendCache_(blendCache) {
  // The material holds its own reference on each cache it was given and drops it in the
  // destructor, so the caller may release its own at any time. Each of the three may be null.
  if (chunkCache_) chunkCache_->AddReference();
  if (maskCache_) maskCache_->AddReference();
  if (blendCache_) blendCache_->AddReference();
  // Starts with entry 0 of the shared collection, so the material can hold a texture before
  // SetTexture is first called.
  if (manager && manager->GetTextureManager())
    SharedTextureCollection::GetTexture(0, manager->GetTextureManager(), texture_);
}

OneTextureMaterial::~OneTextureMaterial() {
  if (chunkCache_) chunkCache_->Release();
  if (maskCache_) maskCache_->Release();
  if (blendCache_) blendCache_->Release();
  texture_.Assign(nullptr);
}

bool OneTextureMaterial::Equals(const OneTextureMaterial& other) const {
  // Textures are compared by identity: two separate texture objects with the same contents make
  // the materials unequal.
  const Texture* mine = texture_.IsValid() ? &*texture_ : nullptr;
  const Texture* theirs = other.texture_.IsValid() ? &*other.texture_ : nullptr;
  return mine == theirs && alphaKind_ == other.alphaKind_ && Material::Equals(other);
}

// Builds the copy through CreateInstance by type name and then checks what came back. If the
// object is null, is not a one-texture material or is refused by fits, it is released and the
// result is null, so callers must test for that.
OneTextureMaterial* OneTextureMaterial::CloneAs(const PString& type, bool (*fits)(const Material&)) const {
  Material* made = CreateInstance(type, GetMaterialManager());
  auto* copy = dynamic_cast<OneTextureMaterial*>(made);
  if (!copy || !fits(*copy)) {
    if (made) made->Release();
    return nullptr;
  }
  InitInstance(*copy);
  // The copy shares the texture object with its source. DuplicateTexture gives a material one of
  // its own.
  copy->texture_ = texture_;
  return copy;
}

Material* OneTextureMaterial::Clone() const {
  return CloneAs(UNDECORATED_TYPE, [](const Material&) { return true; });
}

bool OneTextureMaterial::IsEqual(const Material& other) const {
  const auto* same = dynamic_cast<const OneTextureMaterial*>(&other);
  // The cast alone would also accept a derived material such as ReflectiveMaterial, so the exact
  // types must match before the fields are compared.
  return same && typeid(*same) == typeid(*this) && Equals(*same);
}

void OneTextureMaterial::SetResourcePriority(float priority) const {
  Material::SetResourcePriority(priority);
  if (texture_.IsValid()) texture_->SetResourcePriority(priority);
}

const PString* OneTextureMaterial::GetTypeName() const { return &UNDECORATED_TYPE; }

void OneTextureMaterial::Activate(float) {
  if (texture_.IsValid()) texture_->Refresh();
}

GeometryChunk* OneTextureMaterial::CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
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
  // Without a vertex program the layout depends only on whether vertex colours are wanted. The
  // other branch reads hint without testing it, so it relies on UsesProgram refusing a null hint.
  if (!MaterialChunkBuilder::UsesProgram(display, hint)) {
    r.layout = colours ? "PCT" : "PNT";
  } else {
    const int weights = hint->weights;
    // Program names exist here for one to four weights only; any other number gives the caller a
    // null chunk.
    if (weights < 1 || weights > 4) return nullptr;
    // Three constants for each bone plus 20 more: a hint with 10 bones asks for 50.
    r.maxConstants = 3 * hint->bones + 20;
    // Float weights put their number in the layout, so two weights with vertex colours give
    // "PW2ICT" and without them "PW2INT". The other layouts are the same for any number of
    // weights, and only the program name then tells one weight from four.
    if (options & GeometryChunkCreateHint::kFloatWeights)
      r.layout = "PW" + std::to_string(weights) + (colours ? "ICT" : "INT");
    else
      r.layout = colours ? "PWb4ICT" : "PWb4INT";
    r.program = "anim" + std::to_string(weights) + MaterialChunkBuilder::LightingPart(options) + "Tex1";
  }
  return MaterialChunkBuilder::Build(display, r);
}

Material::Result OneTextureMaterial::DuplicateTexture(int type) {
  if (type != TT_DIFFUSE) return RES_UNSUPPORTED_TEX;
  if (!texture_.IsValid()) return RES_TEX_NOT_FOUND;
  // Puts a duplicate in place of the shared texture, so that changing it does not touch other
  // materials that hold the old one.
  texture_.Attach(texture_->Duplicate());
  return RES_OK;
}

const Texture* OneTextureMaterial::GetTexture(int type) const {
  return type == TT_DIFFUSE && texture_.IsValid() ? &*texture_ : nullptr;
}

Texture* OneTextureMaterial::GetTexture(int type) {
  return type == TT_DIFFUSE && texture_.IsValid() ? &*texture_ : nullptr;
}

Material::Result OneTextureMaterial::SetTexture(int type, const AutoReference<Texture>& texture, float value) {
  // An opacity texture is accepted and ignored, so callers that set one get no error, while other
  // types besides diffuse are refused.
  if (type == TT_OPACITY) return RES_OK;
  if (type != TT_DIFFUSE) return RES_UNSUPPORTED_TEX;
  if (!texture.IsValid()) return RES_TEX_NOT_FOUND;
  texture_ = texture;
  texture_->SetResourcePriority(GetResourcePriority());
  // -1 means that the alpha hint has not been read. It must be reset with each new texture, or
  // CacheChunk would go on sorting by the hint of the old one.
  alphaKind_ = -1;
  SetTextureDefinition(TT_DIFFUSE, texture_->GetName(), value);
  return RES_OK;
}

Texture* OneTextureMaterial::FindTexture(const ResourceDatabase* database, const PString& name) const {
  MaterialManager* manager = GetMaterialManager();
  TextureManager* textures = manager ? manager->GetTextureManager() : nullptr;
  return textures ? textures->FindOrCreateTexture(database, name) : nullptr;
}

Material::Result OneTextureMaterial::SetTexture(int type, const ResourceDatabase* database, const PString& name,
                                                float value) {
  if (type == TT_OPACITY) return RES_OK;
  if (type != TT_DIFFUSE) return RES_UNSUPPORTED_TEX;
  // The new reference goes in before the test, so a failed lookup leaves the material without a
  // texture. The overload that takes a reference returns earlier and keeps the old one.
  texture_.Attach(FindTexture(database, name));
  if (!texture_.IsValid()) return RES_TEX_NOT_FOUND;
  texture_->SetResourcePriority(GetResourcePriority());
  alphaKind_ = -1;
  SetTextureDefinition(TT_DIFFUSE, name, value);
  return RES_OK;
}

void OneTextureMaterial::Bind(Display* display, ViewPort*, unsigned pass) {
  // State is set on pass 0 only, and Unbind uses the same test, so that each set is matched by one
  // clear.
  if (display && pass == 0) SetDisplayState(display);
}

void OneTextureMaterial::Unbind(Display* display, ViewPort*, unsigned pass) {
  if (display && pass == 0) ClearDisplayState(display);
}

Material::Result OneTextureMaterial::IsLoaded() const {
  // Tells two cases apart: no texture object at all, and an object whose own IsValid still fails.
  if (!texture_.IsValid()) return RES_TEX_NOT_FOUND;
  if (!texture_->IsValid()) return RES_NOT_LOADED;
  return RES_OK;
}

void OneTextureMaterial::ReadAlphaKind() const {
  // The hint is read once and only after the texture has loaded. Until then the kind stays -1 and
  // CacheChunk tries again with the next chunk.
  if (alphaKind_ == -1 && IsLoaded().Code() == RES_OK) alphaKind_ = texture_->GetAlphaHint();
}

void OneTextureMaterial::CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                    const LightArray* lights, const Matrix4* matrix) const {
  if (!chunk) return;
  ReadAlphaKind();
  // Blending is tested before masking, so a masked texture on a faded chunk is blended. A material
  // opacity of 0.8 with a chunk opacity of 0.5 gives 0.4, which is below 1 and goes to the blend
  // cache. An unread kind of -1 counts as opaque. If the chosen cache is null, the chunk is
  // dropped.
  if (alphaKind_ == 1 || GetOpacity() * chunk->GetOpacity() < 1.0f) {
    if (blendCache_) blendCache_->Add(display, viewPort, this, chunk, lights, matrix);
  } else if (alphaKind_ == 2) {
    if (maskCache_) maskCache_->Add(this, chunk, lights, matrix);
  } else if (chunkCache_) {
    chunkCache_->Add(display, viewPort, this, chunk, lights, matrix);
  }
}

void OneTextureMaterial::SetDisplayState(Display* display) const {
  display->SetCullMode(IsTwoSided() ? DCULL_NONE : DCULL_BACK);
  if (texture_.IsValid())
    texture_->Select(0);
  else
    display->DisableTextureStage(0);
  // The display's blend settings must be read before they are changed, since ClearDisplayState
  // puts these values back. A second call before the clear would save this material's own settings
  // over them, and IsBlendingOff has to give the same answer at both ends.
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

void OneTextureMaterial::ClearDisplayState(Display* display) const {
  display->SetCullMode(DCULL_BACK);
  if (!IsBlendingOff()) {
    display->SetAlphaBlendMode(savedBlendOn_);
    display->SetAlphaBlendFunction(savedSource_, savedDestination_);
  }
  if (combiner_) display->ClearTextureCombinerSetup(0);
}

const Matrix4* OneTextureMaterial::ViewOf(ViewPort* viewPort) { return GetViewTransformOf(viewPort); }

void OneTextureMaterial::DrawChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                   const LightArray* lights, const Matrix4* matrix, unsigned first,
                                   const uint16_t* indices, unsigned count, DPrimitive primitive) const {
  if (!chunk) return;
  VertexProgram* program = chunk->GetVertexProgram(0);
  // The effective opacity is the product of the material's and the chunk's, the same value that
  // CacheChunk sorts by.
  SetLightingState(display, ViewOf(viewPort), chunk, program, lights, matrix, GetOpacity() * chunk->GetOpacity(),
                   false);
  // With a null matrix the display keeps whatever world matrix was set before.
  if (matrix) display->SetWorldMatrix(*matrix);
  // Null indices mean the whole chunk is drawn, and then first, count and primitive are not used.
  if (indices)
    chunk->RenderPrimitives(display, viewPort, program, first, indices, count, primitive, true, 0);
  else
    chunk->RenderGeometry(display, viewPort, program, true, 0);
}

void OneTextureMaterial::RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                     const LightArray* lights, const Matrix4* matrix, int) const {
  if (!display) return;
  SetDisplayState(display);
  DrawChunk(display, viewPort, chunk, lights, matrix, 0, nullptr, 0, DPRIM_TRIANGLE_LIST);
  ClearDisplayState(display);
}

void OneTextureMaterial::RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks,
                                         const LightArray** lights, const Matrix4** matrices, unsigned count,
                                         int) const {
  if (!display) return;
  // The state is set once for the whole batch, and only lighting, world matrix and geometry change
  // between chunks. The lights and matrices arrays may each be null, which passes null for every
  // chunk, and DrawChunk skips null chunks.
  SetDisplayState(display);
  for (unsigned i = 0; i < count; ++i)
    DrawChunk(display, viewPort, chunks[i], lights ? lights[i] : nullptr, matrices ? matrices[i] : nullptr, 0,
              nullptr, 0, DPRIM_TRIANGLE_LIST);
  ClearDisplayState(display);
}

void OneTextureMaterial::RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                          const LightArray* lights, const Matrix4* matrix, unsigned first,
                                          const uint16_t* indices, unsigned count, DPrimitive primitive,
                                          int) const {
  if (!display) return;
  SetDisplayState(display);
  DrawChunk(display, viewPort, chunk, lights, matrix, first, indices, count, primitive);
  ClearDisplayState(display);
}

}  // namespace Brov
