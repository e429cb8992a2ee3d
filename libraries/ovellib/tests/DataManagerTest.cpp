/*
 * Starts the library on a template folder filled by each test and checks what DataManager loads,
 * keeps and writes back: message table, line lists, personal details, templates, meshes and the
 * asset's database. Files that the start reads have to be written before fixture.Start, and
 * OvelLib::Shutdown is what saves the personal details and takes the preview scene down. Fakes
 * stand in for the mesh and scene systems and record their calls as text, so the mesh tests
 * compare those records instead of a picture. Log lines are caught through a global hook that
 * LogWatch installs for one scope.
 */
#include "DataManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Container.h"
#include "FakeMeshes.h"
#include "OvelTestSupport.h"
#include "database/FerroxResourceDatabase.h"
#include "files/ProductRegistry.h"
#include "log/LogChannel.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;

namespace {

using OvelLib::Container;
using OvelLib::DataManager;
using OvelLib::MeshData;

using oveltest::Text;

// Global because the log hook is a plain function and cannot carry a pointer to the test.
std::vector<std::string> gLogLines;
void KeepLogLine(const char*, int, const char* text) { gLogLines.push_back(text); }

// Watches the kernel library's log for one test.
struct LogWatch {
  // The hook that was installed before, put back by the destructor even if a failed ASSERT leaves
  // the test early.
  Ferrox::LogChannelHook previous;
  // Empties the shared list, so a second LogWatch inside the scope of another would discard the
  // lines the first had caught.
  LogWatch() : previous(Ferrox::SetLogChannelHook(KeepLogLine)) { gLogLines.clear(); }
  ~LogWatch() { Ferrox::SetLogChannelHook(previous); }
};

// Registers one installed product under the FerroxClassic key, with keyName as its subkey and as
// part of its executable path. A failed ASSERT in here returns from this helper alone; the calling
// test goes on.
void AddProduct(const std::string& keyName, const std::string& build, const std::string& language) {
  const std::string path = std::string(kProductsRootKey) + "FerroxClassic\\" + keyName;
  platform::RegKey key = nullptr;
  ASSERT_EQ(platform::RegCreateKey(platform::RegLocalMachine(), path.c_str(), platform::RegAccess::Full, &key),
            platform::RegResult::Success);
  // The texts are stored with their plain length, without a terminating zero.
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"ProductClass", "FerroxClassic"},
                                   {"ExePath", "/sim/" + keyName + "/ferrox.exe"},
                                   {"ProductBuild", build},
                                   {"ProductLanguage", language}})
    platform::RegSetValue(key, name.c_str(), platform::RegType::Text, text.data(), static_cast<uint32_t>(text.size()));
  platform::RegCloseKey(key);
}

class DataManagerTest : public ::testing::Test {
 protected:
  // Declared before the fixture, so the fakes are in place when it is built and still there when
  // it is destroyed.
  oveltest::InstalledFakes fakes;
  oveltest::OvelFixture fixture;
};

// The product with the highest build decides: 3000 beats 2500, whose CN table exists and would
// show up if the wrong product were chosen. A language without a table of its own, such as FR or
// an empty one, falls back to stringtable.txt.
TEST_F(DataManagerTest, TheNewestProductsLanguageChoosesTheStringTable) {
  struct Case {
    const char* language;
    const char* table;
  } cases[] = {
      {"de", "stringtable-DE.txt"}, {"CH", "stringtable-CH.txt"}, {"US", "stringtable.txt"},
      {"", "stringtable.txt"},      {"XX", "stringtable.txt"},    {"FR", "stringtable.txt"},  // no -FR table
  };
  // Message 0 of every table is the table's own file name, so reading that message tells which
  // file was loaded.
  for (const char* table : {"stringtable.txt", "stringtable-DE.txt", "stringtable-CH.txt", "stringtable-CN.txt"})
    oveltest::WriteFile(fixture.Templates(table), std::string("0 \"") + table + "\"\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Removes the products of the previous case, which would otherwise still be registered beside
    // the new ones.
    fs::remove_all(fixture.Registry() + "/HKLM.hive");
    for (const auto& entry : fs::directory_iterator(fixture.Registry())) fs::remove_all(entry.path());
    AddProduct("0", "3000", c.language);  // the newest, listed first
    AddProduct("1", "2500", "CN");
    // The language and its table are taken up at start, so each case needs its own start and
    // shutdown.
    ASSERT_TRUE(fixture.Start());
    EXPECT_EQ(Text(fixture.Store().GetLanguage()), c.language);
    EXPECT_EQ(Text(fixture.Store().GetMessage(0)), c.table);
    OvelLib::Shutdown();
  }
}

