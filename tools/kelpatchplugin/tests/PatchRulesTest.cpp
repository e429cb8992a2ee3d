// Patch over hand-made patch files: the rules for held records, damaged files, pruning and a
// failed write of the index.
#include <signal.h>
#include <sys/resource.h>

#include <optional>

#include "PatchModuleSupport.h"

namespace kelpatchtest {
namespace {

// Record flags as the patch files and the rules name them.
constexpr uint8_t kOnDownloadService = 0x40;

KUID K(int content) { return KUID(77, content, 1); }

// A record in the rewrite's form, with a name to tell versions apart.
std::shared_ptr<AssetIndexRec> Rec(int content, const char* name, uint8_t flags0Set = 0, const char* localPath = "",
                                   const char* editingPath = "", bool paths = true) {
  std::mt19937 rng(static_cast<uint32_t>(content));
  std::shared_ptr<AssetIndexRec> record(fixtures::MakeRecord(rng, K(content)), [](AssetIndexRec* r) { r->Release(); });
  record->userName = name;
  record->flags0.Set(record->flags0.Get() | flags0Set);
  record->localPath = localPath;
  record->editingPath = editingPath;
  if (!paths) {
    record->originalPath = "";
    record->originalArchive = Brov::PString();
  }
  return record;
}

// The record as Patch files it from the additions file (true) or the changes file.
std::string Rewritten(const AssetIndexRec& record, bool added) {
  AssetIndexRec copy(record);
  copy.flags0.Set(static_cast<uint8_t>((copy.flags0.Get() | 0x90) & ~0x40));
  copy.flags1.Set(static_cast<uint8_t>((copy.flags1.Get() | 0x01) & ~(added ? 0x3E : 0x1A)));
  return fixtures::RecordForm(copy);
}

using Recs = std::vector<std::shared_ptr<AssetIndexRec>>;

class PatchRules : public PatchModuleTest {
 protected:
  void SetUp() override {
    PatchModuleTest::SetUp();
    root_ = Folder("root");
    patchDir_ = Folder("patch");
    Folder("patch/data");
  }

  void WriteIndex(const Recs& held) {
    fixtures::PrivateIndex index;
    for (const auto& r : held) index.index.InsertRecord(new AssetIndexRec(*r));
    ASSERT_TRUE(index.index.WriteDatabase((root_ + "assets.tdx").c_str()));
  }
  void WritePatch(const std::string& deletions, const std::string& additions, const std::string& changes) {
    const std::string data = patchDir_ + "data/assets.tdx";
    WriteBytes(data + ".KELDel", deletions);
    WriteBytes(data + ".KELAdd", additions);
    WriteBytes(data + ".KELPatch", changes);
  }
  static std::string Bytes(const Recs& records) {
    std::string bytes;
    for (const auto& r : records) bytes += fixtures::RecordForm(*r);
    return bytes;
  }
  std::map<std::string, std::string> Result() {
    std::map<std::string, std::string> forms;
    EXPECT_TRUE(fixtures::ReadRecordForms(root_ + "assets.tdx", forms));
    return forms;
  }
  static std::string Key(int content) { return K(content).GetString().Text(); }

