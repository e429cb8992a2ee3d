/*
 * Exercises the asset object manager from two sides: directly, with configs built in memory, and
 * through the database queries over a small asset root. In both cases a config's kind selects a
 * registered factory, which makes the object that the manager then files under its KUID. The test
 * objects record which factory made them and how often they were realised, so the assertions can
 * follow those steps. Constructing a manager publishes it through a global pointer that the
 * queries depend on, so a query made before a manager exists, or before a factory is registered,
 * yields nothing.
 */
#include "database/AssetObjectManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetDataRoot.h"
#include "ResourceTestSupport.h"
#include "database/FerroxResourceDatabase.h"
#include "database/KELAssetObjectQueries.h"
#include "packages/KELAssetFolderReader.h"

using fixtures::ConfigText;

namespace {

// Asset objects that remember which factory made them; CanRealise answers what the test set.
struct TestSpec : QuibbetSpec {
  // A config without a "kuid" tag falls back to the default KUID here, which is how the tests
  // obtain a temporary object.
  TestSpec(const char* maker, bool realisable, const Brov::PString& archive, const Brov::PString& parent,
           const Brov::PString& folder, uint8_t flags, const TagContainer& config)
      : QuibbetSpec(config.GetAsKUID("kuid", KUID()), archive, parent, folder, flags, config),
        madeBy(maker),
        realisable(realisable) {}
  bool CanRealise() override { return realisable; }
  // Counts calls rather than setting a flag, so a second realisation would show up as 2.
  void Realise() override { ++realised; }
  std::string madeBy;
  bool realisable;
  int realised = 0;
};

// Keeps the name as a bare pointer and passes it to each object it makes, so the text must outlive
// the factory; the tests pass string literals.
struct TestFactory : QBSpecFactory {
  TestFactory(const char* kind, const char* name, bool realisable = true)
      : QBSpecFactory(kind), name(name), realisable(realisable) {}
  QuibbetSpec* Create(const Brov::PString& archive, const Brov::PString& parent, const Brov::PString& folder,
                      uint8_t flags, const TagContainer& config) override {
    ++created;
    return new TestSpec(name, realisable, archive, parent, folder, flags, config);
  }
  const char* name;
  bool realisable;
  int created = 0;
};

// A null kuid leaves the tag out altogether instead of storing an empty KUID.
TagContainer KindConfig(const char* kuid, const char* kind) {
  TagContainer config;
  config.Create(false);
  if (kuid) config.SetKUID("kuid", KUID(kuid));
  config.SetString("kind", kind);
  return config;
}

}  // namespace

