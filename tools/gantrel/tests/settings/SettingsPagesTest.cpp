// The settings dialog's pages: the miscellaneous values with their defaults and stored forms
// (program settings, the simulator's product entry, the user id), and the internet page over
// the user-settings record.
#include <gtest/gtest.h>

#include <map>

#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "files/ProductRegistry.h"
#include "lifecycle/KUIDGenerator.h"
#include "platform/Registry.h"
#include "search/HomeViewAccess.h"
#include "settings/SettingsPages.h"
#include "values/KUID.h"

namespace {

using namespace gantrel;

struct IconView : HomeViewAccess {
  std::vector<int> sizes;
  void UpdateSelectedItems() override {}
  const ColumnListAccess* GetAssetList() const override { return nullptr; }
  void OnSelectAll() override {}
  void OnInvertSelection() override {}
  void EnableSelectionNotify(bool) override {}
  void ClearSelection() override {}
  void SetIconSize(int size) override { sizes.push_back(size); }
};

// Fixture for tests that touch the registry, the product list or the user id. TearDown undoes that
// shared state before the base class tears down its environment, and the base SetUp runs before
// anything else here.
struct SettingsPagesTest : gantrel_test::GantrelEnv {
  void SetUp() override {
    GantrelEnv::SetUp();
    // The generator is reset on both sides of a test, so a base id made under one user id is not
    // carried into a test that runs under another.
    KUIDGenerator::Reset();
  }
  void TearDown() override {
    ReleaseProductList();
    // The user id a test stored is the process's: the next suites start from the one before.
    gLocalUserID.store(savedUser_);
    KUIDGenerator::Reset();
    GantrelEnv::TearDown();
  }
  // Read while the fixture object is constructed, which is before SetUp and the test body, so it
  // holds the id from before this test changed anything.
  int32_t savedUser_ = gLocalUserID.load();
  // Creates one simulator entry under the products root, with a class, an executable path and the
  // extra values. A failed ASSERT in here leaves only this helper; the calling test runs on.
  static void AddProduct(const std::string& keyName, const std::map<std::string, std::string>& extra) {
    const std::string key = std::string(kProductsRootKey) + "FerroxClassic\\" + keyName;
    platform::RegKey k = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::RegLocalMachine(), key.c_str(), platform::RegAccess::Full, &k),
              platform::RegResult::Success);
    std::map<std::string, std::string> values = {{"ProductClass", "FerroxClassic"},
                                                 {"ExePath", "/sim/" + keyName + "/bin/ferrox.exe"}};
    // insert keeps keys that are already present, so extra can add values but cannot replace
    // ProductClass or ExePath.
    values.insert(extra.begin(), extra.end());
    for (const auto& [name, text] : values)
      platform::RegSetValue(k, name.c_str(), platform::RegType::Text, text.data(), static_cast<uint32_t>(text.size()));
    platform::RegCloseKey(k);
  }
  // Reads one text value back from an entry. A missing key and a missing value give different
  // marker texts, so a failed expectation shows which of the two was absent. Trailing NULs are cut
  // so the result compares equal to a plain literal.
  static std::string ProductValue(const std::string& keyName, const char* name) {
    const std::string key = std::string(kProductsRootKey) + "FerroxClassic\\" + keyName;
    platform::RegKey k = nullptr;
    if (platform::RegOpenKey(platform::RegLocalMachine(), key.c_str(), platform::RegAccess::Read, &k) !=
        platform::RegResult::Success)
      return "<no key>";
    std::string text;
    platform::RegType type{};
    const bool found = platform::RegQueryValue(k, name, &type, &text) == platform::RegResult::Success;
    platform::RegCloseKey(k);
    if (!found) return "<none>";
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
};

