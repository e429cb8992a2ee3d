/*
 * Supplies what loading a mesh resource needs and reports how far its materials have come. Load
 * options, display, material maker and a lazily made owner object are handed out on request, the
 * last two steps depending on the render kernel held here. Nodes given to the resource live in a
 * circular singly linked list that it owns and frees. The remaining helpers walk material and
 * chunk arrays, pass over invalid entries, and work on the caller's array alone.
 */
#include "FerroxGeometryBaseResource.h"

#include "FerroxMeshLoadOwner.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureResource.h"
#include "brov/model/MeshMaterialMaker.h"

FerroxGeometryBaseResource::FerroxGeometryBaseResource(const Brov::PString& name,
                                                       const Brov::ResourceDatabase* db)
    : Brov::Resource(name, db) {}

FerroxGeometryBaseResource::~FerroxGeometryBaseResource() { FerroxGeometryBaseResource::ClearList(); }

// Takes ownership of the node: ClearList later deletes it, so it must come from new and be in no
// other list. Its old next pointer is overwritten, and a null node is ignored.
void FerroxGeometryBaseResource::AppendNode(ListNode* node) {
  if (!node) return;
  if (!listHead_) {
    // A lone node points at itself, which keeps the ring closed for the walks here and in
    // ClearList.
    node->next = node;
    listHead_ = node;
    return;
  }
  // The head's predecessor is the last node; walk to it.
  ListNode* last = listHead_;
  while (last->next != listHead_) last = last->next;
  last->next = node;
  node->next = listHead_;
}

void FerroxGeometryBaseResource::ClearList() {
  if (!listHead_) return;
  // Deletion starts behind the head because the loop ends by comparing with the head's address.
  // With a single node, next is the head itself and the loop is skipped.
  ListNode* node = listHead_->next;
  while (node != listHead_) {
    ListNode* next = node->next;
    delete node;
    node = next;
  }
  delete listHead_;
  listHead_ = nullptr;
}

Brov::GeometryFlags FerroxGeometryBaseResource::GetLoadFlags() const {
  Brov::GeometryFlags flags;
  // Options come in pairs: the even entry holds the value and the odd one after it says whether
  // that value was set. The order must match whatever fills options_.
  flags.softwareLighting = options_[0];
  flags.softwareLightingSet = options_[1];
  flags.softwareAnimation = options_[2];
  flags.softwareAnimationSet = options_[3];
  flags.dynamicVertex = options_[4];
  flags.dynamicVertexSet = options_[5];
  flags.dynamicIndex = options_[6];
  flags.dynamicIndexSet = options_[7];
  flags.hardwareAnimationFloatPrecision = options_[8];
  flags.hardwareAnimationFloatPrecisionSet = options_[9];
  return flags;
}

bool FerroxGeometryBaseResource::GetLoadContext(LoadContext& context) const {
  // Reset first, so a false return leaves a default context and no values from an earlier call.
  context = LoadContext{};
  if (!renderKernel_ || !renderKernel_->GetMaterialManager()) return false;
  context.display = renderKernel_->GetDisplay();
  context.materials = Brov::MeshMaterialMaker::Get();
  // A missing display is not a failure: the call still returns true, with a null display and the
  // default vertex colour.
  if (context.display) context.vertexColour = context.display->GetVertexColor();
  return true;
}

Brov::GeometryBaseResource* FerroxGeometryBaseResource::GetLoadOwner() {
  if (!loadOwner_) loadOwner_ = std::make_unique<FerroxMeshLoadOwner>(*this);
  // Refreshed on every call, since the kernel may have changed since the owner was made. The
  // returned pointer still belongs to this resource.
  loadOwner_->Refresh(*this, renderKernel_);
  return loadOwner_.get();
}

namespace {

// The texture of each of the material's texture definitions, in order; null entries skipped
// by the callers.
template <class Visit>
bool ForEachTexture(Brov::Material& material, Visit visit) {
  const Brov::Material::TextureList& list = material.GetTextureList();
  const uint32_t count = list.Count();
  for (uint32_t t = 0; t < count; ++t)
    if (!visit(material.GetTexture(list[t].type))) return false;
  // Reached when no visit stopped the walk, so a material without texture definitions also gives
  // true.
  return true;
}

}  // namespace

bool FerroxGeometryBaseResource::LoadMaterialTextures(const MaterialArray& materials) {
  for (uint32_t i = 0; i < materials.Count(); ++i) {
    if (!materials[i].IsValid()) continue;
    auto* material = const_cast<Brov::Material*>(&*materials[i]);
    if (material->IsLoaded().Code() == Brov::Material::RES_OK) continue;
    const bool loaded = ForEachTexture(*material, [](Brov::Texture* texture) {
      if (!texture) return true;
      // The handle is discarded; the call is made for its effect on the texture, which is why
      // IsMissing is asked only afterwards.
      if (!texture->IsValid()) texture->GetBitmapHandle();
      return !texture->IsMissing();
    });
    if (!loaded) return false;
  }
  return true;
}

// The first valid material that is not fully loaded decides the result, and later ones are not
// looked at. An empty array, or one with only invalid entries, gives RES_OK.
int FerroxGeometryBaseResource::GetMaterialsLoadState(const MaterialArray& materials) {
  for (uint32_t i = 0; i < materials.Count(); ++i) {
    if (!materials[i].IsValid()) continue;
    auto* material = const_cast<Brov::Material*>(&*materials[i]);
    const uint32_t state = material->IsLoaded().Code();
    if (state == Brov::Material::RES_OK) continue;
    if (state != Brov::Material::RES_NOT_LOADED) return RES_FAILED_TO_LOAD;
    // Stays partial unless the first texture without an image turns out to be missing or its
    // resource has failed.
    int answer = RES_PARTIAL_LOAD;
    ForEachTexture(*material, [&answer](Brov::Texture* texture) {
      if (!texture || texture->IsValid()) return true;
      Brov::TextureResource* resource = texture->GetResource();
      if (texture->IsMissing() || (resource && resource->IsAllLoaded() == RES_FAILED_TO_LOAD))
        answer = RES_FAILED_TO_LOAD;
      return false;  // the first texture without an image decides
    });
    return answer;
  }
  return RES_OK;
}

uint64_t FerroxGeometryBaseResource::ChunkDataSize(const ChunkArray& chunks) {
  uint64_t size = 0;
  for (uint32_t i = 0; i < chunks.Count(); ++i) {
    if (!chunks[i].IsValid()) continue;
    const Brov::GeometryChunk& chunk = *chunks[i];
    // Widened before multiplying so large meshes don't overflow 32 bits. Only stream 0 is counted,
    // and indices take two bytes each: 100 vertices of 32 bytes with 300 indices give 3200 + 600 =
    // 3800.
    size += uint64_t(chunk.GetVertexSize(0)) * chunk.GetNumVertices() + 2ull * chunk.GetMaxIndices();
  }
  return size;
}
