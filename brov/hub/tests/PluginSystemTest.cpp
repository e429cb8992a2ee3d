// The plugin registry: identifiers, the lists, lookups by group and name, module loading and
// unloading, groups, instances and the compressor kinds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brov/hub/Compress.h"
#include "brov/hub/DynamicLibrary.h"
#include "brov/base/Options.h"
#include "brov/base/OS.h"
#include "brov/hub/PluginSystem.h"
#include "platform/Module.h"

namespace fs = std::filesystem;
using Brov::PluginSystem;
using Brov::PluginType;
using Brov::PString;
using Brov::UId;

// Counted by the test module TestPlugCount; the host entry below counts its own calls.
extern "C" {
// C linkage and default visibility let a loaded module bind to this counter by its plain name. It
// lives in the program, so it keeps its value when the module is unloaded.
__attribute__((visibility("default"))) int g_testPlugCountEntryCalls = 0;
}
static int g_hostEntryCalls = 0;
// Lets a test make types at the moment the host's entry runs. While null, the entry only counts.
static void (*g_hostEntryHook)() = nullptr;

// The test program is the host module "*".
extern "C" __attribute__((visibility("default"))) void BrovGetPlugins() {
  ++g_hostEntryCalls;
  if (g_hostEntryHook) g_hostEntryHook();
}

namespace {

// Group identifiers used throughout. The built-in list names the first `ResourceFactory`, the
// third `UserUIControlFactory` and the last `Compress`; the second is the parent of `BrovObjects`.
const char kRF[] = "4C414E80-BBDA-11d4-9AD7-0001025364B8";
const char kAllObjects[] = "93F707A0-2463-11d5-9AD9-0001025364B8";
const char kUserUI[] = "7653E001-BFD3-11d4-9AD7-0001025364B8";
const char kCompress[] = "8DBDFEB0-52F4-4c1b-BA91-6A7B1CCC6D3E";

// The code of a registry result, looked at so that a failure expected here is not reported.
uint32_t CodeOf(const PluginSystem::Result& result) { return result.Failed() ? result.Code() : 0u; }

// A type of the test's own making.
class TestType : public PluginType {
 public:
  // Construction registers the type, and the first type made brings the registry into being. Tests
  // therefore write their lists and set their options before the first `new TestType`.
  TestType(const char* name, const char* classId, const char* groupId)
      : PluginType(PString(name), UId(classId), UId(groupId)) {}
  explicit TestType(const char* name, const char* classId) : PluginType(PString(name), UId(classId), UId()) {}
};

// A per-process program folder holding the lists and modules a test puts there.
class PluginSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    // Leftovers of an earlier process with the same id are removed before use.
    root_ = fs::temp_directory_path() / ("brov-plugins-" + std::to_string(getpid()));
    fs::remove_all(root_);
    // The program folder is one level below the root, so a test can also place files beside it and
    // check that they are not picked up.
    folder_ = root_ / "bin";
    fs::create_directories(folder_);
    // `CopyModule` takes the test modules from here, so they must be built into the same folder as
    // the test program.
    buildFolder_ = fs::path(platform::ProgramFile()).parent_path();
    PluginSystem::SetProgramFolder(folder_.c_str());
    // These are globals that outlive a test, so each test starts them afresh.
    g_testPlugCountEntryCalls = 0;
    g_hostEntryCalls = 0;
    g_hostEntryHook = nullptr;
  }
  void TearDown() override {
    PluginSystem::SetStaticPluginList(nullptr);
    // Options objects are local to the test bodies and already destroyed here, so the registry
    // must not keep the pointer for the next test.
    PluginSystem::SetOptions(nullptr);
    PluginSystem::SetProgramFolder(nullptr);
    fs::remove_all(root_);
  }
  void WriteList(const fs::path& folder, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the list is completely
    // written before a registry reads it. An earlier list in the folder is replaced.
    std::ofstream(folder / "plugins.ini") << text;
  }
  void CopyModule(const char* module, const fs::path& to, const char* asName = nullptr) {
    // Module files carry a fixed suffix that list lines leave out. With `asName` the copy gets
    // another name: `TestPlugCount_7s.so` can land as `TestPlugMissing_7s.so`.
    std::string file = std::string(module) + "_7s.so";
    fs::copy_file(buildFolder_ / file, to / (asName ? std::string(asName) + "_7s.so" : file),
                  fs::copy_options::overwrite_existing);
  }
  // Answers null while no type exists. The registry goes with its last type, so tests ask again
  // rather than hold the pointer across releases.
  static PluginSystem* Registry() { return PluginSystem::Get(); }

  fs::path root_, folder_, buildFolder_;
};