  std::string root_, patchDir_;
};

TEST_P(PatchRules, HeldRecordsAndPatchFiles) {
  const auto a = Rec(1, "a"), a2 = Rec(1, "a2");
  const auto b = Rec(2, "b");
  const auto dl = Rec(3, "dl", kOnDownloadService), dl2 = Rec(3, "dl2");
  const auto bare = Rec(4, "bare", 0, "", "", false), bare2 = Rec(4, "bare2");
  auto changedNew = Rec(5, "changed");
  changedNew->flags1.Set(0xFE);  // every dependency bit set: the changes rewrite keeps bits 2 and 5
  const auto keep = Rec(6, "keep"), keep2 = Rec(6, "keep2");
  const auto dl6 = Rec(7, "dl", kOnDownloadService), dl62 = Rec(7, "dl-changed");

  struct Case {
    const char* label;
    Recs held;
    std::string deletions;
    Recs additions, changes;
    std::map<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"an absent KUID to delete is skipped", {a}, KUIDBytes(K(9)), {}, {}, {{Key(1), fixtures::RecordForm(*a)}}},
      {"the last deletion applies", {a, b}, KUIDBytes(K(9)) + KUIDBytes(K(1)) + KUIDBytes(K(2)), {}, {}, {}},
      {"deleted and added ends present", {a}, KUIDBytes(K(1)), {a2}, {}, {{Key(1), Rewritten(*a2, true)}}},
      {"added over a download-service record replaces it", {dl}, "", {dl2}, {}, {{Key(3), Rewritten(*dl2, true)}}},
      {"added over a record without paths keeps it", {bare}, "", {bare2}, {}, {{Key(4), fixtures::RecordForm(*bare)}}},
      {"changed and not held is added", {}, "", {}, {changedNew}, {{Key(5), Rewritten(*changedNew, false)}}},
      {"changed over a held record is discarded", {keep}, "", {}, {keep2}, {{Key(6), fixtures::RecordForm(*keep)}}},
      {"changed over a download-service record", {dl6}, "", {}, {dl62}, {{Key(7), Rewritten(*dl62, false)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteIndex(c.held);
    WritePatch(c.deletions, Bytes(c.additions), Bytes(c.changes));
    ASSERT_TRUE(Patch(root_, patchDir_));
    EXPECT_EQ(Result(), c.expected);
  }


}

TEST_P(PatchRules, AReplacedLocalCopyIsPrunedOnlyBelowLocal) {
  // A copy goes only when its configuration names the replaced asset; one that another asset took
  // since the index was written stays.
  const std::string holdsTheAsset = std::string("kuid ") + K(1).GetString().Text() + "\n";
  Folder("root/local/a");
  WriteBytes(dir_ / "root" / "local" / "a" / "config.txt", holdsTheAsset);
  Folder("root/local/other");
  WriteBytes(dir_ / "root" / "local" / "other" / "config.txt", std::string("kuid ") + K(9).GetString().Text() + "\n");
  Folder("root/editing/a");
  Folder("outside");
  WriteBytes(dir_ / "outside" / "keep.txt", "x");
  WriteBytes(dir_ / "outside" / "config.txt", holdsTheAsset);
  Folder("root/local/b");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "root" / "local" / "link");
  // A link to a folder outside on the way to the copy: the outside folder's own sub stays.
  Folder("outside/sub");
  WriteBytes(dir_ / "outside" / "sub" / "keep.txt", "x");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "root" / "local" / "mid");
  Folder("root/local/real/sub");

  struct Case {
    const char* localPath;
    fs::path gone;  // removed, or empty
    std::vector<fs::path> stay;
  };
  const Case cases[] = {
      {"local/a", dir_ / "root/local/a", {dir_ / "root/editing/a", dir_ / "root/local/b"}},
      {"../outside", {}, {dir_ / "outside/keep.txt"}},
      {"local", {}, {dir_ / "root/local/b"}},
      {"local/link", dir_ / "root/local/link", {dir_ / "outside/keep.txt"}},
      {"local/mid/sub", {}, {dir_ / "outside/sub/keep.txt", dir_ / "root/local/mid"}},
      {"local\\MID\\sub", {}, {dir_ / "outside/sub/keep.txt"}},
      {"local/real/sub", dir_ / "root/local/real/sub", {dir_ / "root/local/real"}},
      {"local/other", {}, {dir_ / "root/local/other/config.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localPath);
    const auto held = Rec(1, "held", 0, c.localPath, "editing/a");
    const auto added = Rec(1, "added");
    WriteIndex({held});
    WritePatch("", fixtures::RecordForm(*added), "");
    ASSERT_TRUE(Patch(root_, patchDir_));
    EXPECT_EQ(Result(), (std::map<std::string, std::string>{{Key(1), Rewritten(*added, true)}}));
    if (!c.gone.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.gone)));
    }
    for (const fs::path& p : c.stay) EXPECT_TRUE(fs::exists(p)) << p;
  }
}

// A patch applied a second time (a patch tool retrying after a crash, a user running an update
// twice) changes nothing: the records it put in stay, with whatever the user keeps in their
// folders.
TEST_P(PatchRules, ASecondApplicationChangesNothing) {
  const auto gone = Rec(2, "gone");
  const auto dl = Rec(3, "dl", kOnDownloadService, "local/k3"), dl2 = Rec(3, "dl2", 0, "local/k3");
  const auto changed = Rec(4, "changed", kOnDownloadService), changed2 = Rec(4, "changed2", 0, "local/k4");
  const auto added = Rec(1, "added", 0, "local/k1");
  WriteIndex({gone, dl, changed});
  WritePatch(KUIDBytes(K(2)), Bytes({added, dl2}), Bytes({changed2}));
  ASSERT_TRUE(Patch(root_, patchDir_));
  const std::string first = ReadBytes(root_ + "assets.tdx");
  ASSERT_EQ(Result(), (std::map<std::string, std::string>{{Key(1), Rewritten(*added, true)},
                                                          {Key(3), Rewritten(*dl2, true)},
                                                          {Key(4), Rewritten(*changed2, false)}}));
  for (const char* folder : {"root/local/k1", "root/local/k3", "root/local/k4"}) {
    Folder(folder);
    WriteBytes(dir_ / folder / "mine.txt", "the user's");
  }
  ASSERT_TRUE(Patch(root_, patchDir_));
  EXPECT_EQ(ReadBytes(root_ + "assets.tdx"), first);
  for (const char* folder : {"root/local/k1", "root/local/k3", "root/local/k4"})
    EXPECT_EQ(ReadBytes(dir_ / folder / "mine.txt"), "the user's") << folder;
}

// An index file that is a symbolic link: the file it names is patched, and the link stays.
TEST_P(PatchRules, ALinkedIndexFileIsPatchedWhereItLies) {
  const auto a = Rec(1, "a"), b = Rec(2, "b");
  WriteIndex({a});
  Folder("elsewhere");
  fs::rename(root_ + "assets.tdx", dir_ / "elsewhere" / "real.tdx");
  fs::create_symlink("../elsewhere/real.tdx", root_ + "assets.tdx");
  fs::permissions(dir_ / "elsewhere" / "real.tdx", fs::perms(0640));
  WritePatch("", fixtures::RecordForm(*b), "");
  ASSERT_TRUE(Patch(root_, patchDir_));
  EXPECT_TRUE(fs::is_symlink(root_ + "assets.tdx"));
  // The patched index keeps the permissions of the one it replaces.
  EXPECT_EQ(fs::status(dir_ / "elsewhere" / "real.tdx").permissions(), fs::perms(0640));
  EXPECT_EQ(Result(), (std::map<std::string, std::string>{{Key(1), fixtures::RecordForm(*a)},
                                                          {Key(2), Rewritten(*b, true)}}));
  // No temporary file is left beside the link or the file.
  for (const char* folder : {"root", "elsewhere"}) {
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / folder)) ++files;
    EXPECT_EQ(files, 1u) << folder;
  }
  // A link that leads nowhere is refused.
  fs::remove(dir_ / "elsewhere" / "real.tdx");
  EXPECT_FALSE(Patch(root_, patchDir_));
}

