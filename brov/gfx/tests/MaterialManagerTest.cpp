// The material manager: finding or making materials by decorated name through the plugins.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <typeinfo>

#include "MaterialTesting.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/ReflectiveMaterial.h"

namespace {

using namespace Brov;
using Testing::StartedKernel;

TEST(MaterialManager, MakesAndFindsMaterialsByDecoratedName) {
  StartedKernel k;
  Material* wall = nullptr;
  ASSERT_EQ(k.manager->FindOrCreateMaterial(&wall, "wallm.onetex").Code(), 0u);
  ASSERT_NE(dynamic_cast<OneTextureMaterial*>(wall), nullptr);
  EXPECT_STREQ(wall->GetName().Text(), "wallm.onetex");
  EXPECT_STREQ(wall->GetCreationType().Text(), "onetex");
  EXPECT_STREQ(wall->GetRequestName().Text(), "wallm.onetex");
  EXPECT_EQ(wall->GetMaterialManager(), k.manager);
  Material* again = nullptr;
  ASSERT_EQ(k.manager->FindOrCreateMaterial(&again, "wallm.onetex").Code(), 0u);
  EXPECT_EQ(again, wall);
  EXPECT_EQ(wall->GetReferenceCount(), 2);
  again->Release();
  wall->Release();
  EXPECT_EQ(k.manager->GetMaterialCount(), 0u) << "a destroyed material is unregistered";
  Material* fresh = nullptr;
  ASSERT_EQ(k.manager->FindOrCreateMaterial(&fresh, "wallm.onetex").Code(), 0u);
  EXPECT_EQ(fresh->GetReferenceCount(), 1);
  fresh->Release();
}

TEST(MaterialManager, NamesThatGiveNoMaterial) {
  StartedKernel k;
  struct Case {
    const char* name;
    uint32_t code;
  } cases[] = {{"wallm.fancy", 2}, {"", 5}, {"wall", 6}, {"wall.", 6}};
  for (const Case& c : cases) {
    Material* m = reinterpret_cast<Material*>(uintptr_t{1});
    EXPECT_EQ(k.manager->FindOrCreateMaterial(&m, c.name).Code(), c.code) << c.name;
    EXPECT_EQ(m, nullptr) << c.name;
  }
}

TEST(MaterialManager, AnUnsupportedTypeFallsBack) {
  DisplayProfile profile;
  profile.SetCapability(Display::D_MULTI_TEX_COMBINE, false);
  StartedKernel k(&profile);
  Material* car = nullptr;
  ASSERT_EQ(k.manager->FindOrCreateMaterial(&car, "carm.reflect").Code(), 0u);
  EXPECT_EQ(typeid(*car), typeid(OneTextureMaterial));
  EXPECT_STREQ(car->GetCreationType().Text(), "onetex");
  car->Release();

  k.display->SetProfile(DisplayProfile());
  ASSERT_EQ(k.manager->FindOrCreateMaterial(&car, "carm.reflect").Code(), 0u);
  EXPECT_EQ(typeid(*car), typeid(ReflectiveMaterial));
  car->Release();
}

TEST(MaterialManager, CreateInstanceMakesAMaterialOfTheType) {
  StartedKernel k;
  Material* m = Material::CreateInstance("gloss", k.manager);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetTypeName()->Text(), "gloss");
  EXPECT_EQ(m->GetName().Text(), nullptr);
  EXPECT_EQ(m->GetReferenceCount(), 1);
  m->Release();
  EXPECT_EQ(Material::CreateInstance("fancy", k.manager), nullptr);
}

// Two threads finding and releasing one material (as the preview thread and the validation
// library do): each sees the one material of the name while it holds it, and the last release
// destroys and unregisters it once.
TEST(MaterialManager, FindingAndReleasingFromTwoThreads) {
  StartedKernel k;
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE(run);
    std::atomic<int> ready{0};
    std::atomic<int> mismatches{0};
    auto work = [&] {
      ++ready;
      while (ready.load() < 2) {
      }
      for (int i = 0; i < 200; ++i) {
        Material* m = nullptr;
        if (k.manager->FindOrCreateMaterial(&m, "wallm.onetex").Code() != 0 || !m) {
          ++mismatches;
          continue;
        }
        // While held, the material is the one the name finds.
        Material* found = k.manager->FindMaterial("wallm.onetex");
        if (found != m) ++mismatches;
        if (found) found->Release();
        if (m->GetReferenceCount() < 1) ++mismatches;
        m->Release();
      }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(k.manager->GetMaterialCount(), 0u);
  }
}

// A thread that only looks a name up while another makes the material and drops its last
// reference, round after round: the look-up finds the material whole and holding a reference,
// or finds none; it never reads one whose destruction has begun (the thread sanitizer's build
// reports such a read).
TEST(MaterialManager, LookingUpWhileAnotherThreadDropsTheLastReference) {
  StartedKernel k;
  std::atomic<bool> done{false};
  std::atomic<int> found{0};
  std::atomic<int> mismatches{0};
  std::thread finder([&] {
    while (!done.load()) {
      Material* m = k.manager->FindMaterial("wallm.onetex");
      if (!m) continue;
      ++found;
      if (std::string(m->GetName().Text()) != "wallm.onetex" || m->GetReferenceCount() < 1) ++mismatches;
      m->Release();
    }
  });
  for (int i = 0; i < 20000 && mismatches.load() == 0; ++i) {
    Material* m = nullptr;
    if (k.manager->FindOrCreateMaterial(&m, "wallm.onetex").Code() != 0 || !m) {
      ++mismatches;
      continue;
    }
    m->Release();
  }
  done = true;
  finder.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(k.manager->GetMaterialCount(), 0u);
}

}  // namespace