TEST(UIdTest, ParsesAndPrintsTheTextForm) {
  UId id("8DBDFEB0-52F4-4c1b-BA91-6A7B1CCC6D3E");
  EXPECT_EQ(id.data1, 0x8DBDFEB0u);
  EXPECT_EQ(id.data2, 0x52F4u);
  EXPECT_EQ(id.data3, 0x4C1Bu);
  // The first three fields are compared as numbers, but the last eight bytes stay in text order:
  // `BA91` gives 0xBA, then 0x91.
  const uint8_t bytes[8] = {0xBA, 0x91, 0x6A, 0x7B, 0x1C, 0xCC, 0x6D, 0x3E};
  EXPECT_EQ(std::memcmp(id.data4, bytes, 8), 0);
  EXPECT_STREQ(id.ToString().Text(), "8DBDFEB0-52F4-4C1B-BA91-6A7B1CCC6D3E");
  EXPECT_EQ(id, UId("8dbdfeb0-52f4-4C1B-ba91-6a7b1ccc6d3e"));
  EXPECT_NE(id, UId("8DBDFEB1-52F4-4c1b-BA91-6A7B1CCC6D3E"));
  // Equal identifiers must have equal hash keys, whatever the letter case they were written in.
  EXPECT_EQ(id.HashKey(), UId("8dbdfeb0-52f4-4c1b-ba91-6a7b1ccc6d3e").HashKey());
}

TEST(UIdTest, ShortNullAndMalformedTexts) {
  EXPECT_TRUE(UId(nullptr).IsZero());
  EXPECT_TRUE(UId("").IsZero());
  // The text ends early: what is missing reads 0, nothing past the terminator is read.
  UId shortId("12345678-9ABC");
  EXPECT_EQ(shortId.data1, 0x12345678u);
  EXPECT_EQ(shortId.data2, 0x9ABCu);
  EXPECT_EQ(shortId.data3, 0u);
  for (uint8_t b : shortId.data4) EXPECT_EQ(b, 0);
  // A bad digit spoils only the part it stands in. The eight X give 0 for `data1`, yet `BA` is
  // still read as 0xBA, and the `zz` after it gives 0.
  UId bad("XXXXXXXX-52F4-4c1b-BAzz-6A7B1CCC6D3E");
  EXPECT_EQ(bad.data1, 0u);
  EXPECT_EQ(bad.data4[0], 0xBA);
  EXPECT_EQ(bad.data4[1], 0);
}

TEST(PluginResultsTest, NamesAndTexts) {
  struct Row {
    const Brov::ResultEntry* table;
    int code;
    const char* name;
    const char* text;
  } rows[] = {
      {PluginSystem::kResults, 1, "RES_PLUGINIDNOTFOUND", "Plugin id not found"},
      {PluginSystem::kResults, 2, "RES_PLUGINGROUPIDNOTFOUND", "Plugin group id not found"},
      {PluginSystem::kResults, 3, "RES_PLUGINNAMENOTFOUND", "Plugin name not found"},
      {PluginSystem::kResults, 4, "RES_PLUGINLIBRARYNOTFOUND",
       "Plugin has no library associated or library was not found"},
      {Brov::PluginLibrary::kResults, 1, "RES_LIBRARYNOTFOUND", "Plugin library not found"},
      {Brov::PluginLibrary::kResults, 2, "RES_ENTRYPOINTNOTFOUND", "Plugin library has no entry point"},
      {Brov::PluginLibrary::kResults, 3, "RES_NOTSUPPORTED", "Dynamic loading not supported"},
  };
  // Codes start at 1 because 0 means success, so code 4 is found at index 3. Both classes count
  // from 1, which is why a row names its table as well as its code.
  for (const Row& r : rows) {
    EXPECT_STREQ(r.table[r.code - 1].name, r.name);
    EXPECT_STREQ(r.table[r.code - 1].text, r.text);
  }
#ifdef BROV_CHECKING
  // A result value names the entry of its own class's table.
  PluginSystem::Result registry(PluginSystem::RES_PLUGINLIBRARYNOTFOUND);
  Brov::PluginLibrary::Result module(Brov::PluginLibrary::RES_ENTRYPOINTNOTFOUND);
  EXPECT_TRUE(registry.Failed());
  EXPECT_TRUE(module.Failed());
  EXPECT_STREQ(registry.Name(), "RES_PLUGINLIBRARYNOTFOUND");
  EXPECT_STREQ(module.Text(), "Plugin library has no entry point");
#endif
}

TEST(PluginLibraryTest, ModuleNamesLeadOnlyIntoTheProgramFolder) {
  using Kind = Brov::PluginLibrary::Kind;
  // A null `path` leaves the resolved path unchecked. The rows fix these rules: `.dll` is dropped
  // in either case, another extension such as `.bar` stays part of the name, a backslash becomes a
  // slash, and `.exe` means the host, with no folder in front. Absolute names, drive letters, `..`
  // at any depth and the empty name are refused.
  struct Row {
    const char* name;
    Kind kind;
    const char* path;
  } rows[] = {
      {"*", Kind::Host, nullptr},
      {"Foo", Kind::File, "/prog/Foo_7s.so"},
      {"Foo.dll", Kind::File, "/prog/Foo_7s.so"},
      {"Foo.DLL", Kind::File, "/prog/Foo_7s.so"},
      {"sub\\Foo.dll", Kind::File, "/prog/sub/Foo_7s.so"},
      {"Foo.exe", Kind::Host, "Foo_7s.exe"},
      {"Foo.bar", Kind::File, "/prog/Foo.bar_7s.so"},
      {"/usr/lib/Foo", Kind::Refused, nullptr},
      {"\\Foo", Kind::Refused, nullptr},
      {"C:Foo", Kind::Refused, nullptr},
      {"../Foo", Kind::Refused, nullptr},
      {"sub/../../Foo", Kind::Refused, nullptr},
      {"", Kind::Refused, nullptr},
  };
  for (const Row& r : rows) {
    PString path;
    EXPECT_EQ(Brov::PluginLibrary::ResolveName(r.name, "/prog", path), r.kind) << r.name;
    if (r.path) {
      EXPECT_STREQ(path.Text(), r.path) << r.name;
    }
  }
}

