// Layers, layer groups, the scene graph and the viewport: ordering, rectangles, the update
// and the drawing pass in their order against a recording display and recording caches,
// letterboxing, and picking.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "brov/base/OS.h"
#include "brov/base/Options.h"
#include "brov/gfx/LayerGroup.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/RenderingCache.h"
#include "brov/gfx/SceneGraph.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/SystemResourceViewer.h"
#include "brov/scene/Camera.h"
#include "brov/scene/DebugViewPort.h"
#include "brov/scene/ViewPointOwner.h"
#include "brov/scene/ViewPort.h"

using Brov::Camera;
using Brov::DisplayCallKind;
using Brov::Layer;
using Brov::LayerGroup;
using Brov::LayerRect;
using Brov::Matrix4;
using Brov::PString;
using Brov::ViewPort;
using namespace scenetest;

namespace {

// One log for everything the pass does: display calls (by kind) and the notes of the
// recording caches, elements, owners and viewers, in the order they happened.
class Trace {
 public:
  // Calls the display recorded earlier, such as those from its setup, are left out of the log.
  explicit Trace(Brov::SoftwareDisplay* display) : display_(display) { Skip(); }
  void Note(const std::string& event) {
    // Display calls made before the note have to enter the log first, or the order between calls
    // and notes would be lost.
    Sync();
    events.push_back(event);
  }
  void Sync() {
    const auto& calls = display_->GetCalls();
    for (size_t i = seen_; i < calls.size(); ++i) events.push_back(Name(calls[i]));
    seen_ = calls.size();
  }
  // Marks the display calls so far as seen without logging them. Notes already in the log stay
  // there.
  void Skip() { seen_ = display_->GetCalls().size(); }
  // Hands over the log and leaves it empty, so each check sees just what happened since the last
  // one.
  std::vector<std::string> Take() {
    Sync();
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  std::vector<std::string> events;

 private:
  static std::string Name(const Brov::DisplayCall& c) {
    switch (c.kind) {
      case DisplayCallKind::Mapping: return "mapping";
      case DisplayCallKind::Viewport: return "viewport";
      case DisplayCallKind::Scissor: return "scissor";
      case DisplayCallKind::DepthWrite: return "depthWrite " + std::to_string(c.a);
      case DisplayCallKind::DepthTest: return "depthTest " + std::to_string(c.a);
      case DisplayCallKind::Projection: return "projection " + std::to_string(c.a);
      case DisplayCallKind::AlphaTest: return "alphaTest " + std::to_string(c.a);
      case DisplayCallKind::AlphaFunction: return "alphaFunction " + std::to_string(c.a) + " " + std::to_string(c.b);
      case DisplayCallKind::ClearValues: return "clearValues";
      case DisplayCallKind::Clear: return "clear " + std::to_string(c.a);
      case DisplayCallKind::FlagPair: return "flagPair " + std::to_string(c.a) + std::to_string(c.b);
      case DisplayCallKind::Fog: return "fog " + std::to_string(c.a);
      // A kind without a name here still gets an entry, so an unexpected call breaks the
      // comparison with the expected sequence instead of going unnoticed.
      default: return "call " + std::to_string(static_cast<int>(c.kind));
    }
  }
  Brov::SoftwareDisplay* display_;
  size_t seen_ = 0;
};

class RecordingCache : public Brov::RenderingCache {
 public:
  // The overrides replace the work of a cache with notes, which show where in the pass the
  // kernel's caches are called. The trace is held by reference and must outlive the cache.
  RecordingCache(Trace& trace) : RenderingCache(PString("ChunkCache"), 10.0f), trace_(trace) {}
  void Activate(Brov::Display*, ViewPort*) override { trace_.Note("cache activate"); }
  void Clear(Brov::Display*, ViewPort*) override { trace_.Note("cache clear"); }
  void Render(Brov::Display*, ViewPort*) override { trace_.Note("cache render"); }