TEST_P(PatchRules, DamagedOrMissingPatchFilesChangeNothing) {
  const auto a = Rec(1, "a"), b = Rec(2, "b");
  const std::string recB = fixtures::RecordForm(*b);
  std::string longText = recB;
  longText[8] = '\x40';  // the first text's length runs past the end
  const auto dotdot = Rec(3, "x", 0, "../x"), absolute = Rec(4, "x", 0, "", "/etc");

  struct Case {
    const char* label;
    std::optional<std::string> deletions, additions, changes;  // nullopt: no file
  };
  // Where the deletions file is sound it deletes the held record, so nothing may be applied.
  const std::string del = KUIDBytes(K(1));
  const Case cases[] = {
      {"missing changes file", del, "", std::nullopt},
      {"missing additions file", del, std::nullopt, ""},
      {"deletions not a multiple of 8", KUIDBytes(K(1)).substr(0, 7), "", ""},
      {"a KUID deleted twice", KUIDBytes(K(1)) + KUIDBytes(K(1)), "", ""},
      {"a cut record", del, recB.substr(0, recB.size() - 3), ""},
      {"a text past the end", del, "", longText},
      {"a record added twice", del, recB + recB, ""},
      {"a path with ..", del, fixtures::RecordForm(*dotdot), ""},
      {"an absolute path", del, "", fixtures::RecordForm(*absolute)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteIndex({a});
    const std::string before = ReadBytes(root_ + "assets.tdx");
    const std::string data = patchDir_ + "data/assets.tdx";
    for (const char* ext : {".KELDel", ".KELAdd", ".KELPatch"}) fs::remove(data + ext);
    if (c.deletions) WriteBytes(data + ".KELDel", *c.deletions);
    if (c.additions) WriteBytes(data + ".KELAdd", *c.additions);
    if (c.changes) WriteBytes(data + ".KELPatch", *c.changes);
    EXPECT_FALSE(Patch(root_, patchDir_));
    EXPECT_EQ(ReadBytes(root_ + "assets.tdx"), before);
  }
}

TEST_P(PatchRules, AFailedIndexWriteKeepsTheOldIndex) {
  const auto a = Rec(1, "a");
  WriteIndex({a});
  WritePatch(KUIDBytes(K(1)), "", "");
  const std::string before = ReadBytes(root_ + "assets.tdx");

  // A file-size limit below the index's size makes the write fail (for any user).
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit limit{}, old{};
  getrlimit(RLIMIT_FSIZE, &old);
  limit = old;
  limit.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool patched = Patch(root_, patchDir_);
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_FALSE(patched);
  EXPECT_EQ(ReadBytes(root_ + "assets.tdx"), before);

  if (::geteuid() != 0) {  // a read-only folder does not stop the superuser
    fs::permissions(dir_ / "root", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(Patch(root_, patchDir_));
    fs::permissions(dir_ / "root", fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(root_ + "assets.tdx"), before);
  }
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "root")) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

INSTANTIATE_TEST_SUITE_P(Forms, PatchRules, ::testing::ValuesIn(ModulePaths()), ModuleLabel);

}  // namespace
}  // namespace kelpatchtest
