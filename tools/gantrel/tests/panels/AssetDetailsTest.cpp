// The asset details panel's decisions over a recording view, a fake main list and a fake
// database; and the database side over the process's asset index.
#include "GantrelTestEnv.h"
#include "Wait.h"
#include "ProcessIndexTestSupport.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "lists/CategoryKeyword.h"
#include "panels/AppAssetDetailsHost.h"
#include "panels/AssetDetails.h"
#include "panels/KELAssetDetailsDatabase.h"
#include "search/KELVocabulary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NetworkSettings.h"
#include "search/KELAssetAttributes.h"
#include "text/URI.h"

namespace {

using namespace gantrel::details;
using gantrel::AssetDetails;
using gantrel::AssetDetailsDatabase;
using gantrel::AssetDetailsRow;
using gantrel::DetailsTool;
using gantrel::Rect;

// Runs the asset details panel's logic without a window, list or index: AssetDetails is given a
// recording view, a fake main list and a fake database, and the tests check what reached them. A
// test selects rows, calls a panel handler, then reads the view's maps keyed by control id, the
// refreshed rows and the recorded writes. Typing or ticking is played by changing the view's
// fields before the handler is called, since the panel reads them back from there. Later tests put
// the program's own host and database in place of the fakes, over the process's settings and asset
// index.
struct FakeView : gantrel::AssetDetailsView {
  std::map<int, bool> enabled, shown, readOnly;
  std::map<int, std::string> texts, pictures;
  std::vector<KUID> thumbnails;
  // Outside the range of star ratings, so an expected rating can't match before the panel or a
  // test has set one.
  int rating = -7;
  bool license = false;
  // No row has this KUID, so a match with the shown asset proves that the panel called
  // SetStatusAsset.
  KUID statusAsset = KUID(-5, -5, 0);
  std::vector<DetailsTool> tools;
  // Counts builds, because two assets can give equal tools and comparing the lists would then not
  // reveal a rebuild.
  int toolBuilds = 0;

  void EnableControl(int id, bool e) override { enabled[id] = e; }
  void ShowControl(int id, bool s) override { shown[id] = s; }
  void SetText(int id, const std::string& t) override { texts[id] = t; }
  // Returns what the panel last set or what a test typed into the map. An id never set reads as
  // empty and, with find, adds no entry.
  std::string GetText(int id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetReadOnly(int id, bool r) override { readOnly[id] = r; }
  void LoadPicture(int id, const std::string& path) override { pictures[id] = path; }
  void RenderThumbnail(const KUID& kuid) override { thumbnails.push_back(kuid); }
  void SetRating(int stars) override { rating = stars; }
  int GetRating() const override { return rating; }
  bool IsLicenseChecked() const override { return license; }
  void SetStatusAsset(const KUID& asset) override { statusAsset = asset; }
  // Just the three controls that tooltips are laid over have a place here; other ids get a default
  // rectangle. The status strip spans x 10 to 200 and y 100 to 120, which the expected tool
  // rectangles build on.
  Rect ControlRect(int id) const override {
    if (id == kStatusIcons) return Rect{10, 100, 200, 120};
    if (id == kCategory) return Rect::FromSize(10, 60, 32, 32);
    if (id == kLocation) return Rect::FromSize(60, 60, 32, 32);
    return Rect{};
  }
  void SetTools(const std::vector<DetailsTool>& t) override {
    tools = t;
    ++toolBuilds;
  }
};

// A row number is an index into rows, while selected holds row numbers on their own. Nothing keeps
// the two in step: a test that moves or removes rows must also decide what the selection becomes,
// just as the panel may see a list in between two states.
struct FakeHost : gantrel::AssetDetailsHost {
  std::vector<AssetDetailsRow> rows;
  std::set<int> selected;
  int mark = -1;
  std::vector<int> refreshed;
  std::vector<std::string> sounds, opened;

  // A row outside the list returns false and leaves out untouched. The negative check comes first,
  // so -1, the panel's "no row", is never converted to a huge index.
  bool ReadRow(int row, AssetDetailsRow& out) override {
    if (row < 0 || row >= int(rows.size())) return false;
    out = rows[size_t(row)];
    return true;
  }
  bool RowKUID(int row, KUID& kuid) override {
    if (row < 0 || row >= int(rows.size())) return false;
    kuid = rows[size_t(row)].kuid;
    return true;
  }
  // Finds where an asset stands now, which is how a row can be recovered after sorting; -1 means
  // it has left the list.
  int RowOfAsset(const KUID& kuid) override {
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row].kuid == kuid) return int(row);
    return -1;
  }
  // Both directions exclude the row itself, and the set's ordering gives the nearest neighbour.
  // With {0, 2, 4} and row 2, lower_bound lands on 2 and stepping back gives 0, while upper_bound
  // gives 4. At either end the answer is -1.
  int NextSelectedRow(int row, bool above) override {
    if (above) {
      auto it = selected.lower_bound(row);
      return it == selected.begin() ? -1 : *--it;
    }
    auto it = selected.upper_bound(row);
    return it == selected.end() ? -1 : *it;
  }
  int SelectionMark() override { return mark; }
  // Zero-based rank within the selection: row 4 in {0, 2, 4} is at position 2. The row must be
  // selected, because for one that isn't, find gives the end and the result is the selection's
  // size.
  int SelectedPosition(int row) override { return int(std::distance(selected.begin(), selected.find(row))); }
  void RefreshItem(int row) override { refreshed.push_back(row); }
  void PlaySoundEvent(const char* name) override { sounds.push_back(name); }
  // The prefix shows in an expected text both that the host was asked and exactly which keyword it
  // was given.
  std::string KindText(const std::string& code) override { return "kind:" + code; }
  int StatusIconWidth() override { return 16; }
  std::string CommunityHost() override { return "community.example"; }
  void OpenURL(const std::string& url) override { opened.push_back(url); }
  std::string LoadText(uint32_t id) override { return gantrel::LoadString(id); }
};

