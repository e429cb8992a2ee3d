/*
 * Looks up what an installed asset can show or run: its thumbnail, its script, its description,
 * the validity of its kind and the totals of a check. The fixture writes a data root of small
 * local assets and registers two test doubles, a sink that records questions to the service and a
 * validation library with prepared meshes. A test then calls the lookup functions by KUID and
 * compares the answer together with what the doubles saw. Several lookups read the configuration
 * through a cache in the index, so a test that rewrites a file first reads another asset. The
 * alpha test at the end needs no data root and works on plain byte arrays.
 */
#include "search/KELAssetFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "StandInContainer.h"
#include "lifecycle/KELValidateAsset.h"

namespace {

using namespace LifeCycleTest;

// Counts the questions that would go to the download service.
struct CountingRequests : KELAssetRequestSink {
  // Kept in call order, so a test can compare the KUIDs asked about as well as their number.
  std::vector<KUID> thumbnails, descriptions;
  void RequestThumbnail(const KUID& kuid) override { thumbnails.push_back(kuid); }
  void RequestDescription(const KUID& kuid) override { descriptions.push_back(kuid); }
};

// A validation library that knows "scenery" and reports the meshes it is given.
struct FakeLibrary : KELValidationLibrary {
  // GetLoadedMeshes hands these out on request; a test fills them before it calls KELCheckAsset.
  std::vector<KELLoadedMesh> meshes;
  std::vector<std::string> validated;
  // Up by one for each container made, down by one for each given back. Zero after a check shows
  // that whatever KELCheckAsset took from the library was returned to it.
  int liveContainers = 0;
  OvelLib::Container* CreateContainer() override {
    ++liveContainers;
    return new OvelLib::Container();
  }
  void DestroyContainer(OvelLib::Container* container) override {
    --liveContainers;
    delete container;
  }
  void SetAssetFolder(const char*, const char*, const char*) override {}
  // Keeps the configuration path, which tells the test which copy of the asset was validated. It
  // logs an error and still returns true, so a check that answers Checked has not been turned into
  // a failure by a logged error alone.
  bool ValidateAsset(const char*, const char* configPath, ResultsLog& log, OvelLib::Container&) override {
    validated.push_back(configPath);
    log.AddResult(ResultsLog::kError, ObjectRef(), "not reported");
    return true;
  }
  bool ExportContainer(OvelLib::Container&, ResultsLog&) override { return true; }
  void ReleaseMeshes() override {}
  void SetMeshesLoaded(bool) override {}
  // An exact comparison: another spelling or other text, such as "unheard-of", counts as an
  // unknown kind.
  bool IsKnownKind(const char* kind) override { return std::string(kind) == "scenery"; }
  void GetLoadedMeshes(std::vector<KELLoadedMesh>& out) override { out = meshes; }
};

// Numbers the entries from 0 in the order given, which is the order in which a tie is decided. The
// closing brace has no line break after it, so a caller that appends another tag must start with
// "\r\n", as the "thumbs" asset does.
std::string Thumbnails(const std::vector<std::string>& entries) {
  std::string text = "thumbnails\r\n{\r\n";
  for (size_t i = 0; i < entries.size(); ++i) text += std::to_string(i) + "\r\n{\r\n" + entries[i] + "\r\n}\r\n";
  return text + "}";
}
// Leaves out the last line break because Thumbnails() adds it before the closing brace.
std::string ThumbnailEntry(const char* image, int width, int height) {
  return std::string("image \"") + image + "\"\r\nwidth " + std::to_string(width) + "\r\nheight " + std::to_string(height);
}

// These numbers must agree with the <kuid:...> texts that SetUp writes: KUID(1234, 500, 0) is
// "<kuid:1234:500>". A mismatch would make a lookup answer as for an asset that is not installed.
const KUID kThumbs(1234, 500, 0);
const KUID kTie(1234, 501, 0);
const KUID kIcon(1234, 502, 0);
const KUID kPlain(1234, 503, 0);
const KUID kArt(1234, 504, 0);
const KUID kEscape(1234, 505, 0);
const KUID kHuge(1234, 506, 0);
const KUID kScript(1234, 507, 0);
const KUID kLibrary(1234, 508, 0);
const KUID kOldest(1234, 600, 0);
const KUID kMiddle(1234, 601, 0);
const KUID kNewest(1234, 602, 0);
// SetUp writes no folder for this one. Tests give it a bare record with CreateAsset, which makes
// it known to the index but not installed.
const KUID kCached(100, 200, 3);

// One root with an asset for each case the lookups must tell apart. The doubles are members, so
// the pointers registered in SetUp are good only until the fixture is destroyed.
struct AssetFiles : LifeCycleRoot {
  CountingRequests requests;
  FakeLibrary library;
  void SetUp() override {
    Open({{"local", "thumbs",
           Config("<kuid:1234:500>", "Thumbs",
                  Thumbnails({ThumbnailEntry("t64.jpg", 64, 64), ThumbnailEntry("t256.jpg", 256, 128),
                              ThumbnailEntry("t512.jpg", 512, 512)}) +
                      "\r\ndescription \"from the configuration\""),
           "", ""},
          {"local", "tie",
           Config("<kuid:1234:501>", "Tie", Thumbnails({ThumbnailEntry("a.jpg", 250, 1), ThumbnailEntry("b.jpg", 235, 1)})),
           "", ""},
          {"local", "icon", Config("<kuid:1234:502>", "Icon", "icon-texture \"missing.texture\""), "", ""},
          {"local", "plain", Config("<kuid:1234:503>", "Plain"), "", ""},
          {"local", "art", Config("<kuid:1234:504>", "Art"), "", ""},
          {"local", "escape", Config("<kuid:1234:505>", "Escape", Thumbnails({ThumbnailEntry("../../x.jpg", 64, 64)})), "", ""},
          {"local", "huge", Config("<kuid:1234:506>", "Huge", Thumbnails({ThumbnailEntry("h.jpg", INT_MAX, 1)})), "", ""},
          {"local", "script", Config("<kuid:1234:507>", "Script", "script \"trains/loco\""), "", ""},
          {"local", "library", Config("<kuid:1234:508>", "Library", "scriptlibrary \"lib.old\"\r\nscriptclass \"Lib\""), "", ""},
          {"local", "oldest", Config("<kuid:1234:600>", "Oldest"), "", ""},
          {"local", "middle", Config("<kuid:1234:601>", "Middle", "obsolete-table\r\n{\r\n0 <kuid:1234:600>\r\n}"), "", ""},
          {"local", "newest", Config("<kuid:1234:602>", "Newest", "obsolete-table\r\n{\r\n0 <kuid:1234:601>\r\n}"), "", ""}});
    // Nothing is written for "missing.texture", which is what makes "icon" the case of an absent
    // file. "huge/h.jpg" does exist, so the refusal of that thumbnail comes from its width. For
    // the plain art only "art.texture.txt" is on disk, without an "art.texture" beside it.
    for (const char* file : {"thumbs/t64.jpg", "thumbs/t256.jpg", "thumbs/t512.jpg", "tie/a.jpg", "tie/b.jpg",
                             "huge/h.jpg", "art/art_art/art_art_icon.texture", "art/art.texture.txt"})
      fixtures::WriteBytes(Path(std::string("local/") + file), "image");
    // "../../x.jpg" seen from "local/escape" is this very file. Because it exists, the answer 0
    // for kEscape comes from the path leaving the folder and not from a file that cannot be found.
    fixtures::WriteBytes(Path("x.jpg"), "outside the asset");
    KELSetAssetRequestSink(&requests);
    KELSetValidationLibrary(&library);
  }
  void TearDown() override {
    // Both doubles die with the fixture, so they are taken out first; otherwise the library would
    // keep pointers to destroyed objects into the next test.
    KELSetAssetRequestSink(nullptr);
    KELSetValidationLibrary(nullptr);
    LifeCycleRoot::TearDown();
  }
  // The answer, the archive and the path as one text.
  std::string Thumbnail(const KUID& kuid, int size) {
    Brov::PString archive;
    Brov::File::Path path;
    const int32_t result = KELGetAssetThumbnail(kuid, size, archive, path);
    // Archive and path are added for the result 1 alone; 0 and -1 are compared as bare numbers.
    return std::to_string(result) + (result == 1 ? std::string(" ") + archive.Text() + "|" + path.Text() : "");
  }
};

// The expected winners follow from the widths alone: a width above the asked size counts its
// excess once, a width below it counts its shortfall twice, and the smallest sum wins. Asked for
// 600, the widths 512, 256 and 64 give 2*88 = 176, 2*344 = 688 and 2*536 = 1072. Asked for 240,
// 256 gives 16 although its height is 128. In the tie 250 gives 10 and 235 gives 2*5 = 10. For -1
// the excess of INT_MAX is 2147483648, one more than an int32_t holds.
TEST_F(AssetFiles, ThumbnailChoice) {
  const struct {
    KUID kuid;
    int size;
    // In the form that Thumbnail() builds: the result, then for 1 the archive, a bar and the path.
    // For kArt at 240 the path ends in ".texture", although the file on disk has ".txt" after it.
    std::string expected;
    size_t requests;
  } cases[] = {
      {kThumbs, 240, "1 local|thumbs/t256.jpg", 0},  // d = 16
      {kThumbs, 600, "1 local|thumbs/t512.jpg", 0},  // d = 176 against 688 and 1072
      {kThumbs, 64, "1 local|thumbs/t64.jpg", 0},
      {kTie, 240, "1 local|tie/a.jpg", 0},           // both 10: the first listed
      {kHuge, -1, "0", 0},                            // the distance does not fit 32 bits: no winner
      {kEscape, 64, "0", 0},                          // "../../x.jpg" leaves the folder
      {kIcon, 64, "0", 0},                            // a missing icon texture: no art, no request
      {kArt, 64, "1 local|art/art_art/art_art_icon.texture", 0},
      {kArt, 240, "1 local|art/art.texture", 0},      // no 512 art: the ".texture.txt" of the plain one
      {kPlain, 64, "0", 1},                           // nothing to show: asked of the service
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kuid.GetString().Text()) + " " + std::to_string(c.size));
    // Without this the count would include the requests of earlier rows.
    requests.thumbnails.clear();
    EXPECT_EQ(Thumbnail(c.kuid, c.size), c.expected);
    EXPECT_EQ(requests.thumbnails.size(), c.requests);
  }
}