// The count is the number of tags, not the highest number plus one. Tags 0, 1 and 5 give a count
// of 3, so message 5 lies beyond the end and reads as empty, as does the absent 2. A table
// therefore has to be numbered from 0 without gaps for its messages to be reachable.
TEST_F(DataManagerTest, TheMessageTableCountsTheFilesTags) {
  oveltest::WriteFile(fixture.Templates("stringtable.txt"), "0 \"zero\"\n1 \"one\"\n5 \"five\"\n");
  ASSERT_TRUE(fixture.Start());
  EXPECT_EQ(fixture.Store().GetMessageCount(), 3);
  EXPECT_EQ(Text(fixture.Store().GetMessage(1)), "one");
  EXPECT_EQ(Text(fixture.Store().GetMessage(2)), "");
  EXPECT_EQ(Text(fixture.Store().GetMessage(5)), "");
}

// A line is split at its first space or tab into a first word and the rest, and line endings of
// both kinds are dropped. Duplicates are kept. The kind list comes from newFormTemplate.txt in
// lower case, keeps the blank line as an empty kind, and gets "bridge" added at the end.
TEST_F(DataManagerTest, EveryFileIsALineListAndTheKindListEndsWithBridge) {
  oveltest::WriteFile(fixture.Templates("Values.txt"), "a b c\r\na\na \nlong\tword here\n");
  oveltest::WriteFile(fixture.Templates("newFormTemplate.txt"), "Scenery\r\nTRACK\n\ntraincar\n");
  // A folder among the templates is reported as an error but must not make the start fail.
  fs::create_directory(fixture.Templates("sub"));
  ASSERT_TRUE(fixture.Start());
  // The file was written as "Values.txt"; a list is found whatever the case of the name asked for.
  const DataManager::LineList* list = fixture.Store().GetLineList("values.txt");
  ASSERT_NE(list, nullptr);
  // The third line is "a" and a space with nothing behind it. It is not split, so the space stays
  // in the first word.
  const std::pair<const char*, const char*> expected[] = {{"a", "b c"}, {"a", ""}, {"a ", ""}, {"long", "word here"}};
  ASSERT_EQ(list->size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Text((*list)[i].first), expected[i].first) << i;
    EXPECT_EQ(Text((*list)[i].rest), expected[i].second) << i;
  }
  ASSERT_NE(fixture.Store().GetLineList("newFormTemplate.txt"), nullptr);
  std::vector<std::string> kinds;
  for (const Brov::PString& kind : fixture.Store().GetKindList()) kinds.push_back(Text(kind));
  EXPECT_EQ(kinds, (std::vector<std::string>{"scenery", "track", "", "traincar", "bridge"}));
  // The subfolder could not be read as a list.
  ASSERT_EQ(fixture.Messages().GetEntries().size(), 1u);
  EXPECT_EQ(Text(fixture.Messages().GetEntries()[0]->message), "m123");
  EXPECT_EQ(fixture.Messages().GetEntries()[0]->severity, 3);
}

