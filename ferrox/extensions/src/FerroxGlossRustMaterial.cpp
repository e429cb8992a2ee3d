/*
 * Draws chunks either as glossy reflective surfaces or as rusted ones, chosen per chunk from a
 * rust age stored as a chunk property. RenderChunk and RenderPrimitives both go through DrawOne,
 * while RenderNumChunks sorts a batch into a gloss pass and a rust pass so that combiner set-ups
 * change only once between them. Both routes change the material's own ambient and specular
 * colours while drawing, so these are saved first and put back at the end. The combiner set-ups
 * come from outside and are used in pairs, one for each texture stage.
 */
#include "FerroxGlossRustMaterial.h"

#include <algorithm>

#include "FerroxRustAge.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/Texture.h"

namespace Brov {

namespace {
const PString& TypeName() {
  // A function-local static is built on first use, so it doesn't depend on the initialisation
  // order of other files, and GetTypeName can hand out its address for the life of the program.
  static const PString name("tglossrust");
  return name;
}
constexpr int kReflectionStage = 1;
// Zero-based index of the first set-up of a pair. ApplySetups also reads the next one, so the
// gloss pair needs a combiner count above 1 and the rust pair a count above 3.
constexpr unsigned kGlossSetups = 0;  // set-ups 1 and 2
constexpr unsigned kRustSetups = 2;   // set-ups 3 and 4

float ClampRust(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

FerroxGlossRustMaterial::FerroxGlossRustMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                                 AlphaBlendCache* blendCache, unsigned setupCount, void** setups)
    : ReflectiveMaterial(manager, chunkCache, blendCache, setupCount, setups) {}

FerroxGlossRustMaterial::~FerroxGlossRustMaterial() = default;

const PString* FerroxGlossRustMaterial::GetTypeName() const { return &TypeName(); }

// A null chunk, or one without the property, counts as unrusted with age 0.
float FerroxGlossRustMaterial::RustAgeOf(const GeometryChunk* chunk) {
  float age = 0.0f;
  if (!chunk || !chunk->GetChunkProperty(kFerroxRustAge, age)) return 0.0f;
  return age;
}

GeometryChunk* FerroxGlossRustMaterial::CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
                                                            uint32_t faceNormals, GeometryType type,
                                                            const GeometryChunkCreateHint* hint) const {
  GeometryChunk* chunk =
      ReflectiveMaterial::CreateGeometryChunk(vertices, primitives, indices, faceNormals, type, hint);
  if (!chunk) return nullptr;
  if (!(chunk->GetFlags() & GeometryChunk::kVertexPrivateCopy)) chunk->SetVertexDataShared(0, -3, false);
  // The property is added when the chunk is made, so an age can be stored on it later; it starts
  // at 0, the unrusted state.
  if (chunk->AddChunkProperty(kFerroxRustAge)) chunk->SetChunkProperty(kFerroxRustAge, 0.0f);
  return chunk;
}

void FerroxGlossRustMaterial::CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                         const LightArray* lights, const Matrix4* matrix) const {
  if (!chunk) return;
  // The product of both opacities decides: a material at 1.0 with a chunk at 0.5 gives 0.5 and
  // goes to the blend cache. If the chosen cache is null, the chunk is not queued at all.
  if (GetOpacity() * chunk->GetOpacity() < 1.0f) {
    if (blendCache_) blendCache_->Add(display, viewPort, this, chunk, lights, matrix);
  } else if (chunkCache_) {
    chunkCache_->Add(display, viewPort, this, chunk, lights, matrix);
  }
}

void FerroxGlossRustMaterial::ClearDisplayState(Display* display) const {
  OneTextureMaterial::ClearDisplayState(display);
  display->ClearTextureCombinerSetup(1);
  display->ClearTextureCombinerSetup(0);
}

// Drawing methods are const but have to swap colours for the time of a draw, hence the cast.
// Callers must restore the saved colour afterwards.
void FerroxGlossRustMaterial::SetAmbient(const Color& colour) const {
  const_cast<FerroxGlossRustMaterial*>(this)->SetAmbientColor(colour);
}

void FerroxGlossRustMaterial::SetSpecular(const Color& colour) const {
  const_cast<FerroxGlossRustMaterial*>(this)->SetSpecularColor(colour);
}

// Dims the highlights of chunks older than 0.5: age 0.75 gives a scale of 0.75, age 1.0 gives 0.5.
// Alpha is kept. The scale applies to the current colour, so the caller must restore the original
// before scaling for another chunk.
void FerroxGlossRustMaterial::ScaleSpecular(float rustAge) const {
  if (rustAge <= 0.5f) return;
  const float scale = 1.0f - (rustAge - 0.5f);
  const Color& s = GetDisplayMaterial().specular;
  SetSpecular(Color(s.r * scale, s.g * scale, s.b * scale, s.a));
}

void FerroxGlossRustMaterial::ApplySetups(Display* display, unsigned first) const {
  display->SetTextureCombinerSetup(combiners_[first]);
  display->SetTextureCombinerSetup(combiners_[first + 1]);
}