TEST_F(AssetFiles, ThumbnailOfUninstalledCachedAndOtherPlaces) {
  {
    // The lock covers the change to the index and is given back at the end of the block, before
    // the lookup runs.
    KELDatabaseLock lock(true);
    index.CreateAsset(kCached);
  }
  // -1 stands for a known asset that is not installed, and the service is asked; the unknown KUID
  // two lines down gives 0.
  EXPECT_EQ(Thumbnail(kCached, 240), "-1");
  EXPECT_EQ(requests.thumbnails, std::vector<KUID>{kCached});
  EXPECT_EQ(Thumbnail(KUID(1234, 999, 0), 240), "0");

  // The service's cached image wins, installed or not.
  fixtures::WriteBytes(Path("cache/thumbnails/kuid2 100 200 3.jpg"), "jpeg");
  // This asset is installed and has a fitting 256 image of its own, so the answer below shows that
  // the cached image goes before it. The file name comes from GetLogString, the form under which
  // the cache is searched.
  fixtures::WriteBytes(Path("cache/thumbnails/") + kThumbs.GetLogString().Text() + ".jpg", "jpeg");
  EXPECT_EQ(Thumbnail(kCached, 240), "1 cache|thumbnails/kuid2 100 200 3.jpg");
  EXPECT_EQ(Thumbnail(kThumbs, 240), std::string("1 cache|thumbnails/") + kThumbs.GetLogString().Text() + ".jpg");
  // Still the single request of the first lookup: neither the unknown KUID nor the two cached
  // answers asked again.
  EXPECT_EQ(requests.thumbnails.size(), 1u);

  // A folder below another first component: that component, in lower case, is the archive.
  fixtures::WriteBytes(Path("Extra/loco/config.txt"), Config("<kuid:1234:700>", "Loco", "icon-texture \"i.texture\""));
  fixtures::WriteBytes(Path("Extra/loco/i.texture"), "image");
  {
    KELDatabaseLock lock(true);
    // The configuration has to be on disk by now, since the record is made from it. Asserted,
    // because the thumbnail question below means nothing without the record.
    ASSERT_TRUE(index.ParseAsset(nullptr, "Extra/loco", 1));
  }
  // The first component is split off as the archive, so "Extra/loco/i.texture" becomes "extra" and
  // "loco/i.texture".
  EXPECT_EQ(Thumbnail(KUID(1234, 700, 0), 64), "1 extra|loco/i.texture");
}

