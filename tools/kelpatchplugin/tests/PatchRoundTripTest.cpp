// The modules' exports and the round trip Diff(old, new), then Patch on a copy of old.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <set>

#include "PatchModuleSupport.h"

namespace kelpatchtest {
namespace {

// patchhost unloads the module before it ends, leaving the module engine's process-long state
// unreachable; the leak check of the sanitizer build is off for it. The options are added to
// those already set, so its other reports still go where the suite's runner reads them.
const char kNoLeakCheck[] = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  if (FILE* pipe = popen((kNoLeakCheck + command).c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int s = pclose(pipe);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  return out;
}

using RoundTrip = PatchModuleTest;

TEST_P(RoundTrip, ExportsOnlyItsThreeFunctions) {
  EXPECT_STREQ(module_->getName(), "raz_o");
  int status = -1;
  const std::string out = RunCommand("nm -D --defined-only '" + GetParam() + "'", &status);
  ASSERT_EQ(status, 0);
  std::set<std::string> names;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (const size_t space = line.rfind(' '); space != std::string::npos) names.insert(line.substr(space + 1));
    start = end + 1;
  }
  EXPECT_EQ(names, (std::set<std::string>{"GetName", "Diff", "Patch"}));
  // The release form carries the engine: it takes no engine or library symbol from its host.
  if (GetParam().find("_d.so") == std::string::npos) {
    const std::string imports = RunCommand("nm -D --undefined-only '" + GetParam() + "'", &status);
    ASSERT_EQ(status, 0);
    for (const char* engine : {"4Brov", "Ferrox", "KEL", "AssetIndex", "platform"})
      EXPECT_EQ(imports.find(engine), std::string::npos) << engine;
  }
}

TEST_P(RoundTrip, LoadsInAHostWithoutTheEngine) {
  // patchhost links no engine: the checking form must find its libraries by its own RUNPATH.
  int status = -1;
  const std::string out =
      RunCommand("env -u LD_LIBRARY_PATH " + std::string(kNoLeakCheck) + "'" + std::string(PATCHHOST) + "' '" + GetParam() + "' name 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "raz_o\n");
}

// One case: old and new indexes made by a function, then compared after the round trip.
struct Case {
  const char* label;
  std::function<void(AssetIndex& oldIndex, AssetIndex& newIndex)> make;
  bool emptyPatch;  // the three files stay empty
};

AssetIndexRec* Record(std::mt19937& rng, const KUID& kuid) { return fixtures::MakeRecord(rng, kuid); }

// The same record in both, differing by what change does; old's copy may be replaced.
void ChangedPair(AssetIndex& oldIndex, AssetIndex& newIndex, const KUID& kuid,
                 const std::function<void(AssetIndexRec&)>& change) {
  std::mt19937 rng(kuid.contentid);
  AssetIndexRec* record = Record(rng, kuid);
  auto* changed = new AssetIndexRec(*record);
  change(*changed);
  record->flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, true);
  oldIndex.InsertRecord(record);
  newIndex.InsertRecord(changed);
}

const Case kCases[] = {
    {"no records", [](AssetIndex&, AssetIndex&) {}, true},
    {"identical",
     [](AssetIndex& o, AssetIndex& n) {
       std::mt19937 rng(3);
       for (int i = 1; i <= 20; ++i) {
         AssetIndexRec* r = Record(rng, KUID(100, i, 0));
         n.InsertRecord(new AssetIndexRec(*r));
         o.InsertRecord(r);
       }
     },
     true},
    {"all deleted",
     [](AssetIndex& o, AssetIndex&) {
       std::mt19937 rng(4);
       for (int i = 1; i <= 20; ++i) o.InsertRecord(Record(rng, KUID(100, i, 0)));
     },
     false},
    {"all added",
     [](AssetIndex&, AssetIndex& n) {
       std::mt19937 rng(5);
       for (int i = 1; i <= 20; ++i) n.InsertRecord(Record(rng, KUID(100, i, 0)));
     },
     false},
    {"user-id limits and versions",
     [](AssetIndex& o, AssetIndex& n) {
       std::mt19937 rng(6);
       const KUID kuids[] = {KUID(0xFFFFFF, 1, 127), KUID(-0x1000000, 2, 0), KUID(-2, 3, 127), KUID(0, 4, 0)};
       for (const KUID& k : kuids) n.InsertRecord(Record(rng, k));
       ChangedPair(o, n, KUID(0xFFFFFF, 9, 0), [](AssetIndexRec& r) { r.size += 1; });
       o.InsertRecord(Record(rng, KUID(-0x1000000, 10, 127)));
     },
     false},
    {"texts over 65535 bytes",
     [](AssetIndex& o, AssetIndex& n) {
       std::mt19937 rng(7);
       AssetIndexRec* r = Record(rng, KUID(5, 1, 0));
       r->description = std::string(70000, 'd').c_str();
       n.InsertRecord(r);
       ChangedPair(o, n, KUID(5, 2, 0), [](AssetIndexRec& c) { c.keywords = std::string(66000, 'k').c_str(); });
     },
     false},
    {"one flag bit", [](AssetIndex& o, AssetIndex& n) {
       ChangedPair(o, n, KUID(6, 1, 0), [](AssetIndexRec& r) { r.flags2.Set(r.flags2.Get() ^ 1); });
     }, false},
    {"build only", [](AssetIndex& o, AssetIndex& n) {
       ChangedPair(o, n, KUID(6, 2, 0), [](AssetIndexRec& r) { r.build += 0.25f; });
     }, false},
    {"generated pair", [](AssetIndex& o, AssetIndex& n) {
       fixtures::IndexPairShape shape;
       shape.records = 400;
       shape.seed = 11;
       fixtures::MakeIndexPair(shape, o, n);
     }, false},
};

TEST_P(RoundTrip, PatchedCopyHoldsTheNewRecords) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string label = std::to_string(&c - kCases);
    const std::string oldRoot = Folder(label + "/old"), newRoot = Folder(label + "/new");
    const std::string target = Folder(label + "/target"), patchDir = Folder(label + "/patch");
    Folder(label + "/patch/data");
    {
      fixtures::PrivateIndex oldIndex, newIndex;
      c.make(oldIndex.index, newIndex.index);
      ASSERT_TRUE(oldIndex.index.WriteDatabase((oldRoot + "assets.tdx").c_str()));
      ASSERT_TRUE(newIndex.index.WriteDatabase((newRoot + "assets.tdx").c_str()));
    }
    fs::copy_file(oldRoot + "assets.tdx", target + "assets.tdx");