 private:
  Trace& trace_;
};

// A scene element that queues itself when culled and notes being drawn.
class Drawable : public Particle {
 public:
  // The sphere of radius 1 gives the element an extent in the scene, so that it can be found in
  // the camera's view.
  Drawable(Trace& trace, const char* name) : trace_(trace), name_(name) {
    GetBoundingVolume()->SetLocalVolume(Brov::Sphere(Vector3(0, 0, 0), 1.0f));
  }
  // Culling just queues the element with its matrix; the note comes later, when the pass draws the
  // queue. An element missing from the queue therefore leaves no note.
  void Cull(Brov::ViewPoint& vp, const Matrix4& m) override { vp.Add(this, m); }
  void Render(Brov::Display*, ViewPort&, Matrix4&) override { trace_.Note("draw " + name_); }

 private:
  Trace& trace_;
  std::string name_;
};

// An element collecting its own elements: it opens a child view point while culled and
// queues its inner element there.
class Owner : public Particle, public Brov::ViewPointOwner {
 public:
  // The inner element is a member and is not added to the scene, so it is drawn only through the
  // child view point that Cull opens.
  Owner(Trace& trace) : trace_(trace), inner_(trace, "inner") {
    GetBoundingVolume()->SetLocalVolume(Brov::Sphere(Vector3(0, 0, 0), 1.0f));
  }
  void Cull(Brov::ViewPoint& vp, const Matrix4& m) override {
    // AddChild may return null, and then the inner element is not queued. The values 11 and 22 are
    // handed back to BeginViewPoint.
    if (Brov::ViewPoint* child = vp.AddChild(this, m, 11, 22)) child->Add(&inner_, m);
  }
  // The noted count is 1 when the inner element was queued before this call, so the note also
  // proves that culling comes before the owner's update.
  void UpdateViewPoint(Brov::ViewPoint& child, Matrix4&, Camera* camera) override {
    trace_.Note("owner update " + std::to_string(child.elementCount) + (camera ? " camera" : ""));
  }
  // The two values arrive in reverse order: 11 and 22 given to AddChild are noted as "22 11".
  void BeginViewPoint(Brov::Display*, ViewPort&, Matrix4&, uintptr_t second, uintptr_t first) override {
    trace_.Note("owner begin " + std::to_string(second) + " " + std::to_string(first));
  }
  void EndViewPoint(Brov::Display*, ViewPort&, Matrix4&, uintptr_t, uintptr_t) override {
    trace_.Note("owner end");
  }
  bool StartsVisitPass() const override { return false; }

 private:
  Trace& trace_;
  Drawable inner_;
};

class Viewer : public Brov::SystemResourceViewer {
 public:
  Viewer(Trace& trace) : trace_(trace) {}
  void ViewElements(Brov::ViewElementArray& elements, ViewPort&) override {
    trace_.Note("viewer " + std::to_string(elements.Count()));
  }

 private:
  Trace& trace_;
};

// A render kernel with an 800 x 600 software display.
class ViewPortTest : public ::testing::Test {
 protected:
  // Viewports and layers made with a null group join the default group of this kernel, so it has
  // to exist before a test body makes them. The cast relies on the software display having been
  // asked for by name, and the target size is the base of the expected rectangles.
  void SetUp() override {
    kernel_ = std::make_unique<Brov::RenderKernel>(nullptr, 8.0f);
    ASSERT_TRUE(kernel_->Init(nullptr, "software"));
    display_ = static_cast<Brov::SoftwareDisplay*>(kernel_->GetDisplay());
    display_->SetRenderTargetSize(800, 600);
  }
  // Layers local to a test body are gone by now, so they leave their group while the kernel still
  // exists. LayerWithoutKernel also needs the current kernel to be null again.
  void TearDown() override { kernel_.reset(); }