TEST_F(AssetFiles, ScriptsDescriptionsAndKinds) {
  // A script name gets the extension ".gs", which replaces one that is there: "trains/loco" gives
  // "trains/loco.gs" and "lib.old" gives "lib.gs". The class is the "scriptclass" tag when
  // present, else the script name as written. Where no script is found both outputs are empty.
  const struct {
    KUID kuid;
    bool found;
    const char* path;
    const char* scriptClass;
  } scripts[] = {
      {kScript, true, "trains/loco.gs", "trains/loco"},
      {kLibrary, true, "lib.gs", "Lib"},
      {kPlain, false, "", ""},
      {KUID(1234, 999, 0), false, "", ""},
  };
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.kuid.GetString().Text());
    Brov::File::Path path;
    Brov::PString scriptClass;
    EXPECT_EQ(KELGetAssetScript(s.kuid, path, scriptClass), s.found);
    EXPECT_STREQ(path.Text(), s.path);
    // Text() may be null when no class was set, and EXPECT_STREQ treats null and "" as different,
    // so null is turned into "" first.
    EXPECT_STREQ(scriptClass.Text() ? scriptClass.Text() : "", s.scriptClass);
  }
  // The file changes without the index being told. The index could still answer "trains/loco" from
  // its cache, which is why another asset is read on the next line.
  fixtures::WriteBytes(Path("local/script/config.txt"), Config("<kuid:1234:507>", "Script", "script \"../../evil\""));
  KELGetAssetConfig(kPlain);  // moves the index's one-entry cache
  {
    Brov::File::Path path;
    Brov::PString scriptClass;
    EXPECT_FALSE(KELGetAssetScript(kScript, path, scriptClass));
  }

  // Description: the record's, else the configuration's, else asked when not installed.
  EXPECT_STREQ(KELGetAssetDescription(kThumbs).Text(), "from the configuration");
  ASSERT_NE(Record(kThumbs), nullptr);
  // Set on the record directly, while the configuration still holds its own text; the next answer
  // shows which of the two goes first.
  Record(kThumbs)->description = "from the record";
  EXPECT_STREQ(KELGetAssetDescription(kThumbs).Text(), "from the record");
  EXPECT_STREQ(KELGetAssetDescription(kPlain).Text(), "");
  // kPlain is installed and has no description. The empty answer is final for it, so nothing is
  // asked of the service.
  EXPECT_TRUE(requests.descriptions.empty());
  {
    KELDatabaseLock lock(true);
    index.CreateAsset(kCached);
  }
  EXPECT_STREQ(KELGetAssetDescription(kCached).Text(), "");
  EXPECT_EQ(requests.descriptions, std::vector<KUID>{kCached});

  EXPECT_TRUE(KELValidateAssetConfig(kPlain));
  fixtures::WriteBytes(Path("local/plain/config.txt"), Config("<kuid:1234:503>", "Plain", "kind unheard-of"));
  // Reading another asset pushes kPlain out of the cache; otherwise the check could judge the
  // configuration from before the rewrite.
  KELGetAssetConfig(kThumbs);
  EXPECT_FALSE(KELValidateAssetConfig(kPlain));  // "kind" is read again: the unknown one counts
  EXPECT_FALSE(KELValidateAssetConfig(KUID(1234, 999, 0)));
}