TEST_F(SettingsPagesTest, MiscValuesHaveTheirDefaultsAndRoundTrip) {
  const MiscSettings defaults = LoadMiscSettings();
  EXPECT_EQ(defaults.defaultView, 0);
  EXPECT_EQ(defaults.iconSize, 0);
  EXPECT_TRUE(defaults.confirmDeletes);
  EXPECT_FALSE(defaults.disableSounds);
  EXPECT_EQ(defaults.launchFerroxOption, 2);
  EXPECT_FALSE(defaults.removeCompleted || defaults.dontAutoApplyFilters || defaults.dontAutoUpdate);
  // No simulator entry: the delay shows 10 and the flags are off.
  EXPECT_EQ(defaults.autoSaveDelay, 10);
  EXPECT_FALSE(defaults.dontShowError || defaults.autoSave);

  MiscSettings changed = defaults;
  changed.defaultView = 1;
  changed.iconSize = 1;
  changed.confirmDeletes = false;
  changed.disableSounds = true;
  changed.customScriptEditor = "/usr/bin/editor";
  changed.launchFerroxOption = 3;
  changed.removeCompleted = changed.dontAutoApplyFilters = changed.dontAutoUpdate = true;
  IconView view;
  SaveMiscSettings(changed, &view);
  // An iconSize of 1 reaches the view as 16 pixels. Saving 0 further down adds 32, which is why
  // the second check expects both sizes in order.
  EXPECT_EQ(view.sizes, std::vector<int>{16});
  // The map is keyed by pointer, so its order follows addresses and not spelling. That is harmless
  // here because it is only walked, never searched by name.
  const std::map<const char*, int> stored = {{"DefaultView", 1},  {"IconSize", 1},        {"ConfirmDeletes", 0},
                                             {"DisableSounds", 1}, {"LaunchFerroxOption", 3}, {"RemoveCompleted", 1},
                                             {"DontAutoApplyFilters", 1}, {"DontAutoUpdate", 1}};
  // -7 is none of the expected values, so a name that was never written shows up as a failure and
  // cannot pass for a stored 0 or 1.
  for (const auto& [name, value] : stored) EXPECT_EQ(AppProfile::GetInt("Settings\\Misc", name, -7), value) << name;
  EXPECT_EQ(AppProfile::GetString("Settings\\Misc", "CustomScriptEditor", ""), "/usr/bin/editor");
  const MiscSettings loaded = LoadMiscSettings();
  EXPECT_EQ(loaded.customScriptEditor, "/usr/bin/editor");
  EXPECT_EQ(loaded.launchFerroxOption, 3);
  EXPECT_FALSE(loaded.confirmDeletes);

  changed.iconSize = 0;
  SaveMiscSettings(changed, &view);
  EXPECT_EQ(view.sizes, (std::vector<int>{16, 32}));
}

TEST_F(SettingsPagesTest, ProductValuesGoToTheLastSimulatorEntry) {
  // DontShowError and the delay of 4 exist only in the first entry. If loading read that entry or
  // merged the two, the checks on s would see true and 4.
  AddProduct("1", {{"DontShowError", "true"}, {"AutoSaveDelay", "4"}});
  AddProduct("2", {{"AutoSave", "true"}});
  MiscSettings s = LoadMiscSettings();
  // The second entry: its flag, and 0 for its missing delay.
  EXPECT_FALSE(s.dontShowError);
  EXPECT_TRUE(s.autoSave);
  // A missing delay reads as 0 once an entry exists, unlike the 10 shown when there is no entry at
  // all.
  EXPECT_EQ(s.autoSaveDelay, 0);
  s.dontShowError = true;
  s.autoSave = false;
  s.autoSaveDelay = 25;
  // A null view is accepted; the values are stored and no icon size is passed on.
  SaveMiscSettings(s, nullptr);
  EXPECT_EQ(ProductValue("2", "DontShowError"), "true");
  EXPECT_EQ(ProductValue("2", "AutoSave"), "false");
  EXPECT_EQ(ProductValue("2", "AutoSaveDelay"), "25");
  // The first entry keeps its 4, so saving writes to the last entry alone.
  EXPECT_EQ(ProductValue("1", "AutoSaveDelay"), "4");
}