  std::unique_ptr<Brov::RenderKernel> kernel_;
  Brov::SoftwareDisplay* display_ = nullptr;
  Brov::FastDynamicArray<Brov::SystemResourceViewer*, 13> noViewers_;
};

// The layer with priority 1 is added last and still comes first, so the list is sorted on
// insertion and not by age; age decides between the two fives.
TEST_F(ViewPortTest, LayersStandByPriorityAndEqualPrioritiesInTheOrderAdded) {
  Layer five(nullptr, PString("five"), 5, true);
  Layer alsoFive(nullptr, PString("alsoFive"), 5, true);
  auto one = std::make_unique<Layer>(nullptr, PString("one"), 1, true);
  LayerGroup* group = kernel_->GetDefaultGroup();
  std::vector<std::string> names;
  for (Layer* l = group->GetFirstLayer(); l; l = l->GetNextLayer()) names.push_back(l->GetName().Text());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "five", "alsoFive"}));
  EXPECT_EQ(group->GetLayerCount(), 3u);
  EXPECT_EQ(five.GetRenderKernel(), kernel_.get());
  LayerGroup other(kernel_.get(), nullptr);
  other.RemoveLayer(&five);  // not there: nothing
  EXPECT_EQ(group->GetLayerCount(), 3u);
  one.reset();  // a destroyed layer leaves its group
  EXPECT_EQ(group->GetFirstLayer(), &five);
  EXPECT_EQ(group->GetLayerCount(), 2u);
}

// Without a current kernel even a group passed in explicitly does not take the layer. The
// rectangle starts with non-zero values to show that ComputeRect overwrites it with zeros.
TEST(LayerWithoutKernel, JoinsNoGroupAndARootGroupHasNoRectangle) {
  ASSERT_EQ(Brov::RenderKernel::GetCurrent(), nullptr);
  LayerGroup group(nullptr, nullptr);
  Layer layer(&group, PString("alone"), 0, true);
  EXPECT_EQ(layer.GetGroup(), nullptr);
  EXPECT_EQ(group.GetLayerCount(), 0u);
  LayerRect rect{1, 2, 3, 4};
  group.ComputeRect(rect);
  EXPECT_EQ(rect, (LayerRect{0, 0, 0, 0}));
}

// Offsets add up from the root, and a missing size is filled from the parent: 800 - 10 = 790 by
// 600 - 20 = 580. The inner group starts at 10 + 5 = 15 and 20 + 5 = 25 and keeps its own 100 x
// 50.
TEST_F(ViewPortTest, GroupRectanglesNestInTheirParents) {
  LayerGroup* root = kernel_->GetDefaultGroup();
  LayerGroup offset(kernel_.get(), root);
  offset.SetRect(LayerRect{10, 20, 0, 0});  // no size of its own: the rest of its parent
  LayerGroup sized(kernel_.get(), &offset);
  sized.SetRect(LayerRect{5, 5, 100, 50});
  struct Case {
    const LayerGroup* group;
    LayerRect rect;
  } cases[] = {{root, {0, 0, 800, 600}}, {&offset, {10, 20, 790, 580}}, {&sized, {15, 25, 100, 50}}};
  for (const Case& c : cases) {
    LayerRect rect;
    c.group->ComputeRect(rect);
    EXPECT_EQ(rect, c.rect) << rect.x << "," << rect.y << "," << rect.width << "," << rect.height;
  }
  LayerRect moved{1, 1, 7, 7};
  // The offsets of the group and its parents are added, 1 + 5 + 10 = 16 and 1 + 5 + 20 = 26, and
  // the size is left alone.
  sized.AddGroupOffsets(moved);
  EXPECT_EQ(moved, (LayerRect{16, 26, 7, 7}));
  ViewPort inSized(nullptr, &sized);
  EXPECT_EQ(inSized.GetX(), 0);
  EXPECT_EQ(inSized.GetWidth(), 100);
  EXPECT_EQ(inSized.GetHeight(), 50);
}

