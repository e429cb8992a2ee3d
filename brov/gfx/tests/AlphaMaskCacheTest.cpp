// The alpha-mask cache: the queue drawn in order with the alpha test on and blending off, the
// display left with the test off, blending on and "Greater" at the earlier reference (clamped),
// settings the display already has not sent again, and a queue that keeps its capacity.
#include <gtest/gtest.h>

#include <vector>

#include "RecordingMaterial.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/SoftwareDisplay.h"

namespace {

using namespace Brov;
using Testing::FakeChunk;
using Testing::MaterialCall;
using Testing::RecordingMaterial;

// One display call cut down to its kind and two integers. For AlphaFunction, a is the comparison
// and b the reference in thousandths, so 0.5 is 500; for the on/off calls of the table, a is 1 or
// 0 and b is not compared.
struct Logged {
  DisplayCallKind kind;
  int32_t a, b;
  bool operator==(const Logged& o) const { return kind == o.kind && a == o.a && (kind != DisplayCallKind::AlphaFunction || b == o.b); }
};

std::vector<Logged> StateCalls(const SoftwareDisplay& display) {
  std::vector<Logged> out;
  for (const DisplayCall& c : display.GetCalls()) out.push_back({c.kind, c.a, c.b});
  return out;
}

// Each case starts the display in a different state, files three entries and compares the exact
// sequence of calls that Render makes. In the first case blending is already off, so no call turns
// it off before drawing; in the second the function and reference already match, so neither the
// setup nor the restoring sends them.
TEST(AlphaMaskCache, DrawsTheQueueInOrderWithTheMaskTestAndRestoresTheDisplay) {
  using K = DisplayCallKind;
  struct Case {
    const char* what;
    bool testOn, blendOn;
    DCompare function;
    float reference;
    std::vector<Logged> calls;  // what reaches the display
    // The earlier reference after clamping to 0..1: 1.75 becomes 1 and -0.25 becomes 0.
    float referenceAfter;
  } cases[] = {
      {"everything differs, reference above 1", false, false, DCMP_LESS, 1.75f,
       {{K::AlphaTest, 1, 0}, {K::AlphaFunction, DCMP_GREATER, 500}, {K::AlphaTest, 0, 0}, {K::BlendEnable, 1, 0},
        {K::AlphaFunction, DCMP_GREATER, 1000}},
       1.0f},
      {"already set up for masks", true, true, DCMP_GREATER, 0.5f,
       {{K::BlendEnable, 0, 0}, {K::AlphaTest, 0, 0}, {K::BlendEnable, 1, 0}},
       0.5f},
      {"reference below 0", false, true, DCMP_GREATER, -0.25f,
       {{K::AlphaTest, 1, 0}, {K::BlendEnable, 0, 0}, {K::AlphaFunction, DCMP_GREATER, 500}, {K::AlphaTest, 0, 0},
        {K::BlendEnable, 1, 0}, {K::AlphaFunction, DCMP_GREATER, 0}},
       0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<MaterialCall> log;
    auto* first = new RecordingMaterial(&log);
    auto* second = new RecordingMaterial(&log);
    Matrix4 matrices[3];
    for (Matrix4& m : matrices) m.SetIdentity();
    Material::LightArray lights;
    SoftwareDisplay display;
    display.SetAlphaTestMode(k.testOn);
    display.SetAlphaBlendMode(k.blendOn);
    display.SetAlphaTestFunction(k.function, k.reference);
    // Drops the calls made by the three setters above, so that the log compared below starts with
    // the cache's own.
    display.ClearCalls();

    auto* cache = new AlphaMaskCache();
    // The first material is filed on both sides of the second, so a cache that grouped entries by
    // material would fail the order check. Only the middle entry has no lights.
    cache->Add(first, FakeChunk(0), &lights, &matrices[0]);
    cache->Add(second, FakeChunk(1), nullptr, &matrices[1]);
    cache->Add(first, FakeChunk(2), &lights, &matrices[2]);
    cache->Render(&display, nullptr);

    // Fatal on purpose, since the loop below indexes three log entries.
    ASSERT_EQ(log.size(), 3u);
    const RecordingMaterial* order[3] = {first, second, first};
    for (uintptr_t i = 0; i < 3; ++i) {
      EXPECT_EQ(log[i].kind, MaterialCall::kChunk);
      EXPECT_EQ(log[i].material, order[i]);
      EXPECT_EQ(log[i].chunks[0], FakeChunk(i));
      // Compared by address: the material gets the caller's own matrix, so a matrix must stay
      // alive and in place until Render is done.
      EXPECT_EQ(log[i].matrices[0], &matrices[i]);
      EXPECT_EQ(log[i].lights[0], i == 1 ? nullptr : &lights);
      EXPECT_EQ(log[i].pass, -1);
      EXPECT_TRUE(log[i].alphaTest);
      EXPECT_FALSE(log[i].blending);
      EXPECT_EQ(log[i].alphaFunction, DCMP_GREATER);
      EXPECT_EQ(log[i].alphaReference, 0.5f);
    }
    // The list covers setup and restoring together; the material calls are kept in the separate
    // log.
    EXPECT_EQ(StateCalls(display), k.calls);
    EXPECT_FALSE(display.GetAlphaTestMode());
    EXPECT_TRUE(display.GetState().blendOn);
    EXPECT_EQ(display.GetAlphaTestFunction(), DCMP_GREATER);
    EXPECT_EQ(display.GetAlphaTestReference(), k.referenceAfter);
    cache->Release();
    first->Release();
    second->Release();
  }
}

TEST(AlphaMaskCache, ClearingKeepsTheCapacityAndDrawsNothing) {
  std::vector<MaterialCall> log;
  auto* material = new RecordingMaterial(&log);
  Matrix4 matrix;
  matrix.SetIdentity();
  auto* cache = new AlphaMaskCache();
  EXPECT_STREQ(cache->GetName().Text(), "AlphaMaskCache");
  EXPECT_EQ(cache->GetPriority(), 30.0f);
  // 130 entries exceed the first step of 128 by two, so the queue has to grow a second time, to
  // 256.
  for (uintptr_t i = 0; i < 130; ++i) cache->Add(material, FakeChunk(i), nullptr, &matrix);
  EXPECT_EQ(cache->GetCount(), 130u);
  EXPECT_EQ(cache->GetCapacity(), 256u);  // grown in steps of 128

  SoftwareDisplay display;
  cache->Render(&display, nullptr);
  ASSERT_EQ(log.size(), 130u);
  // The last entry was filed after that growth; with the count above, this shows that Render goes
  // past the first 128.
  EXPECT_EQ(log[129].chunks[0], FakeChunk(129));

  cache->Clear(&display, nullptr);
  EXPECT_EQ(cache->GetCount(), 0u);
  // The count drops to 0 but the room stays, so refilling with up to 256 entries needs no growth.
  EXPECT_EQ(cache->GetCapacity(), 256u);
  // The log still holds the 130 earlier calls; without emptying it the check after the second
  // Render could not show that nothing was drawn.
  log.clear();
  cache->Render(&display, nullptr);
  EXPECT_TRUE(log.empty());
  cache->Release();
  material->Release();
}

}  // namespace
