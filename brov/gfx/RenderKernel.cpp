#include "brov/gfx/RenderKernel.h"

#include "material/MaterialManagerMeshMaker.h"

#include <atomic>

#include "brov/base/Log.h"
#include "brov/base/OS.h"
#include "brov/gfx/Layer.h"
#include "brov/gfx/LayerGroup.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/MaterialPlugin.h"
#include "brov/gfx/SceneGraph.h"
#include "brov/gfx/SharedTextureCollection.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/TextureManager.h"

namespace Brov {

namespace {
std::atomic<RenderKernel*> g_current{nullptr};
}

RenderKernel::RenderKernel(SceneGraph* sceneGraph, float detail)
    : ownSceneGraph_(sceneGraph ? nullptr : new SceneGraph),
      sceneGraph_(sceneGraph ? sceneGraph : ownSceneGraph_),
      detail_(detail),
      defaultGroup_(new LayerGroup(this, nullptr)) {}

RenderKernel::~RenderKernel() {
  RenderKernel* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  if (Display::GetCurrent() == display_) Display::SetCurrent(nullptr);
  delete defaultGroup_;  // layers still alive belong to no group from here on
  // What the material plugins prepared for this kernel goes with it (stage set-ups through the
  // display that still lives); materials that outlive the kernel reach it no more.
  MaterialPlugin::ReleaseKernelResources(this);
  if (meshMaker_) {
    if (MeshMaterialMaker::Get() == meshMaker_) MeshMaterialMaker::Set(nullptr);
    delete meshMaker_;
    meshMaker_ = nullptr;
  }
  if (materials_) {
    materials_->Detach();
    materials_->Release();
    materials_ = nullptr;
  }
  if (textures_) {
    // Textures still held elsewhere keep the manager, but no longer reach the display.
    SharedTextureCollection::ReleaseCache();
    textures_->DetachDisplay();
    textures_->Release();
    textures_ = nullptr;
  }
  if (display_) display_->StopProgramManagers();
  delete display_;
  delete ownSceneGraph_;
}

bool RenderKernel::Init(OS* os, const char* selector) {
  if (display_) return false;
  os_ = os;
  String chosen(selector ? selector : "");
  if (!selector && os && os->GetOptions()) os->GetOptions()->GetString("render", chosen, String(""));
  // Every selector ("OpenGL" and the others) gets the software display: the program draws
  // its previews without a graphics device.
  display_ = new SoftwareDisplay();
  display_->StartProgramManagers();
  textures_ = new TextureManager(display_);
  materials_ = new MaterialManager(this, GetTextureManager());
  // The mesh definitions reach the materials through the process's maker: this kernel's.
  meshMaker_ = new MaterialManagerMeshMaker(materials_);
  MeshMaterialMaker::Set(meshMaker_);
  LogClient* log = Log::GetClient("Display");
  if (log->IsEnabled(3)) {
    log->OutputStringAt(3, "Render kernel: software display (asked for \"%s\")", chosen.Text());
  }
  Display::SetCurrent(display_);
  g_current.store(this);
  return true;
}

void RenderKernel::RenderFrame(float elapsed) {
  if (!display_) return;
  display_->BeginFrame();
  for (Layer* layer = defaultGroup_->GetFirstLayer(); layer;) {
    // A layer may leave the group while it runs; take its successor first.
    Layer* next = layer->GetNextLayer();
    layer->UpdateLayer(elapsed);
    layer->RenderLayer(viewers_);
    layer = next;
  }
  display_->EndFrame();
}

void RenderKernel::AddViewer(SystemResourceViewer* viewer) {
  if (viewer) viewers_.AddUnique(viewer);
}

bool RenderKernel::RemoveViewer(SystemResourceViewer* viewer) { return viewers_.Remove(viewer); }

RenderKernel* RenderKernel::GetCurrent() { return g_current.load(); }

}  // namespace Brov
