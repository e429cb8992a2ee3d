/*
 * Draws a diffuse texture with a reflection on stage 1, taken from a cube map or a sphere map. The
 * reflection's coordinates come from the chunk's vertex program, from generation by the display
 * or, where the display has no sphere mapping, from values written into the chunk on the
 * processor. Drawing sets the one-texture state, adds the reflection, and then lights and renders
 * the chunk before everything is undone. While the reflection is absent or not loaded, the
 * combiners for it are left out and the one-texture state stands alone.
 */
#include "brov/gfx/ReflectiveMaterial.h"

#include <string>
#include <typeinfo>

#include "MaterialChunkBuilder.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/SharedTextureCollection.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureManager.h"

namespace Brov {

namespace {
const PString& ReflectiveTypeName() {
  // Built at first use, so it does not depend on the order in which static objects of different
  // source files are set up.
  static const PString name("reflect");
  return name;
}
constexpr uint32_t kReflectionStage = 1;
}  // namespace

// The base gets no mask cache, which is why CacheChunk is replaced below. The combiner array is
// only pointed to, not copied or freed, so it must outlive the material and its clones.
ReflectiveMaterial::ReflectiveMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                       AlphaBlendCache* blendCache, unsigned combinerCount, void** combiners)
    : OneTextureMaterial(manager, chunkCache, nullptr, blendCache),
      combinerCount_(combinerCount),
      combiners_(combiners) {
  if (manager && manager->GetTextureManager())
    SharedTextureCollection::GetTexture(0, manager->GetTextureManager(), reflection_);
  // The capabilities are read once, here, and later decide the vertex layout, the program and the
  // source of the coordinates.
  if (Display* display = GetKernelDisplay()) {
    sphereMapping_ = display->HasCapability(Display::D_SPHERE_MAPPING);
    cubeMapping_ = display->HasCapability(Display::D_CUBE_MAPPING);
  }
  // Changes axes for the reflection lookup. Taken as a row vector, (x, y, z) becomes (-x, z, -y),
  // so (1, 2, 3) turns into (-1, 3, -2).
  for (float& v : reflectionMatrix_.m) v = 0.0f;
  reflectionMatrix_.m[0] = -1.0f;  // row 0: (-1, 0, 0, 0)
  reflectionMatrix_.m[6] = -1.0f;  // row 1: (0, 0, -1, 0)
  reflectionMatrix_.m[9] = 1.0f;   // row 2: (0, 1, 0, 0)
  reflectionMatrix_.m[15] = 1.0f;  // row 3: (0, 0, 0, 1)
}

ReflectiveMaterial::~ReflectiveMaterial() { reflection_.Assign(nullptr); }

void ReflectiveMaterial::InitInstance(ReflectiveMaterial& target) const {
  target.reflection_ = reflection_;
  target.amount_ = amount_;
  target.combinerCount_ = combinerCount_;
  target.combiners_ = combiners_;
  target.sphereMapping_ = sphereMapping_;
  target.cubeMapping_ = cubeMapping_;
  target.reflectionMatrix_ = reflectionMatrix_;
  // Calls the Material step directly, so the diffuse texture has to be copied by hand afterwards.
  // Both textures and the combiner array are shared with the target, not duplicated.
  Material::InitInstance(target);
  target.texture_ = texture_;
}

bool ReflectiveMaterial::Equals(const ReflectiveMaterial& other) const {
  const Texture* mine = reflection_.IsValid() ? &*reflection_ : nullptr;
  const Texture* theirs = other.reflection_.IsValid() ? &*other.reflection_ : nullptr;
  // The counts must match before the loop below, which indexes both arrays with this material's
  // count.
  if (mine != theirs || amount_ != other.amount_ || combinerCount_ != other.combinerCount_) return false;
  // Compares the set-ups one by one, since two materials may point to different arrays that hold
  // the same entries.
  for (unsigned i = 0; i < combinerCount_; ++i)
    if (combiners_[i] != other.combiners_[i]) return false;
  return OneTextureMaterial::Equals(static_cast<const OneTextureMaterial&>(other));
}

