/*
 * Collects the visible elements of a camera's scene and draws them into a rectangle of the render
 * target. Update refills the element list by culling; Begin sets the mapping, clipping and display
 * state; Render clears and walks the view point tree; End flushes the caches and resets the state.
 * Begin divides by the clipped size, so CanRender has to succeed first. Picking asks the camera's
 * scene directly and does not use the collected list.
 */
#include "brov/scene/ViewPort.h"

#include <algorithm>

#include "brov/base/OS.h"
#include "brov/base/Options.h"
#include "brov/base/Profiler.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/LayerGroup.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SystemResourceViewer.h"
#include "brov/scene/Camera.h"
#include "brov/scene/Particle.h"
#include "brov/scene/ViewPointOwner.h"

namespace Brov {

namespace {

// Each new view port takes the next number; after ResetSerialCounter numbers handed out earlier
// are used again.
int g_nextSerial = 0;
// Shared by all view ports and raised by each Update, so two view ports updated once each add 2.
uint32_t g_frameCounter = 0;

// The rectangle x, y, width, height (y from the top) as the display takes it: origin at the
// bottom of the target.
DisplayRect FromBottom(int x, int top, int width, int height, int targetHeight) {
  DisplayRect r;
  r.left = x;
  // For a target 600 high, a rectangle with top 100 and height 200 gives 600 - 100 - 200 = 300,
  // and the far edge lies at 500.
  r.top = targetHeight - top - height;
  r.right = x + width;
  r.bottom = r.top + height;
  return r;
}

}  // namespace

ViewPort::ViewPort(Camera* camera, LayerGroup* group)
    : Layer(group, PString("ViewPort"), 0, true), camera_(camera), serial_(g_nextSerial++) {
  // A view port in a group starts at the group's size; without a group, SetSize is not called
  // here.
  if (LayerGroup* g = GetGroup()) {
    LayerRect rect;
    g->ComputeRect(rect);
    SetSize(rect.width, rect.height);
  }
  if (OS* os = OS::Get())
    if (Options* options = os->GetOptions()) options->GetFloat("AlphaMaskValue", alphaMaskValue_, 0.0f);
  viewPoint_.kernel = GetRenderKernel();
  // The root view point refers to this object's own list, and AddChild passes the same pointer to
  // every child.
  viewPoint_.elements = &elements_;
  viewPoint_.viewPort = this;
}

ViewPort::~ViewPort() {
  // Child view points hold pointers to elements_, so they go before the list is emptied.
  viewPoint_.FreeChildren();
  elements_.Clear();
}

uint32_t ViewPort::GetFrameCounter() { return g_frameCounter; }
void ViewPort::ResetSerialCounter() { g_nextSerial = 0; }

Display* ViewPort::GetDisplay() const {
  RenderKernel* kernel = GetRenderKernel();
  return kernel ? kernel->GetDisplay() : nullptr;
}

void ViewPort::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  // The longer side gets the ratio and the shorter side 1: 800 x 600 gives 0.75 and 1, while 600 x
  // 800 gives 1 and 0.75. A zero height in this branch gives 1 instead of dividing by zero.
  if (width <= height) {
    aspect_[0] = 1.0f;
    aspect_[1] = height > 0 ? float(width) / float(height) : 1.0f;
  } else {
    aspect_[0] = float(height) / float(width);
    aspect_[1] = 1.0f;
  }
}

void ViewPort::SetPosition(int x, int y) {
  x_ = x;
  y_ = y;
}

bool ViewPort::Collides(const Vector2&, const Vector2&) const { return true; }
bool ViewPort::Collides(const Vector2&) const { return true; }

void ViewPort::RenderLayer(FastDynamicArray<SystemResourceViewer*, 13>& viewers) {
  if (!IsEnabled()) return;
  // Viewers are shown the collected elements before the layer itself is drawn.
  for (auto it = viewers.Begin(); it != viewers.End(); ++it) (*it)->ViewElements(elements_, *this);
  Layer::RenderLayer(viewers);
}

// ---- Update: collect what is to be drawn

void ViewPort::Update(float) {
  static const int section = Profiler::MarkFrame("ViewPort::Update");
  Profiler::RecordSample(section);
  ++g_frameCounter;
  // Last frame's records and child view points are dropped before the camera test, so a view port
  // without a camera draws no old elements.
  viewPoint_.elementCount = 0;
  elements_.Clear();
  viewPoint_.FreeChildren();
  viewPoint_.kernel = GetRenderKernel();
  viewPoint_.camera = camera_;
  viewPoint_.startIndex = elements_.Count();
  if (!camera_) return;
  camera_->Cull(viewPoint_);
  // Culling can add child view points, whose owners are now asked to update them. The next pointer
  // is read after each call, so a sibling appended meanwhile is visited as well.
  for (ViewPoint* child = viewPoint_.firstChild; child; child = child->next)
    if (child->owner) child->owner->UpdateViewPoint(*child, child->ownerMatrix, camera_);
}

