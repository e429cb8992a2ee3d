// The engine the program starts and stops: OS object, log, resource system and render kernel.
#include "DataManager.h"
#include "ErrorHandler.h"
#include "GantrelTestEnv.h"
#include "app/AppSystem.h"
#include "log/LogChannel.h"

#include "brov/base/Log.h"
#include "brov/scene/Particle.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SceneGraph.h"
#include "brov/load/ResourceSystem.h"
#include "brov/gfx/SoftwareDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AppEngine : public gantrel_test::GantrelEnv {};

TEST_F(AppEngine, StartUpLeavesACurrentKernelWithTheSoftwareDisplayAndShutdownEndsIt) {
  gantrel::DefaultAppSystem system;
  system.StartEngine("-render=OpenGL -hidewindow -NoLog");
  EXPECT_EQ(Brov::RenderKernel::GetCurrent(), nullptr);
  system.StartRenderKernel();
  Brov::RenderKernel* kernel = Brov::RenderKernel::GetCurrent();
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(dynamic_cast<Brov::SoftwareDisplay*>(kernel->GetDisplay()), nullptr);
  EXPECT_EQ(Brov::Display::GetCurrent(), kernel->GetDisplay());
  // Made without one, the kernel has a scene graph of its own for the preview's scene.
  EXPECT_NE(kernel->GetSceneGraph(), nullptr);
  EXPECT_EQ(kernel->GetDetail(), 8.0f);
  EXPECT_NE(kernel->GetOS(), nullptr) << "the OS object of the engine's start";
  EXPECT_NE(Brov::ResourceSystem::Get(), nullptr);

  system.StopEngine();
  EXPECT_EQ(Brov::RenderKernel::GetCurrent(), nullptr);
  EXPECT_EQ(Brov::Display::GetCurrent(), nullptr);
  EXPECT_EQ(Brov::ResourceSystem::Get(), nullptr);
  Brov::Log::ResetForTest();
}

namespace {
std::vector<std::string>& ValidationLogLines() {
  static std::vector<std::string> lines;
  return lines;
}
}  // namespace

TEST_F(AppEngine, TheValidationLibrarysPreviewSceneJoinsTheKernelsSceneGraphAndItsEchoTheLog) {
  gantrel::DefaultAppSystem system;
  system.StartEngine("-render=OpenGL -hidewindow -NoLog");
  system.StartRenderKernel();
  system.StartValidation(std::string(GANTREL_DATA_DIR) + "/OvelData");
  Brov::RenderKernel* kernel = Brov::RenderKernel::GetCurrent();
  ASSERT_NE(kernel, nullptr);
  OvelLib::DataManager* store = OvelLib::DataManager::Instance();
  ASSERT_NE(store, nullptr);
  // The scene root, which the inspected meshes join, is one of the kernel's scenes; the
  // start-up hands over no scene object, so there is no light.
  ASSERT_NE(store->GetSceneRoot(), nullptr);
  EXPECT_TRUE(kernel->GetSceneGraph()->Contains(store->GetSceneRoot()));
  EXPECT_EQ(store->GetPreviewLight(), nullptr);
  EXPECT_EQ(store->GetRenderKernel(), kernel);
  EXPECT_EQ(store->GetResourceSystem(), Brov::ResourceSystem::Get());

  // What the library echoes reaches the engine log as well as the standard output.
  ValidationLogLines().clear();
  const Ferrox::LogChannelHook previous = Ferrox::SetLogChannelHook([](const char* channel, int, const char* text) {
    if (std::string(channel) == "OvelLib") ValidationLogLines().push_back(text);
  });
  ::testing::internal::CaptureStdout();
  OvelLib::ErrorHandler::Instance()->AddWarning("a finding");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  Ferrox::SetLogChannelHook(previous);
  EXPECT_EQ(printed, "Warning: a finding\n");
  EXPECT_EQ(ValidationLogLines(), std::vector<std::string>{"Warning: a finding"});

  system.StopValidation();
  EXPECT_EQ(kernel->GetSceneGraph()->GetSceneCount(), 0u);
  system.StopEngine();
  Brov::Log::ResetForTest();
}