TEST_F(PluginSystemTest, BuiltInListHoldsTheGroupsPluginsAndRemaps) {
  // No list names this type, so it belongs to no module that could take it away. It keeps the
  // registry alive while the test looks at it, and the test must delete it.
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  PluginSystem* reg = Registry();
  ASSERT_NE(reg, nullptr);
  int groups = 0;
  // Groups and plugins share one entry list and are told apart by the `group` flag, so the count
  // changes when a group is added to the built-in list.
  for (const Brov::PluginListEntry* e : reg->GetEntries()) groups += e->group ? 1 : 0;
  EXPECT_EQ(groups, 39);
  struct Group {
    const char* name;
    const char* id;
    const char* parent;
  } table[] = {
      {"ResourceFactory", kRF, nullptr},
      {"BrovObjects", "7BCD1DE0-2463-11d5-9AD9-0001025364B8", kAllObjects},
      {"UserUIControlFactory", kUserUI, "7653E000-BFD3-11d4-9AD7-0001025364B8"},
      {"OpenGL", "6174F22A-5087-4ec6-B82F-1C98A354777A", "FA4A2250-6BCC-4642-ADE6-FCDA23A80123"},
      {"TerrainEditModifier", "7030AA05-79AB-426b-974E-BECAD83FED8B", nullptr},
      {"MoviePlayer", "5E6A9290-A0AC-4477-AA3C-D9C7A9D5CC4E", nullptr},
  };
  for (const Group& g : table) {
    const Brov::PluginListEntry* e = reg->FindEntry(UId(g.id));
    ASSERT_NE(e, nullptr) << g.name;
    EXPECT_TRUE(e->group);
    EXPECT_STREQ(e->name.Text(), g.name);
    if (g.parent) {
      ASSERT_NE(e->parent, nullptr);
      EXPECT_EQ(e->parent->id, UId(g.parent));
    } else {
      EXPECT_EQ(e->parent, nullptr);
    }
  }
  EXPECT_EQ(reg->FindEntry(UId(kRF))->children.size(), 46u);
  EXPECT_EQ(reg->FindEntry(UId("C58F5BDE-D667-43f9-8ACE-86BF5B3EEA08"))->children.size(), 23u);
  // A name is looked up within a group, so the group has to be given with it; an identifier is
  // enough alone.
  const Brov::PluginListEntry* lzss = reg->FindEntry(PString("LZSS"), UId(kCompress));
  ASSERT_NE(lzss, nullptr);
  EXPECT_EQ(lzss->id, UId("8DBDFEB1-52F4-4c1b-BA91-6A7B1CCC6D3E"));
  // The module `*` is the program itself, so no file has to be loaded for this compressor.
  EXPECT_STREQ(lzss->module->GetName().Text(), "*");
  struct Plugin {
    const char* name;
    const char* id;
    const char* group;
  } plugins[] = {
      {"tga", "4C414E81-BBDA-11d4-9AD7-0001025364B8", kRF},
      {"jpg", "4C414E82-BBDA-11d4-9AD7-0001025364B8", kRF},
      {"ferrox.lm.txt", "8FCC40D7-8BDD-4d14-B528-65692F5DF710", kRF},
      {"pfx", "42A5C164-EEF5-421c-86B5-8BE1E56875BC", kRF},
      {"WaterMaterialFresWave", "4F7EA82E-1CB4-47B4-B1C2-2FCEA5A7D7B9", "C58F5BDE-D667-43f9-8ACE-86BF5B3EEA08"},
      {"tmpfx", "643AFE90-426A-46EE-C19F-FFA0A471ABD7", "C58F5BDE-D667-43f9-8ACE-86BF5B3EEA08"},
      {"nofogtex", "AB84944B-00A6-4a18-8BAF-4664E98075AA", "C58F5BDE-D667-43f9-8ACE-86BF5B3EEA08"},
  };
  for (const Plugin& p : plugins) {
    const Brov::PluginListEntry* e = reg->FindEntry(PString(p.name), UId(p.group));
    ASSERT_NE(e, nullptr) << p.name;
    EXPECT_EQ(e->id, UId(p.id)) << p.name;
    EXPECT_FALSE(e->group);
  }
  for (const Brov::PluginListEntry* e : reg->GetEntries())
    EXPECT_STRNE(e->name.Text(), "TerrainLODMesh") << "its group is not declared";
  // The remaps keep their order, which lets the test address them by index. The first is the one
  // that leads from `im` to `ferrox.im` in a later test.
  ASSERT_EQ(reg->GetRemaps().size(), 3u);
  EXPECT_EQ(reg->GetRemaps()[0].source, UId("1FB69C26-D9B8-443e-9841-CF24C109C42C"));
  EXPECT_EQ(reg->GetRemaps()[0].target, UId("B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6"));
  EXPECT_EQ(reg->GetRemaps()[2].target, UId("2E8739F0-412F-48c2-9F71-912B659C58B6"));
  delete keeper;
  EXPECT_EQ(Registry(), nullptr) << "the last type takes the registry with it";
}

