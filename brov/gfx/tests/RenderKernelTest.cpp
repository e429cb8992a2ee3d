// The render kernel: starting its display, the current kernel and display of the process.
#include <gtest/gtest.h>

#include "brov/base/OS.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SceneGraph.h"
#include "brov/gfx/SharedTextureCollection.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureManager.h"
#include "brov/gfx/VertexType.h"

namespace {

// Each selector, null included, ends with the software display. The kernel lives on the heap so
// that the test can delete it and then look at what the process still holds as current.
TEST(RenderKernel, InitStartsTheSoftwareDisplayAndMakesBothCurrent) {
  struct Case {
    const char* selector;
  } cases[] = {{"-render=OpenGL"}, {"-render=Direct3D"}, {nullptr}};
  for (const Case& c : cases) {
    auto* kernel = new Brov::RenderKernel(nullptr, 8.0f);
    EXPECT_EQ(kernel->GetDisplay(), nullptr);
    EXPECT_EQ(kernel->GetDetail(), 8.0f);
    Brov::OS os("", "-render=OpenGL");
    ASSERT_TRUE(kernel->Init(&os, c.selector));
    // A second start is refused, and the display fetched below shows that the first one stays in
    // place.
    EXPECT_FALSE(kernel->Init(&os, c.selector)) << "started once";
    Brov::Display* display = kernel->GetDisplay();
    ASSERT_NE(dynamic_cast<Brov::SoftwareDisplay*>(display), nullptr);
    EXPECT_EQ(Brov::RenderKernel::GetCurrent(), kernel);
    EXPECT_EQ(Brov::Display::GetCurrent(), display);
    EXPECT_EQ(display->GetMaxTextureCombinerStages(), 8);
    // Given none, the kernel keeps a scene graph of its own.
    ASSERT_NE(kernel->GetSceneGraph(), nullptr);
    EXPECT_EQ(kernel->GetSceneGraph()->GetSceneCount(), 0u);
    EXPECT_NE(kernel->GetMaterialManager(), nullptr);
    EXPECT_EQ(kernel->GetMaterialManager()->GetRenderKernel(), kernel);
    EXPECT_EQ(kernel->GetOS(), &os);
    // Deleting the kernel clears both current pointers, so the next round of the loop starts from
    // nothing instead of from a dangling kernel.
    delete kernel;
    EXPECT_EQ(Brov::RenderKernel::GetCurrent(), nullptr);
    EXPECT_EQ(Brov::Display::GetCurrent(), nullptr);
  }
}

// The inner scope ends the kernel before the graph, so reading the graph afterwards shows that the
// kernel did not destroy it. The kernel is never started: the graph is in place from construction.
TEST(RenderKernel, AGivenSceneGraphIsTheOneItsScenesJoin) {
  Brov::SceneGraph graph;
  {
    Brov::RenderKernel kernel(&graph, 8.0f);
    EXPECT_EQ(kernel.GetSceneGraph(), &graph);
  }
  // The kernel leaves a graph it was given to its owner.
  EXPECT_EQ(graph.GetSceneCount(), 0u);
}

TEST(RenderKernel, ADisplayOutlivedByItsTypesIsNoLongerAsked) {
  auto* kernel = new Brov::RenderKernel(nullptr, 8.0f);
  ASSERT_TRUE(kernel->Init(nullptr, nullptr));
  Brov::VertexType* pnt = kernel->GetDisplay()->GetVertexType(18);
  ASSERT_NE(pnt, nullptr);
  // Without this extra reference the type could go away with the display, and the check after the
  // deletion would read freed memory.
  pnt->AddReference();  // held beyond the display
  delete kernel;
  EXPECT_EQ(pnt->GetDisplayHandle(), nullptr) << "the display took its resource back";
  pnt->Release();
}

}  // namespace

namespace {

// The texture manager appears with the display in Init and is kept alive by its textures after the
// kernel is gone.
TEST(RenderKernel, ItsTextureManagerMakesTexturesOnItsDisplayAndOutlivesIt) {
  auto* kernel = new Brov::RenderKernel(nullptr, 8.0f);
  EXPECT_EQ(kernel->GetTextureManager(), nullptr) << "none before the display runs";
  ASSERT_TRUE(kernel->Init(nullptr, nullptr));
  Brov::TextureManager* manager = kernel->GetTextureManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetDisplay(), kernel->GetDisplay());
  // Declared outside the kernel's lifetime on purpose: these references are dropped only at the
  // end of the test.
  Brov::AutoReference<Brov::Texture> white, lookup;
  ASSERT_TRUE(Brov::SharedTextureCollection::GetTexture(0, manager, white));
  ASSERT_TRUE(Brov::SharedTextureCollection::GetTexture(6, manager, lookup));
  EXPECT_TRUE(white->IsValid());
  // A texture held past the kernel keeps its manager and stops reaching the display.
  delete kernel;
  // The size is still answered without a display.
  EXPECT_EQ(lookup->GetSize().width, 1024);
  // Selecting must do nothing harmful once the manager's display pointer is null; a stale pointer
  // would reach a deleted display here.
  lookup->Select(0);
  EXPECT_EQ(white->GetManager()->GetDisplay(), nullptr);
}

}  // namespace
