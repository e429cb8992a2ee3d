/*
 * Draws bump-mapped chunks whose gloss gives way to rust as the chunk's "RustAge" property grows.
 * The bump base class supplies the general drawing; this class adds a gloss texture on stage 3 and
 * a second set of programs. A new chunk is given the property at creation, and DrawPiece reads it
 * back, picks the gloss or the rust programs for that piece and loads their constants before each
 * draw. The value stored with the gloss texture scales the gloss, so it also affects which set is
 * picked.
 */
#include "FerroxBumpGlossMaterial.h"

#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/SharedTextureCollection.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureCombiner.h"
#include "brov/gfx/VertexProgram.h"

namespace Brov {

namespace {

// Below this a colour step or a mix does not show in eight bits.
constexpr float kSmallest = 1.0f / 255.0f;

// A null program is skipped, so callers need not check that a pass has a pixel program.
void SetRegister(TextureCombiner* program, unsigned index, float r, float g, float b, float a) {
  const float values[4] = {r, g, b, a};
  if (program) program->SetConstantRegister(index, values);
}

}  // namespace

const PString FerroxBumpGlossMaterial::TYPE_NAME("tbumpgloss");

// Built on the first call, so its use does not depend on the order in which statics of other
// sources are constructed.
const PString& FerroxBumpGlossMaterial::RustAgeName() {
  static const PString name("RustAge");
  return name;
}

// The base class receives the gloss programs, which DrawPiece later reads as programs_; the rust
// set is held here and dropped in the destructor. Texture 0 of the shared collection fills the
// gloss slot at first, as IsLoaded fails while that slot is empty.
FerroxBumpGlossMaterial::FerroxBumpGlossMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                                 AlphaMaskCache* maskCache, AlphaBlendCache* blendCache,
                                                 const Programs& gloss, const Programs& rust)
    : FerroxBumpMaterial(manager, chunkCache, maskCache, blendCache, gloss), rust_(rust) {
  HoldPrograms(rust_);
  if (manager && manager->GetTextureManager())
    SharedTextureCollection::GetTexture(0, manager->GetTextureManager(), gloss_);
}

FerroxBumpGlossMaterial::~FerroxBumpGlossMaterial() {
  gloss_.Assign(nullptr);
  DropPrograms(rust_);
}

// The static_cast relies on the test handed to CloneAs, which accepts only materials of this
// class. The textures and the gloss amount are then copied here; null is returned if no copy was
// made.
Material* FerroxBumpGlossMaterial::Clone() const {
  auto* copy = static_cast<FerroxBumpGlossMaterial*>(CloneAs(
      TYPE_NAME, [](const Material& m) { return dynamic_cast<const FerroxBumpGlossMaterial*>(&m) != nullptr; }));
  if (!copy) return nullptr;
  copy->bump_ = bump_;
  copy->gloss_ = gloss_;
  copy->glossAmount_ = glossAmount_;
  return copy;
}

// Gloss textures are compared by pointer and the amounts exactly, so two textures with the same
// picture count as different.
bool FerroxBumpGlossMaterial::IsEqual(const Material& other) const {
  const auto* same = dynamic_cast<const FerroxBumpGlossMaterial*>(&other);
  if (!same) return false;
  return InSlot(gloss_) == InSlot(same->gloss_) && glossAmount_ == same->glossAmount_ && FerroxBumpMaterial::IsEqual(other);
}

const PString* FerroxBumpGlossMaterial::GetTypeName() const { return &TYPE_NAME; }

void FerroxBumpGlossMaterial::Activate(float value) {
  if (gloss_.IsValid()) gloss_->Refresh();
  FerroxBumpMaterial::Activate(value);
}

GeometryChunk* FerroxBumpGlossMaterial::CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
                                                            uint32_t faceNormals, GeometryType type,
                                                            const GeometryChunkCreateHint* hint) const {
  GeometryChunk* chunk = FerroxBumpMaterial::CreateGeometryChunk(vertices, primitives, indices, faceNormals, type, hint);
  if (!chunk) return nullptr;
  if (!(chunk->GetFlags() & GeometryChunk::kVertexPrivateCopy)) chunk->SetVertexDataShared(0, -3, false);
  // New metal starts at age 0, but the value is written only when adding the property succeeds.
  if (chunk->AddChunkProperty(RustAgeName())) chunk->SetChunkProperty(RustAgeName(), 0.0f);
  return chunk;
}

const Texture* FerroxBumpGlossMaterial::GetTexture(int type) const {
  if (type == kGlossTexture) return InSlot(gloss_);
  return FerroxBumpMaterial::GetTexture(type);
}

Texture* FerroxBumpGlossMaterial::GetTexture(int type) {
  if (type == kGlossTexture) return InSlot(gloss_);
  return FerroxBumpMaterial::GetTexture(type);
}

