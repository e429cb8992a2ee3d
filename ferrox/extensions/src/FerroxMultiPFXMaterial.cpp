/*
 * Extends the one-texture material with an effect texture drawn in a second texture stage, with
 * its own texture matrix. Calls about other texture types go to the base class, while
 * kEffectTexture is handled here through effect_. Both SetTexture overloads meet in TakeEffect,
 * and drawing pairs SetDisplayState with ClearDisplayState, which undoes the changes to the second
 * stage.
 */
#include "FerroxMultiPFXMaterial.h"

#include <typeinfo>

#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunkNmlTemplate.h"
#include "brov/gfx/PackedVertex.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

namespace {
// The local static is built on first use and keeps one address, so GetTypeName can hand out a
// pointer to it.
const PString& TypeName() {
  static const PString name("tmpfx");
  return name;
}
constexpr int kEffectStage = 1;
}  // namespace

FerroxMultiPFXMaterial::FerroxMultiPFXMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                               AlphaMaskCache* maskCache, AlphaBlendCache* blendCache,
                                               void* const* setups)
    : OneTextureMaterial(manager, chunkCache, maskCache, blendCache), setups_(setups) {
  textureMatrix_.SetIdentity();
}

// Drops the effect texture and the reference held on the vertex type, which stays null if no chunk
// or caller ever asked for one.
FerroxMultiPFXMaterial::~FerroxMultiPFXMaterial() {
  effect_.Assign(nullptr);
  if (vertexType_) vertexType_->Release();
}

Material* FerroxMultiPFXMaterial::Clone() const {
  // The predicate tests for this class, which the unchecked static_cast depends on.
  auto* copy = static_cast<FerroxMultiPFXMaterial*>(CloneAs(
      TypeName(), [](const Material& m) { return dynamic_cast<const FerroxMultiPFXMaterial*>(&m) != nullptr; }));
  if (!copy) return nullptr;
  // The clone shares the same effect texture object; DuplicateTexture gives a material its own.
  copy->effect_ = effect_;
  copy->textureMatrix_ = textureMatrix_;
  return copy;
}

bool FerroxMultiPFXMaterial::IsEqual(const Material& other) const {
  const auto* same = dynamic_cast<const FerroxMultiPFXMaterial*>(&other);
  // The cast also accepts subclasses, so the typeid test is needed to reject an object of a
  // different exact type.
  if (!same || typeid(*same) != typeid(*this)) return false;
  const Texture* mine = effect_.IsValid() ? &*effect_ : nullptr;
  const Texture* theirs = same->effect_.IsValid() ? &*same->effect_ : nullptr;
  // Effect textures match by object identity, not by name or content; two materials without one
  // also match here. The base comparison then decides the rest.
  return mine == theirs && Equals(*static_cast<const OneTextureMaterial*>(same));
}

void FerroxMultiPFXMaterial::SetResourcePriority(float priority) const {
  OneTextureMaterial::SetResourcePriority(priority);
  if (effect_.IsValid()) effect_->SetResourcePriority(priority);
}

const PString* FerroxMultiPFXMaterial::GetTypeName() const { return &TypeName(); }

void FerroxMultiPFXMaterial::Activate(float value) {
  OneTextureMaterial::Activate(value);
  if (effect_.IsValid()) effect_->Refresh();
}

VertexType* FerroxMultiPFXMaterial::MakeVertexType(Display* display) const {
  // The type is built once, on the first call, and reused for later chunks. It is a cache filled
  // from const methods and released in the destructor.
  if (!vertexType_) {
    auto* type = new VertexType(kVertexTypeID);
    type->CreateStreams(1);
    // Four items: position, colour, first texture coordinates, and the second texture set that
    // aliases the first, so vertices carry no extra data for the effect.
    type->CreateItems(0, 4);
    type->AddItem(0, VIT_POSITION);
    type->AddItem(0, VIT_COLOR0);
    type->AddItem(0, VIT_TEXTURE0);
    // The second stage reads the first texture coordinates.
    type->AddItem(VIT_TEXTURE1, VIT_TEXTURE0, PString());
    vertexType_ = type;
  }
  if (display) display->SetVertexType(vertexType_);
  return vertexType_;
}

