#pragma once
// The render kernel: it starts the display and holds it with the managers that the render
// system reaches through it (materials, textures, rendering caches, scene graph), and the
// root group of the screen's layers, which it updates and draws once a frame. The kernel is
// itself the manager of the rendering caches. One kernel of the process is current; the
// other managers are null until their parts of the render system give them a device side.
#include "brov/base/FastDynamicArray.h"
#include "brov/gfx/RenderingCacheManager.h"

namespace Brov {

class Display;
class LayerGroup;
class MaterialManager;
class MeshMaterialMaker;
class ModifierHost;
class OS;
class SceneGraph;
class SystemResourceViewer;
class TextureManager;

class RenderKernel : public RenderingCacheManager {
 public:
  // The program passes no scene graph and 8.0. Without one the kernel keeps a scene graph of
  // its own, so that the scenes made for it (the preview's) always have one to join.
  RenderKernel(SceneGraph* sceneGraph, float detail);
  // Deletes the display; the current kernel and display are cleared when they are these.
  ~RenderKernel() override;
  RenderKernel(const RenderKernel&) = delete;
  RenderKernel& operator=(const RenderKernel&) = delete;

  // Starts the display chosen by the selector (null: the "render" option of the OS object's
  // options); every selector starts the software display. The kernel and its display become
  // the current ones. False when the kernel was started already.
  bool Init(OS* os, const char* selector);

  Display* GetDisplay() const { return display_; }
  SceneGraph* GetSceneGraph() const { return sceneGraph_; }
  MaterialManager* GetMaterialManager() const { return materials_; }
  TextureManager* GetTextureManager() const { return textures_; }
  RenderingCacheManager* GetRenderingCacheManager() { return this; }
  const RenderingCacheManager* GetRenderingCacheManager() const { return this; }
  float GetDetail() const { return detail_; }
  OS* GetOS() const { return os_; }

  // The root group of the layers; new layers without a group join it.
  LayerGroup* GetDefaultGroup() const { return defaultGroup_; }
  // One frame: the display's frame number advances, then each layer of the default group is
  // updated and drawn in turn. Nothing before Init.
  void RenderFrame(float elapsed);
  // Viewers that every viewport shows its collected elements to before drawing them.
  void AddViewer(SystemResourceViewer* viewer);
  bool RemoveViewer(SystemResourceViewer* viewer);

  // The host that modifiers made with this kernel join; null until its creator installs one.
  // Not owned. Its UpdateModifiers runs once per frame by whoever drives the frames.
  ModifierHost* GetDefaultModifierHost() const { return defaultModifierHost_; }
  void SetDefaultModifierHost(ModifierHost* host) { defaultModifierHost_ = host; }

  // The process's current kernel, or null.
  static RenderKernel* GetCurrent();

 private:
  SceneGraph* ownSceneGraph_;  // made when none was given; deleted with the kernel
  SceneGraph* sceneGraph_;
  float detail_;
  OS* os_ = nullptr;
  Display* display_ = nullptr;
  MaterialManager* materials_ = nullptr;  // made with the display; one reference held
  MeshMaterialMaker* meshMaker_ = nullptr;  // over materials_; installed for the process while it lives
  LayerGroup* defaultGroup_ = nullptr;
  FastDynamicArray<SystemResourceViewer*, 13> viewers_;
  TextureManager* textures_ = nullptr;  // made with the display; one reference held
  ModifierHost* defaultModifierHost_ = nullptr;
};

}  // namespace Brov