Material::Result FerroxBumpGlossMaterial::SetTexture(int type, const AutoReference<Texture>& texture, float value) {
  if (type != kGlossTexture) return FerroxBumpMaterial::SetTexture(type, texture, value);
  const Result result = StoreTexture(kGlossTexture, gloss_, texture, nullptr, value);
  // The amount changes only with a texture that was stored: a failed call keeps the old amount
  // beside the old setting.
  if (!result.Failed()) glossAmount_ = value;
  return result;
}

Material::Result FerroxBumpGlossMaterial::SetTexture(int type, const ResourceDatabase* database, const PString& name,
                                                     float value) {
  if (type != kGlossTexture) return FerroxBumpMaterial::SetTexture(type, database, name, value);
  const Result result = StoreTexture(kGlossTexture, gloss_, database, name, value);
  if (!result.Failed()) glossAmount_ = value;
  return result;
}

void FerroxBumpGlossMaterial::CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                         const LightArray* lights, const Matrix4* matrix) const {
  if (chunk && chunkCache_) chunkCache_->Add(display, viewPort, this, chunk, lights, matrix);
}

// The chunks are drawn at once, in array order. Either the lights or the matrices array may be
// null, and each chunk then gets null in its place.
void FerroxBumpGlossMaterial::RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks,
                                              const LightArray** lights, const Matrix4** matrices, unsigned count,
                                              int pass) const {
  if (!viewPort || !chunks) return;
  for (unsigned i = 0; i < count; ++i)
    RenderChunk(display, viewPort, chunks[i], lights ? lights[i] : nullptr, matrices ? matrices[i] : nullptr, pass);
}

Material::Result FerroxBumpGlossMaterial::IsLoaded() const {
  if (!gloss_.IsValid() || !gloss_->IsValid()) return RES_NOT_LOADED;
  return FerroxBumpMaterial::IsLoaded();
}

void FerroxBumpGlossMaterial::SetDisplayState(Display* display) const {
  // Stage 3 is set here and must be disabled again in ClearDisplayState, or the gloss texture
  // would stay bound for whatever is drawn next.
  SelectOrDisable(display, gloss_, 3);
  FerroxBumpMaterial::SetDisplayState(display);
}

void FerroxBumpGlossMaterial::ClearDisplayState(Display* display) const {
  display->DisableTextureStage(3);
  FerroxBumpMaterial::ClearDisplayState(display);
}

void FerroxBumpGlossMaterial::DrawPiece(Display* display, ViewPort* viewPort, const Piece& piece) const {
  // The real ambient colour is read before white replaces it, because the rust colour below is
  // built from it. It is put back on the last line, so an early return added in between would
  // leave the display's ambient white.
  const Color ambient = display->GetAmbientColor();
  display->SetAmbientColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
  float age = 0.0f;
  piece.chunk->GetChunkProperty(RustAgeName(), age);
  const DisplayLight* spot = Strongest(piece.lights, DLIGHT_SPOT);

  // The gloss fades out as the rust comes in; both use the specular register 3 and register 2
  // for their own value ("Lerp", "RustColor").
  const float mix = (1.0f - 2.0f * age) * glossAmount_;
  // With a gloss amount of 0.8, age 0.25 gives a mix of 0.4 and the gloss programs; age 0.5 gives
  // 0 and the rust programs. An amount near 0 picks the rust programs even at age 0.
  const bool gloss = mix > kSmallest;
  Color specular = GetDisplayMaterial().specular;
  Color value(mix, mix, mix, mix);
  const Programs& programs = gloss ? programs_ : rust_;
  if (!gloss) {
    if (age > 0.5f) {
      // Past the halfway age the highlight dims too: the scale is 0.75 at age 0.75 and 0.5 at age
      // 1. The specular alpha is left as it was.
      const float scale = 1.0f - (age - 0.5f);
      specular = Color(specular.r * scale, specular.g * scale, specular.b * scale, specular.a);
    }
    // Age 0.75 gives alpha 0.5 and age 1 gives 1. At age 0.5 or below the result is zero or
    // negative, and the next line raises it to 1/255.
    const float alpha = (age - 0.5f) * 2.0f;
    value = Color(ambient.r, ambient.g, ambient.b, alpha < kSmallest ? kSmallest : alpha);
  }

  const Pass parallel{programs.parallelVertex, programs.parallelPixel, 3};
  SetRegister(parallel.pixel, 2, value.r, value.g, value.b, value.a);
  SetAmbientConstants(display, viewPort, piece, parallel, specular);
  DrawWith(display, viewPort, piece, parallel);
  // Only the strongest spot light gets a pass of its own. Register 2 is set again because this
  // pass may use another pixel program.
  if (spot) {
    const Pass pass{programs.spotVertex, programs.spotPixel, 3};
    SetRegister(pass.pixel, 2, value.r, value.g, value.b, value.a);
    DrawSpotPass(display, viewPort, piece, *spot, pass, specular, Src::One);
  }
  display->SetAmbientColor(ambient);
}

}  // namespace Brov