TEST(SpecsManager, FactoriesByKindAndRealising) {
  SpecsManager manager;
  EXPECT_EQ(gSpecsManager, &manager);
  // Two factories claim the same kind in different case. The request for "SCENERY" below must
  // match regardless of case and go to the one registered first.
  auto* first = new TestFactory("Scenery", "first");
  auto* second = new TestFactory("scenery", "second");
  auto* stubborn = new TestFactory("mesh", "stubborn", false);
  manager.RegisterFactory(first);
  manager.RegisterFactory(second);
  manager.RegisterFactory(stubborn);

  EXPECT_EQ(manager.CreateSpec("", "p", "f", 0, KindConfig("<kuid:1:1>", "engine")), nullptr);
  QuibbetSpec* object = manager.CreateSpec("", "p", "f", 0, KindConfig("<kuid:1:1>", "SCENERY"));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(static_cast<TestSpec*>(object)->madeBy, "first");
  // Creating an object does not initialise it; that waits until FindRealisedSpec asks for it
  // below.
  EXPECT_FALSE(object->IsInitialised());
  EXPECT_EQ(manager.FindSpec(KUID("<kuid:1:1>")), object);
  EXPECT_EQ(manager.FindByKUID(KUID("<kuid:1:1>")), object);
  // The predicate can veto a match, so an object that exists under this KUID is still reported as
  // null.
  EXPECT_EQ(manager.FindSpec(KUID("<kuid:1:1>"), [](QuibbetSpec&) { return false; }), nullptr);
  EXPECT_EQ(manager.FindRealisedSpec(KUID("<kuid:1:1>")), object);
  EXPECT_TRUE(object->IsInitialised() && object->IsRealised());
  EXPECT_EQ(static_cast<TestSpec*>(object)->realised, 1);
  manager.InitSpec(object);  // only once
  EXPECT_EQ(static_cast<TestSpec*>(object)->realised, 1);

  // This factory's objects refuse to be realised. The failed attempt raises the failed count to 1
  // and also hides the object from plain FindSpec afterwards.
  QuibbetSpec* failed = manager.CreateSpec("", "p", "m", 0, KindConfig("<kuid:1:2>", "mesh"));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(manager.FindRealisedSpec(KUID("<kuid:1:2>")), nullptr);
  EXPECT_EQ(manager.FindSpec(KUID("<kuid:1:2>")), nullptr);
  EXPECT_EQ(manager.GetFailedCount(), 1u);

  // An asset object without a KUID is temporary: never realised, never looked up.
  QuibbetSpec* temporary = manager.CreateSpec("", "p", "t", 0, KindConfig(nullptr, "scenery"));
  ASSERT_NE(temporary, nullptr);
  EXPECT_TRUE(temporary->IsTemporary());
  EXPECT_EQ(manager.FindSpec(KUID()), nullptr);
  EXPECT_EQ(manager.FindSpec(SpecsManager::TemporaryKUID()), nullptr);
  EXPECT_EQ(manager.FindByKUID(KUID(-2, 5, 0)), nullptr);

  manager.DeleteSpec(KUID("<kuid:1:1>"));
  EXPECT_EQ(manager.FindSpec(KUID("<kuid:1:1>")), nullptr);
  delete second;  // leaves the manager
  // The other way out of the manager: unregister explicitly, then delete. With both scenery
  // factories gone, the creation below must return null.
  manager.UnregisterFactory(first);
  delete first;
  EXPECT_EQ(manager.CreateSpec("", "p", "f", 0, KindConfig("<kuid:1:3>", "scenery")), nullptr);
}

TEST(SpecsManager, PathsAndDescription) {
  ResourceTest::TempRoot root;
  SpecsManager manager;
  manager.RegisterFactory(new TestFactory("scenery", "one"));
  const std::string parent = root / "local";
  QuibbetSpec* object = manager.CreateSpec("", parent.c_str(), "asset", 0, KindConfig("<kuid2:5:6:1>", "scenery"));
  ASSERT_NE(object, nullptr);
  Brov::File::Path path;
  object->GetSubfilePath(path, "mesh", "im");
  EXPECT_EQ(std::string(path.Text()), parent + "/asset/mesh.im");
  object->GetConfigPath(path);
  EXPECT_EQ(std::string(path.Text()), parent + "/asset/config.txt");
  // The same object answered config.txt a moment ago. Once config.chump exists on disk it takes
  // precedence, so the path is worked out on each call.
  fixtures::WriteBytes(parent + "/asset/config.chump", "x");
  object->GetConfigPath(path);
  EXPECT_EQ(std::string(path.Text()), parent + "/asset/config.chump");
  EXPECT_EQ(std::string(object->GetDescription().Text()), "/" + parent + "/asset <kuid2:5:6:1>");
}

// Supplies three indexed assets: scenery l1 and mesh l2 under "local", and scenery a1 nested in a
// group under "world/alpha".
struct SpecsFromAssets : ::testing::Test {
  ResourceTest::TempRoot root;
  AssetIndex& index = KELGetAssetIndex();
  void SetUp() override {
    FlushResourceCache();
    index.Clear();
    index.SetConfigReader(&KELGetAssetFolderReader());
    fixtures::MakeAssetDataRoot(
        root.path, {{"local", "l1", ConfigText({"kuid <kuid:100:4>", "kind scenery", "category-class \"BR\""}), "", ""},
                    {"local", "l2", ConfigText({"kuid <kuid:100:5>", "kind mesh", "category-class \"BR\""}), "", ""},
                    {"world/alpha", "group/a1",
                     ConfigText({"kuid <kuid:100:1>", "kind scenery", "category-class \"BR\""}), "", ""}});
    // Comes last because the rebuild needs both the config reader and the asset folders in place.
    KELRebuildDatabase();
  }
  // The index is shared by the whole process, so its records and reader are dropped before the
  // next test.
  void TearDown() override {
    index.Clear();
    index.SetUnchanged();
    index.SetConfigReader(nullptr);
    FlushResourceCache();
  }
};

