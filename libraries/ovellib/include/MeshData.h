#pragma once
// A mesh of the validated asset, loaded for inspection and shown in the preview scene. This
// is the base the template store works with: the mesh inspection derives the loading meshes
// from it and installs a MeshMaker that makes them. The base itself loads nothing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "brov/Particle.h"
#include "brov/PString.h"

namespace Brov {
class RenderKernel;
}

namespace OvelLib {

class Container;

// An attachment point of a mesh: its transform as the mesh stores it and its name.
struct AttachmentRecord {
  float transform[12] = {};
  Brov::PString name;
};

// A bone of a mesh's skeleton and the position of its reference frame.
struct BoneRecord {
  Brov::PString name;
  float x = 0, y = 0, z = 0;
};

// An animation loaded onto a mesh, with the value its animation modifier held once made.
struct AnimationRecord {
  Brov::PString name;
  uint32_t value = 0;
};

class MeshData : public Brov::Particle {
 public:
  MeshData() = default;
  ~MeshData() override;

  // Loads the mesh named by path (relative to the asset's database) for the container (or
  // null); true when it loaded. The base loads nothing.
  virtual bool Init(const Brov::PString& path, Container* container);
  // Loads an animation onto the loaded mesh.
  virtual void LoadAnimation(const Brov::PString& name);
  virtual const std::vector<AttachmentRecord>& GetAttachmentRecords() const;
  virtual const std::vector<BoneRecord>& GetBones() const;
  virtual const std::vector<AnimationRecord>& GetAnimations() const;
  // The faces the mesh draws (for an LOD mesh, those of its current level).
  virtual uint32_t GetFaceCount() const;
  // The texture count of each material, and each material texture by name with its image's
  // size in bytes (0 without an image).
  virtual void GetTextureFigures(std::vector<int32_t>& materialTextureCounts,
                                 std::vector<std::pair<std::string, int32_t>>& textures) const;
  // Lets the light shine on the mesh: it joins the mesh's lighting target, whose lighting is
  // then brought up to date.
  virtual void JoinLightingTarget(Brov::Particle* light);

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
  bool m_loaded = false;
  bool m_shown = false;
  Brov::PString m_path;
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

}  // namespace OvelLib