void FerroxGlossRustMaterial::SetGlossConstants(Display* display, float gloss) const {
  // All four channels carry the gloss value, so a combiner can read it as colour or as alpha. Both
  // stages get the same constant.
  const Color constant(gloss, gloss, gloss, gloss);
  display->SetTextureCombinerConstant(0, constant);
  display->SetTextureCombinerConstant(1, constant);
}

// Puts the lighting into the combiner constant: display ambient plus all light diffuse colours,
// clamped, then tinted with the material's ambient. For red, 0.2 ambient with lights of 0.5 and
// 0.6 makes 1.3, clamped to 1.0; a material ambient of 0.4 then gives 0.4. The ambient must be
// passed in, because the material's own is set to white while drawing.
void FerroxGlossRustMaterial::SetRustConstants(Display* display, const LightArray* lights, const Color& ambient,
                                               float rustAge) const {
  Color sum = display->GetAmbientColor();
  if (lights) {
    for (auto it = lights->Begin(); it != lights->End(); ++it) {
      // The array may hold null lights.
      if (!*it) continue;
      sum.r += (*it)->diffuse.r;
      sum.g += (*it)->diffuse.g;
      sum.b += (*it)->diffuse.b;
    }
  }
  // Alpha carries the rust strength, rising from 0 at age 0.5 to 1 at age 1.0; age 0.75 gives 0.5.
  // Younger chunks are held at 0.
  const Color rust(ClampRust(sum.r) * ambient.r, ClampRust(sum.g) * ambient.g, ClampRust(sum.b) * ambient.b,
                   std::max(0.0f, (rustAge - 0.5f) * 2.0f));
  display->SetTextureCombinerConstant(0, rust);
  display->SetTextureCombinerConstant(1, rust);
}

void FerroxGlossRustMaterial::PrepareReflection(Display* display, ViewPort* viewPort, const Matrix4* view,
                                                GeometryChunk* chunk, const Matrix4* matrix) const {
  // Without sphere or cube mapping, the reflection coordinates are written into the chunk for its
  // current world matrix, so this has to run before the draw. A cube map needs only a texture
  // matrix, taken from the view.
  if (!sphereMapping_ && !IsCubeMap()) {
    SetSphericalTexureCoordinates(chunk, matrix);
  } else if (viewPort && view && cubeMapping_ && IsCubeMap() && IsReflectionLoaded()) {
    SetReflectionMatrix(display, *view);
  }
}

// Undoes the reflection stage's generated coordinates and texture matrix, so that they don't carry
// over into the next drawing.
void FerroxGlossRustMaterial::EndReflection(Display* display) const {
  if (DisplayGenerates()) display->SetTextureCoordGen(kReflectionStage, DTEXGEN_NONE, 2);
  display->ResetTextureMatrix(kReflectionStage);
}

// A null index pointer means the whole chunk; first, count and primitive are then ignored.
void FerroxGlossRustMaterial::Draw(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                   VertexProgram* program, unsigned first, const uint16_t* indices, unsigned count,
                                   DPrimitive primitive) {
  if (indices)
    chunk->RenderPrimitives(display, viewPort, program, first, indices, count, primitive, true, 0);
  else
    chunk->RenderGeometry(display, viewPort, program, true, 0);
}

void FerroxGlossRustMaterial::DrawOne(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                      const LightArray* lights, const Matrix4* matrix, unsigned first,
                                      const uint16_t* indices, unsigned count, DPrimitive primitive) const {
  if (!display || !chunk || !reflection_.IsValid()) return;
  // Copied by value, since the setters below change the material these are read from.
  const Color savedAmbient = GetDisplayMaterial().ambient;
  const Color savedSpecular = GetDisplayMaterial().specular;
  SetAmbient(Color(1.0f, 1.0f, 1.0f, 1.0f));
  const float age = RustAgeOf(chunk);
  ScaleSpecular(age);

  VertexProgram* program = chunk->GetVertexProgram(0);
  OneTextureMaterial::SetDisplayState(display);
  // Selected once for either branch; the gloss and rust drawing both run with the reflection
  // texture on its stage.
  if (combinerCount_ > 0) reflection_->Select(kReflectionStage);
  const Matrix4* view = ViewOf(viewPort);
  SetLightingState(display, view, chunk, program, lights, matrix, GetOpacity() * chunk->GetOpacity(), false);
  if (matrix) display->SetWorldMatrix(*matrix);

  const float gloss = GlossOf(age, amount_);
  if (gloss > kGlossThreshold) {
    // Coordinates are generated only for chunks without a vertex program.
    ChangeTexGen(display, program == nullptr);
    if (combinerCount_ > 1) ApplySetups(display, kGlossSetups);
    SetGlossConstants(display, gloss);
    PrepareReflection(display, viewPort, view, chunk, matrix);
    Draw(display, viewPort, chunk, program, first, indices, count, primitive);
    EndReflection(display);
  } else {
    if (combinerCount_ > 3) ApplySetups(display, kRustSetups);
    // Uses the saved ambient, as the material's current one is white at this point.
    SetRustConstants(display, lights, savedAmbient, age);
    Draw(display, viewPort, chunk, program, first, indices, count, primitive);
  }

  // Display state is cleared on both branches before the colours go back, so the next material
  // starts without this one's combiners.
  ClearDisplayState(display);
  SetAmbient(savedAmbient);
  SetSpecular(savedSpecular);
}

