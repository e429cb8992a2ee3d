// Lighting targets: the light list with its update flag, and the order in which chunks are
// reset and lit.
#include "brov/model/LightTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brov/base/Matrix4.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/scene/Camera.h"
#include "brov/scene/Light.h"
#include "brov/scene/ViewPort.h"

namespace {

using namespace Brov;

// Null except while the order test runs, so lights and chunks used elsewhere record nothing.
std::vector<std::string>* g_log = nullptr;

void Note(const std::string& entry) {
  if (g_log) g_log->push_back(entry);
}

class LoggedLight : public Light {
 public:
  // The flag decides whether CalculateLighting uses the light on chunks. The name is kept as a
  // pointer, so it has to outlive the light; the tests pass literals.
  LoggedLight(const char* name, bool lightsChunks) : Light(DLIGHT_POINT), name_(name) {
    DisplayLight::SetFlags(lightsChunks ? uint32_t(DisplayLight::kLightsChunks) : 0u);
  }
  void SetLightingBegin() override { Note(std::string("begin ") + name_); }
  const char* name_;
};

using PNTChunk = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;

// Replaces resetting and lighting with log entries, so the test sees the order of calls without
// any colours being computed.
class LoggedChunk : public PNTChunk {
 public:
  explicit LoggedChunk(const char* name) : PNTChunk(3, 1, 3, 0, GeometryChunk::kTriangleList), name_(name) {}
  void ResetToAmbient(Display*, const Material*, const Color& ambient) override {
    // std::to_string prints six decimals, hence "0.250000" in the expected log. Only red is
    // recorded.
    Note(std::string("reset ") + name_ + " " + std::to_string(ambient.r));
  }
  void UpdateLighting(Display*, const DisplayLight& light, const Material*, const Matrix4&, const Matrix4&) override {
    // The casts are unchecked, so each light that reaches a LoggedChunk must be a LoggedLight.
    Note(std::string("light ") + name_ + " " + static_cast<const LoggedLight&>(static_cast<const Light&>(light)).name_);
  }
  const char* name_;
};

// Makes the named base members and the destructor public for the tests.
class Target : public LightTarget {
 public:
  using LightTarget::CalculateLighting;
  using LightTarget::InitInstance;
  ~Target() = default;
};

// Counts every raise of the flag.
class CountingTarget : public LightTarget {
 public:
  // Calls are counted whatever value they pass, then forwarded so that the flag still works.
  void SetUpdateLighting(bool update) override {
    ++changes;
    LightTarget::SetUpdateLighting(update);
  }
  int changes = 0;
};

}  // namespace

TEST(LightTarget, ListAndFlag) {
  Target target;
  EXPECT_TRUE(target.GetUpdateLighting());
  target.SetUpdateLighting(false);
  target.ClearLights();
  EXPECT_FALSE(target.GetUpdateLighting()) << "clearing an empty list changes nothing";

  LoggedLight a("a", true), b("b", true);
  target.AddLight(&a);
  // The list does not weed out duplicates: the light is now held twice, and one removal takes away
  // one entry.
  target.AddLight(&a);
  EXPECT_TRUE(target.GetUpdateLighting());
  target.SetUpdateLighting(false);
  target.RemoveLight(&a);
  EXPECT_TRUE(target.GetUpdateLighting());
  EXPECT_TRUE(target.HasLight(&a)) << "one of the two entries is left";
  EXPECT_FALSE(target.HasLight(&b));

  target.SetUpdateLighting(false);
  target.RemoveLight(&b);
  EXPECT_FALSE(target.GetUpdateLighting()) << "removing a light not held changes nothing";

  target.ClearLights();
  EXPECT_TRUE(target.GetUpdateLighting());
  EXPECT_FALSE(target.HasLight(&a));

  Target instance;
  instance.SetUpdateLighting(false);
  target.AddLight(&a);
  // Copies from target into the argument. The instance gets its flag raised but none of the
  // lights.
  target.InitInstance(instance);
  EXPECT_TRUE(instance.GetUpdateLighting());
  EXPECT_FALSE(instance.HasLight(&a)) << "lights are not copied";
}

TEST(LightTarget, FourteenthLightOpensAChunk) {
  Target target;
  std::vector<LoggedLight*> lights;
  for (int i = 0; i < 14; ++i) lights.push_back(new LoggedLight("l", true));
  // Thirteen lights fill one chunk of the list, so the next one needs a second chunk, and removing
  // it gives that chunk back.
  for (int i = 0; i < 13; ++i) target.AddLight(lights[i]);
  EXPECT_EQ(target.GetLightChunkCount(), 1u);
  target.AddLight(lights[13]);
  EXPECT_EQ(target.GetLightChunkCount(), 2u);
  target.RemoveLight(lights[13]);
  EXPECT_EQ(target.GetLightChunkCount(), 1u);
  EXPECT_EQ(target.GetLights().Count(), 13u);
  // The list holds plain pointers, so it is emptied before the lights are deleted.
  target.ClearLights();
  for (LoggedLight* l : lights) delete l;
}

TEST(LightTarget, OverrideSeesEveryChange) {
  CountingTarget target;
  LoggedLight a("a", true), b("b", true);
  target.AddLight(&a);
  target.AddLight(&b);
  target.RemoveLight(&a);
  target.RemoveLight(&a);  // no longer held: no change
  target.ClearLights();
  target.ClearLights();  // empty: no change
  // Two additions, one removal that found its light and one clearing of a list that was not empty.
  EXPECT_EQ(target.changes, 4);
}

TEST(LightTarget, CalculateLightingOrder) {
  std::vector<std::string> log;
  g_log = &log;
  SoftwareDisplay display;
  display.SetAmbientColor(Color(0.25f, 0.5f, 0.5f, 1.0f));
  Camera camera;
  ViewPort viewport(&camera, nullptr);
  Matrix4 world;

  AutoReferenceArray<AutoReference<GeometryChunk>> chunks;
  AutoReferenceArray<AutoReference<Material>> materials;
  chunks.Reallocate(2);
  chunks.Append().Attach(new LoggedChunk("c0"));
  chunks.Append().Attach(new LoggedChunk("c1"));
  materials.Reallocate(2);
  // Both materials stay empty references, which is enough here because the logging overrides never
  // look at them.
  materials.Append();
  materials.Append();

  Target target;
  LoggedLight a("a", true), dark("dark", false), b("b", true);
  target.AddLight(&a);
  target.AddLight(&dark);
  target.AddLight(&b);

  target.CalculateLighting(&display, viewport, world, 0, chunks, materials);
  EXPECT_TRUE(log.empty()) << "count 0 touches nothing";

  target.CalculateLighting(&display, viewport, world, 2, chunks, materials);
  // Every chunk is reset before the first light begins; then each light begins once and goes over
  // all chunks. The light "dark" lacks the flag and leaves no entry, not even a begin.
  const std::vector<std::string> expected = {"reset c0 0.250000", "reset c1 0.250000", "begin a",
                                             "light c0 a",        "light c1 a",        "begin b",
                                             "light c0 b",        "light c1 b"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(camera.IsViewTransformStale());
  // The log is local to this test, so the global must not go on pointing to it.
  g_log = nullptr;
}