// ---- Drawing

bool ViewPort::CanRender() {
  const Display* display = GetDisplay();
  // Without a display the target counts as 0 x 0, which rejects any position that is not negative.
  const int targetWidth = display ? display->GetRenderTargetWidth() : 0;
  const int targetHeight = display ? display->GetRenderTargetHeight() : 0;
  if (x_ >= targetWidth || y_ >= targetHeight || width_ < 1) return false;
  // A rectangle wholly left of or above the target would leave nothing to draw into.
  if (x_ + width_ <= 0 || y_ + height_ <= 0) return false;
  return height_ > 0;
}

void ViewPort::Begin() {
  RenderKernel* kernel = GetRenderKernel();
  if (!kernel) return;
  Display* display = kernel->GetDisplay();
  // The caches are cleared even when there is no display to set up.
  kernel->GetRenderingCacheManager()->ClearCaches(display, this, false);
  if (!display) return;

  const int targetWidth = display->GetRenderTargetWidth();
  const int targetHeight = display->GetRenderTargetHeight();
  // The rectangle is cut to the target. At x -100 and width 400 on a target 800 wide, x0 is 0 and
  // x1 is 300, which leaves 300 columns.
  const int x0 = std::max(x_, 0), y0 = std::max(y_, 0);
  const int x1 = std::min(x_ + width_, targetWidth), y1 = std::min(y_ + height_, targetHeight);
  DisplayMapping mapping;
  mapping.clippedX = x0;
  mapping.clippedY = y0;
  mapping.clippedWidth = x1 - x0;
  mapping.clippedHeight = y1 - y0;
  // The scale makes up for the cut so that the picture is clipped, not squeezed. In the same
  // example scaleX is 400 / 300, about 1.33, and offsetX is -100.
  mapping.scaleX = float(width_) / float(mapping.clippedWidth);
  mapping.scaleY = float(height_) / float(mapping.clippedHeight);
  mapping.offsetX = x_ - x0;
  mapping.offsetY = y_ - y0;
  mapping.x = x_;
  mapping.y = y_;
  mapping.width = width_;
  mapping.height = height_;
  display->SetMapping(mapping);

  const DisplayRect rect = FromBottom(x0, y0, mapping.clippedWidth, mapping.clippedHeight, targetHeight);
  // The viewport is set only when it differs, but the scissor is set on each call.
  if (!(display->GetViewport() == rect)) display->SetViewport(rect);
  display->SetScissor(true, rect);

  if (!display->GetDepthWriteMode()) display->SetDepthWriteMode(true);
  if (!display->GetDepthTestMode()) display->SetDepthTestMode(true);
  if (camera_) camera_->ApplyProjection(display);
  if (!display->GetAlphaTestMode()) display->SetAlphaTestMode(true);
  // Pixels pass only with an alpha greater than alphaMaskValue_; one exactly equal to it is
  // dropped.
  display->SetAlphaTestFunction(DCMP_GREATER, alphaMaskValue_);
}

void ViewPort::ClearBand(Display* display, int top, int rows, int targetHeight) {
  LayerRect rect{x_, top, width_, rows};
  const DisplayRect band = FromBottom(rect.x, rect.y, rect.width, rect.height, targetHeight);
  // Viewport and scissor confine the clear to the band. Both stay changed on return, so the caller
  // has to restore them.
  display->SetViewport(band);
  display->SetScissor(true, band);
  display->Clear(DCLEAR_COLOR);
}

void ViewPort::Render() {
  static const int section = Profiler::MarkFrame("ViewPort::Render");
  Profiler::RecordSample(section);
  Display* display = GetDisplay();
  if (!display) return;

  if (clearFlags_ != 0) {
    Color colour;
    float depth = 0.0f;
    uint32_t stencil = 0;
    const bool known = display->GetClearValues(colour, depth, stencil);
    // The display may hold other clear values, such as the black left by the letterbox step below,
    // so they are compared and set again where needed.
    if (!known || colour != clearColour_ || depth != clearDepth_ || stencil != uint32_t(clearStencil_))
      display->SetClearValues(clearColour_, clearDepth_, uint32_t(clearStencil_));
    display->Clear(uint32_t(clearFlags_));
  }
  if (letterbox_) {
    Color colour;
    float depth = clearDepth_;
    uint32_t stencil = uint32_t(clearStencil_);
    display->GetClearValues(colour, depth, stencil);
    // Only the colour is replaced by black; depth and stencil go back as they were read.
    display->SetClearValues(Color(0.0f, 0.0f, 0.0f, 1.0f), depth, stencil);
    LayerRect rect{x_, y_, width_, height_};
    if (LayerGroup* group = GetGroup()) group->AddGroupOffsets(rect);
    // Each band is 7/18 of the height, rounded to the nearest row: a height of 720 gives 280. One
    // band lies directly above the rectangle and one directly below it.
    const int band = int(float(height_) * (7.0f / 18.0f) + 0.5f);
    const int targetHeight = display->GetRenderTargetHeight();
    // Saved before the bands change the viewport, and put back as both viewport and scissor so
    // that the elements draw into the right area.
    const DisplayRect restore = display->GetViewport();
    ClearBand(display, rect.y - band, band, targetHeight);
    ClearBand(display, rect.y + rect.height, band, targetHeight);
    display->SetViewport(restore);
    display->SetScissor(true, restore);
  }

  display->SetFlagPair(false, false);
  RenderViewPoint(display, viewPoint_);
}