Material* ReflectiveMaterial::Clone() const {
  Material* made = CreateInstance(*GetTypeName(), GetMaterialManager());
  auto* copy = dynamic_cast<ReflectiveMaterial*>(made);
  // A created object of the wrong type is released here, and the caller gets null.
  if (!copy) {
    if (made) made->Release();
    return nullptr;
  }
  InitInstance(*copy);
  return copy;
}

bool ReflectiveMaterial::IsEqual(const Material& other) const {
  const auto* same = dynamic_cast<const ReflectiveMaterial*>(&other);
  return same && typeid(*same) == typeid(*this) && Equals(*same);
}

void ReflectiveMaterial::SetResourcePriority(float priority) const {
  OneTextureMaterial::SetResourcePriority(priority);
  if (reflection_.IsValid()) reflection_->SetResourcePriority(priority);
}

const PString* ReflectiveMaterial::GetTypeName() const { return &ReflectiveTypeName(); }

void ReflectiveMaterial::Activate(float value) {
  if (reflection_.IsValid()) reflection_->Refresh();
  OneTextureMaterial::Activate(value);
}

// A missing reflection counts as not being a cube map, so it follows the sphere map choices.
bool ReflectiveMaterial::IsCubeMap() const { return reflection_.IsValid() && reflection_->GetDimension() == 1; }

bool ReflectiveMaterial::IsReflectionLoaded() const { return reflection_.IsValid() && reflection_->IsValid(); }

// Only the capability that fits the current kind of map counts: sphere mapping does not help a
// cube map.
bool ReflectiveMaterial::DisplayGenerates() const { return IsCubeMap() ? cubeMapping_ : sphereMapping_; }

GeometryChunk* ReflectiveMaterial::CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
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
  // The kind of map is read now and shapes the chunk's layout and program, so the reflection
  // texture should be set before chunks are made. A chunk made earlier keeps what was chosen then.
  const bool cube = IsCubeMap();
  if (!MaterialChunkBuilder::UsesProgram(display, hint)) {
    // Without sphere mapping the chunk needs a second set of texture coordinates, the one that
    // SetSphericalTexureCoordinates fills in.
    if (sphereMapping_)
      r.layout = colours ? "PCNT" : "PNT";
    else
      r.layout = colours ? "PCTT" : "PNTT";
  } else {
    const int weights = hint->weights;
    if (weights < 1 || weights > 4) return nullptr;
    r.maxConstants = 3 * hint->bones + 20;
    const bool hardware = sphereMapping_ || (cube && cubeMapping_);
    if (options & GeometryChunkCreateHint::kFloatWeights) {
      // Three float weights with vertex colours give "PW3ICT" when the display can generate the
      // coordinates and "PW3ICTT" when it cannot.
      r.layout = "PW" + std::to_string(weights) + (colours ? "IC" : "IN") + (hardware ? "T" : "TT");
    } else if (hardware) {
      r.layout = colours ? "PWb4ICNT" : "PWb4INT";
    } else {
      r.layout = colours ? "PWb4ICTT" : "PWb4INTT";
    }
    // The suffix picks a program for the map and the display. Two weights and a cube map on a
    // display with cube mapping give "anim2", then the lighting part, then "Tex1cube2"; without
    // cube mapping the name ends in "Tex2".
    const char* suffix = cube ? (cubeMapping_ ? "Tex1cube2" : "Tex2") : (sphereMapping_ ? "Tex1sphere2" : "Tex2");
    r.program = "anim" + std::to_string(weights) + MaterialChunkBuilder::LightingPart(options) + suffix;
  }
  return MaterialChunkBuilder::Build(display, r);
}

Material::Result ReflectiveMaterial::DuplicateTexture(int type) {
  if (type != TT_REFLECT) return OneTextureMaterial::DuplicateTexture(type);
  if (!reflection_.IsValid()) return RES_TEX_NOT_FOUND;
  reflection_.Attach(reflection_->Duplicate());
  return RES_OK;
}

const Texture* ReflectiveMaterial::GetTexture(int type) const {
  if (type != TT_REFLECT) return OneTextureMaterial::GetTexture(type);
  return reflection_.IsValid() ? &*reflection_ : nullptr;
}

