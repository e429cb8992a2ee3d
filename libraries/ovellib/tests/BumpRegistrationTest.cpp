// The simulator's bump vertex type and the materials loaded with it, on a software render
// kernel. This test program has no plugin entry of its own: the simulator's material plugins are
// present only where a test adds their makers to the host module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataManager.h"
#include "FerroxAlphaBlendCache.h"
#include "FerroxMaterialPluginMakers.h"
#include "OvelTestSupport.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/OneTextureMaterialPlugin.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/RenderingCacheManager.h"
#include "brov/gfx/VertexType.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "log/LogChannel.h"

namespace {

using OvelLib::DataManager;

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

void MakeSimulatorMaterials() {
  Brov::MakeFerroxBumpGlossMaterialPlugin(Brov::PString("tbumpgloss"), Brov::UId(), Brov::kMaterialGroupId);
  Brov::MakeFerroxBumpMaterialPlugin(Brov::PString("tbumptex"), Brov::UId(), Brov::kMaterialGroupId);
  Brov::MakeFerroxGlossRustMaterialPlugin(Brov::PString("tglossrust"), Brov::UId(), Brov::kMaterialGroupId);
  Brov::MakeFerroxNoFogMaterialPlugin(Brov::PString("nofogtex"), Brov::UId(), Brov::kMaterialGroupId);
}

// A one-texture plugin that no display supports and that offers nothing in its place, so that
// "onetex" materials fail to load. Made after the engine's own "onetex", it is the one found.
class RefusingOneTexturePlugin : public Brov::OneTextureMaterialPlugin {
 public:
  RefusingOneTexturePlugin() : OneTextureMaterialPlugin(Brov::PString("onetex"), kClassId) { current = this; }
  ~RefusingOneTexturePlugin() override { current = nullptr; }
  bool IsSupported(Brov::Display*, Brov::PString& fallback) const override {
    fallback = Brov::PString();
    return false;
  }
  static RefusingOneTexturePlugin* current;
};
RefusingOneTexturePlugin* RefusingOneTexturePlugin::current = nullptr;

void MakeRefusingOneTexture() {
  if (!RefusingOneTexturePlugin::current) new RefusingOneTexturePlugin;
}

class BumpRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Lines().clear();
    previous_ = Ferrox::SetLogChannelHook([](const char*, int, const char* text) { Lines().push_back(text ? text : ""); });
    ASSERT_TRUE(kernel_.Init(nullptr, nullptr));
    OvelLib::StartupRecord record;
    record.renderKernel = &kernel_;
    ASSERT_TRUE(fixture_.Start(record));
  }
  void TearDown() override {
    DataManager::UnregisterFerroxBumpVertexType();
    OvelLib::Shutdown();
    Ferrox::SetLogChannelHook(previous_);
  }

  // The simulator's alpha-blend caches the kernel lists.
  int SimulatorCaches() const {
    int count = 0;
    for (Brov::RenderingCache* c = kernel_.GetRenderingCacheManager()->GetFirstCache(); c;
         c = Brov::RenderingCacheManager::GetNextCache(c))
      if (dynamic_cast<Brov::FerroxAlphaBlendCache*>(c)) ++count;
    return count;
  }
  bool HasMaterial(const char* name) {
    Brov::Material* material = kernel_.GetMaterialManager()->FindMaterial(Brov::PString(name));
    if (material) material->Release();
    return material != nullptr;
  }

  Brov::RenderKernel kernel_{nullptr, 8.0f};
  oveltest::OvelFixture fixture_;
  Ferrox::LogChannelHook previous_ = nullptr;
};

const char* const kMaterials[] = {"FerroxDummyLoad.m.tbumptex", "FerroxDummyLoad.m.tbumpgloss",
                                  "FerroxDummyLoad.m.tglossrust", "FerroxDummyLoad.m.notex",
                                  "FerroxDummyLoad.m.onetex",    "FerroxDummyLoad.m.nofogtex",
                                  "FerroxDummyLoad.m.gloss",     "FerroxDummyLoad.m.reflect"};

TEST_F(BumpRegistrationTest, WithoutTheSimulatorsPluginsEachOfItsMaterialsIsTriedAndTheChainStops) {
  DataManager::UnregisterFerroxBumpVertexType();  // nothing registered: nothing happens
  DataManager::RegisterFerroxBumpVertexType();
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "DataManager::RegisterFerroxBumpVertexType> Unable to load 'm.tbumptex'",
                         "DataManager::RegisterFerroxBumpVertexType> Unable to load 'm.tbumpgloss'",
                         "DataManager::RegisterFerroxBumpVertexType> Unable to load 'm.tglossrust'",
                         "DataManager::RegisterFerroxBumpVertexType> Unable to load 'm.nofogtex'"}));
  // The engine's no-texture and one-texture materials loaded; the chain ended at the no-fog one.
  EXPECT_TRUE(HasMaterial("FerroxDummyLoad.m.notex"));
  EXPECT_TRUE(HasMaterial("FerroxDummyLoad.m.onetex"));
  EXPECT_FALSE(HasMaterial("FerroxDummyLoad.m.gloss"));
  EXPECT_FALSE(HasMaterial("FerroxDummyLoad.m.reflect"));
  EXPECT_EQ(DataManager::GetFerroxBumpChunkCount(), 0);
  // The vertex type and the cache stand all the same.
  Brov::VertexType* type = Brov::VertexType::FindRegistered(Brov::PString("PNTA_Ferrox"));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(static_cast<int>(type->GetID()), 98);
  EXPECT_EQ(SimulatorCaches(), 1);

  DataManager::UnregisterFerroxBumpVertexType();
  EXPECT_FALSE(HasMaterial("FerroxDummyLoad.m.notex"));
  EXPECT_EQ(SimulatorCaches(), 0);
}