// The maps are keyed by content id alone, which is enough while the test rows share one user id.
// Writes are only recorded and never reach the maps that the reads use, so a written name or
// description can't be read back from here.
struct FakeDatabase : AssetDetailsDatabase {
  std::map<int32_t, std::string> descriptions, names;
  std::map<int32_t, int> ratings;
  std::map<int32_t, License> licenses;
  std::string licenseText = "You may use this.";
  bool missing = false, broken = false, brokenDependency = false;
  std::vector<std::pair<KUID, std::string>> nameWrites, descriptionWrites;
  std::vector<std::pair<KUID, int>> ratingWrites;

  bool ReadSummary(const KUID&, KELAssetInfo&) override { return true; }
  std::string AuthorName(int32_t id) override { return "author" + std::to_string(id); }
  std::string Description(const KUID& k) override { return descriptions[k.contentid]; }
  // 255 stands for no rating. The count check comes first because the map's operator[] would
  // insert a 0 for an unrated asset.
  int LocalRating(const KUID& k) override { return ratings.count(k.contentid) ? ratings[k.contentid] : 255; }
  // An asset without an entry counts as read. The text is filled for kRead alone; with the other
  // answers the caller's string stays as it was, so the panel has to go by the returned value.
  License ReadLicense(const KUID& k, std::string& text) override {
    License l = licenses.count(k.contentid) ? licenses[k.contentid] : License::kRead;
    if (l == License::kRead) text = licenseText;
    return l;
  }
  // These three answers hold for whichever asset is asked about, so a case can turn several faults
  // on together and see which one the tooltip names.
  bool HasMissingDependencies(const KUID&) override { return missing; }
  bool IsBroken(const KUID&) override { return broken; }
  bool HasBrokenDependency(const KUID&) override { return brokenDependency; }
  void SetDisplayName(const KUID& k, const std::string& n) override { nameWrites.push_back({k, n}); }
  void SetDescription(const KUID& k, const std::string& t) override { descriptionWrites.push_back({k, t}); }
  void SetLocalRating(const KUID& k, uint8_t r) override { ratingWrites.push_back({k, r}); }
};

// `classText` as the index gives it; the class list beside it is no keyword.
AssetDetailsRow Row(int content, const char* name, uint8_t status = KELAssetInfo::STATUS_INSTALLED,
                    uint8_t recordFlags = 0x02, const char* classText = "Building") {
  AssetDetailsRow row;
  // User id 500 is common to the rows made here, so the content number is what tells them apart
  // and what the fake database looks up.
  row.kuid = KUID(500, content, 0);
  row.info.name = name;
  row.info.region = "North";
  row.info.status = status;
  row.info.recordFlags = recordFlags;
  row.info.categoryClass = "BD;RRD";
  row.info.classText = classText;
  row.info.authorId = 500;
  row.info.valid = true;
  row.sizeText = "1.00 KB";
  return row;
}

// The panel is built from the view, host and db declared above it, so these must stay declared
// first: members are constructed in order and destroyed in reverse. The panel starts without a
// row, and handlers called before Select have no asset to act on.
struct AssetDetailsFixture : ::testing::Test {
  FakeView view;
  FakeHost host;
  FakeDatabase db;
  AssetDetails details{view, host, db};

  void SetUp() override {
    // Asset i stands at row i, so content number and row number agree until a test moves the rows.
    // Only assets 1 and 3 get a description; the others read as empty.
    for (int i = 0; i < 5; ++i) host.rows.push_back(Row(i, ("asset " + std::to_string(i)).c_str()));
    db.descriptions[1] = "the first description";
    db.descriptions[3] = "the third description";
  }
  // The panel's selection: rows, with `shown` the one at position `pos`.
  void Select(std::set<int> rows, int pos) {
    // The host doesn't tell the panel about its selection, so both sides are set here. Unlike
    // TakeSelection, which starts at the first selected row, this can show one at a later
    // position.
    host.selected = rows;
    details.selectionCount = int(rows.size());
    details.selectionPos = pos;
    auto it = rows.begin();
    // The position must be below the number of rows, as advancing past the end is undefined.
    // Select({1, 2, 3}, 1) makes row 2 current; the row has to be set before ShowAsset, which
    // without an argument shows the current one.
    std::advance(it, pos);
    details.SetCurrentRow(*it);
    details.ShowAsset();
  }
};