TEST_F(ViewPortTest, ANewViewportCoversItsGroupWithTheDefaultSettings) {
  Camera camera;
  ViewPort vp(&camera, nullptr);
  EXPECT_EQ(vp.GetName(), PString("ViewPort"));
  EXPECT_EQ(vp.GetPriority(), 0);
  EXPECT_TRUE(vp.IsEnabled());
  EXPECT_EQ(vp.GetGroup(), kernel_->GetDefaultGroup());
  EXPECT_EQ(vp.GetWidth(), 800);
  EXPECT_EQ(vp.GetHeight(), 600);
  EXPECT_EQ(vp.GetLayerMask(), 1u);
  EXPECT_EQ(vp.GetAlphaMaskValue(), 0.0f) << "no option: 0";
  EXPECT_TRUE(vp.Collides(Brov::Vector2(0, 0)));
  struct Case {
    int width, height;
    float x, y;
  } cases[] = {{640, 480, 0.75f, 1.0f}, {480, 640, 1.0f, 0.75f}, {300, 300, 1.0f, 1.0f}};
  // The longer side gets the smaller factor, the short side divided by the long one: 480 / 640 =
  // 0.75. The other factor stays 1, as do both for a square.
  for (const Case& c : cases) {
    vp.SetSize(c.width, c.height);
    EXPECT_EQ(vp.GetAspectX(), c.x) << c.width << "x" << c.height;
    EXPECT_EQ(vp.GetAspectY(), c.y) << c.width << "x" << c.height;
  }
}

TEST_F(ViewPortTest, TheUpdateAndTheDrawingPassRunInOrder) {
  // The option is parsed before the viewport is built, which then reports 0.5 in place of the
  // default 0.
  Brov::OS os("", "");
  os.GetOptions()->Parse("-AlphaMaskValue=0.5");
  Trace trace(display_);
  auto* cache = new RecordingCache(trace);
  kernel_->AddCache(cache);
  Particle scene;
  auto* a = new Drawable(trace, "a");
  a->SetPosition(Vector3(0, 0, -10));
  auto* owner = new Owner(trace);
  owner->SetPosition(Vector3(1, 0, -10));
  scene.Add(a);
  scene.Add(owner);
  Camera camera;
  camera.SetScene(&scene);
  ViewPort vp(&camera, nullptr);
  EXPECT_EQ(vp.GetAlphaMaskValue(), 0.5f);
  Viewer viewer(trace);
  Brov::FastDynamicArray<Brov::SystemResourceViewer*, 13> viewers;
  viewers.Add(&viewer);
  // Settings the pass must turn back on or off.
  display_->SetDepthWriteMode(false);
  display_->SetDepthTestMode(false);
  display_->SetFogMode(Brov::DFOG_LINEAR);
  trace.Skip();

  // The counter is static and other tests advance it too, so just the difference is checked.
  const uint32_t frames = ViewPort::GetFrameCounter();
  vp.UpdateLayer(0.1f);
  vp.UpdateLayer(0.1f);  // a second update starts from an empty list
  EXPECT_EQ(ViewPort::GetFrameCounter(), frames + 2);
  // Two updates must not pile up: the list holds 2 elements, a on the root view point, which
  // counts 1, and the inner one on its single child.
  EXPECT_EQ(vp.GetElements().Count(), 2u);
  ASSERT_NE(vp.GetViewPoint().firstChild, nullptr);
  EXPECT_EQ(vp.GetViewPoint().firstChild->next, nullptr);
  EXPECT_EQ(vp.GetViewPoint().elementCount, 1u);
  EXPECT_EQ(trace.Take(), (std::vector<std::string>{"owner update 1 camera", "owner update 1 camera"}));

  // The viewer gets the element list before Begin touches the display. Begin switches on the depth
  // modes turned off above, and Render clears before it draws. The inner element is drawn between
  // its owner's begin and end. The caches render after the elements, and End switches the fog off
  // and sets the mapping back.
  vp.RenderLayer(viewers);
  EXPECT_EQ(trace.Take(), (std::vector<std::string>{
                              "viewer 2",
                              // Begin
                              "cache clear", "mapping", "viewport", "scissor", "depthWrite 1", "depthTest 1",
                              "projection 3", "alphaTest 1", "alphaFunction 5 500",
                              // Render
                              "clearValues", "clear 7", "flagPair 00", "draw a", "owner begin 22 11",
                              "draw inner", "owner end",
                              // End
                              "cache activate", "cache render", "fog 0", "alphaTest 0", "mapping"}));
  EXPECT_EQ(display_->GetClearColor(), Brov::Color(0.2f, 0.2f, 0.2f, 1.0f));
  cache->Release();
}