TEST_F(PluginSystemTest, ListFileLinesComeFirstAndTheCurrentFolderIsIgnored) {
  // The first line reuses the name of a built-in plugin in the same group, under another
  // identifier. The second belongs to a group that no list declares.
  WriteList(folder_,
            "+Plugin=*:tga:5A1E0003-0000-4000-8000-000000000003:4C414E80-BBDA-11d4-9AD7-0001025364B8\n"
            "+Plugin=*:orphan:5A1E0004-0000-4000-8000-000000000004:5A1E9999-0000-4000-8000-000000009999\n");
  fs::path cwd = root_ / "cwd";
  fs::create_directories(cwd);
  WriteList(cwd, "+Plugin=*:fromcwd:5A1E0005-0000-4000-8000-000000000005:4C414E80-BBDA-11d4-9AD7-0001025364B8\n");
  CopyModule("TestPlugList", cwd);
  fs::path old = fs::current_path();
  // The current folder is changed only while the registry is created, since that is when list
  // files and modules are looked for. A relative search would find both the list and the module
  // placed here.
  fs::current_path(cwd);
  Brov::Options options;
  options.Parse("+AutoPlugin");
  PluginSystem::SetOptions(&options);
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  // Put back before the first ASSERT, which would leave the test at once and strand the process in
  // a folder that `TearDown` removes.
  fs::current_path(old);
  PluginSystem* reg = Registry();
  // List file lines are added before the built-in ones and a name search answers the entry added
  // last, so the built-in `tga` wins. The earlier entry stays reachable by its identifier.
  const Brov::PluginListEntry* byName = reg->FindEntry(PString("tga"), UId(kRF));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->id, UId("4C414E81-BBDA-11d4-9AD7-0001025364B8")) << "the built-in line was added later";
  const Brov::PluginListEntry* byId = reg->FindEntry(UId("5A1E0003-0000-4000-8000-000000000003"));
  ASSERT_NE(byId, nullptr);
  EXPECT_STREQ(byId->name.Text(), "tga");
  EXPECT_EQ(reg->FindEntry(UId("5A1E0004-0000-4000-8000-000000000004")), nullptr) << "undeclared group";
  EXPECT_EQ(reg->FindEntry(PString("fromcwd"), UId(kRF)), nullptr);
  EXPECT_EQ(reg->FindEntry(PString("listed"), UId(kRF)), nullptr) << "modules in the current folder are not scanned";
  delete keeper;
}

TEST_F(PluginSystemTest, AutoPluginScanReadsModuleListsOfTheProgramFolder) {
  // No list file is written in this test, so the entry `listed` can only come from the list inside
  // the module. The module has to be in place before the keeper creates the registry.
  CopyModule("TestPlugList", folder_);
  Brov::Options options;
  options.Parse("+AutoPlugin");
  PluginSystem::SetOptions(&options);
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  const Brov::PluginListEntry* e = Registry()->FindEntry(PString("listed"), UId(kRF));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id, UId("5A1E0002-0000-4000-8000-000000000002"));
  // The entry records the module by its name without the file suffix, the same form that a list
  // line uses.
  EXPECT_STREQ(e->module->GetName().Text(), "TestPlugList");
  EXPECT_FALSE(e->module->IsLoaded()) << "the scan unloads what it read";
  delete keeper;
}

TEST_F(PluginSystemTest, AutoPluginIsReadFromTheProgramsOSObject) {
  CopyModule("TestPlugList", folder_);
  // With no options handed to the registry, it has to fall back on those of the current OS object.
  PluginSystem::SetOptions(nullptr);
  Brov::OS os("test", "");
  os.GetOptions()->Parse("+AutoPlugin");
  // Checked first, so that a failure further down points to the registry and not to an OS object
  // that is not the current one.
  ASSERT_EQ(Brov::OS::Get(), &os);
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  EXPECT_NE(Registry()->FindEntry(PString("listed"), UId(kRF)), nullptr);
  delete keeper;
}