// The tables of "middle" and "newest" form a chain: 601 replaces 600 and 602 replaces 601. A
// single pass must therefore take 600 straight to 602.
TEST_F(AssetFiles, ObsoleteKUIDsAreReplacedByTheTablesReplacement) {
  KUIDList list;
  for (const KUID& k : {kOldest, kMiddle, kNewest, kPlain}) list.Add(k);
  KELResolveObsoleteKUIDs(list);
  // Replacement happens in place: positions and count stay, and the three entries that become
  // equal are not merged into one.
  ASSERT_EQ(list.Count(), 4u);
  EXPECT_EQ(list[0], kNewest);  // the table holds the last of the chain
  EXPECT_EQ(list[1], kNewest);
  EXPECT_EQ(list[2], kNewest);
  EXPECT_EQ(list[3], kPlain);
}

TEST_F(AssetFiles, CheckAssetAddsUpWhatTheValidationLoaded) {
  KELLoadedMesh first;
  first.polygons = 100;
  first.attachmentPoints = 2;
  first.bones = 3;
  first.animations = 4;
  first.materialTextureCounts = {1, 2};
  // The same texture listed twice in one mesh is counted once, so this mesh adds 10 + 5 = 15
  // bytes. The second mesh counts its own "a" again, which brings the total to 25.
  first.textures = {{"a", 10}, {"a", 10}, {"b", 5}};
  KELLoadedMesh second;
  second.polygons = 250;
  second.attachmentPoints = 1;
  second.animations = 7;
  second.materialTextureCounts = {3};
  second.textures = {{"a", 10}};
  library.meshes = {first, second};

  KELAssetStatistics statistics;
  statistics.polygons = 1;  // added to
  EXPECT_EQ(KELCheckAsset(kPlain, statistics), KELCheckResult::Checked);
  // 1 + 100 + 250: the caller's starting value is kept and added to.
  EXPECT_EQ(statistics.polygons, 351);
  EXPECT_EQ(statistics.meshes, 2);
  EXPECT_EQ(statistics.textureBytes, 25);  // "a" once in each mesh
  // The sum of materialTextureCounts, 1 + 2 + 3. The texture lists have four entries in all, so
  // the number cannot come from them.
  EXPECT_EQ(statistics.textures, 6);
  EXPECT_EQ(statistics.attachmentPoints, 3);
  EXPECT_EQ(statistics.bones, 3);
  EXPECT_EQ(statistics.animations, 7);  // the last mesh's
  ASSERT_EQ(library.validated.size(), 1u);
  // Validation works on an editing copy, not on the files in "local".
  EXPECT_NE(library.validated[0].find("/editing/"), std::string::npos) << library.validated[0];
  EXPECT_EQ(library.liveContainers, 0);
  ASSERT_NE(Record(kPlain), nullptr);
  EXPECT_STREQ(Record(kPlain)->editingPath.Text(), "");  // its own editing copy reverted

  // An asset already open for edit stays so, and its copy is the one checked.
  ASSERT_TRUE(KELOpenAsset(kThumbs, true, nullptr).IsValid());
  ASSERT_NE(Record(kThumbs), nullptr);
  const std::string editing = Record(kThumbs)->editingPath.Text();
  EXPECT_EQ(KELCheckAsset(kThumbs, statistics), KELCheckResult::Checked);
  // The same statistics object goes in again without a reset: 351 + 100 + 250.
  EXPECT_EQ(statistics.polygons, 701);
  ASSERT_NE(Record(kThumbs), nullptr);
  EXPECT_STREQ(Record(kThumbs)->editingPath.Text(), editing.c_str());
  EXPECT_TRUE(Exists(editing + "/config.txt"));

}