void ViewPort::RenderViewPoint(Display* display, ViewPoint& viewPoint) {
  // The owner's begin and end calls enclose both the view point's own elements and all its nested
  // children, so state set by an owner holds for the whole subtree.
  if (viewPoint.owner)
    viewPoint.owner->BeginViewPoint(display, *this, viewPoint.ownerMatrix, viewPoint.ownerWord2,
                                    viewPoint.ownerWord1);
  // The end is limited to the list's length. With startIndex 5, elementCount 3 and 7 records, only
  // indexes 5 and 6 are drawn.
  const uint32_t end = std::min(viewPoint.startIndex + viewPoint.elementCount, elements_.Count());
  for (uint32_t i = viewPoint.startIndex; i < end; ++i) {
    ViewElement& record = elements_[i];
    if (record.element) record.element->Render(display, *this, record.matrix);
  }
  for (ViewPoint* child = viewPoint.firstChild; child; child = child->next) RenderViewPoint(display, *child);
  if (viewPoint.owner)
    viewPoint.owner->EndViewPoint(display, *this, viewPoint.ownerMatrix, viewPoint.ownerWord2,
                                  viewPoint.ownerWord1);
}

void ViewPort::End() {
  RenderKernel* kernel = GetRenderKernel();
  if (!kernel) return;
  Display* display = kernel->GetDisplay();
  // Cached drawing has to come out before the state is reset below, while the mapping from Begin
  // still applies.
  kernel->GetRenderingCacheManager()->RenderCaches(display, this);
  if (!display) return;
  if (!display->GetDepthWriteMode()) display->SetDepthWriteMode(true);
  if (!display->GetDepthTestMode()) display->SetDepthTestMode(true);
  if (display->GetFogMode() != DFOG_OFF) display->SetFogMode(DFOG_OFF);
  if (display->GetAlphaTestMode()) display->SetAlphaTestMode(false);
  DisplayMapping mapping = display->GetMapping();
  // Undoes the clipping part of the mapping: scale 1, offset 0, and the clipped rectangle equal to
  // the full one.
  mapping.scaleX = mapping.scaleY = 1.0f;
  mapping.offsetX = mapping.offsetY = 0;
  mapping.clippedX = mapping.x;
  mapping.clippedY = mapping.y;
  mapping.clippedWidth = mapping.width;
  mapping.clippedHeight = mapping.height;
  display->SetMapping(mapping);
}

// ---- Picking

Element* ViewPort::GetElementAt(const Vector2& point) {
  // No camera, a near distance of 0, or a scene that is not a Particle all give null.
  if (!camera_ || camera_->GetNear() == 0.0f) return nullptr;
  auto* scene = dynamic_cast<Particle*>(camera_->GetScene());
  if (!scene) return nullptr;
  CollisionResult hit;
  hit.point = Vector3(100000.0f, 100000.0f, 100000.0f);
  // Starts as null so that a ray which hits nothing returns null.
  hit.particle = nullptr;
  scene->TestCollision(camera_->GetPickRay(point.x, point.y), hit, nullptr);
  return hit.particle;
}

bool ViewPort::GetAllWithin(const Vector2& corner1, const Vector2& corner2, FastDynamicArray<Element*, 13>& out) {
  if (!camera_) return false;
  auto* scene = dynamic_cast<Particle*>(camera_->GetScene());
  if (!scene) return false;
  DynamicArray<Plane, 16> planes;
  camera_->BuildPickPlanes(planes, corner1.x, corner1.y, corner2.x, corner2.y);
  FastDynamicArray<Particle*, 21> found;
  const bool result = scene->GetAllWithin(planes, found);
  // The scene fills a list of Particle pointers, which are appended one by one as Element
  // pointers. Entries already in out are kept.
  for (auto it = found.Begin(); it != found.End(); ++it) out.Add(*it);
  return result;
}

}  // namespace Brov