    ASSERT_TRUE(Diff(oldRoot, newRoot, patchDir));
    const std::string data = patchDir + "data/assets.tdx";
    if (c.emptyPatch) {
      for (const char* ext : {".KELAdd", ".KELDel", ".KELPatch"}) EXPECT_EQ(fs::file_size(data + ext), 0u) << ext;
    }
    ASSERT_TRUE(Patch(target, patchDir));

    std::map<std::string, std::string> patched, expected;
    ASSERT_TRUE(fixtures::ReadRecordForms(target + "assets.tdx", patched));
    ASSERT_TRUE(fixtures::ReadRecordForms(newRoot + "assets.tdx", expected));
    EXPECT_EQ(patched, expected);
    // Everything after the records (obsolete and dependency tables, stored tables) is old's.
    if (c.emptyPatch) {
      EXPECT_EQ(ReadBytes(target + "assets.tdx"), ReadBytes(oldRoot + "assets.tdx"));
    }
  }
}

TEST_P(RoundTrip, DeletionsFileHoldsBareKUIDs) {
  const std::string oldRoot = Folder("old"), newRoot = Folder("new"), patchDir = Folder("p");
  Folder("p/data");
  {
    fixtures::PrivateIndex oldIndex, newIndex;
    std::mt19937 rng(1);
    oldIndex.index.InsertRecord(fixtures::MakeRecord(rng, KUID(-2, 5, 127)));
    AssetIndexRec* notCarried = fixtures::MakeRecord(rng, KUID(3, 3, 0));
    notCarried->flags1.Put(AssetIndexRec::BUILT_IN, false);
    oldIndex.index.InsertRecord(notCarried);
    AssetIndexRec* notAdded = fixtures::MakeRecord(rng, KUID(3, 4, 0));
    notAdded->flags1.Put(AssetIndexRec::BUILT_IN, false);
    newIndex.index.InsertRecord(notAdded);
    ASSERT_TRUE(oldIndex.index.WriteDatabase((oldRoot + "assets.tdx").c_str()));
    ASSERT_TRUE(newIndex.index.WriteDatabase((newRoot + "assets.tdx").c_str()));
  }
  ASSERT_TRUE(Diff(oldRoot, newRoot, patchDir));
  EXPECT_EQ(ReadBytes(patchDir + "data/assets.tdx.KELDel"), std::string("\x05\x00\x00\x00\xFE\xFF\xFF\xFF", 8));
  EXPECT_EQ(fs::file_size(patchDir + "data/assets.tdx.KELAdd"), 0u);
  EXPECT_EQ(fs::file_size(patchDir + "data/assets.tdx.KELPatch"), 0u);
}