Texture* ReflectiveMaterial::GetTexture(int type) {
  if (type != TT_REFLECT) return OneTextureMaterial::GetTexture(type);
  return reflection_.IsValid() ? &*reflection_ : nullptr;
}

Material::Result ReflectiveMaterial::SetTexture(int type, const AutoReference<Texture>& texture, float value) {
  if (type != TT_REFLECT) return OneTextureMaterial::SetTexture(type, texture, value);
  if (!texture.IsValid()) return RES_TEX_NOT_FOUND;
  reflection_ = texture;
  reflection_->SetResourcePriority(GetResourcePriority());
  // For a reflection the value is its strength. SetReflectiveState later hands it to the combiners
  // as their constant.
  amount_ = value;
  SetTextureDefinition(TT_REFLECT, reflection_->GetName(), value);
  return RES_OK;
}

Material::Result ReflectiveMaterial::SetTexture(int type, const ResourceDatabase* database, const PString& name,
                                                float value) {
  if (type != TT_REFLECT) return OneTextureMaterial::SetTexture(type, database, name, value);
  Texture* found = FindTexture(database, name);
  // The lookup is tested before anything is replaced, so a failure keeps the old reflection and
  // its strength.
  if (!found) return RES_TEX_NOT_FOUND;
  reflection_.Attach(found);
  reflection_->SetResourcePriority(GetResourcePriority());
  amount_ = value;
  SetTextureDefinition(TT_REFLECT, name, value);
  return RES_OK;
}

Material::Result ReflectiveMaterial::IsLoaded() const {
  // A material with no reflection can still count as loaded, but one that is set and not ready
  // holds the whole material back. The diffuse texture is judged after that.
  if (reflection_.IsValid() && !reflection_->IsValid()) return RES_NOT_LOADED;
  return OneTextureMaterial::IsLoaded();
}

// Turning generation off needs no check of map or capability. Turning it on does nothing when the
// display cannot generate for this kind of map; a cube map uses three coordinates and a sphere map
// two.
void ReflectiveMaterial::ChangeTexGen(Display* display, bool on) const {
  if (!display) return;
  if (!on) {
    display->SetTextureCoordGen(kReflectionStage, DTEXGEN_NONE, 2);
  } else if (IsCubeMap()) {
    if (cubeMapping_) display->SetTextureCoordGen(kReflectionStage, DTEXGEN_REFLECTION_MAP, 3);
  } else if (sphereMapping_) {
    display->SetTextureCoordGen(kReflectionStage, DTEXGEN_SPHERE_MAP, 2);
  }
}

void ReflectiveMaterial::SetReflectiveState(Display* display, bool generation) const {
  SetDisplayState(display);
  // With fewer than two combiner set-ups or no reflection, only the one-texture state applied
  // above remains.
  if (combinerCount_ <= 1 || !reflection_.IsValid()) return;
  reflection_->Select(kReflectionStage);
  // A reflection that has been selected but is not loaded gets no generation and no combiners, so
  // the chunk is drawn without it.
  if (!reflection_->IsValid()) return;
  // Callers pass false when a vertex program supplies the coordinates.
  if (generation) ChangeTexGen(display, true);
  // All four channels carry the strength, so 0.3 gives (0.3, 0.3, 0.3, 0.3) for each stage's
  // combiner.
  const Color constant(amount_, amount_, amount_, amount_);
  for (unsigned i = 0; i < combinerCount_; ++i) {
    display->SetTextureCombinerConstant(static_cast<int>(i), constant);
    display->SetTextureCombinerSetup(combiners_[i]);
  }
}

void ReflectiveMaterial::ClearDisplayState(Display* display) const {
  // Clears from the highest stage down. The test lowers the unsigned index before the body runs,
  // so a count of 2 visits 1 and then 0, and a count of 0 visits nothing.
  for (unsigned i = combinerCount_; i-- > 0;) display->ClearTextureCombinerSetup(static_cast<int>(i));
  // Uses the same conditions under which generation can have been turned on, and is harmless to
  // repeat if it was not.
  if (IsReflectionLoaded() && DisplayGenerates()) display->SetTextureCoordGen(kReflectionStage, DTEXGEN_NONE, 2);
  display->SetCullMode(DCULL_BACK);
  // The blend state goes back as the one-texture step found it, so that what is drawn next is
  // not blended by this material's settings.
  if (!IsBlendingOff()) {
    display->SetAlphaBlendMode(savedBlendOn_);
    display->SetAlphaBlendFunction(savedSource_, savedDestination_);
  }
}