// The defaults depend on whether the file exists: without one both flags are on, while a file that
// lacks isbanneron turns the banner off.
TEST_F(DataManagerTest, PersonalDetailsAreReadWithTheirDefaultsAndSavedWhole) {
  ASSERT_TRUE(fixture.Start());
  EXPECT_TRUE(fixture.Store().GetPersonalDetails().bannerOn);
  EXPECT_TRUE(fixture.Store().GetPersonalDetails().inputBoxOn);
  OvelLib::Shutdown();

  oveltest::WriteFile(fixture.Templates("personalDetails.txt"), "author \"Ann\"\nisinputboxon 1\n");
  ASSERT_TRUE(fixture.Start());
  OvelLib::PersonalDetails& details = fixture.Store().GetPersonalDetails();
  EXPECT_EQ(Text(details.author), "Ann");
  EXPECT_EQ(Text(details.email), "");
  EXPECT_FALSE(details.bannerOn);
  EXPECT_TRUE(details.inputBoxOn);
  // Changes the store's own record through the reference; the shutdown below writes it to disk.
  details.email = "ann@example.org";
  OvelLib::Shutdown();

  TagContainer saved;
  ASSERT_TRUE(saved.Read(nullptr, fixture.Templates("personalDetails.txt").c_str()));
  // All seven fields are written, empty ones included, although the file that was read had just
  // two.
  ASSERT_EQ(saved.GetSubTagCount(), 7);
  const char* names[] = {"author", "organisation", "email", "website", "license", "isbanneron", "isinputboxon"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Text(saved.GetSubTagName(i)), names[i]);
  EXPECT_EQ(Text(saved.GetString("author")), "Ann");
  EXPECT_EQ(Text(saved.GetString("email")), "ann@example.org");
  EXPECT_EQ(saved.GetInt("isbanneron", -1), 0);
  EXPECT_EQ(saved.GetInt("isinputboxon", -1), 1);
}