TEST_F(BumpRegistrationTest, WithThePluginsEveryMaterialLoadsOnceAndFourChunksAreMade) {
  Brov::PluginSystem::AddModulePlugins(&MakeSimulatorMaterials);
  DataManager::RegisterFerroxBumpVertexType();
  DataManager::RegisterFerroxBumpVertexType();  // once is enough
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  for (const char* name : kMaterials) EXPECT_TRUE(HasMaterial(name)) << name;
  EXPECT_EQ(DataManager::GetFerroxBumpChunkCount(), 4);
  EXPECT_EQ(SimulatorCaches(), 1);
  Brov::Material* gloss = kernel_.GetMaterialManager()->FindMaterial(Brov::PString("FerroxDummyLoad.m.gloss"));
  ASSERT_NE(gloss, nullptr);
  EXPECT_NE(gloss->GetTexture(9), nullptr);
  gloss->Release();

  DataManager::UnregisterFerroxBumpVertexType();
  for (const char* name : kMaterials) EXPECT_FALSE(HasMaterial(name)) << name;
  EXPECT_EQ(DataManager::GetFerroxBumpChunkCount(), 0);
  EXPECT_EQ(SimulatorCaches(), 0);
  Brov::PluginSystem::RemoveModulePlugins(&MakeSimulatorMaterials);
}

TEST_F(BumpRegistrationTest, AOneTextureMaterialThatFailsEndsTheChainBeforeAnyChunk) {
  Brov::PluginSystem::AddModulePlugins(&MakeSimulatorMaterials);
  Brov::PluginSystem::AddModulePlugins(&MakeRefusingOneTexture);
  DataManager::RegisterFerroxBumpVertexType();
  EXPECT_EQ(Lines(), std::vector<std::string>{"DataManager::RegisterFerroxBumpVertexType> Unable to load 'm.onetex'"});
  // The simulator's three were loaded before the chain, and the no-texture one began it; the
  // no-fog one's plugin is there but was never asked for.
  const struct {
    const char* name;
    bool loaded;
  } rows[] = {
      {"FerroxDummyLoad.m.tbumptex", true},  {"FerroxDummyLoad.m.tbumpgloss", true},
      {"FerroxDummyLoad.m.tglossrust", true}, {"FerroxDummyLoad.m.notex", true},
      {"FerroxDummyLoad.m.onetex", false},   {"FerroxDummyLoad.m.nofogtex", false},
      {"FerroxDummyLoad.m.gloss", false},    {"FerroxDummyLoad.m.reflect", false},
  };
  for (const auto& row : rows) EXPECT_EQ(HasMaterial(row.name), row.loaded) << row.name;
  EXPECT_TRUE(Brov::PluginSystem::IsRegistered(Brov::kMaterialGroupId, Brov::PString("nofogtex")));
  EXPECT_EQ(DataManager::GetFerroxBumpChunkCount(), 0);
  EXPECT_EQ(SimulatorCaches(), 1);

  DataManager::UnregisterFerroxBumpVertexType();
  for (const auto& row : rows) EXPECT_FALSE(HasMaterial(row.name)) << row.name;
  EXPECT_EQ(SimulatorCaches(), 0);
  Brov::PluginSystem::RemoveModulePlugins(&MakeRefusingOneTexture);
  Brov::PluginSystem::RemoveModulePlugins(&MakeSimulatorMaterials);
  // The engine's own "onetex" is found again.
  delete RefusingOneTexturePlugin::current;
}

TEST(BumpRegistration, NeedsAStartedLibrary) {
  // Every material the registration loads is at hand: only the missing library stops it.
  Brov::PluginSystem::AddModulePlugins(&MakeSimulatorMaterials);
  DataManager::RegisterFerroxBumpVertexType();
  EXPECT_EQ(DataManager::GetFerroxBumpChunkCount(), 0);
  {
    // Started, the same call registers the type and makes the chunks: the call without a
    // library left nothing behind that counts as a registration.
    Brov::RenderKernel kernel{nullptr, 8.0f};
    ASSERT_TRUE(kernel.Init(nullptr, nullptr));
    oveltest::OvelFixture fixture;
    OvelLib::StartupRecord record;
    record.renderKernel = &kernel;
    ASSERT_TRUE(fixture.Start(record));
    DataManager::RegisterFerroxBumpVertexType();
    EXPECT_NE(Brov::VertexType::FindRegistered(Brov::PString("PNTA_Ferrox")), nullptr);
    EXPECT_EQ(DataManager::GetFerroxBumpChunkCount(), 4);
    DataManager::UnregisterFerroxBumpVertexType();
    OvelLib::Shutdown();
  }
  Brov::PluginSystem::RemoveModulePlugins(&MakeSimulatorMaterials);
}

}  // namespace