TEST_F(ViewPortTest, BeginClipsTheRectangleToTheTargetAndEndResetsTheMapping) {
  ViewPort vp(nullptr, nullptr);
  vp.SetPosition(-100, -50);
  vp.SetSize(400, 300);
  // The columns -100 to 300 are cut to 0 to 300 and the rows -50 to 250 to 0 to 250. The mapping
  // keeps the full size and offset and adds the scale from the visible to the full part, 400 / 300
  // and 300 / 250.
  vp.Begin();
  const Brov::DisplayMapping m = display_->GetMapping();
  EXPECT_EQ(m.clippedX, 0);
  EXPECT_EQ(m.clippedY, 0);
  EXPECT_EQ(m.clippedWidth, 300);
  EXPECT_EQ(m.clippedHeight, 250);
  EXPECT_EQ(m.scaleX, 400.0f / 300.0f);
  EXPECT_EQ(m.scaleY, 300.0f / 250.0f);
  EXPECT_EQ(m.offsetX, -100);
  EXPECT_EQ(m.offsetY, -50);
  EXPECT_EQ(m.width, 400);
  // x 0, 600 - 0 - 250 = 350 from the bottom, 300 wide, 250 high.
  const Brov::DisplayRect expected{0, 350, 300, 600};
  EXPECT_EQ(display_->GetViewport(), expected);
  EXPECT_TRUE(display_->GetScissorMode());
  EXPECT_EQ(display_->GetScissor(), expected);
  // End undoes the scale and offset but leaves the display's viewport rectangle as it is, which is
  // why the second Begin below has nothing new to send.
  vp.End();
  const Brov::DisplayMapping reset = display_->GetMapping();
  EXPECT_EQ(reset.scaleX, 1.0f);
  EXPECT_EQ(reset.offsetY, 0);
  EXPECT_EQ(reset.clippedX, -100);
  EXPECT_EQ(reset.clippedWidth, 400);
  // The same rectangle again is not sent again.
  const uint32_t viewports = display_->CountOf(DisplayCallKind::Viewport);
  vp.Begin();
  EXPECT_EQ(display_->CountOf(DisplayCallKind::Viewport), viewports);
}

// The rectangle must share at least one pixel with the target, and its far edges are exclusive. At
// x = -100 a width of 100 ends at 0 and shows nothing; at x = -99 one column is left. A zero width
// or height is refused as well.
TEST_F(ViewPortTest, CanRenderNeedsARectangleThatOverlapsTheTarget) {
  struct Case {
    int x, y, width, height;
    bool renders;
  } cases[] = {
      {0, 0, 800, 600, true},     {-100, -50, 400, 300, true}, {799, 599, 10, 10, true},
      {800, 0, 10, 10, false},    {0, 600, 10, 10, false},     {0, 0, 0, 10, false},
      {0, 0, 10, 0, false},       {-100, 0, 100, 10, false},   {0, -20, 10, 20, false},
      {-99, -9, 100, 10, true},
  };
  Trace trace(display_);
  Viewer viewer(trace);
  Brov::FastDynamicArray<Brov::SystemResourceViewer*, 13> viewers;
  viewers.Add(&viewer);
  for (const Case& c : cases) {
    ViewPort vp(nullptr, nullptr);
    vp.SetPosition(c.x, c.y);
    vp.SetSize(c.width, c.height);
    EXPECT_EQ(vp.CanRender(), c.renders) << c.x << "," << c.y << " " << c.width << "x" << c.height;
    trace.Skip();
    vp.RenderLayer(viewers);
    const std::vector<std::string> events = trace.Take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "viewer 0");
    // The viewer's note comes in either case, so more than one event means that the display was
    // used.
    EXPECT_EQ(events.size() > 1, c.renders) << "drawn only when it can render";
  }
  ViewPort off(nullptr, nullptr);
  off.SetEnabled(false);
  trace.Skip();
  off.RenderLayer(viewers);
  off.UpdateLayer(0.0f);
  EXPECT_TRUE(trace.Take().empty()) << "a disabled viewport does nothing, viewers included";
}