GeometryChunk* FerroxMultiPFXMaterial::CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
                                                           uint32_t faceNormals, GeometryType type,
                                                           const GeometryChunkCreateHint* hint) const {
  // The packed vertex holds position, colour and one texture coordinate set, and must stay in step
  // with the items declared in MakeVertexType.
  GeometryChunk* chunk = new GeometryChunkNmlTemplate<PackedVertexPCT, GeometryChunkSingleStream>(
      vertices, primitives, indices, faceNormals, MakeGeometryChunkFlags(type, hint));
  if (hint && hint->vertexUsage == 1) chunk->SetVertexDataDynamic(0, -2, true);
  if (hint && hint->indexUsage == 1) chunk->SetIndexDataDynamic();
  chunk->SetVertexType(MakeVertexType(GetKernelDisplay()), 0);
  return chunk;
}

Material::Result FerroxMultiPFXMaterial::DuplicateTexture(int type) {
  if (type != kEffectTexture) return OneTextureMaterial::DuplicateTexture(type);
  if (!effect_.IsValid()) return RES_TEX_NOT_FOUND;
  // The duplicate is made before Attach lets go of the current texture, so the source still exists
  // while it is copied. If no duplicate results, the slot ends up empty and the call reports
  // RES_TEX_NOT_FOUND.
  effect_.Attach(effect_->Duplicate());
  return effect_.IsValid() ? RES_OK : RES_TEX_NOT_FOUND;
}

const Texture* FerroxMultiPFXMaterial::GetTexture(int type) const {
  if (type != kEffectTexture) return OneTextureMaterial::GetTexture(type);
  return effect_.IsValid() ? &*effect_ : nullptr;
}

Texture* FerroxMultiPFXMaterial::GetTexture(int type) {
  if (type != kEffectTexture) return OneTextureMaterial::GetTexture(type);
  return effect_.IsValid() ? &*effect_ : nullptr;
}

// The previous effect texture goes in every case; a new one takes the material's priority
// and its definition is recorded.
Material::Result FerroxMultiPFXMaterial::TakeEffect(Texture* texture, const PString& name, float value) {
  // Attach takes over the caller's reference without adding one, so callers must pass a reference
  // they own. A null texture leaves the slot empty and skips the steps below.
  effect_.Attach(texture);
  if (!effect_.IsValid()) return RES_TEX_NOT_FOUND;
  effect_->SetResourcePriority(GetResourcePriority());
  alphaKind_ = -1;
  SetTextureDefinition(kEffectTexture, name, value);
  return RES_OK;
}

Material::Result FerroxMultiPFXMaterial::SetTexture(int type, const AutoReference<Texture>& texture, float value) {
  if (type != kEffectTexture) return OneTextureMaterial::SetTexture(type, texture, value);
  if (!texture.IsValid()) {
    effect_.Assign(nullptr);
    return RES_TEX_NOT_FOUND;
  }
  Texture* held = const_cast<Texture*>(&*texture);
  // This extra reference is the one TakeEffect consumes. Taking it first also keeps the texture
  // alive when it is the one already held.
  held->AddReference();
  return TakeEffect(held, held->GetName(), value);
}

Material::Result FerroxMultiPFXMaterial::SetTexture(int type, const ResourceDatabase* database, const PString& name,
                                                   float value) {
  if (type != kEffectTexture) return OneTextureMaterial::SetTexture(type, database, name, value);
  return TakeEffect(FindTexture(database, name), name, value);
}

Material::Result FerroxMultiPFXMaterial::IsLoaded() const {
  // The outer test asks whether a texture is set, the inner one whether that texture is ready.
  // Having no effect texture doesn't hold up loading.
  if (effect_.IsValid() && !effect_->IsValid()) return RES_NOT_LOADED;
  return OneTextureMaterial::IsLoaded();
}

void FerroxMultiPFXMaterial::SetDisplayState(Display* display) const {
  // The base state goes first so that the combiner setups and second stage set below are not
  // overwritten by it.
  OneTextureMaterial::SetDisplayState(display);
  // The setups are applied only as a pair; if the array or either entry is null, neither is sent.
  if (setups_ && setups_[0] && setups_[1]) {
    display->SetTextureCombinerSetup(setups_[0]);
    display->SetTextureCombinerSetup(setups_[1]);
  }
  if (effect_.IsValid())
    effect_->Select(kEffectStage);
  else
    display->DisableTextureStage(kEffectStage);
  display->SetTextureMatrix(kEffectStage, textureMatrix_);
}

void FerroxMultiPFXMaterial::ClearDisplayState(Display* display) const {
  OneTextureMaterial::ClearDisplayState(display);
  // Both setups are cleared even if SetDisplayState sent none, and the matrix is reset so that it
  // doesn't carry over to the next material.
  display->ClearTextureCombinerSetup(0);
  display->ClearTextureCombinerSetup(1);
  display->ResetTextureMatrix(kEffectStage);
}

}  // namespace Brov