TEST_F(SettingsPagesTest, TheUserIdIsStoredOnlyWhenANumberThatChanged) {
  CGantrelApp::SetUserId(1234);
  ASSERT_EQ(CGantrelApp::GetUserId(), 1234);
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"", 1234}, {"abc", 1234}, {"12x", 1234}, {"99999999999999999999", 1234}, {"1234", 1234}, {"-5", -5}, {"77", 77},
  };
  // The rows build on each other. The first five must leave 1234 in place: empty, not a number,
  // trailing letter, too large for 64 bits, and unchanged. Only then do -5 and 77 replace it, so
  // moving a row changes what the later ones should expect.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MiscSettings s = LoadMiscSettings();
    s.userId = c.text;
    SaveMiscSettings(s, nullptr);
    // The generator's base holds the stored number (which reads back as -1 for -9 to 0).
    EXPECT_EQ(KUIDGenerator::GetBaseKUID().userid, c.expected);
  }
}

// Runs without the fixture, since the page is loaded from and saved to a record in memory.
TEST(SettingsInternetPage, RecordFieldsRadioOrderAndLimits) {
  UserSettings record;
  record.userName = "driver";
  record.password = "secret";
  record.proxyAddress = "proxy.local";
  record.proxyPort = "3128";
  const struct {
    bool ie, manual, none;
    ProxyChoice expected;
  } radios[] = {
      {true, false, false, ProxyChoice::UseIE},    {false, true, false, ProxyChoice::Manual},
      {true, true, false, ProxyChoice::Manual},    {true, true, true, ProxyChoice::NoProxy},
      {false, false, false, ProxyChoice::None},
  };
  // When several flags are set, no proxy wins over manual, and manual wins over IE. With all three
  // set the result is NoProxy; with none set it is None.
  for (const auto& r : radios) {
    record.useIE = r.ie;
    record.useManual = r.manual;
    record.useNoProxy = r.none;
    EXPECT_EQ(LoadInternetSettings(record).proxy, r.expected);
  }
  InternetSettings page = LoadInternetSettings(record);
  EXPECT_EQ(page.userName, "driver");
  EXPECT_EQ(page.password, "secret");
  page.proxy = ProxyChoice::Manual;
  page.proxyAddress = std::string(300, 'a');
  SaveInternetSettings(page, record);
  // The 300 characters are cut to 255 on saving.
  EXPECT_EQ(record.proxyAddress.size(), 255u);
  // The last radio row left all three flags false, so this true comes from the save.
  EXPECT_TRUE(record.useManual);
  EXPECT_FALSE(record.useIE || record.useNoProxy);
  EXPECT_TRUE(ProxyFieldsEnabled(ProxyChoice::Manual));
  EXPECT_FALSE(ProxyFieldsEnabled(ProxyChoice::NoProxy));

  // Only a length of exactly 32 brings up the warning; 31 and 33 do not.
  EXPECT_FALSE(ShowsPasswordWarning(std::string(31, 'x')));
  EXPECT_TRUE(ShowsPasswordWarning(std::string(32, 'x')));
  EXPECT_FALSE(ShowsPasswordWarning(std::string(33, 'x')));
}

// The arguments are the old selection and the number of rows left. With 3 left, index 1 stays;
// with 2 left, index 2 moves back to the last row, 1. An empty list gives -1, and no selection
// becomes the first row.
TEST(SettingsArchivesPage, SelectionAfterARemoval) {
  EXPECT_EQ(SelectionAfterRemoval(1, 3), 1);
  EXPECT_EQ(SelectionAfterRemoval(2, 2), 1);
  EXPECT_EQ(SelectionAfterRemoval(0, 0), -1);
  EXPECT_EQ(SelectionAfterRemoval(-1, 2), 0);
}

}  // namespace
