#include "lifecycle/KELInstallAssets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "brov/base/files/File.h"
#include "packages/ContentPackage.h"
#include "search/KELAssetAttributes.h"
#include "packages/PackageFolder.h"
#include "tags/TagContainer.h"

namespace {

using namespace LifeCycleTest;

struct Installing : LifeCycleRoot {
  void SetUp() override {
    Open({{"local", "user", Config("<kuid:1234:500>", "User"), "", ""},
          {"local", "edited", Config("<kuid:1234:501>", "Edited"), "", ""},
          {"local", "builtin", Config("<kuid:1234:502>", "BuiltIn"), "", ""},
          {"local", "hmk", Config("<kuid:1234:503>", "Original"), "", ""}});
    KELOpenAsset(KUID(1234, 501, 0), true, nullptr);
    ASSERT_NE(Record(KUID(1234, 502, 0)), nullptr);
    Record(KUID(1234, 502, 0))->flags1.Put(AssetIndexRec::BUILT_IN, true);
    ASSERT_NE(Record(KUID(1234, 503, 0)), nullptr);
    Record(KUID(1234, 503, 0))->flags0.Put(AssetIndexRec::IN_ORIGINAL_ARCHIVE, true);
  }
  // A package asset with one file "body.im" holding the text.
  PackageAsset Asset(const KUID& kuid, const std::string& body = "mesh") {
    const std::string source = Path(std::string("source/") + kuid.GetShortString('_').Text());
    fixtures::WriteBytes(source + "/body.im", body);
    PackageAsset asset;
    asset.GetContainer().SetKUID("kuid", kuid);
    asset.GetContainer().SetString("kind", "scenery");
    asset.GetContainer().SetString("username", "Installed");
    TagContainer files;
    files.Create(false);
    ResultsLog log;
    EXPECT_TRUE(AddFolderToPackage(files, Brov::PString(), source.c_str(), asset.GetCompression(), log, 0));
    asset.SetFiles(files);
    return asset;
  }
  std::string EditingFile(const KUID& kuid, const char* name) {
    AssetIndexRec* record = Record(kuid);
    return record ? Path(std::string(record->editingPath.Text()) + "/" + name) : "";
  }
};

TEST_F(Installing, NewAndInstalledAssets) {
  ResultsLog log;
  bool pruneFailed = false;
  const KUID fresh(1234, 700, 0);
  EXPECT_EQ(KELInstallAssetPackage(Asset(fresh), log, 6, pruneFailed), fresh);
  AssetIndexRec* record = Record(fresh);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->originalArchive.Text(), "local");
  EXPECT_STREQ(record->editingPath.Text(), "");
  std::vector<Entry> entries = Entries(log);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().text, "installed <kuid:1234:700>");
  EXPECT_EQ(entries.back().type, ResultsLog::kInformation);
  EXPECT_EQ(entries.back().context, fresh);

  // Installed and not to be replaced: nothing changes.
  log.Clear();
  const std::string path = record->originalPath.Text();
  EXPECT_TRUE(KELInstallAssetPackage(Asset(fresh, "other"), log, 6, pruneFailed).IsNull());
  entries = Entries(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "already installed <kuid:1234:700>");
  EXPECT_EQ(entries[0].type, ResultsLog::kWarning);
  EXPECT_EQ(std::string(record->originalPath.Text()), path);

  // An installed user asset replaced with flags 1 or 3 stays open for edit with the new files.
  for (uint32_t flags : {1u, 3u}) {
    SCOPED_TRACE(flags);
    const KUID user(1234, 500, 0);
    EXPECT_EQ(KELInstallAssetPackage(Asset(user, "new body"), log, flags, pruneFailed), user);
    EXPECT_EQ(DatabaseTest::ReadFile(EditingFile(user, "body.im")), "new body");
    EXPECT_TRUE(DatabaseTest::Exists(EditingFile(user, "config.txt")));
    ASSERT_NE(Record(user), nullptr);
    EXPECT_STREQ(Record(user)->localPath.Text(), "local/user");
    KELRevertAssetEdits(KELOpenAsset(user, true, nullptr));
  }

  // Skips with flags 1.
  const std::pair<KUID, const char*> skips[] = {{KUID(1234, 501, 0), "$kel_skipping_open_for_edit"},
                                                {KUID(1234, 502, 0), "$kel_skipping_built_in"},
                                                {KUID(1234, 503, 0), "$kel_skipping_hmk_item"}};
  for (auto [kuid, key] : skips) {
    log.Clear();
    EXPECT_TRUE(KELInstallAssetPackage(Asset(kuid), log, 1, pruneFailed).IsNull());
    entries = Entries(log);
    ASSERT_EQ(entries.size(), 1u) << key;
    EXPECT_EQ(entries[0].text, std::string(key) + " " + kuid.GetString().Text());
    EXPECT_EQ(entries[0].type, ResultsLog::kWarning);
  }
}