TEST_F(PluginSystemTest, FindsHostTypesByGroupAncestorsAndRemaps) {
  // This line ties `ctl` to the host module; that is why the type made next has a module to
  // answer.
  WriteList(folder_, "+Plugin=*:ctl:5A1E0006-0000-4000-8000-000000000006:7653E001-BFD3-11d4-9AD7-0001025364B8\n");
  auto* ctl = new TestType("ctl", "5A1E0006-0000-4000-8000-000000000006", kUserUI);
  auto* im = new TestType("im", "1FB69C26-D9B8-443e-9841-CF24C109C42C", kRF);
  auto* ferroxIm = new TestType("ferrox.im", "B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6", kRF);
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  (void)im;
  (void)ferroxIm;
  ASSERT_NE(ctl->GetModule(), nullptr);
  EXPECT_STREQ(ctl->GetModule()->GetName().Text(), "*");

  PluginType* found = nullptr;
  // `ctl` is registered under `kUserUI`, but the request names `kAllObjects`. It succeeds only
  // because the search also accepts types whose group lies below the requested one.
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&found, UId(kAllObjects), PString("ctl"))), 0u);
  EXPECT_EQ(found, ctl);
  found->ReleaseReference();  // the host module's last use: its types are destroyed

  EXPECT_EQ(Registry()->FindRegistered(UId("5A1E0006-0000-4000-8000-000000000006")), nullptr);
  // The release above destroyed `ctl`, `im` and `ferroxIm`, so those pointers are dead. The hook
  // makes two of the types again when the host's entry next runs. It captures nothing, as a plain
  // function pointer requires.
  g_hostEntryHook = [] {
    new TestType("im", "1FB69C26-D9B8-443e-9841-CF24C109C42C", kRF);
    new TestType("ferrox.im", "B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6", kRF);
  };
  found = nullptr;
  // The remap turns the class of `im` into that of `ferrox.im`, so the type found has a different
  // name from the one requested.
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&found, UId(kRF), PString("im"))), 0u);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->GetName().Text(), "ferrox.im");
  EXPECT_EQ(g_hostEntryCalls, 1) << "the host's entry ran on the first request that needed it";
  // Code 3 is the name not found. The next request gets it too, although `tga` exists, because the
  // name is searched only within the requested group.
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&found, UId(kRF), PString("nosuch"))), 3u);
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&found, UId(kCompress), PString("tga"))), 3u) << "wrong group";
  // Gives back the use taken by the successful request for `im`. The type is looked up again
  // because `found` has since been passed to requests that failed.
  Registry()->FindRegistered(UId("B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6"))->ReleaseReference();
  delete keeper;
}

TEST_F(PluginSystemTest, ModulesLoadOnDemandAndUnloadWithTheirLastUse) {
  WriteList(folder_, "+Plugin=TestPlugCount:counted:5A1E0001-0000-4000-8000-000000000001:4C414E80-BBDA-11d4-9AD7-0001025364B8\n");
  CopyModule("TestPlugCount", folder_);
  // There is no keeper here, so the second round starts without a registry: the list is read and
  // the module loaded anew, and the entry count reaches 2.
  for (int round = 1; round <= 2; ++round) {
    PluginType* type = nullptr;
    ASSERT_EQ(CodeOf(PluginSystem::CreateInstance(&type, UId(kRF), PString("counted"))), 0u);
    EXPECT_EQ(g_testPlugCountEntryCalls, round);
    ASSERT_NE(type->GetModule(), nullptr);
    EXPECT_TRUE(type->GetModule()->IsLoaded());
    // The one use is the request's own. Registering a type does not count as a use of its module.
    EXPECT_EQ(type->GetModule()->GetUseCount(), 1);
    // The module's type is the only type: releasing it frees the registry inside the unload.
    type->ReleaseReference();
    EXPECT_EQ(Registry(), nullptr);
  }
}

TEST_F(PluginSystemTest, ModuleFailuresAreFinal) {
  // Four ways to fail: no such file, a module without an entry point, a name that climbs out of
  // the program folder, and an absolute path. The last two point at a module that does exist, so
  // they show the name being refused rather than the file not being found.
  WriteList(folder_,
            "+Plugin=TestPlugMissing:ghost:5A1E0007-0000-4000-8000-000000000007:4C414E80-BBDA-11d4-9AD7-0001025364B8\n"
            "+Plugin=TestPlugNoEntry:noentry:5A1E0008-0000-4000-8000-000000000008:4C414E80-BBDA-11d4-9AD7-0001025364B8\n"
            "+Plugin=../TestPlugCount:up:5A1E0001-0000-4000-8000-000000000001:4C414E80-BBDA-11d4-9AD7-0001025364B8\n"
            "+Plugin=" + (root_ / "TestPlugCount").string() +
            ":abs:5A1E0001-0000-4000-8000-000000000001:4C414E80-BBDA-11d4-9AD7-0001025364B8\n");
  CopyModule("TestPlugNoEntry", folder_);
  CopyModule("TestPlugCount", root_);  // beside the program folder, never to be loaded
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  PluginType* type = nullptr;
  // The first request tries the module and reports code 4, the library not found. After that the
  // entry is out of the search, so the same request answers 3, the name not found, even though a
  // loadable file now has that name.
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&type, UId(kRF), PString("ghost"))), 4u);
  CopyModule("TestPlugCount", folder_, "TestPlugMissing");
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&type, UId(kRF), PString("ghost"))), 3u) << "not looked for again";
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&type, UId(kRF), PString("noentry"))), 4u);
  EXPECT_TRUE(Registry()->FindEntry(PString("noentry"), UId(kRF))->module->IsFailed());
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&type, UId(kRF), PString("up"))), 4u);
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstance(&type, UId(kRF), PString("abs"))), 4u);
  // The copies of `TestPlugCount` would count here if run, so zero shows that neither the one
  // beside the folder nor the renamed one was loaded.
  EXPECT_EQ(g_testPlugCountEntryCalls, 0);
  delete keeper;
}

