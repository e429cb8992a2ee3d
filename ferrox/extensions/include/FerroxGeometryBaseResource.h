#pragma once
// The base of the simulator's mesh resources: an engine resource that also carries the render
// kernel it draws with, the load options handed to the definitions it makes, and a list of
// records it owns (emptied when a binary load starts and when the resource goes away).
//
// Its creator stores the kernel and the options after getting the resource from its database
// and before locking it. The definitions are the mesh layer's, which consult their owner as an
// engine geometry resource; the resource gives them a stand-in carrying its own name,
// database, file path and priority (FerroxMeshLoadOwner).
#include <cstdint>
#include <memory>

#include "brov/base/AutoReferenceArray.h"
#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/gfx/Material.h"
#include "brov/load/Resource.h"
#include "brov/model/GeometryFlags.h"

namespace Brov {
class Display;
class GeometryBaseResource;
class GeometryChunk;
class MeshMaterialMaker;
class Particle;
class RenderKernel;
}  // namespace Brov

class FerroxIndexedMeshDefinition;
class FerroxMeshLoadOwner;

class FerroxGeometryBaseResource : public Brov::Resource {
 public:
  // A node of the owned circular list; the resource frees what the list holds.
  struct ListNode {
    virtual ~ListNode() = default;
    ListNode* next = nullptr;
  };
  // Load options: five switches, each a value byte followed by a "present" byte, in the order
  // SoftwareLighting, SoftwareAnimation, DynamicVertex, DynamicIndex,
  // HardwareAnimationFloatPrecision. The two dynamic ones carry a buffer usage number.
  static constexpr int kOptionBytes = 10;

  FerroxGeometryBaseResource(const Brov::PString& name, const Brov::ResourceDatabase* db);
  ~FerroxGeometryBaseResource() override;

  // Nothing; no caller needs it.
  virtual void Prepare() {}
  // A new drawable instance of the loaded mesh, owned by the caller; null here.
  virtual Brov::Particle* CreateMeshInstance() { return nullptr; }
  // The definition the resource loaded, or null; each mesh resource answers its own.
  virtual FerroxIndexedMeshDefinition* GetDefinition() const = 0;
  // Frees every node of the list (from the one after the head round to the head) and leaves
  // the list empty; nothing when it is empty.
  virtual void ClearList();

  Brov::RenderKernel* GetRenderKernel() const { return renderKernel_; }
  void SetRenderKernel(Brov::RenderKernel* kernel) { renderKernel_ = kernel; }
  const uint8_t* GetOptions() const { return options_; }
  uint8_t* GetOptions() { return options_; }
  ListNode* GetListHead() const { return listHead_; }
  // Puts a node at the end of the list; the resource owns it from now on.
  void AppendNode(ListNode* node);

  // The ten option bytes as the build options every definition of this resource gets.
  Brov::GeometryFlags GetLoadFlags() const;

 protected:
  using MaterialArray = Brov::AutoReferenceArray<Brov::AutoReference<Brov::Material>>;
  using ChunkArray = Brov::AutoReferenceArray<Brov::AutoReference<Brov::GeometryChunk>>;

  // What a definition loads with, taken from the render kernel: its display, the material
  // maker over its material manager, and the display's vertex colour word.
  struct LoadContext {
    Brov::Display* display = nullptr;
    Brov::MeshMaterialMaker* materials = nullptr;
    uint32_t vertexColour = 0xFFFFFFFFu;
  };
  // False when the kernel has no material manager (the definitions' result 5).
  bool GetLoadContext(LoadContext& context) const;
  // The stand-in the definitions see as their owner, brought up to date with this resource's
  // file path and priority. It lives as long as this resource, since loaded materials' pending
  // textures refer to it until loading completes.
  Brov::GeometryBaseResource* GetLoadOwner();

  // Asks every texture without an image, of each material that is not loaded, for its image:
  // false at the first texture that failed.
  static bool LoadMaterialTextures(const MaterialArray& materials);
  // Continues a load state of 0 over the materials: the first material not loaded decides.
  // Waiting for a texture (4): 1 when its first texture without an image failed, or that
  // texture's resource failed; else 5. Any other answer: 1. All loaded: 0.
  static int GetMaterialsLoadState(const MaterialArray& materials);
  // Vertex bytes (first stream) plus 2 bytes an index, summed over the chunks.
  static uint64_t ChunkDataSize(const ChunkArray& chunks);

 private:
  Brov::RenderKernel* renderKernel_ = nullptr;  // not owned
  uint8_t options_[kOptionBytes] = {};
  ListNode* listHead_ = nullptr;
  std::unique_ptr<FerroxMeshLoadOwner> loadOwner_;
};
