#pragma once
// Stand-ins for the meshes and the render system's side of the preview scene: they record
// what the template store asks of them.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataManager.h"
#include "MeshData.h"
#include "PreviewScene.h"
#include "brov/scene/Particle.h"

namespace oveltest {

struct MeshRecord {
  std::vector<std::string> made;        // "mesh path" or "lod path", per Init
  std::vector<std::string> animations;  // "path <- animation"
  std::vector<std::string> lights;      // "path" of each mesh a light joined
  int deleted = 0;
  std::set<std::string> failing;  // paths whose Init fails
  // Attachment point names of the meshes of these paths (others get "a.front").
  std::map<std::string, std::vector<std::string>> points;
};

class FakeMesh : public OvelLib::MeshData {
 public:
  FakeMesh(MeshRecord& record, bool lod) : record_(record), lod_(lod) {}
  ~FakeMesh() override { ++record_.deleted; }
  bool Init(const Brov::PString& path, OvelLib::Container*) override {
    path_ = path.Text();
    record_.made.push_back((lod_ ? "lod " : "mesh ") + path_);
    m_loaded = record_.failing.count(path_) == 0;
    if (m_loaded) {
      m_path = path;
      const auto it = record_.points.find(path_);
      for (const std::string& name : it == record_.points.end() ? std::vector<std::string>{"a.front"} : it->second) {
        OvelLib::AttachmentRecord point;
        point.name = name.c_str();
        m_attachments.push_back(point);
      }
    }
    return m_loaded;
  }
  void LoadAnimation(const Brov::PString& name) override { record_.animations.push_back(path_ + " <- " + name.Text()); }
  void JoinLightingTarget(Brov::Particle*) override { record_.lights.push_back(path_); }

 private:
  MeshRecord& record_;
  bool lod_;
  std::string path_;
};

class FakeMaker : public OvelLib::MeshMaker {
 public:
  explicit FakeMaker(MeshRecord& record) : record_(record) {}
  OvelLib::MeshData* MakeMesh() override { return new FakeMesh(record_, false); }
  OvelLib::MeshData* MakeLODMesh() override { return new FakeMesh(record_, true); }

 private:
  MeshRecord& record_;
};

struct SceneRecord {
  std::vector<std::string> calls;
  Brov::Particle* root = nullptr;
  Brov::Particle* light = nullptr;
  OvelLib::PreviewLightSettings settings;
  float fogDensity = 0;
  int fogMode = 0;
};

class FakeSceneHost : public OvelLib::PreviewSceneHost {
 public:
  explicit FakeSceneHost(SceneRecord& record) : record_(record) {}
  void AddScene(Brov::RenderKernel*, Brov::Particle* root) override {
    record_.calls.push_back("add");
    record_.root = root;
  }
  void UnlinkScene(Brov::RenderKernel*, Brov::Particle* root) override {
    record_.calls.push_back(root == record_.root ? "unlink root" : "unlink other");
  }
  Brov::Particle* CreateLight(const OvelLib::PreviewLightSettings& settings) override {
    record_.calls.push_back("light");
    record_.settings = settings;
    record_.light = new Brov::Particle;
    return record_.light;
  }
  void SetFog(Brov::RenderKernel*, float density, int mode) override {
    record_.calls.push_back("fog");
    record_.fogDensity = density;
    record_.fogMode = mode;
  }

 private:
  SceneRecord& record_;
};

// Installs the fakes for one test and removes them again.
struct InstalledFakes {
  MeshRecord meshes;
  SceneRecord scene;
  InstalledFakes() {
    OvelLib::DataManager::SetMeshMaker(std::make_unique<FakeMaker>(meshes));
    OvelLib::DataManager::SetPreviewSceneHost(std::make_unique<FakeSceneHost>(scene));
  }
  ~InstalledFakes() {
    OvelLib::DataManager::SetMeshMaker(nullptr);
    OvelLib::DataManager::SetPreviewSceneHost(nullptr);
  }
};

}  // namespace oveltest
