#pragma once
// The base of everything a render pass visits: remembers when it was last visited and last
// culled, and offers the cull, render and debug-render steps (which do nothing here).
#include <cstdint>

namespace Brov {

class DebugViewPort;
class Display;
class ViewPort;
struct Matrix4;
struct ViewPoint;

class Element {
 public:
  Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  virtual ~Element();

  // Stores the current visit counter.
  virtual void SetVisited() const;
  virtual void SetLastCulledFrame(unsigned int frame);
  virtual void Cull(ViewPoint& viewPoint, const Matrix4& parentMatrix);
  virtual void Render(Display* display, ViewPort& viewPort, Matrix4& matrix);
  virtual void RenderDebug(Display* display, DebugViewPort& viewPort, Matrix4& matrix,
                           unsigned long flags);

  uint32_t GetVisitedFrame() const { return visitedFrame_; }
  uint32_t GetLastCulledFrame() const { return lastCulledFrame_; }

  // The process-wide visit counter that each cull pass of a camera advances.
  static uint32_t GetVisitCounter();
  static void AdvanceVisitCounter();

 private:
  mutable uint32_t visitedFrame_ = 0;
  uint32_t lastCulledFrame_ = 0;
};

}  // namespace Brov