TEST_P(RoundTrip, TextsAreJoinedAsGiven) {
  const std::string oldRoot = Folder("old"), newRoot = Folder("new");
  {
    fixtures::PrivateIndex index;
    ASSERT_TRUE(index.index.WriteDatabase((oldRoot + "assets.tdx").c_str()));
    ASSERT_TRUE(index.index.WriteDatabase((newRoot + "assets.tdx").c_str()));
  }
  // "patch" without a separator runs into "data/": the folder is "patchdata".
  const std::string patchDir = (dir_ / "patch").string();
  EXPECT_FALSE(Diff(oldRoot, newRoot, patchDir));  // no "patchdata/": no folder is made
  EXPECT_FALSE(fs::exists(patchDir + "data"));
  fs::create_directories(patchDir + "data");
  ASSERT_TRUE(Diff(oldRoot, newRoot, patchDir));
  EXPECT_TRUE(fs::exists(patchDir + "data/assets.tdx.KELAdd"));
  // An old root without its separator runs into the name.
  EXPECT_FALSE(Diff(oldRoot.substr(0, oldRoot.size() - 1), newRoot, patchDir));

  // A joined path longer than 259 characters fails the call.
  const std::string longDir = Folder(std::string(240, 'x'));
  fs::create_directories(longDir + "data");
  EXPECT_FALSE(Diff(oldRoot, newRoot, longDir));
  EXPECT_FALSE(fs::exists(longDir + "data/assets.tdx.KELAdd"));
}

TEST_P(RoundTrip, AFailedPatchFileWriteFails) {
  const std::string oldRoot = Folder("old"), newRoot = Folder("new"), patchDir = Folder("p");
  Folder("p/data");
  ASSERT_TRUE(fixtures::WriteIndexPair({}, oldRoot + "assets.tdx", newRoot + "assets.tdx"));
  fs::create_symlink("/dev/full", patchDir + "data/assets.tdx.KELAdd");
  EXPECT_FALSE(Diff(oldRoot, newRoot, patchDir));
  fs::remove(patchDir + "data/assets.tdx.KELAdd");

  // Writes that stop short (a file-size limit, for any user) fail the call too.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit limit{}, old{};
  getrlimit(RLIMIT_FSIZE, &old);
  limit = old;
  limit.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool diffed = Diff(oldRoot, newRoot, patchDir);
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_FALSE(diffed);
  EXPECT_TRUE(Diff(oldRoot, newRoot, patchDir));
}

