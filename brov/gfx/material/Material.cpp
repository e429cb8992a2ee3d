/*
 * Holds what all materials share: colours, blend factors, properties, texture definitions, a name
 * and a reference to the manager. CreateInstance makes a material through the plugin for its type,
 * and InitInstance fills a copy, names it and registers it. Before drawing, SetLightingState
 * passes colours and lights to a vertex program or to the display. The drawing and texture calls
 * here do nothing or refuse, and concrete materials override them.
 */
#include "brov/gfx/Material.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "brov/base/CaseTables.h"
#include "brov/base/Matrix4.h"
#include "brov/base/String.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/MaterialPlugin.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/hub/PluginSystem.h"

namespace Brov {

const UId kMaterialGroupId("C58F5BDE-D667-43f9-8ACE-86BF5B3EEA08");

const ResultEntry Material::kResults[] = {
    {"RES_UNKNOWN", "Unknown material materialManager error"},
    {"RES_UNSUPPORTED_TEX", "Texture type is not supported"},
    {"RES_TEX_NOT_FOUND", "Unable to find texture"},
    {"RES_NOT_LOADED", "Material textures are not loaded"},
    {nullptr, nullptr},
};

namespace {
// Shared by all materials and atomic, so copies made on several threads take different numbers.
std::atomic<uint32_t> g_nameCounter{0};
std::atomic<Material::ViewTransformSource> g_viewSource{nullptr};

// Returned by reference from GetPropertyString, so the text must outlive the call.
const PString& NotFoundText() {
  static const PString text("StringNotFound");
  return text;
}

const PString& EmptyText() {
  static const PString text;
  return text;
}
}  // namespace

Material::Material(MaterialManager* manager) : manager_(manager) {
  displayMaterial_.ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
  displayMaterial_.diffuse = Color(1.0f, 1.0f, 1.0f, 1.0f);
  displayMaterial_.specular = Color(1.0f, 1.0f, 1.0f, 1.0f);
  displayMaterial_.emissive = Color(0.0f, 0.0f, 0.0f, 1.0f);
  displayMaterial_.power = 0.0f;
  // The material keeps its manager alive until the destructor releases it.
  if (manager_) manager_->AddReference();
}

Material::~Material() {
  if (manager_) {
    manager_->Release();
    manager_ = nullptr;
  }
  textures_.Clear();
  properties_.Clear();
}

void Material::DeleteThis() const {
  // Must come before the deletion, as the destructor gives up the manager.
  if (manager_) manager_->UnregisterMaterial(this);
  PluginInstance::DeleteThis();
}

// Looks up the plugin type by name and lets it make the material. Gives null if the lookup fails
// or the type found is not a material plugin. The reference to the type is needed only during the
// call.
Material* Material::CreateInstance(const PString& type, MaterialManager* manager) {
  PluginType* found = nullptr;
  if (PluginSystem::CreateInstance(&found, kMaterialGroupId, type).Failed() || !found) return nullptr;
  Material* material = nullptr;
  if (auto* plugin = dynamic_cast<MaterialPlugin*>(found))
    material = plugin->CreateMaterial(manager, manager ? manager->GetRenderKernel() : nullptr);
  found->ReleaseReference();
  return material;
}

// Falls back to the current display when the manager, its kernel or the kernel's display is
// missing.
Display* Material::GetKernelDisplay() const {
  RenderKernel* kernel = manager_ ? manager_->GetRenderKernel() : nullptr;
  Display* display = kernel ? kernel->GetDisplay() : nullptr;
  return display ? display : Display::GetCurrent();
}

// ---- Slots the concrete materials fill in

Material* Material::Clone() const { return nullptr; }
bool Material::IsEqual(const Material&) const { return false; }
void Material::SetResourcePriority(float priority) const { resourcePriority_ = priority; }
const PString* Material::GetTypeName() const { return &EmptyText(); }
void Material::Activate(float) {}
GeometryChunk* Material::CreateGeometryChunk(uint32_t, uint32_t, uint32_t, uint32_t, GeometryType,
                                             const GeometryChunkCreateHint*) const {
  return nullptr;
}
Material::Result Material::DuplicateTexture(int) { return RES_UNSUPPORTED_TEX; }
const Texture* Material::GetTexture(int) const { return nullptr; }
Texture* Material::GetTexture(int) { return nullptr; }
Material::Result Material::SetTexture(int, const AutoReference<Texture>&, float) { return RES_UNSUPPORTED_TEX; }
Material::Result Material::SetTexture(int, const ResourceDatabase*, const PString&, float) {
  return RES_UNSUPPORTED_TEX;
}
// One pass is the default, so a simple material need not override this.
unsigned Material::GetNumPasses() const { return 1; }
void Material::Bind(Display*, ViewPort*, unsigned) {}
void Material::Unbind(Display*, ViewPort*, unsigned) {}
void Material::CacheChunk(Display*, ViewPort*, GeometryChunk*, const LightArray*, const Matrix4*) const {}
void Material::RenderChunk(Display*, ViewPort*, GeometryChunk*, const LightArray*, const Matrix4*, int) const {}
void Material::RenderNumChunks(Display*, ViewPort*, GeometryChunk**, const LightArray**, const Matrix4**, unsigned,
                               int) const {}
void Material::RenderPrimitives(Display*, ViewPort*, GeometryChunk*, const LightArray*, const Matrix4*, unsigned,
                                const uint16_t*, unsigned, DPrimitive, int) const {}
Material::Result Material::IsLoaded() const { return RES_OK; }

// ---- Properties and sort key

void Material::AddProperty(const PString& name, const PString& value) {
  // A name already present gets the new value, so adding it twice leaves one entry.
  for (auto it = properties_.Begin(); it != properties_.End(); ++it) {
    if (it->name == name) {
      it->value = value;
      return;
    }
  }
  properties_.Add(Property{name, value});
}

const PString& Material::GetPropertyString(const PString& name, bool& found) const {
  for (auto it = properties_.Begin(); it != properties_.End(); ++it) {
    if (it->name == name) {
      found = true;
      return it->value;
    }
  }
  found = false;
  // A missing property yields the text "StringNotFound", not an empty string; only the found flag
  // tells it from a property that really holds that text.
  return NotFoundText();
}

const PString& Material::GetPropertyString(const PString& name) const {
  bool found = false;
  return GetPropertyString(name, found);
}

// Hashes the end of the name, so "ab" gives (97 << 3) ^ 98 = 874. Each step shifts by 3 bits in a
// 32-bit value, so a character with 11 or more after it has dropped out. Long names that differ
// only at the front, as a material and its copies do, therefore share a key. An empty name gives
// 0.
uint32_t Material::GetSortKey() const {
  const unsigned length = name_.Length();
  if (length == 0) return 0;
  const char* text = name_.Text();
  uint32_t h = 0;
  for (unsigned i = length > 16 ? length - 16 : 0; i < length; ++i)
    h = (h << 3) ^ static_cast<unsigned char>(text[i]);
  return h;
}

// ---- Settings

void Material::SetTextureDefinition(int type, const PString& name, float value) {
  // There is one definition per type: setting a type again replaces its name and value and leaves
  // textureCount_ alone.
  for (auto it = textures_.Begin(); it != textures_.End(); ++it) {
    if (it->type == type) {
      it->name = name;
      it->value = value;
      return;
    }
  }
  textures_.Add(TextureDef{type, name, value});
  ++textureCount_;
}

const Matrix4* Material::GetViewTransformOf(ViewPort* viewPort) {
  // Read once into a local, so a change of source on another thread cannot fall between the test
  // and the call.
  ViewTransformSource source = g_viewSource.load();
  return viewPort && source ? source(viewPort) : nullptr;
}

// Returns the previous source so that the caller can put it back.
Material::ViewTransformSource Material::SetViewTransformSource(ViewTransformSource source) {
  return g_viewSource.exchange(source);
}

uint32_t Material::GetNameCounter() { return g_nameCounter.load(); }
// Setting the counter back can bring out numbers that existing names already carry.
void Material::SetNameCounter(uint32_t value) { g_nameCounter.store(value); }

// Copies the settings into target under a newly generated name and registers it. Properties and
// texture definitions are appended, so target should be freshly made with empty lists.
void Material::InitInstance(Material& target) const {
  const uint32_t number = g_nameCounter.fetch_add(1);
  // Eight hexadecimal digits, enough for any 32-bit number, and the closing zero.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", number);
  std::string name(digits);
  const char* own = name_.Text();
  const unsigned length = name_.Length();
  // A generated name keeps its tail and takes new digits, so copies of copies do not grow.
  if (length >= 10 && own[8] == '%' && own[9] == '%') {
    // With counter value 32, "0000001f%%stone" becomes "00000020%%stone". The length test comes
    // first so that positions 8 and 9 exist when they are read.
    name.append(own + 8, length - 8);
  } else {
    // A plain "stone" becomes "00000020%%stone" for the same counter value.
    name.append("%%");
    if (own) name.append(own, length);
  }
  target.name_ = PString(name.c_str(), static_cast<unsigned>(name.size()));

  target.furtherText_ = furtherText_;
  target.requestName_ = requestName_;
  target.displayMaterial_ = displayMaterial_;
  target.sourceFactor_ = sourceFactor_;
  target.destinationFactor_ = destinationFactor_;
  target.opacity_ = opacity_;
  target.SetTwoSided(IsTwoSided());
  target.resourcePriority_ = resourcePriority_;
  target.creationType_ = creationType_;
  target.SetBlendingOff(IsBlendingOff());

  for (auto it = properties_.Begin(); it != properties_.End(); ++it) target.properties_.Add(*it);
  for (auto it = textures_.Begin(); it != textures_.End(); ++it) target.textures_.Add(*it);
  target.textureCount_ = textureCount_;

  // Done last, when the name and settings are in place. DeleteThis unregisters from the target's
  // own manager, so the target should have been made with this same one.
  if (manager_) manager_->RegisterMaterial(&target);
}

// Compares settings and leaves out the name, so a copy can equal its source. Properties and
// textures are compared pair by pair in list order; the same entries in another order count as
// different.
bool Material::Equals(const Material& other) const {
  if (displayMaterial_ != other.displayMaterial_) return false;
  if (sourceFactor_ != other.sourceFactor_ || destinationFactor_ != other.destinationFactor_) return false;
  if (opacity_ != other.opacity_) return false;
  if (IsTwoSided() != other.IsTwoSided()) return false;
  if (resourcePriority_ != other.resourcePriority_) return false;
  if (textureCount_ != other.textureCount_) return false;
  for (auto a = properties_.Begin(), b = other.properties_.Begin();
       a != properties_.End() && b != other.properties_.End(); ++a, ++b)
    if (a->name != b->name || a->value != b->value) return false;
  for (auto a = textures_.Begin(), b = other.textures_.Begin(); a != textures_.End() && b != other.textures_.End();
       ++a, ++b)
    if (a->type != b->type || a->name != b->name || a->value != b->value) return false;
  return true;
}

// ---- Chunks and lighting

uint32_t Material::MakeGeometryChunkFlags(GeometryType type, const GeometryChunkCreateHint* hint) {
  static const uint32_t kPrimitiveBits[] = {GeometryChunk::kTriangleList, GeometryChunk::kTriangleStrip,
                                            GeometryChunk::kTriangleFan,  GeometryChunk::kLineList,
                                            GeometryChunk::kLineStrip,    0};
  // The type indexes the table, whose last entry has no bit; a value outside 0 to 5 sets no
  // primitive flag either.
  uint32_t flags = (type >= 0 && type <= 5) ? kPrimitiveBits[type] : 0;
  const uint8_t options = hint ? hint->EffectiveOptions() : 0;
  // Chunks with vertex colours carry this flag so that SetLightingState later turns the display's
  // lighting off for them.
  if (options & GeometryChunkCreateHint::kVertexColours) flags |= GeometryChunk::kProcessorLighting;
  if (options & GeometryChunkCreateHint::kProcessorSkinning) flags |= GeometryChunk::kNoInfluenceMatrices;
  return flags;
}

// Sets up lighting for the next draw in one of three ways. A vertex program receives the lights
// and colours itself; a chunk flagged for processor lighting needs none; otherwise the lights and
// material go to the display. Only the last way leaves the display's lighting mode on.
void Material::SetLightingState(Display* display, const Matrix4* view, const GeometryChunk* chunk,
                                const VertexProgram* program, const LightArray* lights, const Matrix4* /*world*/,
                                float opacity, bool overrideColours) const {
  if (!display) return;
  // Stands in for the view matrix when the caller passes none.
  Matrix4 identity;
  identity.SetIdentity();
  DisplayMaterial overridden;
  const DisplayMaterial* colours = &displayMaterial_;
  if (overrideColours) {
    overridden.ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
    // The overriding colours are white without specular or emission, so only the opacity comes
    // from the caller.
    overridden.diffuse = Color(1.0f, 1.0f, 1.0f, opacity);
    overridden.specular = Color(0.0f, 0.0f, 0.0f, 1.0f);
    overridden.emissive = Color(0.0f, 0.0f, 0.0f, 1.0f);
    overridden.power = 0.0f;
    colours = &overridden;
  } else {
    // Changes the material's own colours although the method is const, so the last opacity drawn
    // stays in displayMaterial_, which Equals also compares.
    displayMaterial_.diffuse.a = opacity;
  }

  if (program) {
    const Color& scene = display->GetState().sceneColor;
    const float sceneColour[4] = {scene.r, scene.g, scene.b, scene.a};
    // The program's lighting is part of its state for the next draws, not of its identity.
    const_cast<VertexProgram*>(program)->SetLighting(lights, sceneColour, *colours, view ? *view : identity);
    // The program computes the lighting, so the display's own must be off.
    display->SetLightingMode(false);
    return;
  }
  if (chunk && (chunk->GetFlags() & GeometryChunk::kProcessorLighting)) {
    display->SetLightingMode(false);
    return;
  }
  const int count = lights ? static_cast<int>(lights->Count()) : 0;
  display->BeginLights(count, view ? view : &identity);
  if (lights) {
    DisplayState& state = display->GetState();
    const int maximum = display->GetMaxLights();
    int i = 0;
    for (auto it = lights->Begin(); it != lights->End() && i < maximum; ++it, ++i) {
      // A null entry still uses up its number, so slot and list position stay equal: with the
      // second of three lights null, slots 0 and 2 are set.
      if (!*it) continue;
      display->SetLight(i, **it);
      // The display may allow more lights than the state array has room for, hence the extra
      // bound. The array remembers which lights are on, so a light is not enabled twice.
      if (i < DisplayState::kMaxLights && !state.lightEnabled[i]) {
        display->EnableLight(i, true);
        state.lightEnabled[i] = 1;
      }
    }
  }
  display->EndLights();
  display->SetMaterial(*colours);
  display->SetLightingMode(true);
}

// ---- Decorated names

void Material::VerifyDecoratedName(String& name, unsigned count, const TextureList& textures) {
  std::string text(name.Text());
  for (char& c : text) c = static_cast<char>(ToLowerChar(static_cast<unsigned char>(c)));
  if (text.find("m.") == std::string::npos) {
    const char* decoration = "m.notex";
    // A single texture settles the choice without a look at the list.
    if (count == 1) {
      decoration = "m.onetex";
    } else if (count != 0) {
      bool billboard = false, triangleBillboard = false, textured = false, gloss = false, reflection = false;
      for (auto it = textures.Begin(); it != textures.End(); ++it) {
        const char* n = it->name.Text() ? it->name.Text() : "";
        if (it->type == TT_DIFFUSE) {
          textured = true;
          // Only diffuse texture names are searched for these marks, and the search is
          // case-sensitive.
          if (std::strstr(n, "sb_")) billboard = true;
          else if (std::strstr(n, "tb_")) triangleBillboard = true;
        } else if (it->type == TT_OPACITY) {
          gloss = true;
        } else if (it->type == TT_REFLECT) {
          reflection = true;
        }
      }
      // The order sets the priority: reflection wins over a billboard mark, and a billboard mark
      // over plain texturing. Opacity alone matches nothing here and keeps "m.notex".
      if (reflection && gloss) decoration = "m.gloss";
      else if (reflection) decoration = "m.reflect";
      else if (billboard) decoration = "m.billboard";
      else if (triangleBillboard) decoration = "m.tribillboard";
      else if (textured) decoration = "m.onetex";
    }
    text.append(decoration);
  }
  name = text.c_str();
}

}  // namespace Brov