TEST_F(DataManagerTest, AFailedSaveOfThePersonalDetailsIsLoggedAndLeavesNothingBehind) {
  // A folder in the place of the file lets the start succeed but makes the later save fail.
  fs::create_directory(fixture.Templates("personalDetails.txt"));
  ASSERT_TRUE(fixture.Start());
  // Installed after the start, so the caught lines come from the shutdown alone.
  LogWatch log;
  OvelLib::Shutdown();
  EXPECT_TRUE(fs::is_directory(fixture.Templates("personalDetails.txt")));
  // The temporary file must not remain after the failed save.
  EXPECT_FALSE(fs::exists(fixture.Templates("personalDetails.tmp")));
  bool logged = false;
  // Other lines may be logged too, so it is enough that one of them names the failing function.
  for (const std::string& line : gLogLines) logged = logged || line.find("SavePersonalDetails") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(DataManagerTest, TemplatesAreReadOnceAndALaterFileWins) {
  oveltest::WriteFile(fixture.Templates("inheritance.txt"), "base\n{\n  from \"inheritance\"\n}\nshared\n{\n  from \"inheritance\"\n}\n");
  oveltest::WriteFile(fixture.Templates("kind.txt"), "shared\n{\n  from \"kind\"\n}\nplain 1\n");
  oveltest::WriteFile(fixture.Templates("container.txt"), "shared\n{\n  from \"container\"\n}\n");
  ASSERT_TRUE(fixture.Start());
  DataManager& store = fixture.Store();
  store.LoadTemplateFile();
  EXPECT_EQ(Text(store.GetMainTemplate().GetSubContainer("base").GetString("from")), "inheritance");
  EXPECT_EQ(Text(store.GetMainTemplate().GetSubContainer("shared").GetString("from")), "container");
  EXPECT_FALSE(store.GetMainTemplate().HasSubTag("plain"));
  // The file changes on disk after the first load; the second call must keep what is already in
  // memory.
  oveltest::WriteFile(fixture.Templates("container.txt"), "shared\n{\n  from \"changed\"\n}\n");
  store.LoadTemplateFile();
  EXPECT_EQ(Text(store.GetMainTemplate().GetSubContainer("shared").GetString("from")), "container");
}

// A start that fails must not leave a half-built store behind for Instance to return.
TEST_F(DataManagerTest, AMissingFolderFailsInitAndKeepsNoStore) {
  EXPECT_FALSE(OvelLib::Init((fixture.TemplateFolder() + "/missing").c_str(), {}));
  EXPECT_EQ(DataManager::Instance(), nullptr);
  EXPECT_FALSE(OvelLib::IsStarted());
}

TEST_F(DataManagerTest, MeshesAreMadeByExtensionAndOnlyInsideTheAssetsDatabase) {
  fs::create_directories(fixture.Root() + "/editing/mine");
  ASSERT_TRUE(fixture.Start());
  fixture.Messages().SetEcho(false);
  DataManager& store = fixture.Store();
  store.SetAssetFolder("", (fixture.Root() + "/editing/mine").c_str());
  // Makes the fake refuse this one name, which gives a mesh problem without a message.
  fakes.meshes.failing.insert("bad.im");
  struct Case {
    std::string path;
    const char* made;  // what the maker was asked for; "" for nothing
    bool mesh;
    bool problem;
    const char* message;
  } cases[] = {
      {"x.im", "mesh x.im", true, false, ""},
      {"X.IM", "mesh X.IM", true, false, ""},
      {"x.lm", "lod x.lm", true, false, ""},
      {"x.lm.txt", "lod x.lm", true, false, ""},
      {"x.txt", "", false, false, ""},
      {"x", "", false, false, ""},
      {"x.wav", "", false, false, ""},
      {"", "", false, false, ""},
      {"x.pm", "", false, true, "m122"},
      {"bad.im", "mesh bad.im", false, true, ""},
      // Paths that leave the asset's folder are never looked for; they are not a mesh
      // problem that would quiet the asset's other mesh checks.
      {"../../x.im", "", false, false, ""},
      {"mine/../../other/x.im", "", false, false, ""},
      {"/elsewhere/x.im", "", false, false, ""},
      {fixture.Root() + "/other/x.im", "", false, false, ""},
      {fixture.Root() + "/editing/mine/y.im", "mesh mine/y.im", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case starts with no mesh, no problem flag and empty records, because a flag left set
    // changes what later loads report.
    store.ReleaseMeshes();
    store.SetMeshProblem(false);
    fixture.Messages().Clear();
    fakes.meshes.made.clear();
    MeshData* mesh = store.LoadMeshForInspection(c.path.c_str(), nullptr);
    EXPECT_EQ(mesh != nullptr, c.mesh);
    // Builds a list of one entry if made has text and an empty list if it is "", so "nothing was
    // asked for" is checked too.
    EXPECT_EQ(fakes.meshes.made, std::vector<std::string>(*c.made ? 1 : 0, c.made));
    EXPECT_EQ(store.HasMeshProblem(), c.problem);
    // After a failure both are null: a mesh that did not load never becomes the current one.
    EXPECT_EQ(store.GetCurrentMesh(), mesh);
    const std::string message = fixture.Messages().GetEntries().empty()
                                    ? ""
                                    : Text(fixture.Messages().GetEntries()[0]->message);
    EXPECT_EQ(message, c.message);
  }

  // For a container, a path that leaves the folder is an error of that container's.
  Container owner;
  fixture.Messages().Clear();
  // Without an owner such a path passed silently in the cases above. With one it is reported, but
  // the mesh problem flag stays off here as well.
  EXPECT_EQ(store.LoadMeshForInspection("mine/../nowhere/none.im", &owner), nullptr);
  EXPECT_FALSE(store.HasMeshProblem());
  ASSERT_EQ(fixture.Messages().GetEntries().size(), 1u);
  EXPECT_EQ(fixture.Messages().GetEntries()[0]->severity, OvelLib::ErrorHandler::kError);
  EXPECT_EQ(fixture.Messages().GetEntries()[0]->container, &owner);
}

// The mesh problem flag is what keeps the reports down to one: the first animation without a mesh
// sets it, and later animations see it and stay quiet.
TEST_F(DataManagerTest, AnimationsGoOntoTheCurrentMeshAndAMissingMeshIsReportedOnce) {
  ASSERT_TRUE(fixture.Start());
  fixture.Messages().SetEcho(false);
  DataManager& store = fixture.Store();
  Container owner;
  // No mesh yet: the first animation is reported for its owner, the second is quiet.
  EXPECT_EQ(store.LoadMeshForInspection("a.kin", &owner), nullptr);
  EXPECT_EQ(store.LoadMeshForInspection("b.kin", &owner), nullptr);
  ASSERT_EQ(fixture.Messages().GetEntries().size(), 1u);
  EXPECT_EQ(Text(fixture.Messages().GetEntries()[0]->message), "m88 a.kin");
  EXPECT_EQ(fixture.Messages().GetEntries()[0]->container, &owner);
  EXPECT_TRUE(store.HasMeshProblem());

  // Once a mesh loaded, animations go onto it.
  ASSERT_NE(store.LoadMeshForInspection("body.im", &owner), nullptr);
  // A .kin load returns null even when it works, so success is seen in the fake's record and not
  // in the result.
  EXPECT_EQ(store.LoadMeshForInspection("walk.kin", &owner), nullptr);
  EXPECT_EQ(fakes.meshes.animations, std::vector<std::string>{"body.im <- walk.kin"});

  // After a failed mesh the flag keeps later animations quiet.
  store.ReleaseMeshes();
  fixture.Messages().Clear();
  // Cleared by hand so that the check after bad.im shows the failed load itself setting the flag.
  store.SetMeshProblem(false);
  fakes.meshes.failing.insert("bad.im");
  EXPECT_EQ(store.LoadMeshForInspection("bad.im", &owner), nullptr);
  EXPECT_TRUE(store.HasMeshProblem());
  EXPECT_EQ(store.LoadMeshForInspection("c.kin", &owner), nullptr);
  EXPECT_TRUE(fixture.Messages().GetEntries().empty());
}

// Reports its own destruction through a bool of the test, which has to outlive the object.
struct TrackedOwned : OvelLib::OwnedObject {
  explicit TrackedOwned(bool& gone) : gone_(gone) {}
  ~TrackedOwned() override { gone_ = true; }
  bool& gone_;
};

TEST_F(DataManagerTest, MeshesArePerOwnerShownOneAtATimeAndLitByThePreviewLight) {
  OvelLib::StartupRecord record;
  auto* scene = new OvelLib::SceneObject;
  scene->orientation = Brov::Quaternion(0.0f, 0.6f, 0.0f, 0.8f);
  bool ownedGone = false;
  record.sceneObject = scene;
  // Handed over with the record: the test never deletes it, and the last check expects it gone
  // after the shutdown.
  record.ownedObject = new TrackedOwned(ownedGone);
  ASSERT_TRUE(fixture.Start(record));
  DataManager& store = fixture.Store();
  // The preview scene: root in the scene graph, the light below it, fog.
  EXPECT_EQ(fakes.scene.calls, (std::vector<std::string>{"add", "light", "fog"}));
  EXPECT_EQ(scene->sceneRoot, store.GetSceneRoot());
  EXPECT_EQ(fakes.scene.root, store.GetSceneRoot());
  EXPECT_EQ(fakes.scene.light->GetParent(), store.GetSceneRoot());
  // The light takes its orientation from the scene object; the values below are the preview's own
  // settings.
  EXPECT_EQ(fakes.scene.settings.orientation.y, 0.6f);
  EXPECT_EQ(fakes.scene.settings.orientation.w, 0.8f);
  EXPECT_EQ(fakes.scene.settings.range, 100000.0f);
  EXPECT_EQ(fakes.scene.settings.lightType, 3);
  EXPECT_EQ(fakes.scene.settings.displayLightFlags, 2u);
  EXPECT_EQ(fakes.scene.settings.colour[3], 1.0f);
  EXPECT_EQ(fakes.scene.settings.ambient[0], 0.1f);
  EXPECT_EQ(fakes.scene.settings.diffuse[1], 0.7f);
  EXPECT_EQ(fakes.scene.settings.specular[2], 0.6f);
  EXPECT_EQ(fakes.scene.fogDensity, 1e-18f);
  EXPECT_EQ(fakes.scene.fogMode, 3);

  Container first, second;
  MeshData* a = store.LoadMeshForInspection("a.im", &first);
  MeshData* b = store.LoadMeshForInspection("b.im", &second);
  ASSERT_TRUE(a && b);
  // The mesh loaded last is the one on show. Loading b hides a but keeps it in the cache, as it
  // belongs to another owner.
  EXPECT_FALSE(a->IsShown());
  EXPECT_TRUE(b->IsShown());
  EXPECT_EQ(b->GetParent(), store.GetSceneRoot());
  EXPECT_EQ(fakes.meshes.lights, (std::vector<std::string>{"a.im", "b.im"}));
  EXPECT_EQ(first.GetMesh(), a);
  // The two questions differ only behind the dot, so the answer depends on that part and not on
  // the mesh's name alone.
  EXPECT_TRUE(store.IsTagValueAPotentialComboSource("a.front", "mesh-table"));
  EXPECT_FALSE(store.IsTagValueAPotentialComboSource("a.back", "mesh-table"));

  // A second mesh for the first owner replaces its first.
  MeshData* c = store.LoadMeshForInspection("c.lm", &first);
  ASSERT_NE(c, nullptr);
  // The cache holds one mesh per owner. Loading c deletes a, which makes one deletion; releasing
  // the remaining b and c below brings the total to 3.
  EXPECT_EQ(fakes.meshes.deleted, 1);
  EXPECT_EQ(first.GetMesh(), c);
  EXPECT_EQ(store.GetMeshCache().size(), 2u);

  store.ReleaseMeshes();
  EXPECT_EQ(fakes.meshes.deleted, 3);
  EXPECT_TRUE(store.GetMeshCache().empty());
  EXPECT_EQ(store.GetCurrentMesh(), nullptr);
  // The owner's pointer is cleared along with the cache, or it would point to a deleted mesh.
  EXPECT_EQ(first.GetMesh(), nullptr);

  OvelLib::Shutdown();
  EXPECT_EQ(fakes.scene.calls.back(), "unlink root");
  EXPECT_TRUE(ownedGone);
}

// The root is added and unlinked even without a scene object; just the light and the fog depend on
// one.
TEST_F(DataManagerTest, WithoutASceneObjectThePreviewHasNoLightAndNoFog) {
  ASSERT_TRUE(fixture.Start());
  EXPECT_EQ(fakes.scene.calls, std::vector<std::string>{"add"});
  EXPECT_EQ(fixture.Store().GetPreviewLight(), nullptr);
  OvelLib::Shutdown();
  EXPECT_EQ(fakes.scene.calls, (std::vector<std::string>{"add", "unlink root"}));
}

// Given a full path, the first folder below the root names the database and the remainder is the
// asset's folder: local/theirs/deep gives "local" and "theirs/deep". While a database is set,
// GetRootFolder returns its name; otherwise it returns the root path.
TEST_F(DataManagerTest, TheAssetFolderNamesItsDatabase) {
  fs::create_directories(fixture.Root() + "/editing/mine");
  fs::create_directories(fixture.Root() + "/local/theirs/deep");
  ASSERT_TRUE(fixture.Start());
  DataManager& store = fixture.Store();
  EXPECT_EQ(Text(store.GetRootFolder()), fixture.Root());

  store.SetAssetFolder("", (fixture.Root() + "/editing/mine").c_str());
  EXPECT_EQ(Text(store.GetDatabaseName()), "editing");
  EXPECT_EQ(Text(store.GetAssetFolder()), "mine");
  EXPECT_EQ(Text(store.GetRootFolder()), "editing");
  EXPECT_NE(store.GetResourceDatabase(), nullptr);
  // The store holds one use of the database's cache, and choosing another database has to give it
  // back.
  EXPECT_EQ(GetResourceCacheUses("editing"), 1);

  store.SetAssetFolder("", (fixture.Root() + "/local/theirs/deep").c_str());
  EXPECT_EQ(Text(store.GetDatabaseName()), "local");
  EXPECT_EQ(Text(store.GetAssetFolder()), "theirs/deep");
  EXPECT_EQ(GetResourceCacheUses("editing"), 0);  // the previous database was given back

  // Database and folder can also be named separately, with the same outcome as the full path to
  // editing/mine.
  store.SetAssetFolder("editing", "mine");
  EXPECT_EQ(Text(store.GetDatabaseName()), "editing");
  EXPECT_EQ(Text(store.GetAssetFolder()), "mine");
  EXPECT_EQ(GetResourceCacheUses("local"), 0);

  // A folder outside the root names no database.
  LogWatch log;
  // This path begins with the root's text but leaves it through "..", so comparing the beginnings
  // of the two paths would not be enough. The names are emptied, the database is given back and
  // one line is logged.
  store.SetAssetFolder("", (fixture.Root() + "/../elsewhere").c_str());
  EXPECT_EQ(Text(store.GetDatabaseName()), "");
  EXPECT_EQ(Text(store.GetAssetFolder()), "");
  EXPECT_EQ(store.GetResourceDatabase(), nullptr);
  EXPECT_EQ(GetResourceCacheUses("editing"), 0);
  EXPECT_EQ(gLogLines.size(), 1u);
  EXPECT_EQ(Text(store.GetRootFolder()), fixture.Root());
}

}  // namespace