void FerroxGlossRustMaterial::RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                          const LightArray* lights, const Matrix4* matrix, int) const {
  DrawOne(display, viewPort, chunk, lights, matrix, 0, nullptr, 0, DPRIM_TRIANGLE_LIST);
}

void FerroxGlossRustMaterial::RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                               const LightArray* lights, const Matrix4* matrix, unsigned first,
                                               const uint16_t* indices, unsigned count, DPrimitive primitive,
                                               int) const {
  DrawOne(display, viewPort, chunk, lights, matrix, first, indices, count, primitive);
}

// Draws a batch in two passes over the same arrays. The lights and matrices arrays may be null, as
// may single chunks; when present, both are indexed in step with chunks.
void FerroxGlossRustMaterial::RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks,
                                              const LightArray** lights, const Matrix4** matrices, unsigned count,
                                              int) const {
  if (!display || !chunks || !reflection_.IsValid()) return;
  const Color savedAmbient = GetDisplayMaterial().ambient;
  SetAmbient(Color(1.0f, 1.0f, 1.0f, 1.0f));
  OneTextureMaterial::SetDisplayState(display);
  if (combinerCount_ > 0) reflection_->Select(kReflectionStage);
  if (combinerCount_ > 1) ApplySetups(display, kGlossSetups);
  const Matrix4* view = ViewOf(viewPort);

  // The gloss pass. Coordinate generation follows whether a chunk has a vertex program, and is
  // switched only when that changes from one chunk to the next.
  bool first = true;
  // This start value alone can't force the first switch: a first chunk with a vertex program also
  // wants false, and ChangeTexGen would then never be called. The first flag covers that case.
  bool generation = false;
  for (unsigned i = 0; i < count; ++i) {
    GeometryChunk* chunk = chunks[i];
    if (!chunk) continue;
    const float gloss = GlossOf(RustAgeOf(chunk), amount_);
    // Exact opposite of the test in the rust pass, even for a NaN gloss, so each non-null chunk is
    // drawn in one pass and not in both.
    if (!(gloss > kGlossThreshold)) continue;
    const Matrix4* world = matrices ? matrices[i] : nullptr;
    VertexProgram* program = chunk->GetVertexProgram(0);
    const bool wants = program == nullptr;
    if (first || wants != generation) {
      ChangeTexGen(display, wants);
      generation = wants;
      first = false;
    }
    SetGlossConstants(display, gloss);
    SetLightingState(display, view, chunk, program, lights ? lights[i] : nullptr, world,
                     GetOpacity() * chunk->GetOpacity(), false);
    if (world) display->SetWorldMatrix(*world);
    PrepareReflection(display, viewPort, view, chunk, world);
    Draw(display, viewPort, chunk, program, 0, nullptr, 0, DPRIM_TRIANGLE_LIST);
  }
  // Called once after the last gloss chunk and before the rust set-ups, so the rust pass doesn't
  // inherit generated coordinates or a reflection matrix.
  EndReflection(display);
  if (combinerCount_ > 3) ApplySetups(display, kRustSetups);

  // The rust pass: every chunk the gloss pass left, young ones included, as a single chunk's
  // drawing would take them.
  for (unsigned i = 0; i < count; ++i) {
    GeometryChunk* chunk = chunks[i];
    if (!chunk) continue;
    const float age = RustAgeOf(chunk);
    if (GlossOf(age, amount_) > kGlossThreshold) continue;
    const Matrix4* world = matrices ? matrices[i] : nullptr;
    const LightArray* chunkLights = lights ? lights[i] : nullptr;
    // Saved and restored per chunk, because ScaleSpecular multiplies the current colour. Otherwise
    // two chunks of age 1.0 would be scaled by 0.5 and then by 0.25.
    const Color savedSpecular = GetDisplayMaterial().specular;
    ScaleSpecular(age);
    SetRustConstants(display, chunkLights, savedAmbient, age);
    VertexProgram* program = chunk->GetVertexProgram(0);
    SetLightingState(display, view, chunk, program, chunkLights, world, GetOpacity() * chunk->GetOpacity(), false);
    if (world) display->SetWorldMatrix(*world);
    Draw(display, viewPort, chunk, program, 0, nullptr, 0, DPRIM_TRIANGLE_LIST);
    SetSpecular(savedSpecular);
  }

  ClearDisplayState(display);
  SetAmbient(savedAmbient);
}

}  // namespace Brov
