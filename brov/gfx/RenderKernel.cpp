#include "brov/RenderKernel.h"

#include <atomic>

#include "brov/Log.h"
#include "brov/OS.h"
#include "brov/SharedTextureCollection.h"
#include "brov/SoftwareDisplay.h"
#include "brov/TextureManager.h"

namespace Brov {

namespace {
std::atomic<RenderKernel*> g_current{nullptr};
}

RenderKernel::RenderKernel(SceneGraph* sceneGraph, float detail) : sceneGraph_(sceneGraph), detail_(detail) {}

RenderKernel::~RenderKernel() {
  RenderKernel* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  if (Display::GetCurrent() == display_) Display::SetCurrent(nullptr);
  if (textures_) {
    // Textures still held elsewhere keep the manager, but no longer reach the display.
    SharedTextureCollection::ReleaseCache();
    textures_->DetachDisplay();
    textures_->Release();
    textures_ = nullptr;
  }
  if (display_) display_->StopProgramManagers();
  delete display_;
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
  LogClient* log = Log::GetClient("Display");
  if (log->IsEnabled(3)) {
    log->SetLevel(3);
    log->OutputString("Render kernel: software display (asked for \"%s\")", chosen.Text());
  }
  Display::SetCurrent(display_);
  g_current.store(this);
  return true;
}

RenderKernel* RenderKernel::GetCurrent() { return g_current.load(); }

}  // namespace Brov
