#pragma once
// The render kernel: it starts the display and holds it with the managers that the render
// system reaches through it (materials, textures, rendering caches, scene graph). One kernel
// of the process is current; the managers are null until their parts of the render system
// give them a device side.
namespace Brov {

class Display;
class MaterialManager;
class ModifierHost;
class OS;
class RenderingCacheManager;
class SceneGraph;
class TextureManager;

class RenderKernel {
 public:
  // The program passes no scene graph and 8.0.
  RenderKernel(SceneGraph* sceneGraph, float detail);
  // Deletes the display; the current kernel and display are cleared when they are these.
  ~RenderKernel();
  RenderKernel(const RenderKernel&) = delete;
  RenderKernel& operator=(const RenderKernel&) = delete;

  // Starts the display chosen by the selector (null: the "render" option of the OS object's
  // options); every selector starts the software display. The kernel and its display become
  // the current ones. False when the kernel was started already.
  bool Init(OS* os, const char* selector);

  Display* GetDisplay() const { return display_; }
  SceneGraph* GetSceneGraph() const { return sceneGraph_; }
  MaterialManager* GetMaterialManager() const { return nullptr; }
  TextureManager* GetTextureManager() const { return nullptr; }
  RenderingCacheManager* GetRenderingCacheManager() const { return nullptr; }
  float GetDetail() const { return detail_; }
  OS* GetOS() const { return os_; }

  // The host that modifiers made with this kernel join; null until its creator installs one.
  // Not owned. Its UpdateModifiers runs once per frame by whoever drives the frames.
  ModifierHost* GetDefaultModifierHost() const { return defaultModifierHost_; }
  void SetDefaultModifierHost(ModifierHost* host) { defaultModifierHost_ = host; }

  // The process's current kernel, or null.
  static RenderKernel* GetCurrent();

 private:
  SceneGraph* sceneGraph_;
  float detail_;
  OS* os_ = nullptr;
  Display* display_ = nullptr;
  ModifierHost* defaultModifierHost_ = nullptr;
};

}  // namespace Brov