TEST_F(AssetDetailsFixture, SelectionLineAndArrows) {
  // The position counts from 0 and the line from 1, so position 1 of 3 reads "Item 2 of 3
  // Selected". Previous needs a position above 0, and Next one below the last.
  struct Case {
    int count, pos;
    bool previous, next;
    const char* line;
  } cases[] = {
      {1, 0, false, false, "Item 1 of 1 Selected"},
      {3, 1, true, true, "Item 2 of 3 Selected"},
      {3, 0, false, true, "Item 1 of 3 Selected"},
      {3, 2, true, false, "Item 3 of 3 Selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::set<int> rows;
    for (int i = 0; i < c.count; ++i) rows.insert(i + 1);
    Select(rows, c.pos);
    EXPECT_EQ(view.enabled[kPrevious], c.previous);
    EXPECT_EQ(view.enabled[kNext], c.next);
    EXPECT_EQ(view.texts[kSelectionLine], c.line);
  }
  // A row handed in directly belongs to no selection: the line empties and both arrows go off,
  // although the panel still holds the count of 3 from the last case.
  AssetDetailsRow given = Row(9, "given");
  details.ShowAsset(&given);
  EXPECT_EQ(view.texts[kSelectionLine], "");
  EXPECT_FALSE(view.enabled[kPrevious]);
  EXPECT_FALSE(view.enabled[kNext]);
  EXPECT_EQ(view.texts[kName], "given");
}

TEST_F(AssetDetailsFixture, ShowsAnAssetAndEmptiesWithoutOne) {
  db.ratings[1] = 4;
  Select({1}, 0);
  EXPECT_EQ(view.texts[kName], "asset 1");
  EXPECT_EQ(view.texts[kAuthor], "author500");
  EXPECT_EQ(view.texts[kSize], "1.00 KB");
  EXPECT_EQ(view.texts[kRegion], "North");
  EXPECT_EQ(view.texts[kKuid], "<kuid:500:1>");
  EXPECT_EQ(view.texts[kDescription], "the first description");
  EXPECT_FALSE(view.readOnly[kDescription]);
  EXPECT_EQ(view.rating, 4);
  EXPECT_EQ(view.thumbnails.back(), KUID(500, 1, 0));
  // The file name is the row's class text "Building" in lower case, not anything from its class
  // list "BD;RRD".
  EXPECT_EQ(view.pictures[kCategory], "zaldata/categories/building.bmp");
  EXPECT_TRUE(view.shown[kName]);
  EXPECT_TRUE(view.shown[kFirstLabel]);
  EXPECT_FALSE(view.shown[kNoSelection]);

  // A rating of 255 (none) shows no stars.
  db.ratings[1] = 255;
  // Showing the same row again reads the database afresh, so the changed rating appears without a
  // change of row.
  details.ShowAsset();
  EXPECT_EQ(view.rating, 0);

  // With no current row the panel must blank its texts and pictures as well as hide the controls,
  // so nothing of asset 1 is left behind.
  details.SetCurrentRow(-1);
  details.ShowAsset();
  for (int id : {kName, kAuthor, kSize, kRegion, kKuid, kDescription}) EXPECT_EQ(view.texts[id], "") << id;
  EXPECT_EQ(view.pictures[kLocation], "");
  EXPECT_EQ(view.pictures[kCategory], "");
  for (int id : {kRating, kDescription, kViewLicense, kStatusIcons, kName, kKuid, kThumbnail, kKuidLabel,
                 kDescriptionLabel, kLocation, kCategory, kViewProfile, 1100, 1104, 1108})
    EXPECT_FALSE(view.shown[id]) << id;
  EXPECT_TRUE(view.shown[kNoSelection]);
}

// The selection line never stands beside "There are no selected items.": it goes with the
// asset when the selection empties or its row leaves the list (a delete).
TEST_F(AssetDetailsFixture, TheSelectionLineGoesWhenNoAssetIsShown) {
  // In the second case the list still reports row 4 as selected although only rows 0 to 3 remain.
  // ReadRow then fails, and the panel must treat that like an empty selection despite the count of
  // 1.
  const struct {
    const char* what;
    bool rowDeleted;
    int count, firstRow;
  } cases[] = {
      {"selection emptied", false, 0, -1},
      {"selected row deleted, selection not yet told", true, 1, 4},
      {"selected row deleted, the list reselects nothing", true, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.rows.clear();
    for (int i = 0; i < 5; ++i) host.rows.push_back(Row(i, ("asset " + std::to_string(i)).c_str()));
    Select({4}, 0);
    // Makes sure the line was there beforehand, so that finding it empty below is the work of
    // TakeSelection.
    ASSERT_EQ(view.texts[kSelectionLine], "Item 1 of 1 Selected");
    // Row 4 is the last one, so removing it shifts no other row.
    if (c.rowDeleted) host.rows.pop_back();
    details.TakeSelection(c.count, c.firstRow);
    EXPECT_EQ(view.texts[kSelectionLine], "");
    EXPECT_TRUE(view.shown[kNoSelection]);
    EXPECT_FALSE(view.shown[kName]);
    EXPECT_FALSE(view.enabled[kPrevious]);
    EXPECT_FALSE(view.enabled[kNext]);
  }
}

TEST(AssetDetailsPictures, LocationAndCategory) {
  using S = KELAssetInfo;
  // Without flag 0x02 the picture is uninstalled.bmp whatever the status says. With it, an asset
  // that isn't installed gets haulmark.bmp, a built-in one local.bmp and another installed one
  // localcustom.bmp.
  struct Case {
    uint8_t status, flags;
    const char* picture;
  } cases[] = {
      {0, 0x02, "zaldata/status/haulmark.bmp"},
      {S::STATUS_INSTALLED | S::STATUS_BUILT_IN, 0x02, "zaldata/status/local.bmp"},
      {S::STATUS_INSTALLED, 0x02, "zaldata/status/localcustom.bmp"},
      {S::STATUS_INSTALLED, 0x00, "zaldata/status/uninstalled.bmp"},
      {0, 0x00, "zaldata/status/uninstalled.bmp"},
  };
  for (const Case& c : cases) {
    KELAssetInfo info;
    info.status = c.status;
    info.recordFlags = c.flags;
    EXPECT_EQ(AssetDetails::LocationPicture(info), c.picture);
  }
  EXPECT_EQ(AssetDetails::CategoryPicture("train"), "zaldata/categories/train.bmp");
  // The keyword becomes part of a file path, so an empty one, a dot name or one holding a
  // separator or colon gives no picture at all.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "c:x"})
    EXPECT_EQ(AssetDetails::CategoryPicture(bad), "") << bad;
}

TEST_F(AssetDetailsFixture, ToolsOverTheStatusCellsAndPictures) {
  using S = KELAssetInfo;
  // One text is chosen where several conditions hold. Missing dependencies come before a fault of
  // the asset itself, and that before a faulty dependency; flag 0x04 gives "Cloned" even when 0x08
  // is set too. The location text is finer than the picture: status 0 with flag 0x02 is "Unknown
  // Location", and "Haulmark" needs the download service bit.
  struct Case {
    const char* what;
    uint8_t status, edit, flags;
    bool missing, broken, brokenDependency;
    std::vector<std::string> texts;  // archive, modified, update, edit, clone, fault, location
  } cases[] = {
      {"plain", 0, 0, 0x02, false, false, false,
       {"Not Archived", "Original", "Update available", "Readonly", "Not a clone", "Not faulty", "Unknown Location"}},
      {"all set", uint8_t(S::STATUS_IN_USER_ARCHIVE | S::STATUS_LOCAL_COPY | S::STATUS_CURRENT_VERSION |
                          S::STATUS_INSTALLED | S::STATUS_BUILT_IN),
       S::EDIT_OPEN, 0x02 | 0x04 | 0x08, true, true, true,
       {"Archived", "Modified", "No update available", "Open for edit", "Cloned", "Missing dependencies", "Built-in"}},
      {"reskin, faulty", S::STATUS_INSTALLED, 0, 0x02 | 0x08, false, true, true,
       {"Not Archived", "Original", "Update available", "Readonly", "Tintry Reskin", "Faulty", "Local"}},
      {"faulty dependency, on the service", S::STATUS_ON_DOWNLOAD_SERVICE, 0, 0x02, false, false, true,
       {"Not Archived", "Original", "Update available", "Readonly", "Not a clone", "Faulty dependencies", "Haulmark"}},
      {"disabled", S::STATUS_INSTALLED, 0, 0x00, false, false, false,
       {"Not Archived", "Original", "Update available", "Readonly", "Not a clone", "Not faulty", "Disabled"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AssetDetailsRow row = Row(1, "x", c.status, c.flags, "TrackObjects");
    row.info.editStatus = c.edit;
    db.missing = c.missing;
    db.broken = c.broken;
    db.brokenDependency = c.brokenDependency;
    auto tools = AssetDetails::MakeTools(&row, 16, Rect{10, 100, 200, 120}, Rect::FromSize(10, 60, 32, 32),
                                         Rect::FromSize(60, 60, 32, 32), host, db);
    // Six status cells, then category and location. The assertion stops the test here on another
    // size, since the loops below index the list directly.
    ASSERT_EQ(tools.size(), 8u);
    const uint32_t ids[] = {225, 210, 212, 214, 216, 218, 376, 377};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(tools[i].id, ids[i]);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(tools[i].text, c.texts[i]) << i;
      // Each cell is one 16 pixel icon wide and starts 18 pixels after the one before, leaving a
      // gap of 2. Cell 2 therefore runs from 10 + 36 = 46 to 26 + 36 = 62, over the full height of
      // the strip.
      EXPECT_EQ(tools[i].rect, (Rect{10 + int(i) * 18, 100, 26 + int(i) * 18, 120})) << i;
    }
    EXPECT_EQ(tools[6].text, "kind:trackobjects");
    EXPECT_EQ(tools[6].rect, Rect::FromSize(10, 60, 32, 32));
    EXPECT_EQ(tools[7].text, c.texts[6]);
    EXPECT_EQ(tools[7].rect, Rect::FromSize(60, 60, 32, 32));
  }
  EXPECT_TRUE(AssetDetails::MakeTools(nullptr, 16, {}, {}, {}, host, db).empty());

  // Shown assets build the tools once; a change of row rebuilds them.
  Select({1, 2}, 0);
  EXPECT_TRUE(details.HasTools());
  ASSERT_EQ(view.tools.size(), 8u);
  EXPECT_EQ(view.statusAsset, KUID(500, 1, 0));
  // Only growth is checked afterwards, so the panel is free to build more than once while it
  // changes rows.
  int builds = view.toolBuilds;
  details.OnNext();
  EXPECT_GT(view.toolBuilds, builds);
  EXPECT_EQ(view.statusAsset, KUID(500, 2, 0));
  // Releasing must also reach the view, which would otherwise keep tooltips for an asset that the
  // panel has let go of.
  details.ReleaseTools();
  EXPECT_TRUE(view.tools.empty());
}

TEST_F(AssetDetailsFixture, DescriptionAndLicence) {
  Select({1, 3}, 0);
  EXPECT_EQ(view.texts[kDescription], "the first description");
  // Text being typed is never overwritten by the timer; an empty edit is filled later.
  view.texts[kDescription] = "typing";
  details.RefreshDescription();
  EXPECT_EQ(view.texts[kDescription], "typing");
  view.texts[kDescription] = "";
  db.descriptions[1] = "arrived later";
  details.RefreshDescription();
  EXPECT_EQ(view.texts[kDescription], "arrived later");
  // Another asset starts from an empty edit.
  view.texts[kDescription] = "typing";
  details.OnNext();
  EXPECT_EQ(view.texts[kDescription], "the third description");

  // The box is ticked before the handler runs, because the panel asks the view which of the two
  // texts to show.
  view.license = true;
  details.OnViewLicense();
  EXPECT_EQ(view.texts[kDescription], "You may use this.");
  EXPECT_TRUE(view.readOnly[kDescription]);
  // Without a configuration file nothing changes; an invalid asset shows nothing.
  db.licenses[3] = AssetDetailsDatabase::License::kNoConfigFile;
  // In licence mode a refresh isn't held back by text already in the edit: kNoConfigFile keeps it,
  // but kInvalidAsset clears it. The entries are for asset 3, which OnNext made current.
  details.RefreshDescription();
  EXPECT_EQ(view.texts[kDescription], "You may use this.");
  db.licenses[3] = AssetDetailsDatabase::License::kInvalidAsset;
  details.RefreshDescription();
  EXPECT_EQ(view.texts[kDescription], "");
  EXPECT_TRUE(view.readOnly[kDescription]);
  // The description is not written while the licence is shown.
  details.OnDescriptionChanged();
  EXPECT_TRUE(db.descriptionWrites.empty());

  view.license = false;
  // Unticking must replace the licence text with the description and make the edit writable again,
  // or the user would be left with a locked field.
  details.OnViewLicense();
  EXPECT_EQ(view.texts[kDescription], "the third description");
  EXPECT_FALSE(view.readOnly[kDescription]);
}

TEST_F(AssetDetailsFixture, WritesBackOnFocusLossAndRating) {
  // Nothing is selected yet, so the handlers must write and refresh nothing. The rating handler
  // returns 1 here too, as it does for the ratings below.
  details.OnNameChanged();
  details.OnDescriptionChanged();
  EXPECT_EQ(details.OnRatingChanged(), 1);
  EXPECT_TRUE(db.nameWrites.empty());
  EXPECT_TRUE(db.descriptionWrites.empty());
  EXPECT_TRUE(db.ratingWrites.empty());
  EXPECT_TRUE(host.refreshed.empty());

  Select({2}, 0);
  // The name is written even when unchanged, and texts pass unchanged.
  details.OnNameChanged();
  // The letter d is written as \x64 because a hex escape takes every hex digit that follows, and a
  // plain d after \xB3 would be swallowed by it.
  view.texts[kName] = "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x9D\xB1\xE4\xBA\xAC";
  details.OnNameChanged();
  ASSERT_EQ(db.nameWrites.size(), 2u);
  EXPECT_EQ(db.nameWrites[0].second, "asset 2");
  EXPECT_EQ(db.nameWrites[1].second, view.texts[kName]);
  details.OnDescriptionChanged();
  ASSERT_EQ(db.descriptionWrites.size(), 1u);
  EXPECT_EQ(db.descriptionWrites[0].first, KUID(500, 2, 0));

  view.rating = 3;
  EXPECT_EQ(details.OnRatingChanged(), 1);
  view.rating = 0;
  EXPECT_EQ(details.OnRatingChanged(), 1);
  view.rating = 9;
  EXPECT_EQ(details.OnRatingChanged(), 1);
  // 3 and 0 are written, 0 being a proper value, while 9 is beyond five stars and is dropped. The
  // row is refreshed even then: two name, one description and three rating changes make the six
  // refreshes.
  EXPECT_EQ(db.ratingWrites, (std::vector<std::pair<KUID, int>>{{KUID(500, 2, 0), 3}, {KUID(500, 2, 0), 0}}));
  EXPECT_EQ(host.refreshed, (std::vector<int>{2, 2, 2, 2, 2, 2}));
}

// The main list is sorted while the panel shows an asset (its rows move, the selection with
// them, and the panel is not told): what the user then changes in the panel goes to the asset
// shown, and the arrows step from where it now stands.
TEST_F(AssetDetailsFixture, EditsAndStepsFollowTheAssetShownWhenTheRowsMove) {
  Select({1, 3}, 0);
  ASSERT_EQ(view.texts[kName], "asset 1");
  // Reversing five rows sends row i to 4 - i. The selected row numbers {1, 3} come out the same
  // while the assets under them swap, so a panel that trusted its remembered row 1 would write to
  // asset 3.
  std::reverse(host.rows.begin(), host.rows.end());  // asset 1 now at row 3, asset 3 at row 1
  host.selected = {1, 3};
  view.texts[kName] = "renamed";
  details.OnNameChanged();
  details.OnDescriptionChanged();
  view.rating = 2;
  details.OnRatingChanged();
  const KUID shown(500, 1, 0);
  EXPECT_EQ(db.nameWrites, (std::vector<std::pair<KUID, std::string>>{{shown, "renamed"}}));
  EXPECT_EQ(db.descriptionWrites, (std::vector<std::pair<KUID, std::string>>{{shown, "the first description"}}));
  EXPECT_EQ(db.ratingWrites, (std::vector<std::pair<KUID, int>>{{shown, 2}}));
  EXPECT_EQ(host.refreshed, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(details.GetCurrentRow(), 3);
  EXPECT_EQ(view.statusAsset, shown);
  // Asset 1 is the last of the selection now: Next stays, Previous shows asset 3.
  details.OnNext();
  // Row 3 has no selected row below it, so the panel stays; going by the old row 1 it would have
  // stepped to row 3.
  EXPECT_EQ(details.GetCurrentRow(), 3);
  details.OnPrevious();
  EXPECT_EQ(details.GetCurrentRow(), 1);
  EXPECT_EQ(details.selectionPos, 0);
  EXPECT_EQ(view.texts[kName], "asset 3");
  EXPECT_EQ(view.statusAsset, KUID(500, 3, 0));
}

TEST_F(AssetDetailsFixture, StepsThroughTheSelectionInRowOrder) {
  // The gaps between the rows show that stepping goes from one selected row to the next and not
  // simply to the neighbouring row.
  Select({0, 2, 4}, 0);
  details.OnNext();
  EXPECT_EQ(details.GetCurrentRow(), 2);
  EXPECT_EQ(details.selectionPos, 1);
  EXPECT_EQ(view.texts[kSelectionLine], "Item 2 of 3 Selected");
  EXPECT_EQ(view.texts[kName], "asset 2");
  details.OnNext();
  EXPECT_EQ(details.GetCurrentRow(), 4);
  EXPECT_FALSE(view.enabled[kNext]);
  details.OnPrevious();
  details.OnPrevious();
  EXPECT_EQ(details.GetCurrentRow(), 0);
  EXPECT_EQ(details.selectionPos, 0);
  // One sound for each of the four steps so far, two forward and two back.
  EXPECT_EQ(host.sounds, (std::vector<std::string>(4, "Action Click")));
  // Nothing before the first selected row: the panel stays.
  details.OnPrevious();
  EXPECT_EQ(details.GetCurrentRow(), 0);
  EXPECT_EQ(details.selectionPos, 0);

  // The mark names a row, and the panel has to work out its position itself: row 4 is third in {0,
  // 2, 4}, hence position 2.
  host.mark = 4;
  details.ShowSelectionMark();
  EXPECT_EQ(details.GetCurrentRow(), 4);
  EXPECT_EQ(details.selectionPos, 2);
  EXPECT_EQ(view.texts[kName], "asset 4");

  // A new selection of the list: its first row, at position 0; none empties the panel.
  host.selected = {1, 3};
  details.TakeSelection(2, 1);
  EXPECT_EQ(details.selectionCount, 2);
  EXPECT_EQ(details.selectionPos, 0);
  EXPECT_EQ(details.GetCurrentRow(), 1);
  EXPECT_EQ(view.statusAsset, KUID(500, 1, 0));
  EXPECT_EQ(view.texts[kSelectionLine], "Item 1 of 2 Selected");
  EXPECT_EQ(view.texts[kName], "asset 1");

  // A refreshed asset is read again only when it is the one shown (any version).
  host.rows[1].info.name = "renamed";
  // Row 1 already holds the new name, so a panel that reread its row on any refresh would show it
  // too early. The second call carries version 4 while version 0 is shown, and still counts as the
  // same asset.
  details.RefreshAsset(KUID(500, 3, 0));
  EXPECT_EQ(view.texts[kName], "asset 1");
  details.RefreshAsset(KUID(500, 1, 4));
  EXPECT_EQ(view.texts[kName], "renamed");

  host.selected.clear();
  details.TakeSelection(0, -1);
  EXPECT_EQ(details.GetCurrentRow(), -1);
  EXPECT_EQ(view.texts[kName], "");
  EXPECT_TRUE(view.shown[kNoSelection]);
}

TEST_F(AssetDetailsFixture, ProfileAddressEncodesTheName) {
  Select({1}, 0);
  // The address uses the author's name as it stands in the view, here with characters that have a
  // meaning of their own in a URL.
  view.texts[kAuthor] = "A&B #1/x y";
  details.OnViewProfile();
  ASSERT_EQ(host.opened.size(), 1u);
  const std::string prefix = "https://community.example/skyrow/view_profile.php?ViewingName=";
  const std::string& url = host.opened[0];
  ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
  std::string value = url.substr(prefix.size());
  // A raw & or # would end the value early, so none of these may remain. Decoding below then
  // proves that nothing was lost on the way.
  EXPECT_EQ(value.find_first_of("&#/ ?="), std::string::npos) << value;
  Brov::String decoded = URIUnescape(value.c_str());
  EXPECT_STREQ(decoded.Text(), "A&B #1/x y");
}

// The program's part of the host, with a main list that has no rows.
struct ProgramHost : gantrel::AppAssetDetailsHost {
  using AppAssetDetailsHost::AppAssetDetailsHost;
  // The list questions are answered as an empty list would, with false or -1, which leaves the
  // inherited parts under test.
  bool ReadRow(int, AssetDetailsRow&) override { return false; }
  bool RowKUID(int, KUID&) override { return false; }
  int RowOfAsset(const KUID&) override { return -1; }
  int NextSelectedRow(int, bool) override { return -1; }
  int SelectionMark() override { return -1; }
  int SelectedPosition(int) override { return -1; }
  void RefreshItem(int) override {}
  int StatusIconWidth() override { return 16; }
};

// The profile page goes to the configured community host, handed as one argument to the
// desktop opener of the launch settings (a stand-in program that records what it got).
struct AppAssetDetailsHostTest : gantrel_test::GantrelEnv {};

TEST_F(AppAssetDetailsHostTest, ProfileThroughTheSettingsAndTheOpener) {
  namespace fs = std::filesystem;
  const fs::path record = root_ / "record.txt";
  // Program and argument are quoted separately, so a path with spaces in either still arrives as
  // one piece.
  gantrel::AppProfile::WriteString("Settings\\Launch", "Opener",
                                   std::string("\"") + GANTREL_PROGRAM_STANDIN + "\" \"--record=" + record.string() + "\"");
  gantrel::CGantrelApp app;
  ProgramHost host(app);
  // The network settings are shared by the whole process, so they are saved here and put back once
  // the address has been built and opened.
  const NetworkSettings saved = GetNetworkSettings();
  NetworkSettings settings = saved;
  settings.communityProductionHost = "community.invalid:8443";
  SetNetworkSettings(settings);
  host.OpenURL(AssetDetails::ProfileAddress(host.CommunityHost(), "Jo Bloggs"));
  SetNetworkSettings(saved);
  // The opener is a separate program, so the record may not exist yet when OpenURL returns.
  testsupport::WaitUntil([&] { return fs::exists(record); }, testsupport::kPatience, std::chrono::milliseconds(10));
  std::istringstream lines(gantrel_test::ReadFile(record));
  std::string first;
  std::getline(lines, first);
  // The name is percent-encoded throughout, plain letters included: J is %4A, o is %6F and the
  // space %20. The host keeps its port.
  EXPECT_EQ(first, "arg=https://community.invalid:8443/skyrow/view_profile.php?ViewingName=%4A%6F%20%42%6C%6F%67%67%73");

  std::vector<std::string> opened;
  // With an opener function set, the address goes to it and no program is started.
  host.SetURLOpener([&](const std::string& url) { opened.push_back(url); });
  host.OpenURL("https://example.invalid/");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/"});
  EXPECT_EQ(host.KindText("building"), "Buildings");
  EXPECT_EQ(host.KindText("nothing"), "");
  EXPECT_EQ(host.LoadText(153), "Item %d of %d Selected");
}

// The database side: names, descriptions and ratings reach the process's asset index as the
// UTF-8 the edits hold, and licences come from the asset's configuration file.
struct KELDetailsDatabaseTest : ResourceTest::ProcessIndexTest {};

TEST_F(KELDetailsDatabaseTest, WritesReachTheIndexUnchanged) {
  const KUID kuid(77, 1, 0);
  Add(kuid, "old name");
  gantrel::KELAssetDetailsDatabase db;
  const std::string name = "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x9D\xB1\xE4\xBA\xAC";  // Łódź 東京
  db.SetDisplayName(kuid, name);
  EXPECT_EQ(std::string(KELGetAssetDisplayName(kuid).Text()), name);
  db.SetLocalRating(kuid, 4);
  EXPECT_EQ(db.LocalRating(kuid), 4);
  db.SetLocalRating(kuid, 6);  // above 5: ignored
  EXPECT_EQ(db.LocalRating(kuid), 4);
  KELAssetInfo info;
  EXPECT_TRUE(db.ReadSummary(kuid, info));
  EXPECT_EQ(std::string(info.name.Text()), name);
  // An asset that was never added has no summary, and its licence below is reported as an invalid
  // asset, not as a missing file.
  EXPECT_FALSE(db.ReadSummary(KUID(77, 2, 0), info));
  std::string text;
  EXPECT_EQ(db.ReadLicense(KUID(77, 2, 0), text), AssetDetailsDatabase::License::kInvalidAsset);
}

// The category tooltip and picture of an asset come from its class text, whatever its class
// list holds; every class text has its picture among the program's data.
TEST_F(KELDetailsDatabaseTest, KindTextAndPictureOfIndexedAssets) {
  struct Case {
    const char* classList;
    const char* kind;
  } cases[] = {
      {"BD;RRD", "Buildings"},
      {"TR;TV;LOC;DIES", "Train"},
      {"TO;SIG", "Track Objects"},
      {"TX;ENV;GRND", "Textures (Environment)"},
      {"?", "Miscellaneous"},
  };
  gantrel::KELAssetDetailsDatabase db;
  gantrel::CGantrelApp app;
  ProgramHost host(app);
  // Reports no faults for any asset, so the tools can be made without the index being asked about
  // dependencies; the kind text still comes from the program's host.
  FakeDatabase noFaults;
  int content = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classList);
    AssetDetailsRow row;
    // A new content number for each case keeps one case's index entry from standing in for
    // another's.
    row.kuid = KUID(78, content++, 0);
    Add(row.kuid, "an asset", ResourceTest::kLocalCopy, c.classList);
    ASSERT_TRUE(db.ReadSummary(row.kuid, row.info));
    auto tools = AssetDetails::MakeTools(&row, 16, {}, {}, {}, host, noFaults);
    ASSERT_EQ(tools.size(), 8u);
    EXPECT_EQ(tools[6].text, c.kind);
  }
  // Checks the data against the table itself, so a class text added later without a picture fails
  // here. Rows with an empty text are passed over.
  for (const KELClassTextRow& r : gKELClassTextTable) {
    if (!r.text[0]) continue;
    KELAssetInfo info;
    info.classText = r.text;
    const std::string picture = AssetDetails::CategoryPicture(gantrel::CategoryKeyword(info));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(GANTREL_DATA_DIR) + "/" + picture)) << picture;
  }
}