void ReflectiveMaterial::Bind(Display* display, ViewPort*, unsigned pass) {
  // No chunk is known at this point, so coordinate generation is left off.
  if (display && pass == 0) SetReflectiveState(display, false);
}

void ReflectiveMaterial::Unbind(Display* display, ViewPort*, unsigned pass) {
  if (display && pass == 0) ClearDisplayState(display);
}

void ReflectiveMaterial::CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                    const LightArray* lights, const Matrix4* matrix) const {
  if (!chunk) return;
  ReadAlphaKind();
  // Differs from the base in having no mask branch. The mask cache is null for this class, so the
  // base version would drop chunks of alpha kind 2; here they go to the plain cache.
  if (alphaKind_ == 1 || GetOpacity() * chunk->GetOpacity() < 1.0f) {
    if (blendCache_) blendCache_->Add(display, viewPort, this, chunk, lights, matrix);
  } else if (chunkCache_) {
    chunkCache_->Add(display, viewPort, this, chunk, lights, matrix);
  }
}

// Works out sphere map coordinates on the processor from the vertex normals, for displays that
// cannot generate them. It overwrites the chunk's second coordinate set, and needs to run again
// whenever the matrix changes.
void ReflectiveMaterial::SetSphericalTexureCoordinates(GeometryChunk* chunk, const Matrix4* m) {
  if (!chunk) return;
  auto positions = chunk->GetVector3Ptr(VIT_POSITION, 0);
  auto normals = chunk->GetVector3Ptr(VIT_NORMAL, 0);
  auto coordinates = chunk->GetVector2Ptr(VIT_TEXTURE1, 0);
  // If any of the three streams is missing the chunk is left as it was, although the positions
  // themselves are not used in the sums.
  if (positions.IsNull() || normals.IsNull() || coordinates.IsNull()) return;
  Matrix4 identity;
  identity.SetIdentity();
  const Matrix4& t = m ? *m : identity;
  // Only the first two columns of the upper 3x3 part are needed, because the depth part of the
  // turned normal has no effect. The translation is ignored, as a normal is a direction.
  const Vector3 c0(t.m[0], t.m[4], t.m[8]);
  const Vector3 c1(t.m[1], t.m[5], t.m[9]);
  const uint32_t count = chunk->GetNumVertices();
  for (uint32_t i = 0; i < count; ++i) {
    const Vector3& n = normals[i];
    const float d0 = n.x * c0.x + n.y * c0.y + n.z * c0.z;
    const float d1 = n.x * c1.x + n.y * c1.y + n.z * c1.z;
    // Maps the range -1 to 1 onto 0 to 1 and flips the second axis. With an identity matrix the
    // normal (0, 0, 1) gives (0.5, 0.5), (1, 0, 0) gives (1, 0.5) and (0, 1, 0) gives (0.5, 0).
    // Longer normals or a scaling matrix can lead outside that range.
    coordinates[i] = Vector2(0.5f + 0.5f * d0, 0.5f - 0.5f * d1);
  }
  // The coordinates were written through a pointer into the chunk, so the change has to be flagged
  // explicitly.
  chunk->SetVertexDataDirty(true, 0, -2);
}

void ReflectiveMaterial::SetReflectionMatrix(Display* display, const Matrix4& source) const {
  Matrix4 transposed;
  transposed.SetIdentity();
  // Transposes the upper 3x3 part only, which for a pure rotation is its inverse. The rest stays
  // identity, so the source's translation does not enter the result.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) transposed.m[i * 4 + j] = source.m[j * 4 + i];
  Matrix4 product;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      // The transposed rotation comes first and the axis change second; swapping them would give
      // another matrix. An identity source yields reflectionMatrix_ itself.
      for (int k = 0; k < 4; ++k) sum += transposed.m[i * 4 + k] * reflectionMatrix_.m[k * 4 + j];
      product.m[i * 4 + j] = sum;
    }
  display->PrepareTextureMatrix(product);
  display->SetTextureMatrix(kReflectionStage, product);
}

