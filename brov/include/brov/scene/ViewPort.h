#pragma once
// The layer that shows a scene through a camera. Once a frame its update lets the camera cull
// the scene into a list of elements to draw; when drawn it sets the display up for its
// rectangle and the camera's projection, clears, draws the collected elements and finally
// the rendering caches that the materials filled meanwhile. It also picks: the element under
// a screen point and the elements inside a screen rectangle (fractions of the viewport, 0 at
// the left and top).
#include <cstdint>

#include "brov/base/Color.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/Vector2.h"
#include "brov/gfx/Layer.h"
#include "brov/scene/ViewElementArray.h"
#include "brov/scene/ViewPoint.h"

namespace Brov {

class Camera;
class Display;
class Element;

class ViewPort : public Layer {
 public:
  // Named "ViewPort", priority 0, enabled; its rectangle is the group's, moved to 0, 0.
  ViewPort(Camera* camera, LayerGroup* group);
  // Frees the child view points and the element array.
  ~ViewPort() override;

  // When enabled, hands each viewer the collected elements first.
  void RenderLayer(FastDynamicArray<SystemResourceViewer*, 13>& viewers) override;
  bool Collides(const Vector2& from, const Vector2& to) const override;
  bool Collides(const Vector2& point) const override;
  void Render() override;
  void Update(float elapsed) override;
  void Begin() override;
  void End() override;
  // True when the rectangle overlaps the render target and is not empty.
  bool CanRender() override;
  // The nearest element hit under the point, or null.
  virtual Element* GetElementAt(const Vector2& point);
  // Appends the elements inside the screen rectangle between the two corners.
  virtual bool GetAllWithin(const Vector2& corner1, const Vector2& corner2, FastDynamicArray<Element*, 13>& out);

  void SetSize(int width, int height);
  void SetPosition(int x, int y);
  void SetClearDepth(float depth) { clearDepth_ = depth; }
  void SetClearColor(const Color& colour) { clearColour_ = colour; }
  void SetClearStencil(int stencil) { clearStencil_ = stencil; }
  // What Render clears: colour 1, depth 2, stencil 4; 0 clears nothing.
  void SetClearFlags(int flags) { clearFlags_ = flags; }
  void SetLayerMask(uint32_t mask) { layerMask_ = mask; }
  // Two black bands, 7/18 of the height each, cleared above and below the rectangle.
  void SetLetterbox(bool on) { letterbox_ = on; }
  void SetCamera(Camera* camera) { camera_ = camera; }

  Camera* GetCamera() const { return camera_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  uint32_t GetLayerMask() const { return layerMask_; }
  int GetSerial() const { return serial_; }
  float GetAlphaMaskValue() const { return alphaMaskValue_; }
  // (1, width / height) when width <= height, else (height / width, 1).
  float GetAspectX() const { return aspect_[0]; }
  float GetAspectY() const { return aspect_[1]; }
  ViewElementArray& GetElements() { return elements_; }
  ViewPoint& GetViewPoint() { return viewPoint_; }

  // Updates of any viewport so far (process-wide).
  static uint32_t GetFrameCounter();
  // The next viewport made gets serial 0 again (a fresh render set-up, and tests).
  static void ResetSerialCounter();

 private:
  Display* GetDisplay() const;
  void RenderViewPoint(Display* display, ViewPoint& viewPoint);
  void ClearBand(Display* display, int top, int rows, int targetHeight);

  Camera* camera_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  Color clearColour_{0.2f, 0.2f, 0.2f, 1.0f};
  float clearDepth_ = 1.0f;
  int clearStencil_ = 0;
  int clearFlags_ = 7;
  uint32_t layerMask_ = 1;
  int serial_;
  float alphaMaskValue_ = 0.0f;
  bool letterbox_ = false;
  float aspect_[2] = {1.0f, 1.0f};
  ViewElementArray elements_;
  ViewPoint viewPoint_;
};

}  // namespace Brov