TEST_F(PluginSystemTest, ANameFollowsARemapChainAsTheIdentifierSearchDoes) {
  // a -> b -> c: by name the remapped class is searched by identifier, and that search applies
  // its own one level of remap; by identifier alone one level is applied.
  const char* kA = "5A1E0021-0000-4000-8000-000000000021";
  const char* kB = "5A1E0022-0000-4000-8000-000000000022";
  const char* kC = "5A1E0023-0000-4000-8000-000000000023";
  // All three classes are listed in the host module, which is what makes one held use enough to
  // keep `a`, `b` and `c` alive together.
  WriteList(folder_, std::string("+Plugin=*:a:") + kA + ":" + kRF + "\n+Plugin=*:b:" + kB + ":" + kRF +
                         "\n+Plugin=*:c:" + kC + ":" + kRF + "\n+PluginRemap=" + kA + ":" + kB +
                         "\n+PluginRemap=" + kB + ":" + kC + "\n");
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  auto* a = new TestType("a", kA, kRF);
  auto* b = new TestType("b", kB, kRF);
  auto* c = new TestType("c", kC, kRF);
  // One use held throughout, so that the host's types stay between the look-ups.
  PluginType* held = nullptr;
  // `c` is the end of the chain and has no remap, so this request does not depend on the rule
  // under test.
  ASSERT_EQ(CodeOf(PluginSystem::CreateInstance(&held, UId(kRF), PString("c"))), 0u);
  // Traced for `a`: by name, the remap gives `b`, and the identifier search for `b` then gives
  // `c`. By identifier, the single step from `a` ends at `b`.
  struct Case {
    const char* how;
    bool byName;
    const char* what;
    PluginType* expected;
  } cases[] = {
      {"name a", true, "a", c},
      {"name b", true, "b", c},
      {"name c", true, "c", c},
      {"id a", false, kA, b},
      {"id b", false, kB, c},
  };
  for (const Case& k : cases) {
    PluginType* found = nullptr;
    const auto result = k.byName ? PluginSystem::CreateInstance(&found, UId(kRF), PString(k.what))
                                 : PluginSystem::CreateInstanceById(&found, UId(k.what));
    EXPECT_EQ(CodeOf(result), 0u) << k.how;
    EXPECT_EQ(found, k.expected) << k.how;
    // Takes the count from 2 back to 1. Without the held use it would reach 0 here, and the types
    // the later cases compare against would be destroyed.
    if (found) found->ReleaseReference();
  }
  (void)a;
  // The last use of the host: `a`, `b` and `c` are destroyed with it, so they must not be deleted
  // here.
  held->ReleaseReference();
  delete keeper;
}

TEST_F(PluginSystemTest, ByIdentifierLoadsTheModuleOnceAndTriesAMissingClassOnlyOnce) {
  WriteList(folder_,
            "+Plugin=TestPlugCount:counted:5A1E0001-0000-4000-8000-000000000001:4C414E80-BBDA-11d4-9AD7-0001025364B8\n"
            "+Plugin=TestPlugCount:absent:5A1E0010-0000-4000-8000-000000000010:4C414E80-BBDA-11d4-9AD7-0001025364B8\n");
  CopyModule("TestPlugCount", folder_);
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");  // keeps the registry

  // The module that holds the identifier is loaded for it, and goes with the last use.
  PluginType* type = nullptr;
  ASSERT_EQ(CodeOf(PluginSystem::CreateInstanceById(&type, UId("5A1E0001-0000-4000-8000-000000000001"))), 0u);
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetName().Text(), "counted");
  EXPECT_EQ(g_testPlugCountEntryCalls, 1);
  // Kept to ask about the module after its type is gone. That works because the keeper holds the
  // registry, which still has the list entries and their module.
  Brov::PluginLibrary* module = type->GetModule();
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->IsLoaded());
  type->ReleaseReference();
  EXPECT_FALSE(module->IsLoaded());

  // A class the list names but the module does not make: loaded once, unloaded again, and the
  // entry is not tried again.
  const UId absent("5A1E0010-0000-4000-8000-000000000010");
  // Code 1 is the identifier not found. The module has to be loaded to learn that it does not make
  // this class, so the entry count goes from 1 to 2.
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstanceById(&type, absent)), 1u);
  EXPECT_EQ(g_testPlugCountEntryCalls, 2);
  EXPECT_FALSE(module->IsLoaded());
  // This mark on the entry is what stops a second load. It belongs to the one entry, not to the
  // module, which `counted` shares.
  EXPECT_TRUE(Registry()->FindEntry(absent)->tried);
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstanceById(&type, absent)), 1u);
  EXPECT_EQ(g_testPlugCountEntryCalls, 2) << "not loaded again";
  // An identifier no list names.
  EXPECT_EQ(CodeOf(PluginSystem::CreateInstanceById(&type, UId("5A1E0011-0000-4000-8000-000000000011"))), 1u);
  EXPECT_EQ(g_testPlugCountEntryCalls, 2);
  delete keeper;
}

