/*
 * Draws geometry with a base texture and a bump map, lighting it through vertex and pixel
 * programs. The render entry points pack their arguments into a Piece, set the display state, run
 * the passes and clear the state again. The first pass lays down ambient light plus the strongest
 * directional light, and the second adds the strongest spot light by blending, if there is one.
 * Before each pass the light and camera are carried through the object transform and written into
 * program constants, so constants must be set before the chunk is drawn. The material holds its
 * own references to the programs.
 */
#include "FerroxBumpMaterial.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "brov/base/Matrix4.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/SharedTextureCollection.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureCombiner.h"
#include "brov/gfx/TextureCombinerManager.h"
#include "brov/gfx/VertexProgram.h"

namespace Brov {

namespace {

constexpr int kAmbientLight = 0;
constexpr float kDegreesToRadians = 0.017453292f;
// The specular threshold the pixel programs take in the specular register's alpha.
constexpr float kSpecularThreshold = 0.75f;

// Null is accepted here and in Drop, so a Programs set with empty members can be held and dropped
// without checks by the caller.
template <class P>
void Hold(P* p) {
  if (p) p->AddReference();
}
template <class P>
void Drop(P* p) {
  if (p) p->Release();
}

// The test for v > 0 comes first, so a NaN fails it and comes out as 0 instead of passing through.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// A null program is skipped, which lets the passes write their constants without testing each
// program first.
void SetLocal(VertexProgram* program, unsigned index, float x, float y, float z, float w) {
  const float values[4] = {x, y, z, w};
  if (program) program->SetLocalConstant(index, values);
}

void SetBumpRegister(TextureCombiner* program, unsigned index, float r, float g, float b, float a) {
  const float values[4] = {r, g, b, a};
  if (program) program->SetConstantRegister(index, values);
}

// A direction through the rotation part of a transform, normalised.
Vector3 Direction(const Vector3& d, const Matrix4& t) {
  // Vectors are rows here, so x takes elements 0, 4 and 8. Elements 12 to 14, the translation, are
  // left out because a direction has no position to move.
  Vector3 r(d.x * t.m[0] + d.y * t.m[4] + d.z * t.m[8], d.x * t.m[1] + d.y * t.m[5] + d.z * t.m[9],
            d.x * t.m[2] + d.y * t.m[6] + d.z * t.m[10]);
  const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  // Dividing by the length removes any scale in the transform: (0, 0, 1) through a uniform scale
  // of 2 gives (0, 0, 2) and returns as (0, 0, 1). A zero vector stays zero, as dividing it would
  // give NaN.
  if (length > 0.0f) r = Vector3(r.x / length, r.y / length, r.z / length);
  return r;
}

// A point through a transform, divided by its w.
Vector3 ObjectPoint(const Vector3& p, const Matrix4& t) {
  const Vector3 r = p * t;
  const float w = p.x * t.m[3] + p.y * t.m[7] + p.z * t.m[11] + t.m[15];
  // With r = (4, 2, 6) and w = 2 the result is (2, 1, 3). A w of 1 needs no division, and a w of 0
  // returns r undivided so that no infinities reach the program constants.
  return w != 0.0f && w != 1.0f ? Vector3(r.x / w, r.y / w, r.z / w) : r;
}

}  // namespace

const PString FerroxBumpMaterial::TYPE_NAME("tbumptex");

FerroxBumpMaterial::FerroxBumpMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                       AlphaMaskCache* maskCache, AlphaBlendCache* blendCache,
                                       const Programs& programs)
    : OneTextureMaterial(manager, chunkCache, maskCache, blendCache), programs_(programs) {
  // The struct copy takes bare pointers, so the material adds references of its own. These keep
  // the programs alive after the owner of the passed set releases its references, and the
  // destructor must drop exactly this set.
  HoldPrograms(programs_);
  if (manager && manager->GetTextureManager()) SharedTextureCollection::GetTexture(0, manager->GetTextureManager(), bump_);
}

FerroxBumpMaterial::~FerroxBumpMaterial() {
  bump_.Assign(nullptr);
  DropPrograms(programs_);
}

void FerroxBumpMaterial::HoldPrograms(const Programs& programs) {
  Hold(programs.parallelVertex);
  Hold(programs.parallelPixel);
  Hold(programs.spotVertex);
  Hold(programs.spotPixel);
}