// Each way a check cannot read the asset says so, adds nothing and leaves no editing copy.
TEST_F(AssetFiles, CheckAssetThatCannotReadTheAssetSaysWhy) {
  KELLoadedMesh mesh;
  mesh.polygons = 100;
  library.meshes = {mesh};
  const struct {
    const char* name;
    KUID kuid;
    // "before" breaks one condition and "after" mends it, so each row meets its own obstacle and
    // no other.
    std::function<void()> before, after;
    KELCheckResult expected;
  } cases[] = {
      {"unknown", KUID(1234, 999, 0), [] {}, [] {}, KELCheckResult::NotInstalled},
      {"not permitted to edit", kPlain,
       [this] { Record(kPlain)->flags1.Put(AssetIndexRec::PERMIT_EDIT, false); },
       [this] { Record(kPlain)->flags1.Put(AssetIndexRec::PERMIT_EDIT, true); }, KELCheckResult::EditNotPermitted},
      // A file where the editing folder belongs: no folder can be made below it, as on a
      // read-only installation.
      {"editing folder unwritable",
       kPlain,
       [this] {
         std::filesystem::remove_all(Path("editing"));
         fixtures::WriteBytes(Path("editing"), "not a folder");
       },
       [this] {
         std::filesystem::remove(Path("editing"));
         std::filesystem::create_directories(Path("editing"));
       },
       KELCheckResult::NoEditingCopy},
      {"no validation library", kPlain, [] { KELSetValidationLibrary(nullptr); },
       [this] { KELSetValidationLibrary(&library); }, KELCheckResult::NotValidated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    // Fresh for each row, so zeros afterwards mean that the failed check added nothing.
    KELAssetStatistics statistics;
    EXPECT_EQ(KELCheckAsset(c.kuid, statistics), c.expected);
    EXPECT_EQ(statistics.polygons, 0);
    EXPECT_EQ(statistics.meshes, 0);
    // The unknown KUID has no record, hence no editing path to look at.
    if (const AssetIndexRec* record = Record(c.kuid)) {
      EXPECT_STREQ(record->editingPath.Text(), "");
    }
    // Reached even when a check above fails, because EXPECT lets the loop go on. An ASSERT there
    // would leave the broken condition in place for whatever runs next.
    c.after();
  }
  KELAssetStatistics statistics;
  // The same asset passes once everything is mended, so the refusals above came from the
  // conditions and not from the asset.
  EXPECT_EQ(KELCheckAsset(kPlain, statistics), KELCheckResult::Checked);
  EXPECT_EQ(statistics.polygons, 100);
}

TEST(ImageAlpha, VariationInWholePixelsOnly) {
  // Four bytes a pixel with alpha last: the colours change from pixel to pixel while alpha stays
  // 200. In the other array alpha goes from 200 to 201.
  const uint8_t same[] = {1, 2, 3, 200, 4, 5, 6, 200, 7, 8, 9, 200};
  const uint8_t differs[] = {1, 2, 3, 200, 4, 5, 6, 201};
  const struct {
    const uint8_t* pixels;
    // In bytes, not pixels. 7 bytes hold 7 / 4 = 1 whole pixel, so the 201 at the eighth byte is
    // not seen. One pixel has nothing to differ from, and zero or negative lengths answer false.
    int32_t length;
    bool expected;
  } cases[] = {
      {same, 12, false}, {differs, 8, true}, {differs, 7, false},  // the second pixel is not whole
      {differs, 0, false}, {differs, -8, false}, {differs, 4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(KELImageHasAlphaVariation(c.pixels, c.length), c.expected) << c.length;
}

}  // namespace