TEST_F(Installing, FailuresLeaveNothingNew) {
  ResultsLog log;
  bool pruneFailed = false;
  // Files that do not extract: reported, and the new asset goes again.
  PackageAsset broken = Asset(KUID(1234, 710, 0));
  TagContainer files = broken.GetFiles();
  files.SetString("body.im", "not file data");
  EXPECT_TRUE(KELInstallAssetPackage(broken, log, 6, pruneFailed).IsNull());
  EXPECT_TRUE(HasKey(log, "$kel_failed_install <kuid:1234:710>"));
  EXPECT_EQ(Record(KUID(1234, 710, 0)), nullptr);

  // An asset without a KUID is refused before anything is made.
  const uint32_t before = index.GetRecordCount();
  PackageAsset anonymous = Asset(KUID(1234, 711, 0));
  anonymous.GetContainer().RemoveSubTag("kuid");
  EXPECT_TRUE(KELInstallAssetPackage(anonymous, log, 6, pruneFailed).IsNull());
  EXPECT_EQ(index.GetRecordCount(), before);
}

TEST_F(Installing, PackageFiles) {
  ResultsLog log;
  bool pruneFailed = false;
  ContentPackage package;
  for (const KUID& kuid : {KUID(1234, 720, 0), KUID(1234, 500, 0), KUID(1234, 721, 0)})
    ASSERT_EQ(AddAssetToPackage(package, Asset(kuid)), "");
  ASSERT_EQ(WritePackageFile(package, Path("three.cdp").c_str()), "");
  std::vector<KUID> installed;
  EXPECT_EQ(KELInstallPackageFile(Path("three.cdp").c_str(), log, 6, pruneFailed, &installed), 2);
  EXPECT_EQ(installed, (std::vector<KUID>{KUID(1234, 720, 0), KUID(1234, 721, 0)})) << "the installed assets only";

  log.Clear();
  fixtures::WriteBytes(Path("damaged.cdp"), "ACS$ damaged");
  EXPECT_EQ(KELInstallPackageFile(Path("damaged.cdp").c_str(), log, 6, pruneFailed), 0);
  const std::vector<Entry> entries = Entries(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "cannot read " + Path("damaged.cdp"));
  EXPECT_EQ(entries[0].type, ResultsLog::kError);
  EXPECT_TRUE(entries[0].context.IsNull());
}

