// Asset list rows: a new row, rows filled from the database, author texts, column texts, the
// registry form and the code-page conversions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AssetListTestSupport.h"
#include "app/AppProfile.h"
#include "app/LocalText.h"
#include "lists/CContentLabelItem.h"
#include "platform/CodePage.h"

namespace {

using namespace gantrel;
using gantrel_test::AssetListEnv;

const KUID kLoco(1234, 5, 0);
// Nothing here adds this one to the database, so the tests use it as the asset the database does
// not know.
const KUID kUnknown(77, 8, 2);

class ItemTest : public AssetListEnv {};

TEST_F(ItemTest, NewItemShowsItsEmptyState) {
  CContentLabelItem item;
  EXPECT_TRUE(item.kuid.IsNull());
  EXPECT_EQ(item.categoryImage, -1);
  EXPECT_TRUE(item.DisplayCheckbox);
  // The flags are joined into one expression, so a single flag that starts out set fails the
  // check, though the message does not tell which.
  EXPECT_FALSE(item.Checked || item.UseExtensions || item.Expanded || item.NoChildren || item.PendingCheck ||
               item.ArchiveDisabled || item.NeedsDependantLookup || item.PerformLocalDependantLookup);
  EXPECT_FLOAT_EQ(item.PctDoneAmount, -1.0f);
  EXPECT_EQ(item.GetDownloadURI(), nullptr);

  // Type expects an empty text while status, panel state and name expect "(untouched)", so a cell
  // written as empty and a cell left alone count as different results. Columns 13 and -1 stand for
  // numbers that name no column and must still give a text.
  const struct {
    int column;
    const char* text;
  } cells[] = {
      {kColumnInstallTime, "Never"}, {kColumnModifyTime, "Never"}, {kColumnSize, "unknown"},
      {kColumnRating, "Not rated yet"}, {13, "<<Unknown data type>>"}, {-1, "<<Unknown data type>>"},
      {kColumnType, ""}, {kColumnStatus, "(untouched)"}, {kColumnPanelState, "(untouched)"},
      {kColumnName, "(untouched)"}, {kColumnKUID, "<NULL>"},
  };
  for (const auto& c : cells) EXPECT_EQ(Cell(item, c.column), c.text) << "column " << c.column;
  // The same row showed "unknown" for its size just above; this flag alone turns the cell into a
  // dash.
  item.UseExtensions = true;
  EXPECT_EQ(Cell(item, kColumnSize), "-");
}

// A size the database measured shows as such; a built-in asset without a local copy is not
// measured, and its 0 shows as unknown rather than as an empty asset.
TEST_F(ItemTest, SizesShowWhatIsKnown) {
  // Sizes are divided by 1024: 2048 gives 2.00 KB and 1536 gives 1.50 KB. For an installed asset 0
  // is a real measurement and only -1 means not known. Adding the installed bit to a built-in
  // asset does not make its 0 count; the local copy bit does.
  const struct {
    uint8_t status;
    int32_t size;
    const char* text;
  } cases[] = {
      {KELAssetInfo::STATUS_INSTALLED, 2048, "2.00 KB"},
      {KELAssetInfo::STATUS_INSTALLED, 0, "0.00 bytes"},
      {KELAssetInfo::STATUS_INSTALLED, -1, "unknown"},
      {KELAssetInfo::STATUS_BUILT_IN, 0, "unknown"},
      {KELAssetInfo::STATUS_BUILT_IN | KELAssetInfo::STATUS_INSTALLED, 0, "unknown"},
      {KELAssetInfo::STATUS_BUILT_IN | KELAssetInfo::STATUS_LOCAL_COPY, 1536, "1.50 KB"},
  };
  for (const auto& c : cases) {
    CContentLabelItem item;
    item.info.status = c.status;
    item.info.size = c.size;
    // The status is cast to int because a uint8_t would be printed as a character in the failure
    // message.
    EXPECT_EQ(item.GetSizeText(), c.text) << int(c.status) << " " << c.size;
    EXPECT_EQ(Cell(item, kColumnSize), c.text) << int(c.status) << " " << c.size;
  }
}

TEST_F(ItemTest, TimesAreShownAsLocalTimeOrNever) {
  // The expected texts are the UTC readings, so they hold only where local time has no offset from
  // UTC. Zero means no time at all, not the start of 1970. UINT64_MAX becomes -1 when read as a
  // signed 64-bit number and must not come out as the last second of 1969.
  const struct {
    uint64_t time;
    const char* text;
  } cases[] = {
      {0, "Never"},
      {1, "Thu Jan  1 00:00:01 1970"},
      {1700000000, "Tue Nov 14 22:13:20 2023"},
      {UINT64_MAX, "Never"},
      {uint64_t{1} << 62, "Never"},  // beyond what a calendar year of four digits holds
  };
  for (const auto& c : cases) EXPECT_EQ(CContentLabelItem::FormatTime(c.time), c.text) << c.time;
}

TEST_F(ItemTest, CopyOwnsItsAddresses) {
  // The source lives on the heap so that it can be destroyed while its copies are still in use.
  auto source = std::make_unique<CContentLabelItem>();
  URI download;
  download.Set("http://files.example/asset.cdp");
  source->SetDownloadURI(&download);
  URI banner;
  banner.Set("http://files.example/banner.jpg");
  source->SetBannerURI(banner);
  EXPECT_TRUE(source->IsOnDownloadService());

  CContentLabelItem copy(*source);
  // Built empty first, so that the next line runs the assignment operator and not the copy
  // constructor a second time.
  CContentLabelItem assigned;
  assigned = *source;
  ASSERT_NE(copy.GetDownloadURI(), source->GetDownloadURI());
  // From here on, a copy that merely shared the source's pointers would be reading freed memory.
  // The comparison above catches the same mistake for the download address without depending on
  // that.
  source.reset();
  EXPECT_STREQ(copy.GetDownloadURI()->GetString().Text(), "http://files.example/asset.cdp");
  EXPECT_STREQ(copy.GetBannerURI()->GetString().Text(), "http://files.example/banner.jpg");
  EXPECT_STREQ(assigned.GetDownloadURI()->GetString().Text(), "http://files.example/asset.cdp");

  // A null address clears it; an invalid one is kept without marking the download service.
  CContentLabelItem other;
  other.SetDownloadURI(nullptr);
  EXPECT_EQ(other.GetDownloadURI(), nullptr);
  URI bare;
  bare.Set("/no/host");
  other.SetDownloadURI(&bare);
  EXPECT_NE(other.GetDownloadURI(), nullptr);
  EXPECT_FALSE(other.IsOnDownloadService());
}

TEST_F(ItemTest, SetFromKUIDFillsKnownAndUnknownAssets) {
  // The returned record is changed in place, which has to happen before SetFromKUID reads it into
  // the row.
  AssetIndexRec* record = Add(kLoco, "Loco", "LO");
  record->region = "";
  record->size = 2048;
  record->firstSeen = 1;

  CContentLabelItem known;
  known.SetFromKUID(kLoco);
  EXPECT_STREQ(known.info.name.Text(), "Loco");
  EXPECT_EQ(known.authorText, "1234");
  // An empty region in the record arrives in the row as a single space.
  EXPECT_STREQ(known.info.region.Text(), " ");
  EXPECT_TRUE(known.Checked);
  EXPECT_EQ(known.kuid, kLoco);
  EXPECT_EQ(Cell(known, kColumnInstallTime), "Thu Jan  1 00:00:01 1970");

  CContentLabelItem unknown;
  // With no record the row is marked invalid, takes the KUID's own text as its name and gets the
  // author text "0", not the 77 from the KUID.
  unknown.SetFromKUID(kUnknown);
  EXPECT_FALSE(unknown.info.valid);
  EXPECT_STREQ(unknown.info.name.Text(), kUnknown.GetString().Text());
  EXPECT_TRUE(unknown.IsEnabled()) << "an unknown asset is not drawn as disabled";
  EXPECT_EQ(unknown.authorText, "0");

  CContentLabelItem named;
  // The name is set before the look-up: the KUID text fills in only for a missing name and must
  // not overwrite one the row already has.
  named.info.name = "Remembered";
  named.SetFromKUID(kUnknown);
  EXPECT_STREQ(named.info.name.Text(), "Remembered");
}

TEST_F(ItemTest, BareAuthorIdsAreReplacedOnceByTheProfileName) {
  Add(kLoco, "Loco");
  const struct {
    const char* authorText;
    const char* profile;  // null: no profile known
    const char* shown;
    const char* kept;
  } cases[] = {
      {"1234", "Alice", "Alice", "Alice"},
      {"#1234", "Alice", "Alice", "Alice"},
      {"Bob", "Alice", "Bob", "Bob"},
      {"1234", nullptr, "#1234", "1234"},  // the directory's "#id" is shown, not kept
  };
  for (const auto& c : cases) {
    // Cleared for each case, or the name from an earlier case would still answer in the one that
    // has no profile.
    authors.names.clear();
    if (c.profile) authors.names[1234] = c.profile;
    CContentLabelItem item;
    item.SetFromKUID(kLoco);
    // Set after SetFromKUID, which writes its own author text, "1234" for this asset, and would
    // otherwise replace the text of the case.
    item.authorText = c.authorText;
    EXPECT_EQ(item.GetAuthorText(), c.shown) << c.authorText;
    EXPECT_EQ(item.authorText, c.kept) << c.authorText;
    const int asked = authors.questions;
    item.GetAuthorText();
    // Only rows that now keep the profile name are held to asking no more. The null test comes
    // first because comparing a std::string with a null pointer is undefined.
    if (c.profile && std::string(c.kept) == c.profile) {
      EXPECT_EQ(authors.questions, asked) << "asked again";
    }
  }
}

TEST_F(ItemTest, LongNamesAreCutOnAWholeCharacter) {
  // 1,022 letters and a two-byte character across the 1,023-byte cut.
  std::string name(1022, 'a');
  // The two bytes land at positions 1,023 and 1,024, so a plain cut after 1,023 bytes would leave
  // half a character. The whole character goes and 1,022 letters remain.
  name += "\xc3\xa9tail";
  CContentLabelItem item;
  item.info.name = name.c_str();
  const std::string shown = Cell(item, kColumnName);
  EXPECT_EQ(shown, std::string(1022, 'a'));
  // A whole character just inside the cut is kept.
  name = std::string(1021, 'a') + "\xc3\xa9" + "b";
  // Here 1,021 letters and the two bytes make exactly 1,023, so only the last letter is lost. That
  // "b" is a separate literal because it is also a hex digit and would be read as part of the
  // escape before it.
  item.info.name = name.c_str();
  EXPECT_EQ(Cell(item, kColumnName), std::string(1021, 'a') + "\xc3\xa9");
}

// The name cell holds the database's UTF-8 whatever the program's code page, which has no letters
// of most scripts; a cell buffer too short for the name ends on a whole character.
TEST_F(ItemTest, NamesOfEveryScriptAreShownAsTheDatabaseKeepsThem) {
  // The code page outlives this test, so the old one is remembered here and put back at the end.
  const uint32_t codePage = platform::GetCodePage();
  ASSERT_TRUE(platform::SetCodePage(1252));
  const char* const names[] = {
      "\xd0\x94\xd0\xb5\xd0\xbf\xd0\xbe \xd0\xaf",  // Депо Я
      "\xce\xa9mega Halt",                          // Ωmega Halt
      "\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85",              // 大阪駅
      "Caf\xc3\xa9 \xc3\xbc",                        // Café ü
  };
  for (const char* name : names) {
    CContentLabelItem item;
    item.info.name = name;
    EXPECT_EQ(Cell(item, kColumnName), name);
  }
  CContentLabelItem item;
  item.info.name = "\xe5\xa4\xa7\xe9\x98\xaa";  // 大阪
  // Each of the two characters takes three bytes. With one byte kept for the terminator five
  // remain, so the first fits and the second, which would need six, is left out whole.
  char buffer[6];
  ListDisplayInfo request;
  request.text = buffer;
  request.textMax = sizeof buffer;
  item.GetColumnText(request, kColumnName);
  EXPECT_STREQ(buffer, "\xe5\xa4\xa7");
  platform::SetCodePage(codePage);
}

TEST_F(ItemTest, TextsConvertBetweenUTF8AndTheCodePage) {
  // The expected bytes, 0xE9 for é and 0x80 for the euro sign, are those of code page 1252. The
  // test does not select a page itself, so it depends on such a page being active.
  EXPECT_EQ(UTF8ToLocalCString(Brov::String("caf\xc3\xa9")), "caf\xe9");
  EXPECT_EQ(UTF8CStringToLocal("\xe2\x82\xac 5"), "\x80 5");
  EXPECT_EQ(LocalCStringToUTF8("caf\xe9"), "caf\xc3\xa9");
  EXPECT_EQ(UTF8CStringToLocal(""), "");
  const struct {
    const char* text;
    // The limit is in bytes. "abé" is four bytes long: a limit of 3 would split the é and gives 2,
    // while 4 keeps it all. The euro sign needs three bytes, so a limit of 2 leaves nothing.
    size_t max;
    size_t length;
  } cuts[] = {{"ab\xc3\xa9", 3, 2}, {"ab\xc3\xa9", 4, 4}, {"ab\xc3\xa9", 2, 2}, {"\xe2\x82\xac", 2, 0}};
  for (const auto& c : cuts)
    EXPECT_EQ(UTF8WholeCharacterLength(c.text, std::strlen(c.text), c.max), c.length) << c.text << " " << c.max;
}

TEST_F(ItemTest, RegistryFormRoundTrips) {
  // This name differs from the one given to the item below, so the loaded row shows which of the
  // two it got: the name is read from the database again, not from the registry.
  Add(kLoco, "Loco in the database");
  CContentLabelItem parent;
  parent.kuid = kUnknown;
  CContentLabelItem item;
  item.info.name = "Name not stored";
  item.kuid = kLoco;
  item.ArchiveDisabled = true;
  item.Checked = false;
  item.DisplayCheckbox = false;
  item.Expanded = true;
  item.NeedsDependantLookup = true;
  item.PerformLocalDependantLookup = true;
  item.UseExtensions = true;
  item.NoChildren = true;
  item.PendingCheck = true;
  item.ExtraOptions = 3;
  item.PctDoneAmount = 0.5f;
  item.DontDownloadError = 2;
  item.ParentItem = &parent;
  URI download;
  download.Set("http://files.example/a.cdp");
  item.SetDownloadURI(&download);
  URI banner;
  banner.Set("http://files.example/b.jpg");
  item.SetBannerURI(banner);
  item.SaveToRegistry("Download Helper\\Saved List\\0");

  const char* key = "Download Helper\\Saved List\\0";
  // Progress is stored as a whole percentage, so 0.5 becomes 50 and is divided back on loading.
  EXPECT_EQ(AppProfile::GetInt(key, "PctDoneAmount", 0), 50);
  EXPECT_EQ(AppProfile::GetString(key, "ParentItem", ""), kUnknown.GetString().Text());
  // The default of -7 comes back only when no value is stored, which shows that this flag and the
  // next are not written, although both were set on the item.
  EXPECT_EQ(AppProfile::GetInt(key, "NoChildren", -7), -7);
  EXPECT_EQ(AppProfile::GetInt(key, "PendingCheck", -7), -7);

  CContentLabelItem loaded;
  loaded.LoadFromRegistry(key);
  EXPECT_EQ(loaded.kuid, kLoco);
  EXPECT_STREQ(loaded.info.name.Text(), "Loco in the database");
  EXPECT_TRUE(loaded.ArchiveDisabled && loaded.Expanded && loaded.NeedsDependantLookup &&
              loaded.PerformLocalDependantLookup && loaded.UseExtensions);
  EXPECT_FALSE(loaded.Checked || loaded.DisplayCheckbox || loaded.NoChildren || loaded.PendingCheck);
  EXPECT_EQ(loaded.ExtraOptions, 3);
  EXPECT_FLOAT_EQ(loaded.PctDoneAmount, 0.5f);
  EXPECT_EQ(loaded.DontDownloadError, 2);
  // The parent's KUID was stored as text, but loading does not turn it back into a pointer to a
  // row.
  EXPECT_EQ(loaded.ParentItem, nullptr);
  ASSERT_NE(loaded.GetDownloadURI(), nullptr);
  EXPECT_STREQ(loaded.GetDownloadURI()->GetString().Text(), "http://files.example/a.cdp");
  EXPECT_STREQ(loaded.GetBannerURI()->GetString().Text(), "http://files.example/b.jpg");

  // -1.0 travels as -100; a bit stored as 2 reads clear; empty addresses stay absent.
  CContentLabelItem fresh;
  fresh.kuid = kUnknown;
  fresh.SaveToRegistry("Pick List\\Saved List\\1");
  // Written over the saved value, so it must come after the save and before the load.
  AppProfile::WriteInt("Pick List\\Saved List\\1", "Expanded", 2);
  EXPECT_EQ(AppProfile::GetInt("Pick List\\Saved List\\1", "PctDoneAmount", 0), -100);
  CContentLabelItem back;
  back.LoadFromRegistry("Pick List\\Saved List\\1");
  EXPECT_FLOAT_EQ(back.PctDoneAmount, -1.0f);
  EXPECT_FALSE(back.Expanded);
  EXPECT_TRUE(back.DisplayCheckbox);
  EXPECT_EQ(back.GetDownloadURI(), nullptr);
  // The row was saved without a name and the database has no record of it, so the KUID text stands
  // in.
  EXPECT_STREQ(back.info.name.Text(), kUnknown.GetString().Text());
  EXPECT_TRUE(back.IsEnabled());
}

}  // namespace