TEST_F(PluginSystemTest, DynamicLibraryOnItsOwn) {
  const std::string path = (buildFolder_ / "TestPlugCount_7s.so").string();
  Brov::DynamicLibrary missing;
  EXPECT_FALSE(missing.Load((folder_ / "NoSuchModule_7s.so").c_str()));
  EXPECT_FALSE(missing.IsLoaded());
  // Starts as a non-null value, its own address, so that the null seen afterwards proves a failed
  // look-up clears the result.
  void* symbol = &symbol;
  EXPECT_FALSE(missing.GetSymbol(&symbol, "BrovGetPlugins")) << "nothing held, nothing found";
  EXPECT_EQ(symbol, nullptr);

  Brov::DynamicLibrary first, second;
  ASSERT_TRUE(first.Load(path.c_str()));
  ASSERT_TRUE(second.Load(path.c_str()));
  void *a = nullptr, *b = nullptr;
  EXPECT_TRUE(first.GetSymbol(&a, "BrovGetPlugins"));
  EXPECT_TRUE(second.GetSymbol(&b, "BrovGetPlugins"));
  EXPECT_NE(a, nullptr);
  // The system loader keeps one copy of a file however often it is opened, so both holders see the
  // same address.
  EXPECT_EQ(a, b) << "one module, loaded twice";
  symbol = &symbol;
  EXPECT_FALSE(first.GetSymbol(&symbol, "NoSuchSymbol"));
  EXPECT_EQ(symbol, nullptr);
  // Each holder keeps its own use of the module.
  first.Unload();
  EXPECT_FALSE(first.IsLoaded());
  // With nothing held, even a null place for the result is accepted and the answer is just false.
  EXPECT_FALSE(first.GetSymbol(nullptr, "BrovGetPlugins"));
  EXPECT_TRUE(second.GetSymbol(&b, "BrovGetPlugins"));
  // Loading again replaces what was held.
  EXPECT_TRUE(second.Load(path.c_str()));
  // The module held before is given up even though the new load fails, so a failed `Load` leaves
  // the object empty.
  EXPECT_FALSE(second.Load((folder_ / "NoSuchModule_7s.so").c_str()));
  EXPECT_FALSE(second.IsLoaded());
}

int g_tableCalls = 0;
// Stands in for a table of types linked into the program. The count tells when the registry runs
// it.
void TestStaticTable() {
  ++g_tableCalls;
  new TestType("tabled", "5A1E0009-0000-4000-8000-000000000009", kRF);
}

TEST_F(PluginSystemTest, StaticTableRunsAtCreationAndWhenTheHostComesBack) {
  WriteList(folder_, "+Plugin=*:tabled:5A1E0009-0000-4000-8000-000000000009:4C414E80-BBDA-11d4-9AD7-0001025364B8\n");
  g_tableCalls = 0;
  // Must be set before the keeper is made, because the table runs inside the creation of the
  // registry.
  PluginSystem::SetStaticPluginList(TestStaticTable);
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  EXPECT_EQ(g_tableCalls, 1);
  auto* later = new TestType("later", "5A1E000A-0000-4000-8000-00000000000A", kRF);
  EXPECT_EQ(g_tableCalls, 1) << "types made later do not run it";
  PluginType* type = nullptr;
  ASSERT_EQ(CodeOf(PluginSystem::CreateInstance(&type, UId(kRF), PString("tabled"))), 0u);
  EXPECT_EQ(g_hostEntryCalls, 0) << "the type was there already";
  type->ReleaseReference();  // the host's types go
  EXPECT_EQ(Registry()->FindRegistered(UId("5A1E0009-0000-4000-8000-000000000009")), nullptr);
  // The host's types are gone, so this request has to bring the host back. The table runs again
  // and makes a new `tabled` type; the earlier object is not reused.
  ASSERT_EQ(CodeOf(PluginSystem::CreateInstance(&type, UId(kRF), PString("tabled"))), 0u);
  EXPECT_EQ(g_tableCalls, 2);
  type->ReleaseReference();
  // No list names `later`, so the release of the host's types left it alone and it is deleted by
  // hand, like the keeper.
  delete later;
  delete keeper;
}