TEST_P(RoundTrip, CallsKeepNoStateAndTouchNothingElse) {
  // Two roots patched in this process give the files that separate processes give.
  const std::string oldRoot = Folder("old"), newRoot = Folder("new"), patchDir = Folder("p");
  Folder("p/data");
  fixtures::IndexPairShape shape;
  shape.records = 200;
  ASSERT_TRUE(fixtures::WriteIndexPair(shape, oldRoot + "assets.tdx", newRoot + "assets.tdx"));
  const std::string a = Folder("a"), b = Folder("b"), c = Folder("c");
  for (const std::string& root : {a, b, c}) fs::copy_file(oldRoot + "assets.tdx", root + "assets.tdx");

  // From an empty current folder: nothing is written there (no log file, no generator file).
  const fs::path cwd = fs::current_path();
  const std::string empty = Folder("cwd");
  fs::current_path(empty);
  const bool diffed = Diff(oldRoot, newRoot, patchDir);
  const bool patchedA = Patch(a, patchDir);
  const bool patchedB = Patch(b, patchDir);
  fs::current_path(cwd);
  ASSERT_TRUE(diffed && patchedA && patchedB);
  EXPECT_TRUE(fs::is_empty(empty));

  int status = -1;
  RunCommand("'" + std::string(PATCHHOST) + "' '" + GetParam() + "' patch assets.tdx '" + c.substr(0, c.size() - 1) +
                 "' '" + patchDir + "' 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(a + "assets.tdx"), ReadBytes(c + "assets.tdx"));
  EXPECT_EQ(ReadBytes(b + "assets.tdx"), ReadBytes(c + "assets.tdx"));
  // The patch files too: the tables' hashes are keyed anew in each process, and no order they
  // give reaches a file.
  const std::string otherPatchDir = Folder("q");
  Folder("q/data");
  RunCommand("'" + std::string(PATCHHOST) + "' '" + GetParam() + "' diff assets.tdx '" + oldRoot + "' '" + newRoot +
                 "' '" + otherPatchDir + "' 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  for (const char* ext : {".KELAdd", ".KELDel", ".KELPatch"}) {
    const std::string file = std::string("data/assets.tdx") + ext;
    EXPECT_EQ(ReadBytes(patchDir + file), ReadBytes(otherPatchDir + file)) << ext;
  }
  // Only the index changed in a root: no temporary file is left beside it.
  for (const std::string& root : {a, b, c}) {
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++files;
    EXPECT_EQ(files, 1u) << root;
  }
}

// Diff answers true only for patch files that Patch applies. A record that would be written with
// a stored path leaving its root fails Diff, named in its log, before any patch file is made; a
// KUID that an index holds twice is listed once.
TEST_P(RoundTrip, DiffAnswersTrueOnlyForFilesPatchApplies) {
  auto builtIn = [](int content, const char* editing = "", const char* original = nullptr, const char* local = "") {
    std::mt19937 rng(static_cast<uint32_t>(content));
    AssetIndexRec* r = Record(rng, KUID(9, content, 0));
    r->editingPath = editing;
    if (original) r->originalPath = original;
    r->localPath = local;
    return r;
  };
  auto changedPair = [&builtIn](AssetIndex& o, AssetIndex& n, AssetIndexRec* changed) {
    AssetIndexRec* old = builtIn(changed->kuid.contentid);
    old->flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, true);
    o.InsertRecord(old);
    n.InsertRecord(changed);
  };
  struct Agreement {
    const char* label;
    std::function<void(AssetIndex& o, AssetIndex& n)> make;
    int refused;  // the content id of the record Diff names, or 0 when Diff answers true
    bool compare = true;  // the patched copy holds new's records (not when old has a KUID twice)
  };
  const Agreement cases[] = {
      {"added, '..' in its local path", [&](AssetIndex&, AssetIndex& n) { n.InsertRecord(builtIn(1, "", nullptr, "local/../../x")); }, 1},
      {"added, ':' in its editing path", [&](AssetIndex&, AssetIndex& n) { n.InsertRecord(builtIn(2, "editing/c:x")); }, 2},
      {"added, original path from the top", [&](AssetIndex&, AssetIndex& n) { n.InsertRecord(builtIn(3, "", "/assets/x")); }, 3},
      {"added, local path from the top", [&](AssetIndex&, AssetIndex& n) { n.InsertRecord(builtIn(4, "", nullptr, "\\local\\x")); }, 4},
      {"changed, '..' in its original path",
       [&](AssetIndex& o, AssetIndex& n) { changedPair(o, n, builtIn(5, "", "assets/../../x")); }, 5},
      {"not carried, '..' in its path",
       [&](AssetIndex&, AssetIndex& n) {
         AssetIndexRec* r = builtIn(6, "", "../x");
         r->flags1.Put(AssetIndexRec::BUILT_IN, false);
         n.InsertRecord(r);
       }, 0},
      {"unchanged, '..' in its path",
       [&](AssetIndex& o, AssetIndex& n) {
         o.InsertRecord(builtIn(7, "", "../x"));
         n.InsertRecord(builtIn(7, "", "../x"));
       }, 0},
      {"deleted, '..' in its path", [&](AssetIndex& o, AssetIndex&) { o.InsertRecord(builtIn(8, "", "../x")); }, 0},
      {"new holds an added KUID twice",
       [&](AssetIndex&, AssetIndex& n) {
         n.InsertRecord(builtIn(10));
         n.InsertRecord(builtIn(10, "editing/other"));
       }, 0},
      {"old holds a changed KUID twice",
       [&](AssetIndex& o, AssetIndex& n) {
         changedPair(o, n, builtIn(11, "", nullptr, "local/k11"));
         AssetIndexRec* second = builtIn(11, "editing/second");
         second->flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, true);
         o.InsertRecord(second);
       }, 0, false},
      {"old holds a deleted KUID twice",
       [&](AssetIndex& o, AssetIndex&) {
         o.InsertRecord(builtIn(12));
         o.InsertRecord(builtIn(12, "editing/second"));
       }, 0, false},
  };
  for (const Agreement& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string label = "agree" + std::to_string(&c - cases);
    const std::string oldRoot = Folder(label + "/old"), newRoot = Folder(label + "/new");
    const std::string target = Folder(label + "/target"), patchDir = Folder(label + "/patch");
    Folder(label + "/patch/data");
    {
      fixtures::PrivateIndex oldIndex, newIndex;
      c.make(oldIndex.index, newIndex.index);
      ASSERT_TRUE(oldIndex.index.WriteDatabase((oldRoot + "assets.tdx").c_str()));
      ASSERT_TRUE(newIndex.index.WriteDatabase((newRoot + "assets.tdx").c_str()));
    }
    fs::copy_file(oldRoot + "assets.tdx", target + "assets.tdx");
    // As the patch tool calls it, with the plug-in's log.
    int status = -1;
    const std::string out = RunCommand("'" + std::string(PATCHHOST) + "' '" + GetParam() + "' diff assets.tdx '" +
                                           oldRoot + "' '" + newRoot + "' '" + patchDir + "' 2>&1",
                                       &status);
    if (c.refused) {
      EXPECT_EQ(status, 1) << out;
      EXPECT_NE(out.find(KUID(9, c.refused, 0).GetString().Text()), std::string::npos) << out;
      EXPECT_TRUE(fs::is_empty(patchDir + "data"));
      continue;
    }
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(Patch(target, patchDir));
    if (!c.compare) continue;
    // What new holds under each carried KUID (the first of two) is what the patched copy holds.
    fixtures::PrivateIndex patched, wanted;
    ASSERT_TRUE(patched.index.ReadDatabase((target + "assets.tdx").c_str()));
    ASSERT_TRUE(wanted.index.ReadDatabase((newRoot + "assets.tdx").c_str()));
    for (auto it = wanted.index.GetRecords().Begin(); it != wanted.index.GetRecords().End(); ++it) {
      if (!(*it)->flags1.Test(AssetIndexRec::BUILT_IN)) continue;
      const AssetIndexRec* held = patched.index.LookUp((*it)->kuid);
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(fixtures::RecordForm(*held), fixtures::RecordForm(*wanted.index.LookUp((*it)->kuid)));
    }
  }
}

