// The engine the program starts and stops: OS object, log, resource system and render kernel.
#include "AppSystem.h"
#include "GantrelTestEnv.h"

#include "brov/Log.h"
#include "brov/RenderKernel.h"
#include "brov/ResourceSystem.h"
#include "brov/SoftwareDisplay.h"

#include <gtest/gtest.h>

// Takes a DefaultAppSystem through one start and stop and checks the process-wide pointers after
// each stage: no current kernel after StartEngine, a kernel with its display after
// StartRenderKernel, and none left after StopEngine.
class AppEngine : public gantrel_test::GantrelEnv {};

TEST_F(AppEngine, StartUpLeavesACurrentKernelWithTheSoftwareDisplayAndShutdownEndsIt) {
  gantrel::DefaultAppSystem system;
  system.StartEngine("-render=OpenGL -hidewindow -NoLog");
  EXPECT_EQ(Brov::RenderKernel::GetCurrent(), nullptr);
  system.StartRenderKernel();
  Brov::RenderKernel* kernel = Brov::RenderKernel::GetCurrent();
  ASSERT_NE(kernel, nullptr);
  // The display is the software one although the start options name OpenGL.
  EXPECT_NE(dynamic_cast<Brov::SoftwareDisplay*>(kernel->GetDisplay()), nullptr);
  EXPECT_EQ(Brov::Display::GetCurrent(), kernel->GetDisplay());
  EXPECT_EQ(kernel->GetSceneGraph(), nullptr);
  EXPECT_EQ(kernel->GetDetail(), 8.0f);
  EXPECT_NE(kernel->GetOS(), nullptr) << "the OS object of the engine's start";
  EXPECT_NE(Brov::ResourceSystem::Get(), nullptr);

  // `kernel` must not be used past this call; the checks below ask the globals again.
  system.StopEngine();
  EXPECT_EQ(Brov::RenderKernel::GetCurrent(), nullptr);
  EXPECT_EQ(Brov::Display::GetCurrent(), nullptr);
  EXPECT_EQ(Brov::ResourceSystem::Get(), nullptr);
  Brov::Log::ResetForTest();
}