TEST_F(Installing, ImportingFolders) {
  ResultsLog log;
  bool pruneFailed = false;
  // A top folder with a configuration is one asset folder, whatever the install does.
  fixtures::WriteBytes(Path("import/one/config.chump"), "not a container");
  std::vector<KUID> imported;
  EXPECT_EQ(KELImportFolderTree(Path("import/one").c_str(), log, pruneFailed, nullptr, &imported), 1);
  EXPECT_TRUE(HasKey(log, "$kel_unable_read_config_at " + Path("import/one")));
  EXPECT_TRUE(imported.empty()) << "nothing was imported";
  EXPECT_EQ(KELImportFolderTree("", log, pruneFailed, nullptr), 0);

  // Old builds get their folder's name as "asset-filename".
  fixtures::WriteBytes(Path("tree/a/Old Shed/config.txt"),
                       Config("<kuid:1234:730>", "Old Shed", "ferrox-build 2.4"));
  fixtures::WriteBytes(Path("tree/a/Old Shed/body.im"), "mesh");
  fixtures::WriteBytes(Path("tree/b/New/config.txt"), Config("<kuid:1234:731>", "New", "ferrox-build 2.5"));
  fixtures::WriteBytes(Path("tree/c/Third/config.txt"), Config("<kuid:1234:732>", "Third"));
  std::atomic<bool> stop{false};
  EXPECT_EQ(KELImportFolderTree(Path("tree").c_str(), log, pruneFailed, &stop, &imported), 3);
  // Each asset imported, from every level of the tree.
  std::sort(imported.begin(), imported.end(), [](const KUID& a, const KUID& b) { return a.contentid < b.contentid; });
  EXPECT_EQ(imported, (std::vector<KUID>{KUID(1234, 730, 0), KUID(1234, 731, 0), KUID(1234, 732, 0)}));
  TagContainer config;
  ASSERT_TRUE(config.Read(nullptr, EditingFile(KUID(1234, 730, 0), "config.txt").c_str()));
  EXPECT_STREQ(config.GetString("asset-filename").Text(), "Old Shed");
  ASSERT_TRUE(config.Read(nullptr, EditingFile(KUID(1234, 731, 0), "config.txt").c_str()));
  EXPECT_EQ(config.GetString("asset-filename").Length(), 0);
  EXPECT_TRUE(DatabaseTest::Exists(EditingFile(KUID(1234, 730, 0), "body.im")));
}

// Asset folders the user gathered under one folder by symbolic links are imported: a link to an
// asset folder and a link to a folder of assets are followed. Each real folder is entered once,
// however many links lead to it, and a link back up the tree ends there. A folder that cannot be
// listed (here one that went between its parent's listing and the walk's entering it) is named
// in the log, and the walk goes on with the rest.
TEST_F(Installing, ImportFollowsLinksToFoldersOnceAndNamesFoldersItCannotRead) {
  fixtures::WriteBytes(Path("elsewhere/Shed/config.txt"), Config("<kuid:1234:750>", "Shed"));
  fixtures::WriteBytes(Path("elsewhere/Group/Barn/config.txt"), Config("<kuid:1234:751>", "Barn"));
  fixtures::WriteBytes(Path("gathered/own/Mill/config.txt"), Config("<kuid:1234:752>", "Mill"));
  fixtures::WriteBytes(Path("gathered/vanishing/Lost/config.txt"), Config("<kuid:1234:753>", "Lost"));
  fixtures::WriteBytes(Path("gathered/note.txt"), "not a folder");
  const std::pair<const char*, std::string> links[] = {
      {"gathered/toShed", Path("elsewhere/Shed")},  {"gathered/toGroup", Path("elsewhere/Group")},
      {"gathered/again", "../elsewhere/Group"},      {"gathered/own/up", ".."},
      {"gathered/toNote", "note.txt"},               {"gathered/broken", Path("elsewhere/none")},
  };
  for (const auto& [link, target] : links) std::filesystem::create_directory_symlink(target, Path(link));

  ResultsLog log;
  bool pruneFailed = false;
  std::vector<KUID> imported;
  std::vector<std::string> entered;
  const std::string vanishing = Path("gathered/vanishing");
  auto note = [&](const std::string& folder) {
    entered.push_back(folder);
    if (folder == vanishing) std::filesystem::remove_all(vanishing);
  };
  EXPECT_EQ(KELImportFolderTree(Path("gathered").c_str(), log, pruneFailed, nullptr, &imported, note), 3);
  std::sort(imported.begin(), imported.end(), [](const KUID& a, const KUID& b) { return a.contentid < b.contentid; });
  EXPECT_EQ(imported, (std::vector<KUID>{KUID(1234, 750, 0), KUID(1234, 751, 0), KUID(1234, 752, 0)}));
  EXPECT_NE(Record(KUID(1234, 751, 0)), nullptr);
  // The listing is sorted: "again" reaches the group first, "toGroup" finds it entered.
  EXPECT_EQ(std::count(entered.begin(), entered.end(), Path("gathered/again/Barn")), 1);
  EXPECT_EQ(std::count(entered.begin(), entered.end(), Path("gathered/toGroup")), 0);
  EXPECT_EQ(std::count(entered.begin(), entered.end(), Path("gathered/own/up")), 0) << "the loop ends";
  const std::vector<Entry> entries = Entries(log);
  std::vector<std::string> unread;
  for (const Entry& e : entries)
    if (e.text.find(vanishing) != std::string::npos) unread.push_back(e.text);
  ASSERT_EQ(unread.size(), 1u) << "the folder that could not be read is named once";
  EXPECT_EQ(unread[0], "The folder " + vanishing + " could not be read: its content was not imported.")
      << "a plain text where the interface texts have none";
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
    return e.type == ResultsLog::kWarning && e.text == unread[0];
  }));
}

