#pragma once
// A mesh of the validated asset, loaded the way the simulator loads it (through the asset's
// resource database) for inspection, and shown in the preview scene: its textures are checked,
// its attachment points and the bones of its skeleton listed, and animations can be played on
// it. The loaded instance hangs below it, so the mesh is the root of what the preview shows.
// LODMeshData does the same for an LOD mesh. The template store makes them through a MeshMaker,
// which tests replace with stand-ins.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "brov/scene/Particle.h"
#include "brov/base/PString.h"
#include "brov/base/Vector3.h"

class FerroxGeometryBaseResource;
class FerroxIndexedMeshDefinition;

namespace Brov {
class Animator;
class IndexedMeshInstance;
class RenderKernel;
class SkeletonModifier;
}  // namespace Brov

namespace OvelLib {

class Container;

// An attachment point of a mesh: its transform as the mesh stores it (rotation rows, then the
// position) and its name after its last '/'.
struct AttachmentRecord {
  float transform[12] = {};
  Brov::PString name;
};

// A bone of a mesh's skeleton and the position of its reference frame.
struct BoneRecord {
  Brov::PString name;
  float x = 0, y = 0, z = 0;
};

// An animation loaded onto a mesh, with the frame count of its animation.
struct AnimationRecord {
  Brov::PString name;
  uint32_t value = 0;
};

class MeshData : public Brov::Particle {
 public:
  MeshData() = default;
  ~MeshData() override;

  // Loads the mesh named by path (relative to the asset's database) for the container (or
  // null) and inspects it; true when it loaded. Findings go to the message list, filed for the
  // container.
  virtual bool Init(const Brov::PString& path, Container* container);
  // Plays an animation of the asset on the loaded mesh and lists it; findings go to the
  // message list.
  virtual void LoadAnimation(const Brov::PString& name);
  virtual const std::vector<AttachmentRecord>& GetAttachmentRecords() const;
  virtual const std::vector<BoneRecord>& GetBones() const;
  virtual const std::vector<AnimationRecord>& GetAnimations() const;
  // The faces the mesh draws (for an LOD mesh, those of its current level); 0 unloaded.
  virtual uint32_t GetFaceCount() const;
  // The texture count of each material, and each material texture by name with its image's
  // size in bytes (0 without an image).
  virtual void GetTextureFigures(std::vector<int32_t>& materialTextureCounts,
                                 std::vector<std::pair<std::string, int32_t>>& textures) const;
  // Lets the light shine on the mesh: it joins the instance's lighting target, which then
  // recalculates.
  virtual void JoinLightingTarget(Brov::Particle* light);
  // The loaded instance and its definition (null until loaded).
  virtual Brov::IndexedMeshInstance* GetInstance() const { return m_instance; }
  virtual const FerroxIndexedMeshDefinition* GetDefinition() const { return m_definition; }
  // The definition's position; zero until loaded.
  Brov::Vector3 GetOrigin() const;
  // The same label for every mesh.
  static Brov::PString GetLabel();

  bool IsLoaded() const { return m_loaded; }
  // The mesh path given to Init, as it was given (the store fills it when Init left it empty).
  const Brov::PString& GetPath() const { return m_path; }
  void SetPath(const Brov::PString& path) { m_path = path; }
  // Whether the preview shows this mesh; only the mesh loaded last is shown.
  bool IsShown() const { return m_shown; }
  void SetShown(bool shown);

  // The render kernel every mesh loads with (set when the preview scene is made).
  static void SetRenderKernel(Brov::RenderKernel* kernel);
  static Brov::RenderKernel* GetRenderKernel();

 protected:
  // The instance the resource made when it is of the class this mesh needs; otherwise the
  // made object is deleted and the answer is null.
  virtual Brov::IndexedMeshInstance* AdoptInstance(Brov::Particle* made);
  // Attachments, textures and bones of the loaded definition, in this order.
  void Inspect(const FerroxIndexedMeshDefinition& definition);
  void FillInTheAttachments(const FerroxIndexedMeshDefinition& definition);
  void CheckTextures(const FerroxIndexedMeshDefinition& definition);
  void CollectBones(const FerroxIndexedMeshDefinition& definition);

  bool m_loaded = false;
  bool m_shown = false;
  Brov::PString m_path;
  Container* m_container = nullptr;
  Brov::IndexedMeshInstance* m_instance = nullptr;  // a child of this mesh
  const FerroxIndexedMeshDefinition* m_definition = nullptr;
  Brov::SkeletonModifier* m_skeleton = nullptr;
  Brov::Animator* m_animator = nullptr;
  std::vector<AttachmentRecord> m_attachments;
  std::vector<BoneRecord> m_bones;
  std::vector<AnimationRecord> m_animations;
};

// Makes the meshes the template store loads for inspection.
class MeshMaker {
 public:
  virtual ~MeshMaker();
  // A mesh for a ".im" file.
  virtual MeshData* MakeMesh() = 0;
  // A mesh for an LOD file (".lm", or its text form).
  virtual MeshData* MakeLODMesh() = 0;
};

// The maker the library installs: MeshData and LODMeshData.
class StandardMeshMaker : public MeshMaker {
 public:
  MeshData* MakeMesh() override;
  MeshData* MakeLODMesh() override;
};

}  // namespace OvelLib