TEST_F(PluginSystemTest, GroupsLiveWhileTheyHaveMembers) {
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  EXPECT_EQ(keeper->GetGroup(), nullptr);
  auto* a = new TestType("a", "5A1E0010-0000-4000-8000-000000000010", kCompress);
  auto* b = new TestType("b", "5A1E0011-0000-4000-8000-000000000011", kCompress);
  // An undeclared group does not stop the type from being registered. It stays reachable by its
  // identifier, only without a group.
  auto* lost = new TestType("lost", "5A1E0012-0000-4000-8000-000000000012", "5A1E9999-0000-4000-8000-000000009999");
  EXPECT_EQ(lost->GetGroup(), nullptr) << "no list declares that group";
  EXPECT_NE(Registry()->FindRegistered(UId("5A1E0012-0000-4000-8000-000000000012")), nullptr);
  Brov::PluginGroup* group = a->GetGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(b->GetGroup(), group);
  // A group's use count is the number of its member types, here `a` and `b`. It falls as they are
  // deleted.
  EXPECT_EQ(group->GetUseCount(), 2);
  EXPECT_STREQ(group->GetName().Text(), "Compress");
  delete a;
  delete b;
  EXPECT_EQ(Registry()->FindRegistered(UId(kCompress)), nullptr) << "the last member took the group";
  // The group object is made again from its list entry when a new member arrives, so the name is
  // back and the count starts at 1.
  auto* c = new TestType("c", "5A1E0013-0000-4000-8000-000000000013", kCompress);
  ASSERT_NE(c->GetGroup(), nullptr);
  EXPECT_STREQ(c->GetGroup()->GetName().Text(), "Compress");
  EXPECT_EQ(c->GetGroup()->GetUseCount(), 1);
  delete c;
  delete lost;
  delete keeper;
}

// A compressor kind whose instances record what their type's module use was when they died.
int g_useAtDeath = -1;
bool g_initResult = true;
int g_deaths = 0;
class ProbeCompress : public Brov::Compress {
 public:
  ~ProbeCompress() override {
    // The destructor goes through the factory to its module, so both must still exist at this
    // point. That is the order the test below checks.
    ++g_deaths;
    g_useAtDeath = GetFactory()->GetModule()->GetUseCount();
  }
  bool Init() override { return g_initResult; }
};
class ProbeFactory : public Brov::CompressFactory {
 public:
  ProbeFactory() : CompressFactory(PString("probe"), UId("5A1E0020-0000-4000-8000-000000000020"), UId(kCompress)) {}
  Brov::Compress* CreateCompress() const override {
    auto* c = new ProbeCompress;
    // Ties the instance to this factory. The destructor relies on it when it asks `GetFactory()`
    // for the module.
    AssignTo(c);
    return c;
  }
};

TEST_F(PluginSystemTest, InstancesHoldTheirModuleUntilTheyAreGone) {
  WriteList(folder_, "+Plugin=*:probe:5A1E0020-0000-4000-8000-000000000020:8DBDFEB0-52F4-4c1b-BA91-6A7B1CCC6D3E\n");
  auto* keeper = new TestType("keeper", "5A1E00FF-0000-4000-8000-0000000000FF");
  // Listed in the host module, so it is destroyed with the host's last use and not deleted by the
  // test.
  auto* factory = new ProbeFactory;
  {
    // The handle holds one use until the end of the block. It keeps the factory alive, so the
    // counts can still be read after the instance is gone.
    Brov::PluginTypeHandle handle(UId(kCompress), PString("probe"));
    ASSERT_EQ(handle.Get(), factory);
    Brov::Compress* c = Brov::PluginSystem::CreateInstanceOf(PString("probe"));
    ASSERT_NE(c, nullptr);
    // One use for the handle and one for the instance.
    EXPECT_EQ(factory->GetModule()->GetUseCount(), 2);
    c->Release();
    EXPECT_EQ(g_useAtDeath, 2) << "the use is given back after the object is gone";
    EXPECT_EQ(factory->GetModule()->GetUseCount(), 1);
    g_initResult = false;
    // The object is created before `Init` refuses it, so it has to be destroyed again and its use
    // given back: the deaths go from 1 to 2 and the count returns to 1.
    EXPECT_EQ(Brov::PluginSystem::CreateInstanceOf(PString("probe")), nullptr);
    EXPECT_EQ(g_deaths, 2) << "an unusable compressor is released";
    EXPECT_EQ(factory->GetModule()->GetUseCount(), 1);
  }
  // Leaving the block dropped the handle's use, the last one, and the factory went with the host's
  // types.
  EXPECT_EQ(Registry()->FindRegistered(UId("5A1E0020-0000-4000-8000-000000000020")), nullptr);
  EXPECT_EQ(Brov::PluginSystem::CreateInstanceOf(PString("nosuch")), nullptr);
  delete keeper;
}

TEST_F(PluginSystemTest, LZSSIsABuiltInCompressor) {
  // No list file and no keeper: the request itself brings up the registry, and the built-in list
  // alone leads to the compressor.
  Brov::Compress* lzss = PluginSystem::CreateInstanceOf(PString("LZSS"));
  ASSERT_NE(lzss, nullptr);
  const char text[] = "abcabcabcabcabcabcabcabcabcabc and some more text text text";
  unsigned char packed[256];
  char unpacked[256];
  // `sizeof(text)` includes the terminating zero, so it goes through the coder too and the decoded
  // buffer can be compared as a string.
  unsigned n = lzss->CompressBlock(packed, sizeof(packed), text, sizeof(text), 9);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, sizeof(packed));
  EXPECT_EQ(lzss->DecompressBlock(unpacked, sizeof(text), packed, n), sizeof(text));
  EXPECT_STREQ(unpacked, text);
  lzss->Release();
  EXPECT_EQ(Registry(), nullptr) << "the compressor held the last use of the host module";
}

}  // namespace