// The stop flag acts at every depth: raised while the walk is two folders down, it ends the walk
// before the next entry of that folder and of every folder above; the asset imported before it
// stays imported and reported. Raised before the walk, nothing is looked at.
TEST_F(Installing, AStopEndsTheImportAtAnyDepth) {
  ResultsLog log;
  bool pruneFailed = false;
  const KUID assets[] = {KUID(1234, 740, 0), KUID(1234, 741, 0), KUID(1234, 742, 0), KUID(1234, 743, 0)};
  fixtures::WriteBytes(Path("stop/a/x/config.txt"), Config("<kuid:1234:740>", "X"));
  fixtures::WriteBytes(Path("stop/a/y/config.txt"), Config("<kuid:1234:741>", "Y"));
  fixtures::WriteBytes(Path("stop/b/z/config.txt"), Config("<kuid:1234:742>", "Z"));
  fixtures::WriteBytes(Path("stop/c/deep/w/config.txt"), Config("<kuid:1234:743>", "W"));
  auto recorded = [&] {
    std::vector<KUID> found;
    for (const KUID& kuid : assets)
      if (Record(kuid)) found.push_back(kuid);
    return found;
  };

  std::atomic<bool> stop{true};
  std::vector<std::string> entered;
  auto note = [&](const std::string& folder) { entered.push_back(folder); };
  std::vector<KUID> imported;
  EXPECT_EQ(KELImportFolderTree(Path("stop").c_str(), log, pruneFailed, &stop, &imported, note), 0);
  EXPECT_TRUE(entered.empty());
  EXPECT_TRUE(recorded().empty());

  // The first asset folder entered, whichever the listing gives first, raises the flag.
  stop = false;
  std::string first;
  auto raise = [&](const std::string& folder) {
    entered.push_back(folder);
    if (first.empty() && DatabaseTest::Exists(folder + "/config.txt")) {
      first = folder;
      stop = true;
    }
  };
  EXPECT_EQ(KELImportFolderTree(Path("stop").c_str(), log, pruneFailed, &stop, &imported, raise), 1);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(recorded(), imported) << "the asset imported before the stop stays, and no other was";
  EXPECT_EQ(entered.back(), first) << "no folder was entered after the stop";
}

// The names of a folder's entries (none when it is missing).
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The texts of the log's entries that name the folder.
std::vector<std::string> LinesNaming(const ResultsLog& log, const std::string& folder) {
  std::vector<std::string> lines;
  for (const Entry& e : Entries(log))
    if (e.text.find(folder + " ") != std::string::npos) lines.push_back(e.text);
  return lines;
}

