// The render system's side of the preview scene on a software render kernel: the scene root
// joins the kernel's scene graph, a scene object gets the engine's directional light and the
// display's fog, and the store's release takes both away again.
#include "KernelSceneHost.h"

#include <gtest/gtest.h>

#include <memory>

#include "DataManager.h"
#include "OvelTestSupport.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SceneGraph.h"
#include "brov/scene/ParallelLight.h"

namespace {

using OvelLib::DataManager;

// Each test fills its own startup record and starts the library itself; SetUp only prepares the
// kernel and installs the host that the start will use.
class KernelSceneHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kernel_.Init(nullptr, nullptr));
    DataManager::SetPreviewSceneHost(std::make_unique<OvelLib::KernelSceneHost>());
  }
  void TearDown() override {
    // Shutdown comes before the host is removed, because the store releases its scene through that
    // host. The kernel is still alive here, as members are destroyed only after TearDown.
    OvelLib::Shutdown();
    DataManager::SetPreviewSceneHost(nullptr);
  }
  Brov::RenderKernel kernel_{nullptr, 8.0f};
  oveltest::OvelFixture fixture_;
};

TEST_F(KernelSceneHostTest, WithoutASceneObjectTheRootJoinsTheGraphAndNoLightIsMade) {
  OvelLib::StartupRecord record;
  record.renderKernel = &kernel_;
  ASSERT_TRUE(fixture_.Start(record));
  Brov::Particle* root = fixture_.Store().GetSceneRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(kernel_.GetSceneGraph()->Contains(root));
  EXPECT_EQ(fixture_.Store().GetPreviewLight(), nullptr);
  EXPECT_EQ(kernel_.GetDisplay()->GetFogMode(), Brov::DFOG_OFF);
  // Shut down within the test, so that the graph can be seen to be empty while the kernel still
  // exists.
  OvelLib::Shutdown();
  EXPECT_EQ(kernel_.GetSceneGraph()->GetSceneCount(), 0u);
}

TEST_F(KernelSceneHostTest, ASceneObjectGetsADirectionalLightUnderTheRootAndTheFog) {
  OvelLib::StartupRecord record;
  record.renderKernel = &kernel_;
  record.sceneObject = new OvelLib::SceneObject;
  record.sceneObject->orientation = Brov::Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(fixture_.Start(record));
  // The start writes the root back into the caller's object through the pointer in the record.
  EXPECT_EQ(record.sceneObject->sceneRoot, fixture_.Store().GetSceneRoot());
  // The cast gives null both for a missing light and for one of another class, so the next check
  // covers both.
  auto* light = dynamic_cast<Brov::ParallelLight*>(fixture_.Store().GetPreviewLight());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetParent(), fixture_.Store().GetSceneRoot());
  EXPECT_EQ(light->type, Brov::DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(light->range, 100000.0f);
  // Only this one bit is required; the other flags are left open.
  EXPECT_NE(light->flags & 2u, 0u);
  EXPECT_FLOAT_EQ(light->ambient.r, 0.1f);
  EXPECT_FLOAT_EQ(light->diffuse.g, 0.7f);
  EXPECT_FLOAT_EQ(light->specular.b, 0.6f);
  // The comparison is relative to the size of the value, so even a density this small is told
  // apart from zero.
  EXPECT_FLOAT_EQ(kernel_.GetDisplay()->GetFogDensity(), 1e-18f);
  EXPECT_EQ(kernel_.GetDisplay()->GetFogMode(), Brov::DFOG_EXP2);
}

}  // namespace