void FerroxBumpMaterial::DropPrograms(const Programs& programs) {
  Drop(programs.parallelVertex);
  Drop(programs.parallelPixel);
  Drop(programs.spotVertex);
  Drop(programs.spotPixel);
}

// Turns an empty slot into a null pointer, so callers can compare or return the result without
// dereferencing an invalid reference.
Texture* FerroxBumpMaterial::InSlot(AutoReference<Texture>& slot) { return slot.IsValid() ? &*slot : nullptr; }

// The stage is set either way. Leaving it alone for an empty slot would keep whatever texture an
// earlier draw had put there.
void FerroxBumpMaterial::SelectOrDisable(Display* display, AutoReference<Texture>& slot, int stage) {
  if (slot.IsValid())
    slot->Select(stage);
  else
    display->DisableTextureStage(stage);
}

// Shared end of both bump SetTexture routes. An invalid texture is refused before anything
// changes, so the slot keeps its old texture and definition. A null name means that the texture's
// own name goes into the definition.
Material::Result FerroxBumpMaterial::StoreTexture(int type, AutoReference<Texture>& slot,
                                                  const AutoReference<Texture>& texture, const PString* name,
                                                  float value) {
  if (!texture.IsValid()) return RES_TEX_NOT_FOUND;
  slot = texture;
  slot->SetResourcePriority(GetResourcePriority());
  SetTextureDefinition(type, name ? *name : slot->GetName(), value);
  alphaKind_ = -1;
  return RES_OK;
}

// Looks the texture up by name, then stores it through the overload above. The requested name is
// recorded rather than the one the texture carries, and a lookup that yields nothing ends as
// RES_TEX_NOT_FOUND with the slot untouched.
Material::Result FerroxBumpMaterial::StoreTexture(int type, AutoReference<Texture>& slot,
                                                  const ResourceDatabase* database, const PString& name,
                                                  float value) {
  AutoReference<Texture> found;
  found.Attach(FindTexture(database, name));
  return StoreTexture(type, slot, found, &name, value);
}

Material* FerroxBumpMaterial::Clone() const {
  // The predicate tells CloneAs which materials count as this class; the static_cast relies on the
  // result being one. The bump reference is then copied separately, so both materials share one
  // texture object.
  auto* copy = static_cast<FerroxBumpMaterial*>(
      CloneAs(TYPE_NAME, [](const Material& m) { return dynamic_cast<const FerroxBumpMaterial*>(&m) != nullptr; }));
  if (copy) copy->bump_ = bump_;
  return copy;
}

bool FerroxBumpMaterial::IsEqual(const Material& other) const {
  const auto* same = dynamic_cast<const FerroxBumpMaterial*>(&other);
  // dynamic_cast also accepts derived classes, so the typeid test is needed to keep a base object
  // from comparing equal to a derived one.
  if (!same || typeid(*same) != typeid(*this)) return false;
  // Bump maps match by object, not by name or content: two textures loaded separately from the
  // same image count as different, while two empty slots count as equal.
  return InSlot(bump_) == InSlot(same->bump_) && Equals(*same);
}

const PString* FerroxBumpMaterial::GetTypeName() const { return &TYPE_NAME; }

void FerroxBumpMaterial::Activate(float value) {
  if (bump_.IsValid()) bump_->Refresh();
  OneTextureMaterial::Activate(value);
}