// An import never takes the installation back in, whichever way the walk comes to it: chosen
// itself, through a link to the root or to one of its folders, or chosen as one of its asset
// folders. Nothing is imported from it, no asset is opened for edit, and each folder passed over
// is named once in the results; the rest of the tree is imported.
TEST_F(Installing, ImportPassesOverTheInstallation) {
  const std::string top = root.path;
  const std::vector<std::string> editingBefore = Names(Path("editing"));
  fixtures::WriteBytes(Path("tree/Fresh/config.txt"), Config("<kuid:1234:760>", "Fresh"));
  std::filesystem::create_directories(Path("tree/again"));
  std::filesystem::create_directory_symlink(top, Path("tree/toInstallation"));
  std::filesystem::create_directory_symlink(Path("local"), Path("tree/toLocal"));
  std::filesystem::create_directory_symlink("../../local", Path("tree/again/toLocal"));
  const struct {
    std::string chosen;
    int32_t found;
    std::vector<KUID> imported;
    std::vector<std::string> passedOver;
  } cases[] = {
      {top, 0, {}, {top}},
      {Path("local"), 0, {}, {Path("local")}},
      {Path("local/user"), 0, {}, {Path("local/user")}},
      {Path("tree"), 1, {KUID(1234, 760, 0)}, {Path("tree/again/toLocal"), Path("tree/toInstallation")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    ResultsLog log;
    bool pruneFailed = false;
    std::vector<KUID> imported;
    std::vector<std::string> entered;
    auto note = [&](const std::string& folder) { entered.push_back(folder); };
    EXPECT_EQ(KELImportFolderTree(c.chosen.c_str(), log, pruneFailed, nullptr, &imported, note), c.found);
    EXPECT_EQ(imported, c.imported);
    for (const std::string& folder : c.passedOver) {
      EXPECT_EQ(LinesNaming(log, folder),
                std::vector<std::string>{"The folder " + folder + " is part of the installation: it was passed over."});
    }
    // "tree/toLocal" leads to the folder "tree/again/toLocal" was found to lead to: entered once, named once.
    EXPECT_TRUE(LinesNaming(log, Path("tree/toLocal")).empty());
    for (const std::string& folder : entered) EXPECT_EQ(folder.find("toLocal"), std::string::npos) << folder;
    for (const std::string& folder : entered) EXPECT_EQ(folder.find("toInstallation"), std::string::npos) << folder;
  }
  // No installed asset was opened for edit: the only editing folders are the fresh asset's and
  // those there before.
  for (const KUID& kuid : {KUID(1234, 500, 0), KUID(1234, 502, 0), KUID(1234, 503, 0)}) {
    ASSERT_NE(Record(kuid), nullptr);
    EXPECT_STREQ(Record(kuid)->editingPath.Text(), "") << kuid.GetString().Text();
  }
  EXPECT_EQ(Names(Path("editing")).size(), editingBefore.size() + 1);
}

// Chosen above the installation (here the database moves to a root inside the chosen folder),
// the walk comes down into the installation's root, passes over it and imports the rest.
TEST_F(Installing, ImportFromAboveTheInstallationPassesOverIt) {
  KELCloseDatabase();
  KELReleaseFolderDatabases();
  const std::string above = Path("above"), inner = Path("above/inst");
  fixtures::MakeAssetDataRoot(inner, {{"local", "user", Config("<kuid:1234:500>", "User"), "", ""}});
  KELCreateDataFolders(Brov::File::Path(inner.c_str()));
  DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(inner));
  ASSERT_NE(Record(KUID(1234, 500, 0)), nullptr);
  fixtures::WriteBytes(above + "/loose/Crane/config.txt", Config("<kuid:1234:780>", "Crane"));

  ResultsLog log;
  bool pruneFailed = false;
  std::vector<KUID> imported;
  EXPECT_EQ(KELImportFolderTree(above.c_str(), log, pruneFailed, nullptr, &imported), 1);
  EXPECT_EQ(imported, std::vector<KUID>{KUID(1234, 780, 0)});
  EXPECT_EQ(LinesNaming(log, inner),
            std::vector<std::string>{"The folder " + inner + " is part of the installation: it was passed over."});
  EXPECT_STREQ(Record(KUID(1234, 500, 0))->editingPath.Text(), "");
  EXPECT_EQ(Names(inner + "/editing").size(), 1u) << "the imported asset's editing folder alone";
}

// An asset folder that the database keeps for that very asset, reached by another name (here a
// link), is not imported over itself: nothing changes, and the results say why.
TEST_F(Installing, ImportingAnAssetsOwnFolderChangesNothing) {
  std::filesystem::create_directories(Path("links"));
  std::filesystem::create_directory_symlink(Path("local/user"), Path("links/user"));
  std::filesystem::create_directory_symlink(Path("local/edited"), Path("links/edited"));
  AssetIndexRec* edited = Record(KUID(1234, 501, 0));
  ASSERT_NE(edited, nullptr);
  std::filesystem::create_directory_symlink(Path(edited->editingPath.Text()), Path("links/editing"));
  const std::vector<std::string> editingBefore = Names(Path("editing"));
  const std::string editedPath = edited->editingPath.Text();
  for (const char* link : {"links/user", "links/edited", "links/editing"}) {
    SCOPED_TRACE(link);
    ResultsLog log;
    bool pruneFailed = false;
    EXPECT_FALSE(KELImportAssetFolder(Path(link).c_str(), log, pruneFailed));
    EXPECT_EQ(LinesNaming(log, Path(link)),
              std::vector<std::string>{"The folder " + Path(link) +
                                       " is the installed copy of its asset: it was not imported."});
  }
  EXPECT_STREQ(Record(KUID(1234, 500, 0))->editingPath.Text(), "");
  EXPECT_EQ(std::string(Record(KUID(1234, 501, 0))->editingPath.Text()), editedPath);
  EXPECT_EQ(Names(Path("editing")), editingBefore);
  EXPECT_TRUE(Exists("local/user/config.txt"));
}

// A tree with a link to "/" (which holds the installation) and a link to /proc: neither is
// followed, each is named in the results, and the rest of the tree is imported.
TEST_F(Installing, ImportFollowsNoLinkToTheDiskOrTheSystem) {
  fixtures::WriteBytes(Path("wide/Shed/config.txt"), Config("<kuid:1234:770>", "Shed"));
  std::filesystem::create_directory_symlink("/", Path("wide/toDisk"));
  std::filesystem::create_directory_symlink("/proc", Path("wide/toProc"));
  ResultsLog log;
  bool pruneFailed = false;
  std::vector<KUID> imported;
  std::vector<std::string> entered;
  auto note = [&](const std::string& folder) { entered.push_back(folder); };
  EXPECT_EQ(KELImportFolderTree(Path("wide").c_str(), log, pruneFailed, nullptr, &imported, note), 1);
  EXPECT_EQ(imported, std::vector<KUID>{KUID(1234, 770, 0)});
  EXPECT_EQ(entered, (std::vector<std::string>{Path("wide"), Path("wide/Shed")}));
  EXPECT_EQ(LinesNaming(log, Path("wide/toDisk")),
            std::vector<std::string>{"The folder " + Path("wide/toDisk") +
                                     " holds the installation: the link to it was not followed."});
  EXPECT_EQ(LinesNaming(log, Path("wide/toProc")),
            std::vector<std::string>{"The folder " + Path("wide/toProc") + " is a system folder: it was passed over."});
}

// A replacement whose old files cannot be removed: the edit the install opened is reverted, the
// failure is reported against the asset and nothing is reported installed.
TEST_F(Installing, AReplacementThatCannotRemoveTheOldFilesRevertsItsEdit) {
  struct FirstRemovalFails {
    // The first removal of an asset's editing folder (the open's own staging folders, named
    // "temp...", are passed over): the install's removal of the old files.
    static bool Hook(Brov::File::FaultPoint point, const char* path) {
      const std::filesystem::path folder(path);
      return point == Brov::File::FaultPoint::Remove && std::filesystem::is_directory(folder) &&
             folder.parent_path().filename() == "editing" && folder.filename().string().rfind("temp", 0) != 0 &&
             !std::exchange(failed(), true);
    }
    static bool& failed() {
      static bool once = false;
      return once;
    }
    FirstRemovalFails() {
      failed() = false;
      Brov::File::SetFaultHook(Hook);
    }
    ~FirstRemovalFails() { Brov::File::SetFaultHook(nullptr); }
  };
  const struct {
    const char* name;
    KUID kuid;
    bool knownBefore;
  } cases[] = {{"installed asset", KUID(1234, 500, 0), true}, {"new asset", KUID(1234, 760, 0), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResultsLog log;
    bool pruneFailed = false;
    const PackageAsset asset = Asset(c.kuid, "new body");
    {
      FirstRemovalFails fail;
      EXPECT_TRUE(KELInstallAssetPackage(asset, log, kKELInstallReplace, pruneFailed).IsNull());
      EXPECT_TRUE(fail.failed());
    }
    EXPECT_TRUE(pruneFailed);
    EXPECT_TRUE(HasKey(log, std::string("$kel_overwrite_error ") + c.kuid.GetString().Text()));
    EXPECT_FALSE(HasKey(log, "installed"));
    if (c.knownBefore) {
      KELAssetInfo info;
      ASSERT_TRUE(KELGetAssetInfo(c.kuid, info));
      EXPECT_EQ(info.editStatus & KELAssetInfo::EDIT_OPEN, 0u) << "not left open for edit";
      EXPECT_TRUE(info.status & KELAssetInfo::STATUS_INSTALLED);
    } else {
      EXPECT_EQ(Record(c.kuid), nullptr) << "the asset made for the install goes again";
    }
  }
}

}  // namespace

namespace {

bool FailConfigWrites(Brov::File::FaultPoint point, const char* path) {
  const std::string name = path ? path : "";
  const std::string end = "/config.txt";
  return point == Brov::File::FaultPoint::OpenForWrite && name.size() >= end.size() &&
         name.compare(name.size() - end.size(), end.size(), end) == 0;
}

struct ConfigWritesFail {
  ConfigWritesFail() { Brov::File::SetFaultHook(FailConfigWrites); }
  ~ConfigWritesFail() { Brov::File::SetFaultHook(nullptr); }
};

TEST_F(Installing, ConfigurationThatCannotBeWrittenIsReported) {
  ResultsLog log;
  bool pruneFailed = false;
  const uint32_t before = index.GetRecordCount();
  {
    ConfigWritesFail fail;
    EXPECT_TRUE(KELInstallAssetPackage(Asset(KUID(1234, 750, 0)), log, 1, pruneFailed).IsNull());
    // A clone whose configuration cannot take its new KUID is undone.
    EXPECT_FALSE(KELCloneAsset(KUID(1234, 500, 0), false, &log).IsValid());
  }
  EXPECT_TRUE(HasKey(log, "$kel_write_error <kuid:1234:750>"));
  EXPECT_FALSE(HasKey(log, "installed"));
  EXPECT_TRUE(HasKey(log, "$kel_copy_file_error <kuid:1234:500>"));
  EXPECT_EQ(index.GetRecordCount(), before);
}

TEST_F(Installing, CommitChecksFilesUnlessAskedNotTo) {
  ResultsLog log;
  bool pruneFailed = false;
  AssetRef open = KELOpenAsset(KUID(1234, 500, 0), true, &log);
  fixtures::WriteBytes(EditingFile(KUID(1234, 500, 0), "notes.exe"), "x");
  EXPECT_FALSE(KELCommitAssetEdits(open, 0, log, pruneFailed));
  EXPECT_TRUE(HasKey(log, "$kel_commit_invalid_files <kuid:1234:500>"));
  EXPECT_TRUE(KELCommitAssetEdits(open, kKELCommitSkipFileCheck, log, pruneFailed));
}

}  // namespace