TEST_F(SpecsFromAssets, SpecsAreMadeFromTheLocalOrBuiltInCopy) {
  EXPECT_EQ(KELGetSpecFromAsset(KUID("<kuid:100:4>"), true), nullptr);  // no manager
  SpecsManager manager;
  EXPECT_EQ(KELGetSpecFromAsset(KUID("<kuid:100:4>"), true), nullptr);  // no factory
  AssetIndex::RecordList none;
  KELAppendSpecs("BR", nullptr, none, 0);
  EXPECT_EQ(none.Count(), 0u);

  manager.RegisterFactory(new TestFactory("scenery", "scenery"));
  EXPECT_EQ(KELGetSpecFromAsset(KUID(), true), nullptr);
  EXPECT_EQ(KELGetSpecFromAsset(KUID("<kuid:100:99>"), true), nullptr);
  QuibbetSpec* local = KELGetSpecFromAsset(KUID("<kuid:100:4>"), true);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(std::string(local->GetFolderName().Text()), "l1");
  EXPECT_EQ(std::string(local->GetParentPath().Text()), root / "local");
  // Asking again returns the same pointer: an object already loaded is reused, not made twice.
  EXPECT_EQ(KELGetSpecFromAsset(KUID("<kuid:100:4>"), true), local);
  QuibbetSpec* builtIn = KELGetSpecFromAsset(KUID("<kuid:100:1>"), true);
  ASSERT_NE(builtIn, nullptr);
  // The asset lies in "group/a1", yet only the last component counts as its folder name.
  EXPECT_STREQ(builtIn->GetFolderName().Text(), "a1");

  AssetIndex::RecordList objects, all;
  // An empty category code matches all three assets. This query keeps those that yield an object,
  // so the mesh drops out and 2 remain, while KELAppendSpecsX needs no object and reports 3.
  KELAppendSpecs("", nullptr, objects, 0);
  KELAppendSpecsX("", all);
  EXPECT_EQ(objects.Count(), 2u);  // no factory makes the mesh
  EXPECT_EQ(all.Count(), 3u);
  AssetIndex::RecordList filtered, unmatched;
  // The filter sees the made object: l1 is rejected and a1 passes, leaving 1.
  KELAppendSpecs("", [](QuibbetSpec& s) { return std::string(s.GetFolderName().Text()) == "a1"; }, filtered, 0);
  EXPECT_EQ(filtered.Count(), 1u);
  KELAppendSpecsX("NOSUCHCODE", unmatched);
  EXPECT_EQ(unmatched.Count(), 0u);
}

TEST_F(SpecsFromAssets, SpecTextAndKUIDOfLoadedSpecs) {
  // A null object is accepted and gives the default KUID.
  EXPECT_EQ(KELGetSpecKUID(nullptr), KUID());
  EXPECT_STREQ(KELGetAssetSpecText(KUID("<kuid:100:4>")).Text(), "");  // no manager
  SpecsManager manager;
  manager.RegisterFactory(new TestFactory("scenery", "scenery"));
  EXPECT_STREQ(KELGetAssetSpecText(KUID("<kuid:100:4>")).Text(), "");  // not loaded yet
  QuibbetSpec* local = KELGetSpecFromAsset(KUID("<kuid:100:4>"), true);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(KELGetSpecKUID(local), KUID("<kuid:100:4>"));
  EXPECT_EQ(std::string(KELGetAssetSpecText(KUID("<kuid:100:4>")).Text()),
            "/" + root / "local" + "/l1 <kuid:100:4>");
  // An asset object whose asset the index no longer holds names nothing.
  manager.CreateSpec("", "p", "f", 0, KindConfig("<kuid:100:77>", "scenery"));
  EXPECT_NE(manager.FindSpec(KUID("<kuid:100:77>")), nullptr);
  EXPECT_STREQ(KELGetAssetSpecText(KUID("<kuid:100:77>")).Text(), "");
}

// Here the service, not a local variable, owns the manager's lifetime: Open sets the global
// pointer and Close resets it to null, even with a factory still registered.
TEST(SpecsManager, ServiceMakesTheManagerWhileTheDatabaseIsOpen) {
  KELSpecsManagerService service;
  service.Open();
  ASSERT_NE(gSpecsManager, nullptr);
  gSpecsManager->RegisterFactory(new TestFactory("scenery", "x"));
  service.Close();
  EXPECT_EQ(gSpecsManager, nullptr);
}