void ReflectiveMaterial::DrawReflective(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                        const LightArray* lights, const Matrix4* matrix, unsigned first,
                                        const uint16_t* indices, unsigned count, DPrimitive primitive) const {
  if (!chunk) return;
  VertexProgram* program = chunk->GetVertexProgram(0);
  // Coordinate generation is wanted only for a chunk without a vertex program, so the program must
  // be known before the state is set.
  SetReflectiveState(display, program == nullptr);
  const Matrix4* view = ViewOf(viewPort);
  SetLightingState(display, view, chunk, program, lights, matrix, GetOpacity() * chunk->GetOpacity(), false);
  const bool cube = IsCubeMap();
  if (!cube && !sphereMapping_) {
    // This case uses the chunk's own world matrix, and the vertex data is rewritten at every draw.
    SetSphericalTexureCoordinates(chunk, matrix);
  } else if (viewPort && view && cubeMapping_ && cube && IsReflectionLoaded()) {
    SetReflectionMatrix(display, *view);
  }
  if (matrix) display->SetWorldMatrix(*matrix);
  if (indices)
    chunk->RenderPrimitives(display, viewPort, program, first, indices, count, primitive, true, 0);
  else
    chunk->RenderGeometry(display, viewPort, program, true, 0);
  // ClearDisplayState does not touch the texture matrix, so it is reset here, whether or not one
  // was set above.
  display->ResetTextureMatrix(kReflectionStage);
  ClearDisplayState(display);
}

void ReflectiveMaterial::RenderChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                     const LightArray* lights, const Matrix4* matrix, int) const {
  if (display) DrawReflective(display, viewPort, chunk, lights, matrix, 0, nullptr, 0, DPRIM_TRIANGLE_LIST);
}

void ReflectiveMaterial::RenderPrimitives(Display* display, ViewPort* viewPort, GeometryChunk* chunk,
                                          const LightArray* lights, const Matrix4* matrix, unsigned first,
                                          const uint16_t* indices, unsigned count, DPrimitive primitive,
                                          int) const {
  if (display) DrawReflective(display, viewPort, chunk, lights, matrix, first, indices, count, primitive);
}

void ReflectiveMaterial::RenderNumChunks(Display* display, ViewPort* viewPort, GeometryChunk** chunks,
                                         const LightArray** lights, const Matrix4** matrices, unsigned count,
                                         int) const {
  if (!display) return;
  // Takes the first chunk's need as the starting state for the batch. An empty batch or a null
  // first chunk starts with generation off, and the loop corrects that where needed.
  bool generation = count > 0 && chunks[0] && chunks[0]->GetVertexProgram(0) == nullptr;
  SetReflectiveState(display, generation);
  const bool cube = IsCubeMap();
  const bool cubeLoaded = cube && IsReflectionLoaded();
  const Matrix4* view = ViewOf(viewPort);
  if (viewPort && view && cubeMapping_ && cubeLoaded) SetReflectionMatrix(display, *view);
  for (unsigned i = 0; i < count; ++i) {
    GeometryChunk* chunk = chunks[i];
    if (!chunk) continue;
    const Matrix4* world = matrices ? matrices[i] : nullptr;
    if (!cube && !sphereMapping_)
      SetSphericalTexureCoordinates(chunk, world);
    else if (cubeLoaded && viewPort && world)
      SetReflectionMatrix(display, *world);
    VertexProgram* program = chunk->GetVertexProgram(0);
    const bool wants = program == nullptr;
    // generation follows what was last asked of the display, so it is switched only where
    // neighbouring chunks differ. Two chunks without a program followed by one with a program
    // cause a single switch, at the third.
    if (wants != generation) {
      ChangeTexGen(display, wants);
      generation = wants;
    }
    SetLightingState(display, view, chunk, program, lights ? lights[i] : nullptr, world,
                     GetOpacity() * chunk->GetOpacity(), false);
    if (world) display->SetWorldMatrix(*world);
    chunk->RenderGeometry(display, viewPort, program, true, 0);
  }
  display->ResetTextureMatrix(kReflectionStage);
  ClearDisplayState(display);
}

}  // namespace Brov