TEST_F(ViewPortTest, LetterboxingClearsBandsAboveAndBelowAndNoClearFlagsClearNothingElse) {
  Trace trace(display_);
  auto* cache = new RecordingCache(trace);
  kernel_->AddCache(cache);
  Particle scene;
  auto* a = new Drawable(trace, "a");
  a->SetPosition(Vector3(0, 0, -10));
  scene.Add(a);
  Camera camera;
  camera.SetScene(&scene);
  ViewPort vp(&camera, nullptr);
  vp.SetPosition(10, 100);
  vp.SetSize(400, 180);
  vp.SetClearFlags(0);
  vp.SetLetterbox(true);
  vp.UpdateLayer(0.0f);
  // Begin sets the viewport's own rectangle, which is kept here to check that Render returns to it
  // after the bands.
  vp.Begin();
  const Brov::DisplayRect own = display_->GetViewport();
  trace.Skip();
  // The counts below must cover Render alone, not the calls of Begin.
  display_->ClearCalls();
  vp.Render();
  // 180 x 7 / 18 = 70 rows: rows 30 to 100 and 280 to 350 from the top, that is 500 and 250
  // from the bottom of the 600-row target.
  std::vector<Brov::DisplayRect> viewports;
  for (const auto& call : display_->GetCalls())
    if (call.kind == DisplayCallKind::Viewport) viewports.push_back(Brov::DisplayRect{call.a, call.b, call.c, call.d});
  ASSERT_EQ(viewports.size(), 3u);
  // The rectangles are left, bottom, right, top: rows 30 to 100 from the top become 600 - 100 =
  // 500 to 600 - 30 = 570. Both bands lie outside the viewport's own rows.
  EXPECT_EQ(viewports[0], (Brov::DisplayRect{10, 500, 410, 570}));
  EXPECT_EQ(viewports[1], (Brov::DisplayRect{10, 250, 410, 320}));
  EXPECT_EQ(viewports[2], own) << "the viewport's own rectangle comes back";
  EXPECT_EQ(display_->CountOf(DisplayCallKind::Clear), 2u) << "only the two bands";
  EXPECT_EQ(display_->GetClearColor(), Brov::Color(0.0f, 0.0f, 0.0f, 1.0f));
  vp.End();
  const std::vector<std::string> events = trace.Take();
  EXPECT_NE(std::find(events.begin(), events.end(), "draw a"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "cache render"), events.end());
  cache->Release();
}

// A layer is updated and drawn before the next one is updated, in order of priority and not of
// creation. The disabled layer has the lowest priority and would come first if it were not
// skipped.
TEST_F(ViewPortTest, TheKernelUpdatesAndDrawsEachLayerOnceAFrame) {
  Trace trace(display_);
  struct RecordingLayer : Layer {
    RecordingLayer(Trace& t, const char* name, int priority) : Layer(nullptr, PString(name), priority, true), trace(t) {}
    void Update(float) override { trace.Note(std::string("update ") + GetName().Text()); }
    void Render() override { trace.Note(std::string("render ") + GetName().Text()); }
    Trace& trace;
  };
  RecordingLayer second(trace, "second", 2), first(trace, "first", 1), off(trace, "off", 0);
  off.SetEnabled(false);
  const uint32_t frame = display_->GetFrameNumber();
  kernel_->RenderFrame(0.0f);
  EXPECT_EQ(display_->GetFrameNumber(), frame + 1);
  EXPECT_EQ(trace.Take(), (std::vector<std::string>{"update first", "render first", "update second", "render second"}));
}

