/*
 * Checks how installed products are listed, chosen, opened, read and changed in the registry, and
 * how a language code becomes a locale. The fixture points ZAL_REGISTRY_DIR at a fresh directory,
 * and its helpers write and read keys through the platform registry, so the functions under test
 * are not checked by themselves. Those functions share a product list and one open product between
 * calls. A test therefore opens a product before it uses the getters and setters, and TearDown
 * releases the list.
 */
#include "files/ProductRegistry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/ThreadLocale.h"

namespace fs = std::filesystem;
using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;
using platform::RegType;

namespace {

using Values = std::map<std::string, std::string>;

class ProductRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // The process id keeps parallel runs apart, the counter the tests of one run. A directory left
    // by an earlier process with the same id is removed first.
    dir_ = fs::temp_directory_path() / ("zal-products-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir_);
    ::setenv("ZAL_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The list outlives a single test, so it is released here, while the registry directory still
    // exists.
    ReleaseProductList();
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ::unsetenv("ZAL_REGISTRY_DIR");
  }

  // Writes one product key below the class key.
  static void AddProduct(const char* classKey, const char* keyName, const Values& values) {
    const std::string path = std::string(kProductsRootKey) + classKey + "\\" + keyName;
    RegKey key = nullptr;
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_EQ(platform::RegCreateKey(platform::RegLocalMachine(), path.c_str(), RegAccess::Full, &key), RegResult::Success);
    for (const auto& [name, text] : values)
      ASSERT_EQ(platform::RegSetValue(key, name.c_str(), RegType::Text, text.data(), static_cast<uint32_t>(text.size())),
                RegResult::Success);
    platform::RegCloseKey(key);
  }

  static std::string ReadValue(const char* classKey, const char* keyName, const char* value) {
    const std::string path = std::string(kProductsRootKey) + classKey + "\\" + keyName;
    RegKey key = nullptr;
    if (platform::RegOpenKey(platform::RegLocalMachine(), path.c_str(), RegAccess::Read, &key) != RegResult::Success)
      return "<no key>";
    RegType type = RegType::None;
    std::string data;
    const RegResult r = platform::RegQueryValue(key, value, &type, &data);
    platform::RegCloseKey(key);
    if (r != RegResult::Success) return "<none>";
    EXPECT_EQ(type, RegType::Text);
    return data;
  }

  static Values Product(const std::string& exe, const std::string& build, const std::string& install,
                        const std::string& language, const std::string& productClass = "FerroxClassic") {
    // The name is made from the build: build "2" gives "Sim 2", which a test below reads back.
    return {{"ProductClass", productClass}, {"ExePath", exe},         {"ProductBuild", build},
            {"ProductInstallPath", install}, {"ProductLanguage", language}, {"ProductName", "Sim " + build}};
  }

  fs::path dir_;
};

TEST_F(ProductRegistry, SelectNewestProductChoosesByBuildAndFilter) {
  struct Case {
    const char* name;
    // Written under the keys "0", "1" and so on, in this order.
    std::vector<Values> products;
    const char* filter;
    const char* installPath;
    const char* language;
  };
  // An empty filter takes the highest build. A filter that fits a product wins over the build:
  // "c:\A" takes build 2500 although 3000 is there, and case does not count. A filter that fits
  // nothing takes the first listed product, not the newest. The case without products follows one
  // that chose "NL", so a selection left over from it would show.
  const Case cases[] = {
      {"newest build wins",
       {Product("C:\\a\\sim.exe", "2500", "C:\\a", "DE"), Product("C:\\b\\sim.exe", "3000", "C:\\b", "FR")},
       "", "C:\\b", "FR"},
      {"first product's path chooses it",
       {Product("C:\\a\\sim.exe", "2500", "C:\\a", "DE"), Product("C:\\b\\sim.exe", "3000", "C:\\b", "FR")},
       "c:\\A", "C:\\a", "DE"},
      {"no match falls back to the first listed",
       {Product("C:\\a\\sim.exe", "2500", "C:\\a", "DE"), Product("C:\\b\\sim.exe", "3000", "C:\\b", "FR")},
       "D:\\nowhere", "C:\\a", "DE"},
      {"first wins a tie",
       {Product("C:\\a\\sim.exe", "3000", "C:\\a", "IT"), Product("C:\\b\\sim.exe", "3000", "C:\\b", "FR")},
       "", "C:\\a", "IT"},
      {"empty language gives US", {Product("C:\\a\\sim.exe", "2500", "C:\\a", "")}, "", "C:\\a", "US"},
      {"unreadable build still chosen when alone", {Product("C:\\a\\sim.exe", "x", "C:\\a", "NL")}, "", "C:\\a", "NL"},
      {"no products", {}, "", "", "US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty registry, and a second SetUp within the test gives it a new
    // directory.
    TearDown();
    SetUp();
    int n = 0;
    for (const Values& v : c.products) AddProduct("FerroxClassic", std::to_string(n++).c_str(), v);
    SelectNewestProduct(c.filter, "FerroxClassic");
    EXPECT_STREQ(GetSelectedInstallPath(), c.installPath);
    EXPECT_STREQ(GetSelectedLanguage(), c.language);
    EXPECT_EQ(GetOpenProductClassKey(), nullptr) << "the product is closed afterwards";
  }
}

TEST_F(ProductRegistry, EnumerateFiltersClassWithoutCase) {
  AddProduct("FerroxClassic", "0", Product("C:\\a\\sim.exe", "1", "C:\\a", "DE"));
  AddProduct("FerroxClassic", "1", Product("C:\\b\\sim.exe", "2", "C:\\b", "DE", "OtherClass"));
  AddProduct("FerroxClassic", "2", Product("C:\\c\\sim.exe", "3", "C:\\c", "DE", "ferroxCLASSIC"));
  // The first argument names the key to look below, the second is compared with each product's
  // ProductClass value; an empty one lets all three through. Case counts in neither.
  EXPECT_EQ(EnumerateProducts("FerroxClassic", "FERROXclassic"), 2);
  EXPECT_EQ(EnumerateProducts("FerroxClassic", ""), 3);
  EXPECT_EQ(EnumerateProducts("ferroxclassic", "OtherClass"), 1);
  // The index counts the products of the last enumeration, not the registry keys: 0 is the only
  // OtherClass product, stored under the key "1".
  OpenProductByIndex(0);
  char install[kProductTextSize] = "unchanged";
  GetProductInstallPath(install);
  EXPECT_STREQ(install, "C:\\b");
  EXPECT_EQ(EnumerateProducts("NoSuchClass", ""), 0);
  // The enumeration that found nothing also emptied the list, so index 0 opens nothing and the
  // product opened before is no longer open.
  OpenProductByIndex(0);
  EXPECT_EQ(GetOpenProductClassKey(), nullptr);
}

TEST_F(ProductRegistry, OpenByExePathComparesWithoutCase) {
  AddProduct("FerroxClassic", "first", Product("C:\\a\\sim.exe", "1", "C:\\a", "DE"));
  AddProduct("FerroxClassic", "second", Product("C:\\B\\Sim.EXE", "2", "C:\\b", "FR"));
  // Both the folder and the file name differ in case from the stored path.
  OpenProductByExePath("FerroxClassic", "FerroxClassic", "c:\\b\\SIM.exe");
  ASSERT_NE(GetOpenProductClassKey(), nullptr);
  EXPECT_STREQ(GetOpenProductKeyName(), "second");
  char name[kProductTextSize] = {};
  GetProductName(name);
  EXPECT_STREQ(name, "Sim 2");
  char language[kProductTextSize] = {};
  GetProductLanguage(language);
  EXPECT_STREQ(language, "FR");

  // A failed search leaves no product open, not even the one found before, and the key name is
  // then an empty text rather than null.
  OpenProductByExePath("FerroxClassic", "", "C:\\missing.exe");
  EXPECT_EQ(GetOpenProductClassKey(), nullptr);
  EXPECT_STREQ(GetOpenProductKeyName(), "");
}

TEST_F(ProductRegistry, GettersReadAndLeaveOutputs) {
  // The build is too large for an int, and the delay below is one less than INT_MIN; both must end
  // at the nearest limit.
  Values v = Product("C:\\a\\sim.exe", "99999999999", "C:\\a", "DE");
  v["AutoSave"] = "yes";
  v["DontShowError"] = "true";
  v["AutoSaveDelay"] = "-2147483649";
  // Longer than kProductTextSize, so that reading it has to cut it.
  v["ProductName"] = std::string(400, 'n');
  AddProduct("FerroxClassic", "0", v);

  // Nothing is open yet: nothing is read.
  int build = 7;
  bool autoSave = true;
  char name[kProductTextSize] = "unchanged";
  // With no product open the getters leave their outputs as they were, so callers can fill in
  // defaults first.
  GetProductBuild(build);
  GetAutoSave(autoSave);
  GetProductName(name);
  EXPECT_EQ(build, 7);
  EXPECT_STREQ(name, "unchanged");

  OpenProductByExePath("FerroxClassic", "FerroxClassic", "C:\\a\\sim.exe");
  GetProductBuild(build);
  EXPECT_EQ(build, INT_MAX) << "an over-long number saturates";
  int delay = 0;
  GetAutoSaveDelay(delay);
  EXPECT_EQ(delay, INT_MIN);
  // Both start values are needed: with one alone, an output left untouched could not be told from
  // one set to that same value.
  for (bool start : {true, false}) {
    autoSave = start;
    GetAutoSave(autoSave);
    EXPECT_EQ(autoSave, start) << "'yes' is neither true nor false";
  }
  bool dontShow = false;
  GetDontShowError(dontShow);
  EXPECT_TRUE(dontShow);
  GetProductName(name);
  EXPECT_EQ(std::strlen(name), kProductTextSize - 1) << "cut to the buffer and terminated";
  char language[kProductTextSize] = "unchanged";
  // Puts the longer "C:\a" into the buffer first, so "DE" compares equal only if its end mark is
  // written too.
  GetProductInstallPath(language);
  GetProductLanguage(language);
  EXPECT_STREQ(language, "DE");
}

TEST_F(ProductRegistry, SettersWriteTextOnlyWhenOpen) {
  AddProduct("FerroxClassic", "0", Product("C:\\a\\sim.exe", "1", "C:\\a", "DE"));
  // No product is open, so both values are dropped; the one entry that exists must not receive
  // them.
  SetAutoSave(true);
  SetAutoSaveDelay(5);
  EXPECT_EQ(ReadValue("FerroxClassic", "0", "AutoSave"), "<none>");
  EXPECT_EQ(ReadValue("FerroxClassic", "0", "AutoSaveDelay"), "<none>");

  OpenProductByExePath("FerroxClassic", "FerroxClassic", "C:\\a\\sim.exe");
  SetAutoSave(true);
  SetDontShowError(false);
  SetAutoSaveDelay(-42);
  // Flags are stored as the words "true" and "false" and numbers as decimal text; ReadValue also
  // checks that the type is text.
  EXPECT_EQ(ReadValue("FerroxClassic", "0", "AutoSave"), "true");
  EXPECT_EQ(ReadValue("FerroxClassic", "0", "DontShowError"), "false");
  EXPECT_EQ(ReadValue("FerroxClassic", "0", "AutoSaveDelay"), "-42");
  bool autoSave = false;
  int delay = 0;
  GetAutoSave(autoSave);
  GetAutoSaveDelay(delay);
  EXPECT_TRUE(autoSave);
  EXPECT_EQ(delay, -42);
  CloseProduct();
  // After CloseProduct the setter has no target, so the stored "true" stays.
  SetAutoSave(false);
  EXPECT_EQ(ReadValue("FerroxClassic", "0", "AutoSave"), "true");
}

TEST(ProductLanguage, LocaleTable) {
  struct Case {
    const char* code;
    const char* after;
    int primary;
    int sub;
    uint32_t locale;
  };
  // The locale is the sub id shifted left by 10 plus the primary id: for "ch" 4 << 10 is 0x1000,
  // plus 12 gives 0x100C. An unknown code is overwritten with "US" in the caller's buffer, while a
  // known one keeps its case. "eng" is unknown, since the start of a code is not enough.
  const Case cases[] = {
      {"xx", "US", 9, 3, 0x0C09}, {"", "US", 9, 3, 0x0C09},   {"ch", "ch", 12, 4, 0x100C},
      {"de", "de", 7, 1, 0x0407}, {"UK", "UK", 9, 2, 0x0809}, {"Es", "Es", 10, 3, 0x0C0A},
      {"kr", "kr", 18, 1, 0x0412}, {"eng", "US", 9, 3, 0x0C09},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    char code[8] = {};
    std::strcpy(code, c.code);
    SetLanguageLocale(code, sizeof code);
    EXPECT_STREQ(code, c.after);
    EXPECT_EQ(GetLanguagePrimaryId(), c.primary);
    EXPECT_EQ(GetLanguageSubId(), c.sub);
    // Applies the language chosen by the last SetLanguageLocale to the calling thread.
    ApplyThreadLocale();
    EXPECT_EQ(platform::GetThreadLocale(), c.locale);
  }
  // A buffer too small for "US" is left alone, and the language is still English.
  char tiny[1] = {0};
  // "US" needs three bytes with its end mark, and this buffer has one.
  SetLanguageLocale(tiny, sizeof tiny);
  EXPECT_EQ(tiny[0], 0);
  EXPECT_EQ(GetLanguagePrimaryId(), 9);
  // Later tests may run on this same thread, so its locale goes back to the default.
  platform::SetThreadLocale(platform::kDefaultLocaleId);
}

}  // namespace