// The update a patch tool makes, made twice (a retry after a crash): a generated pair diffed,
// the difference applied to a copy of old, a file of the user's put below an added record's
// local folder, and the same patch applied again by the patch host. The file stays and the index
// is the first result.
TEST_P(RoundTrip, AnUpdateAppliedTwiceKeepsTheUsersFiles) {
  const std::string oldRoot = Folder("old"), newRoot = Folder("new"), target = Folder("target");
  const std::string patchDir = Folder("p");
  Folder("p/data");
  fixtures::IndexPairShape shape;
  shape.records = 400;
  shape.seed = 11;
  ASSERT_TRUE(fixtures::WriteIndexPair(shape, oldRoot + "assets.tdx", newRoot + "assets.tdx"));
  fs::copy_file(oldRoot + "assets.tdx", target + "assets.tdx");
  ASSERT_TRUE(Diff(oldRoot, newRoot, patchDir));
  ASSERT_TRUE(Patch(target, patchDir));
  const std::string first = ReadBytes(target + "assets.tdx");
  std::map<std::string, std::string> patched, expected;
  ASSERT_TRUE(fixtures::ReadRecordForms(target + "assets.tdx", patched));
  ASSERT_TRUE(fixtures::ReadRecordForms(newRoot + "assets.tdx", expected));
  ASSERT_EQ(patched, expected);

  // Every added record's local folder gets a file of the user's.
  std::vector<fs::path> mine;
  {
    fixtures::PrivateIndex oldIndex, newIndex;
    ASSERT_TRUE(oldIndex.index.ReadDatabase((oldRoot + "assets.tdx").c_str()));
    ASSERT_TRUE(newIndex.index.ReadDatabase((newRoot + "assets.tdx").c_str()));
    for (auto it = newIndex.index.GetRecords().Begin(); it != newIndex.index.GetRecords().End(); ++it) {
      if (oldIndex.index.LookUp((*it)->kuid) || !(*it)->localPath.Text()[0]) continue;
      const fs::path folder = fs::path(target) / (*it)->localPath.Text();
      fs::create_directories(folder);
      mine.push_back(folder / "mine.txt");
      WriteBytes(mine.back(), "the user's");
    }
  }
  ASSERT_FALSE(mine.empty());

  int status = -1;
  const std::string out = RunCommand("'" + std::string(PATCHHOST) + "' '" + GetParam() + "' patch assets.tdx '" +
                                         target.substr(0, target.size() - 1) + "' '" + patchDir + "' 2>&1",
                                     &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(ReadBytes(target + "assets.tdx"), first);
  for (const fs::path& file : mine) EXPECT_EQ(ReadBytes(file), "the user's") << file;
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip, ::testing::ValuesIn(ModulePaths()), ModuleLabel);

}  // namespace
}  // namespace kelpatchtest
