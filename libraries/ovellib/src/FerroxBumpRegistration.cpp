// The simulator's bump vertex type and its materials, registered once for the program: the
// alpha-blend cache goes first, so that every material made afterwards files its translucent
// chunks into it, then the vertex type, then one material of every kind the previews draw,
// loaded under a dummy name so that their programs and textures are made once.
#include <mutex>

#include "DataManager.h"
#include "FerroxAlphaBlendCache.h"
#include "OvelLib.h"
#include "brov/base/ReferenceCount.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/GeometryChunkCreateHint.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SharedTextureCollection.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/VertexType.h"
#include "log/FerroxLog.h"

namespace OvelLib {

namespace {

constexpr Brov::VertexTypeID kFerroxBumpVertexType = static_cast<Brov::VertexTypeID>(98);
constexpr int kMaxChunks = 4;

// The materials, in the order they are released.
enum MaterialSlot { kBump, kBumpGloss, kGlossRust, kNoTexture, kNoFog, kOneTexture, kGloss, kReflect, kSlots };

struct Registration {
  bool registered = false;
  Brov::FerroxAlphaBlendCache* cache = nullptr;
  Brov::VertexType* vertexType = nullptr;
  Brov::Material* materials[kSlots] = {};
  Brov::GeometryChunk* chunks[kMaxChunks] = {};
  int chunkCount = 0;
};

Registration& State() {
  static Registration state;
  return state;
}

// Loads the material of the decorated name; false, with its log line, when none is made.
bool Load(Brov::MaterialManager* manager, const char* decorated, const char* logName, Brov::Material*& out) {
  out = nullptr;
  Brov::Material* material = nullptr;
  if (manager && manager->FindOrCreateMaterial(&material, Brov::PString(decorated)).Code() == 0 && material) {
    out = material;
    return true;
  }
  if (material) material->Release();
  FerroxLog("DataManager::RegisterFerroxBumpVertexType> Unable to load '%s'", logName);
  return false;
}

}  // namespace

void DataManager::RegisterFerroxBumpVertexType() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  Registration& state = State();
  DataManager* store = Instance();
  if (state.registered || !store || !store->GetRenderKernel()) return;
  Brov::RenderKernel* kernel = store->GetRenderKernel();

  state.cache = new Brov::FerroxAlphaBlendCache();
  kernel->GetRenderingCacheManager()->AddCache(state.cache);

  state.vertexType = new Brov::VertexType(kFerroxBumpVertexType);
  state.vertexType->CreateStreams(1);
  state.vertexType->CreateItems(0, 4);
  state.vertexType->AddItem(0, Brov::VIT_POSITION, -1, Brov::DVIDT_UNDEFINED, Brov::PString(), -1, -1);
  state.vertexType->AddItem(0, Brov::VIT_NORMAL, -1, Brov::DVIDT_UNDEFINED, Brov::PString(), -1, -1);
  state.vertexType->AddItem(0, static_cast<Brov::VertexItemType>(15), -1, Brov::DVIDT_UNDEFINED, Brov::PString(), -1, -1);
  state.vertexType->AddItem(0, static_cast<Brov::VertexItemType>(16), 3, Brov::DVIDT_UNDEFINED, Brov::PString(), -1, -1);
  state.vertexType->RegisterName(Brov::PString("PNTA_Ferrox"));
  if (Brov::Display* display = kernel->GetDisplay()) display->SetVertexType(state.vertexType);
  state.registered = true;
  state.chunkCount = 0;

  Brov::MaterialManager* manager = kernel->GetMaterialManager();
  Brov::Material** m = state.materials;
  // The simulator's three materials are each tried; the engine's form a chain that ends at the
  // first one missing.
  Load(manager, "FerroxDummyLoad.m.tbumptex", "m.tbumptex", m[kBump]);
  Load(manager, "FerroxDummyLoad.m.tbumpgloss", "m.tbumpgloss", m[kBumpGloss]);
  Load(manager, "FerroxDummyLoad.m.tglossrust", "m.tglossrust", m[kGlossRust]);
  if (!Load(manager, "FerroxDummyLoad.m.notex", "m.notex", m[kNoTexture]) ||
      !Load(manager, "FerroxDummyLoad.m.onetex", "m.onetex", m[kOneTexture]) ||
      !Load(manager, "FerroxDummyLoad.m.nofogtex", "m.nofogtex", m[kNoFog]) ||
      !Load(manager, "FerroxDummyLoad.m.gloss", "m.glose", m[kGloss]) ||
      !Load(manager, "FerroxDummyLoad.m.reflect", "m.reflect", m[kReflect]))
    return;

  Brov::AutoReference<Brov::Texture> shared;
  if (!Brov::SharedTextureCollection::GetTexture(0, kernel->GetTextureManager(), shared)) {
    FerroxLog("DataManager::RegisterFerroxBumpVertexType> SharedTextureCollection failed");
    return;
  }
  m[kGloss]->SetTexture(9, shared, 1.0f);
  m[kReflect]->SetTexture(9, shared, 1.0f);
  Brov::StandardChunkHint hint;
  hint.options = Brov::GeometryChunkCreateHint::kSkinned;
  hint.weights = 4;
  hint.bones = 24;
  hint.last = 1;
  for (Brov::Material* material : {m[kNoTexture], m[kOneTexture], m[kGloss], m[kReflect]}) {
    Brov::GeometryChunk* chunk = material->CreateGeometryChunk(3, 1, 3, 0, static_cast<Brov::Material::GeometryType>(0), &hint);
    if (chunk && state.chunkCount < kMaxChunks) state.chunks[state.chunkCount++] = chunk;
  }
}

int DataManager::GetFerroxBumpChunkCount() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  return State().chunkCount;
}

void DataManager::UnregisterFerroxBumpVertexType() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  Registration& state = State();
  if (!state.registered) return;
  state.registered = false;
  for (int i = 0; i < state.chunkCount; ++i) {
    state.chunks[i]->Release();
    state.chunks[i] = nullptr;
  }
  state.chunkCount = 0;
  for (Brov::Material*& material : state.materials) {
    if (material) material->Release();
    material = nullptr;
  }
  if (state.vertexType) state.vertexType->Release();
  state.vertexType = nullptr;
  if (state.cache) state.cache->Release();
  state.cache = nullptr;
}

}  // namespace OvelLib