// Positions run from 0 to 1 across the viewport, with (0.5, 0.5) at its centre. The far plate is
// added before the near one, so the order in the scene cannot give the right answer by chance; the
// distance has to.
TEST_F(ViewPortTest, PickingFindsTheNearestElementAndTheElementsInARectangle) {
  Particle scene;
  auto* nearPlate = new Plate(1);
  auto* farPlate = new Plate(2);
  auto* sidePlate = new Plate(3);
  nearPlate->SetPosition(Vector3(0, 0, -5));
  farPlate->SetPosition(Vector3(0, 0, -10));
  sidePlate->SetPosition(Vector3(-4, 0, -10));
  scene.Add(farPlate);
  scene.Add(nearPlate);
  scene.Add(sidePlate);
  Camera camera;
  ViewPort vp(&camera, nullptr);
  EXPECT_EQ(vp.GetElementAt(Brov::Vector2(0.5f, 0.5f)), nullptr) << "no scene";
  camera.SetScene(&scene);
  EXPECT_EQ(vp.GetElementAt(Brov::Vector2(0.5f, 0.5f)), nearPlate);
  EXPECT_EQ(vp.GetElementAt(Brov::Vector2(0.0f, 0.0f)), nullptr) << "past the plates' corners";
  ViewPort noCamera(nullptr, nullptr);
  EXPECT_EQ(noCamera.GetElementAt(Brov::Vector2(0.5f, 0.5f)), nullptr);
  Brov::Element notAParticle;
  camera.SetScene(&notAParticle);
  EXPECT_EQ(vp.GetElementAt(Brov::Vector2(0.5f, 0.5f)), nullptr);
  camera.SetViewCone(0.265f, 0.195f, 0.0f);  // also forgets the scene
  camera.SetScene(&scene);
  EXPECT_EQ(vp.GetElementAt(Brov::Vector2(0.5f, 0.5f)), nullptr) << "near distance 0";

  // The scene is set again after the view cone, since changing the cone drops it.
  camera.SetViewCone(0.265f, 0.195f, 0.3f);
  camera.SetScene(&scene);
  Brov::FastDynamicArray<Brov::Element*, 13> found;
  found.Add(&notAParticle);  // kept: the elements are appended
  vp.GetAllWithin(Brov::Vector2(0.4f, 0.4f), Brov::Vector2(0.6f, 0.6f), found);
  // Copied so that std::find can look for each plate. Their order is left open; just the element
  // that was there before must stay in front.
  std::vector<Brov::Element*> list;
  for (auto it = found.Begin(); it != found.End(); ++it) list.push_back(*it);
  EXPECT_EQ(list.front(), &notAParticle);
  EXPECT_NE(std::find(list.begin(), list.end(), nearPlate), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), farPlate), list.end());
  EXPECT_EQ(std::find(list.begin(), list.end(), sidePlate), list.end());
}

// Adding a root again changes nothing, so one unlink removes it for good and the second unlink
// reports that it was not there.
TEST(SceneGraph, KeepsEachRootOnce) {
  Brov::SceneGraph graph;
  Particle a, b;
  graph.AddScene(&a);
  graph.AddScene(&a);
  graph.AddScene(&b);
  EXPECT_EQ(graph.GetSceneCount(), 2u);
  EXPECT_TRUE(graph.UnlinkScene(&a));
  EXPECT_FALSE(graph.UnlinkScene(&a));
  EXPECT_FALSE(graph.Contains(&a));
  EXPECT_TRUE(graph.Contains(&b));
}

// The recorder keeps the addresses it is given, to prove that RenderDebug passes on the same
// display, viewport and matrix and not copies.
TEST(ParticleDebugDrawing, AParticleDrawsItsDebugViewAsInAViewport) {
  struct Recorder : Particle {
    Brov::Display* display = nullptr;
    ViewPort* viewPort = nullptr;
    Matrix4* matrix = nullptr;
    void Render(Brov::Display* d, ViewPort& v, Matrix4& m) override {
      display = d;
      viewPort = &v;
      matrix = &m;
    }
  } particle;
  Brov::SoftwareDisplay display;
  ViewPort watched(nullptr, nullptr);
  Brov::DebugViewPort debug(nullptr, nullptr, &watched);
  Matrix4 m;
  m.SetIdentity();
  // The call goes through the base class, so it is the virtual functions that lead to the
  // recorder's Render. The viewport it receives must be the debug one, not the one being watched.
  Brov::Element& asElement = particle;
  asElement.RenderDebug(&display, debug, m, 0);
  EXPECT_EQ(particle.display, &display);
  EXPECT_EQ(particle.viewPort, &debug);
  EXPECT_EQ(particle.matrix, &m);
}

}  // namespace