// Works on a copy of the hint because the caller's is const and must not change. With no hint, the
// flags are made from the type alone and the chunk gets none of the dynamic settings below.
GeometryChunk* FerroxBumpMaterial::CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
                                                       uint32_t faceNormals, GeometryType type,
                                                       const GeometryChunkCreateHint* hint) const {
  GeometryChunkCreateHint adjusted;
  bool processorSkinned = false;
  if (hint) {
    adjusted = *hint;
    // The option bits are read and changed only when the hint marks them valid; otherwise
    // processorSkinned stays false, whatever the bits hold.
    if (adjusted.validity & GeometryChunkCreateHint::kOptionsValid) {
      // Bump chunks are lit by their programs, never by vertex colours; weighted ones are
      // skinned on the processor, as the programs take no bone matrices.
      adjusted.options = static_cast<uint8_t>(adjusted.options & ~GeometryChunkCreateHint::kVertexColours);
      if (adjusted.options & GeometryChunkCreateHint::kSkinned) {
        adjusted.options |= GeometryChunkCreateHint::kProcessorSkinning;
        processorSkinned = true;
      }
    }
  }
  const GeometryChunkCreateHint* used = hint ? &adjusted : nullptr;
  GeometryChunk* chunk = new GeometryChunkTemplate<PackedVertexPNTA, GeometryChunkSingleStream>(
      vertices, primitives, indices, faceNormals, MakeGeometryChunkFlags(type, used));
  const int usage = hint ? hint->vertexUsage : 0;
  // Usage 1 asks for dynamic vertices outright. Processor skinning rewrites vertices, so it turns
  // any other non-zero usage dynamic too: usage 2 becomes dynamic when skinned and stays as it was
  // when not. Usage 0, or no hint, leaves the chunk alone even if skinned.
  if (usage == 1 || (usage != 0 && processorSkinned)) chunk->SetVertexDataDynamic(0, -2, true);
  // Sharing is switched off because skinned vertices belong to one pose; two users of the same
  // data would overwrite each other's results.
  if (processorSkinned) chunk->SetVertexDataShared(0, 0, false);
  if (hint && hint->indexUsage == 1) chunk->SetIndexDataDynamic();
  return chunk;
}

const Texture* FerroxBumpMaterial::GetTexture(int type) const {
  // Null means that no bump map is set. The other texture types are left to the base class.
  if (type == kBumpTexture) return InSlot(bump_);
  return OneTextureMaterial::GetTexture(type);
}

Texture* FerroxBumpMaterial::GetTexture(int type) {
  if (type == kBumpTexture) return InSlot(bump_);
  return OneTextureMaterial::GetTexture(type);
}

Material::Result FerroxBumpMaterial::SetTexture(int type, const AutoReference<Texture>& texture, float value) {
  if (type != kBumpTexture) return OneTextureMaterial::SetTexture(type, texture, value);
  return StoreTexture(kBumpTexture, bump_, texture, nullptr, value);
}

Material::Result FerroxBumpMaterial::SetTexture(int type, const ResourceDatabase* database, const PString& name,
                                                float value) {
  if (type != kBumpTexture) return OneTextureMaterial::SetTexture(type, database, name, value);
  return StoreTexture(kBumpTexture, bump_, database, name, value);
}

Material::Result FerroxBumpMaterial::IsLoaded() const {
  // Both textures count: a material without a bump map reports RES_NOT_LOADED even when its base
  // texture is ready.
  if (!bump_.IsValid() || !bump_->IsValid()) return RES_NOT_LOADED;
  return OneTextureMaterial::IsLoaded();
}

void FerroxBumpMaterial::SetDisplayState(Display* display) const {
  // Stage 1 belongs to the bump map, and ClearDisplayState disables the same stage, so the two
  // must stay in step if the stage ever changes.
  SelectOrDisable(display, bump_, 1);
  OneTextureMaterial::SetDisplayState(display);
}

void FerroxBumpMaterial::ClearDisplayState(Display* display) const {
  display->DisableTextureStage(1);
  OneTextureMaterial::ClearDisplayState(display);
}

// ---- Drawing

const DisplayLight* FerroxBumpMaterial::Strongest(const LightArray* lights, int kind) {
  if (!lights) return nullptr;
  // Null means no light of the wanted kind. Testing best as well as the sum lets a black light win
  // when it is the sole candidate.
  const DisplayLight* best = nullptr;
  float bestSum = 0.0f;
  for (auto it = lights->Begin(); it != lights->End(); ++it) {
    const DisplayLight* light = *it;
    if (!light || static_cast<int>(light->type) != kind) continue;
    // Strength is the plain sum of the diffuse channels: (0.9, 0, 0) gives 0.9 and loses to (0.4,
    // 0.4, 0.4) with 1.2. On a tie the earlier light stays, since the comparison is strict.
    const float sum = light->diffuse.r + light->diffuse.g + light->diffuse.b;
    if (!best || sum > bestSum) {
      best = light;
      bestSum = sum;
    }
  }
  return best;
}