TEST(KELDetailsDatabaseFiles, LicenceFromTheConfigurationFile) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running side by side out of each other's directory, and
  // the removal below clears what an earlier run with the same id may have left.
  fs::path dir = fs::temp_directory_path() / ("gantrel-licence-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string path = dir.string(), text;
  // Text files without a byte-order mark are in the 8-bit code page; tags read as UTF-8.
  std::ofstream(dir / "config.txt") << "kuid <kuid:77:1>\nlicense \"Free for all \xE9\"\n";
  ASSERT_TRUE(gantrel::CGantrelApp::FindConfigFile(nullptr, path));
  ASSERT_TRUE(gantrel::KELAssetDetailsDatabase::ReadLicenseFile(nullptr, path, text));
  // The single byte E9 in the file is é, which takes the two bytes C3 A9 in UTF-8.
  EXPECT_EQ(text, "Free for all \xC3\xA9");
  std::ofstream(dir / "config.txt") << "kuid <kuid:77:1>\n";
  // A file without a license tag still counts as read. The text holds the previous licence at this
  // point, so it must be emptied, not left alone.
  ASSERT_TRUE(gantrel::KELAssetDetailsDatabase::ReadLicenseFile(nullptr, path, text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(gantrel::KELAssetDetailsDatabase::ReadLicenseFile(nullptr, (dir / "none.txt").string(), text));
  fs::remove_all(dir);
}

}  // namespace
