// The mesh resources' base (its list, options and kernel reference) and the two material
// display tests over a fake display.
#include "FerroxGeometryBaseResource.h"
#include "FerroxIndexedMeshDefinition.h"
#include "FerroxMaterialDisplayTests.h"

#include <gtest/gtest.h>

#include <string>

#include "brov/gfx/OneTextureMaterial.h"

namespace {

// Counts destroyed nodes; each test, or each round of its loop, sets it to zero first.
int g_freed = 0;

struct CountedNode : FerroxGeometryBaseResource::ListNode {
  ~CountedNode() override { ++g_freed; }
};

// Stays -1 until a mesh destructor runs, which sets 0 when it finds the list empty and 1 when
// nodes are still linked.
int g_baseListAtDestruction = -1;

class TestMesh : public FerroxGeometryBaseResource {
 public:
  using FerroxGeometryBaseResource::FerroxGeometryBaseResource;
  ~TestMesh() override { g_baseListAtDestruction = GetListHead() ? 1 : 0; }
  FerroxIndexedMeshDefinition* GetDefinition() const override { return &definition; }
  // Mutable so that the const GetDefinition can hand out a non-const pointer to it.
  mutable FerroxIndexedMeshDefinition definition{Brov::GeometryFlags{}};
};

TEST(FerroxGeometryBaseResource, StartsEmptyAndClearsItsList) {
  TestMesh mesh("mesh.im", nullptr);
  EXPECT_EQ(mesh.GetRenderKernel(), nullptr);
  for (int i = 0; i < FerroxGeometryBaseResource::kOptionBytes; ++i) EXPECT_EQ(mesh.GetOptions()[i], 0) << i;
  EXPECT_EQ(mesh.GetListHead(), nullptr);
  EXPECT_EQ(std::string(mesh.GetName().Text()), "mesh.im");
  EXPECT_EQ(mesh.GetDefinition(), &mesh.definition);

  for (int count : {1, 2, 5}) {
    g_freed = 0;
    for (int i = 0; i < count; ++i) mesh.AppendNode(new CountedNode);
    ASSERT_NE(mesh.GetListHead(), nullptr);
    mesh.ClearList();
    EXPECT_EQ(g_freed, count);
    EXPECT_EQ(mesh.GetListHead(), nullptr);
    // The count staying the same shows that the first clear also unlinked the nodes it deleted.
    mesh.ClearList();  // empty: nothing
    EXPECT_EQ(g_freed, count);
  }
}

TEST(FerroxGeometryBaseResource, DestructorFreesTheList) {
  g_freed = 0;
  g_baseListAtDestruction = -1;
  // Made on the heap so that the delete below fixes the moment of destruction, before the two
  // globals are read.
  auto* mesh = new TestMesh("a.im", nullptr);
  for (int i = 0; i < 3; ++i) mesh->AppendNode(new CountedNode);
  delete mesh;
  EXPECT_EQ(g_baseListAtDestruction, 1);  // the derived part goes first, then the base clears
  EXPECT_EQ(g_freed, 3);
}

class FakeDisplay : public MaterialDisplayQueries {
 public:
  bool feature = false;
  int stages = 0;
  // Mutable because QueryFeature is const; it keeps the last feature number asked for, and -1
  // means none was.
  mutable int asked = -1;
  bool QueryFeature(int which) const override {
    asked = which;
    return feature;
  }
  int GetMaxTextureCombinerStages() const override { return stages; }
};

TEST(FerroxMaterialDisplayTests, UsableOrFallBackToOneTexture) {
  const Brov::PString& oneTexture = Brov::OneTextureMaterial::UNDECORATED_TYPE;
  // The gloss-rust result follows the feature alone and passes even with 0 stages; the
  // multi-effect result follows the stage count alone, failing at 0 and 1 and passing at 2 and 8.
  struct Case {
    bool feature;
    int stages;
    bool glossRust, multi;
  } cases[] = {{true, 2, true, true}, {false, 1, false, false}, {true, 0, true, false},
               {false, 8, false, true}};
  for (const Case& c : cases) {
    FakeDisplay d;
    d.feature = c.feature;
    d.stages = c.stages;
    // The starting text shows whether the display test wrote to the fallback: it must survive a
    // pass and become "onetex" on a failure.
    Brov::PString fallback("none");
    EXPECT_EQ(GlossRustDisplayTest(d, fallback, oneTexture), c.glossRust);
    EXPECT_EQ(d.asked, 1);
    EXPECT_STREQ(fallback.Text(), c.glossRust ? "none" : "onetex");
    Brov::PString fallback2("none");
    EXPECT_EQ(MultiPFXDisplayTest(d, fallback2, oneTexture), c.multi) << c.stages;
    EXPECT_STREQ(fallback2.Text(), c.multi ? "none" : "onetex");
  }
}

}  // namespace