Matrix4 FerroxBumpMaterial::ObjectTransform(ViewPort* viewPort, const Matrix4* matrix) {
  Matrix4 t;
  // A null matrix stands for the identity, so the piece is taken as having no transform of its
  // own.
  if (matrix)
    t = *matrix;
  else
    t.SetIdentity();
  t.Invert();
  if (const Matrix4* view = GetViewTransformOf(viewPort)) t *= *view;
  return t;
}

namespace {

// The camera's position in world space: the origin of its view transform's inverse.
Vector3 CameraInWorld(ViewPort* viewPort) {
  const Matrix4* view = Material::GetViewTransformOf(viewPort);
  // Without a view transform the camera is taken to sit at the world origin.
  if (!view) return Vector3(0.0f, 0.0f, 0.0f);
  Matrix4 inverse = *view;
  inverse.Invert();
  return ObjectPoint(Vector3(0.0f, 0.0f, 0.0f), inverse);
}

}  // namespace

// Fills the constants for the first pass. One walk over the lights both adds up the ambient colour
// and finds the strongest directional light. Vertex constant 7 gets the light direction and 13 the
// camera; pixel register 0 gets diffuse, 1 ambient, and the pass's specular register the specular
// colour.
void FerroxBumpMaterial::SetAmbientConstants(Display* display, ViewPort* viewPort, const Piece& piece,
                                             const Pass& pass, const Color& specular) const {
  const DisplayMaterial& colours = GetDisplayMaterial();
  // The sum starts from the display's own ambient colour, so a piece with a null light list still
  // receives that much light.
  Color sum = display->GetAmbientColor();
  const DisplayLight* parallel = nullptr;
  float parallelSum = 0.0f;
  if (piece.lights) {
    for (auto it = piece.lights->Begin(); it != piece.lights->End(); ++it) {
      const DisplayLight* light = *it;
      if (!light) continue;
      const int kind = static_cast<int>(light->type);
      // Spot lights are passed over completely, so their ambient colour does not enter the sum.
      if (kind != kAmbientLight && kind != DLIGHT_DIRECTIONAL) continue;
      sum.r += light->ambient.r;
      sum.g += light->ambient.g;
      sum.b += light->ambient.b;
      const float strength = light->diffuse.r + light->diffuse.g + light->diffuse.b;
      // Every directional light has already given its ambient share above; just the strongest one
      // also gives diffuse and specular. The rule is the same as in Strongest, with the first
      // light winning a tie.
      if (kind == DLIGHT_DIRECTIONAL && (!parallel || strength > parallelSum)) {
        parallel = light;
        parallelSum = strength;
      }
    }
  }
  // A null matrix leaves the display's world matrix as it was, so the piece is drawn with the one
  // set last.
  if (piece.matrix) display->SetWorldMatrix(*piece.matrix);
  if (parallel) {
    const Matrix4 toObject = ObjectTransform(viewPort, piece.matrix);
    const Vector3* direction = parallel->GetLightDirection();
    // A light that gives no direction is treated as pointing along +z.
    const Vector3 d = Direction(direction ? *direction : Vector3(0.0f, 0.0f, 1.0f), toObject);
    const Vector3 camera = ObjectPoint(CameraInWorld(viewPort), toObject);
    SetLocal(pass.vertex, 7, d.x, d.y, d.z, 0.0f);
    SetLocal(pass.vertex, 13, camera.x, camera.y, camera.z, 1.0f);
    SetBumpRegister(pass.pixel, 0, parallel->diffuse.r * colours.diffuse.r, parallel->diffuse.g * colours.diffuse.g,
                    parallel->diffuse.b * colours.diffuse.b, colours.diffuse.a);
    SetBumpRegister(pass.pixel, pass.specularRegister, parallel->specular.r * specular.r,
                    parallel->specular.g * specular.g, parallel->specular.b * specular.b, kSpecularThreshold);
  } else {
    // Zeros are written instead of skipping the calls, because constants keep their values between
    // draws and the light of the previous piece would otherwise show on this one.
    SetLocal(pass.vertex, 7, 0.0f, 0.0f, 0.0f, 0.0f);
    SetLocal(pass.vertex, 13, 0.0f, 0.0f, 0.0f, 0.0f);
    SetBumpRegister(pass.pixel, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetBumpRegister(pass.pixel, pass.specularRegister, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  // Emissive is added after the ambient product and the result is clamped: a sum of 0.8 with
  // ambient 1.0 and emissive 0.5 gives 1.3, stored as 1.
  SetBumpRegister(pass.pixel, 1, Clamp01(sum.r * colours.ambient.r + colours.emissive.r),
                  Clamp01(sum.g * colours.ambient.g + colours.emissive.g),
                  Clamp01(sum.b * colours.ambient.b + colours.emissive.b), 1.0f);
}

void FerroxBumpMaterial::SetSpotConstants(Display* display, ViewPort* viewPort, const Piece& piece,
                                          const DisplayLight& light, const Pass& pass, const Color& specular) const {
  const DisplayMaterial& colours = GetDisplayMaterial();
  // Set again although the first pass did so too: in RenderNumChunks the other chunks' first
  // passes run in between and leave their own matrices behind.
  if (piece.matrix) display->SetWorldMatrix(*piece.matrix);
  const Matrix4 toObject = ObjectTransform(viewPort, piece.matrix);
  const Vector3* direction = light.GetLightDirection();
  const Vector3* position = light.GetLightPosition();
  const Vector3 d = Direction(direction ? *direction : Vector3(0.0f, 0.0f, 1.0f), toObject);
  const Vector3 camera = ObjectPoint(CameraInWorld(viewPort), toObject);
  const Vector3 p = ObjectPoint(position ? *position : Vector3(0.0f, 0.0f, 0.0f), toObject);
  SetLocal(pass.vertex, 7, d.x, d.y, d.z, 0.0f);
  SetLocal(pass.vertex, 13, camera.x, camera.y, camera.z, 1.0f);
  SetLocal(pass.vertex, 5, p.x, p.y, p.z, 1.0f);
  // Takes the cone as a cosine, so a program can test it against a dot product without an inverse
  // function. A cut-off of 60 degrees is about 1.0472 radians and gives 0.5; a range of 50 gives
  // 0.02.
  SetLocal(pass.vertex, 6, std::cos(light.spotCutOff * kDegreesToRadians), 1.0f / light.range, 0.0f, 0.0f);
  SetBumpRegister(pass.pixel, 0, light.diffuse.r * colours.diffuse.r, light.diffuse.g * colours.diffuse.g,
                  light.diffuse.b * colours.diffuse.b, colours.diffuse.a);
  // Ambient is black in this pass because the first pass has already laid it down; with blending
  // on, it would be counted twice.
  SetBumpRegister(pass.pixel, 1, 0.0f, 0.0f, 0.0f, 1.0f);
  SetBumpRegister(pass.pixel, pass.specularRegister, light.specular.r * specular.r, light.specular.g * specular.g,
                  light.specular.b * specular.b, kSpecularThreshold);
}

// Binds the pixel program around the draw, while the vertex program goes to the chunk as an
// argument. Constants must have been set by then. With indices just the given primitives are
// drawn, without them the whole chunk.
void FerroxBumpMaterial::DrawWith(Display* display, ViewPort* viewPort, const Piece& piece, const Pass& pass) {
  if (!piece.chunk) return;
  TextureCombinerManager* combiners = display->GetTextureCombinerManager();
  if (combiners && pass.pixel) combiners->Bind(pass.pixel);
  if (piece.indices)
    piece.chunk->RenderPrimitives(display, viewPort, pass.vertex, piece.indexCount, piece.indices,
                                  piece.primitiveCount, piece.primitive, true, 0);
  else
    piece.chunk->RenderGeometry(display, viewPort, pass.vertex, true, 0);
  // Unbinds under the same condition as the bind, so the two stay paired and later draws do not
  // inherit this pixel program.
  if (combiners && pass.pixel) combiners->Unbind();
}

// The two flags let a caller run both passes together or each on its own. The 2 in each Pass is
// the pixel register that receives the specular colour.
void FerroxBumpMaterial::DrawBumpPasses(Display* display, ViewPort* viewPort, const Piece& piece, bool ambient,
                                        bool spot) const {
  const Color& specular = GetDisplayMaterial().specular;
  // This pass runs even when the piece has no lights, because it also lays down the surface that
  // the spot pass adds to.
  if (ambient) {
    const Pass pass{programs_.parallelVertex, programs_.parallelPixel, 2};
    SetAmbientConstants(display, viewPort, piece, pass, specular);
    DrawWith(display, viewPort, piece, pass);
  }
  const DisplayLight* light = spot ? Strongest(piece.lights, DLIGHT_SPOT) : nullptr;
  // With no spot light there is nothing to add, so the blend state is never touched.
  if (!light) return;
  const Pass pass{programs_.spotVertex, programs_.spotPixel, 2};
  DrawSpotPass(display, viewPort, piece, *light, pass, specular, Src::SrcAlpha);
}

void FerroxBumpMaterial::DrawSpotPass(Display* display, ViewPort* viewPort, const Piece& piece,
                                      const DisplayLight& light, const Pass& pass, const Color& specular,
                                      Src::Factor source) const {
  const DisplayState& state = display->GetState();
  // The three values are copied out before the setters run, since state is a reference and may
  // show the new values afterwards.
  const bool blendOn = state.blendOn;
  const Src::Factor oldSource = state.blendSource;
  const Dst::Factor oldDestination = state.blendDestination;
  display->SetAlphaBlendMode(true);
  // A destination factor of One keeps what is already drawn: 0.3 in the frame plus a source of 0.5
  // at alpha 0.4 gives 0.3 + 0.2 = 0.5.
  display->SetAlphaBlendFunction(source, Dst::One);
  SetSpotConstants(display, viewPort, piece, light, pass, specular);
  DrawWith(display, viewPort, piece, pass);
  display->SetAlphaBlendMode(blendOn);
  display->SetAlphaBlendFunction(oldSource, oldDestination);
}

void FerroxBumpMaterial::DrawPiece(Display* display, ViewPort* viewPort, const Piece& piece) const {
  DrawBumpPasses(display, viewPort, piece, true, true);
}

void FerroxBumpMaterial::DrawAlone(Display* display, ViewPort* viewPort, const Piece& piece) const {
  // Tested before SetDisplayState, so an early return cannot leave the texture stages set.
  if (!display || !viewPort || !piece.chunk) return;
  SetDisplayState(display);
  DrawPiece(display, viewPort, piece);
  ClearDisplayState(display);
}

void FerroxBumpMaterial::RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                     const LightArray* lights, const Matrix4* matrix, int) const {
  Piece piece;
  piece.chunk = chunk;
  piece.lights = lights;
  piece.matrix = matrix;
  DrawAlone(display, viewPort, piece);
}

void FerroxBumpMaterial::RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                          const LightArray* lights, const Matrix4* matrix, unsigned first,
                                          const uint16_t* indices, unsigned count, DPrimitive primitive, int) const {
  Piece piece;
  piece.chunk = chunk;
  piece.lights = lights;
  piece.matrix = matrix;
  // The argument first travels as the index count and count as the primitive count; DrawWith hands
  // both to the chunk in that sense.
  piece.indexCount = first;
  piece.indices = indices;
  piece.primitiveCount = count;
  piece.primitive = primitive;
  DrawAlone(display, viewPort, piece);
}

void FerroxBumpMaterial::RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks,
                                         const LightArray** lights, const Matrix4** matrices, unsigned count,
                                         int) const {
  if (!display || !viewPort || !chunks) return;
  // The light and matrix arrays may be null as a whole or hold null entries; both cases reach the
  // passes as a null pointer.
  auto pieceAt = [&](unsigned i) {
    Piece piece;
    piece.chunk = chunks[i];
    piece.lights = lights ? lights[i] : nullptr;
    piece.matrix = matrices ? matrices[i] : nullptr;
    return piece;
  };
  SetDisplayState(display);
  // All first passes come before any spot pass. For two chunks the order is ambient 0, ambient 1,
  // spot 0, spot 1, so the blended light goes over surfaces already laid down, and the programs
  // change between groups rather than at every chunk.
  for (unsigned i = 0; i < count; ++i)
    if (chunks[i]) DrawBumpPasses(display, viewPort, pieceAt(i), true, false);
  for (unsigned i = 0; i < count; ++i)
    if (chunks[i]) DrawBumpPasses(display, viewPort, pieceAt(i), false, true);
  ClearDisplayState(display);
}

}  // namespace Brov
