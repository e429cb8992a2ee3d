/*
 * Checks the calls that add and remove product entries: picking a name for a new entry,
 * registering a program, and pruning entries whose program file is gone. Each test gets its own
 * directory with the registry in one folder and real files in "programs", because pruning looks at
 * the disk. The helpers set up and list entries through the platform registry, while registering
 * and pruning also change which product is open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "brov/base/Alloc.h"
#include "files/ProductRegistry.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;
using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;
using platform::RegType;

namespace {

constexpr const char* kProduct = "TestProduct";

class ProductRegistryWriting : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("zal-regwrite-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "programs");
    ::setenv("ZAL_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
  }
  void TearDown() override {
    ReleaseProductList();
    std::error_code ec;
    // Gives the owner full rights again so that the folder can be emptied; an error, such as a
    // missing folder, is ignored.
    fs::permissions(dir_ / "programs", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
    ::unsetenv("ZAL_REGISTRY_DIR");
  }

  static std::string ProductPath() { return std::string(kProductsRootKey) + kProduct; }

  // Writes one entry below the product key; a null value is left out.
  static void AddEntry(const char* entry, const char* productClass, const char* exePath) {
    const std::string path = ProductPath() + "\\" + entry;
    RegKey key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::RegLocalMachine(), path.c_str(), RegAccess::Full, &key),
              RegResult::Success);
    if (productClass)
      platform::RegSetValue(key, "ProductClass", RegType::Text, productClass, uint32_t(strlen(productClass)));
    if (exePath) platform::RegSetValue(key, "ExePath", RegType::Text, exePath, uint32_t(strlen(exePath)));
    platform::RegCloseKey(key);
  }

  // The entry names below the product key.
  static std::set<std::string> Entries() {
    std::set<std::string> names;
    RegKey key = nullptr;
    // Without a product key there are no entries, so the result is an empty set.
    if (platform::RegOpenKey(platform::RegLocalMachine(), ProductPath().c_str(), RegAccess::Read, &key) !=
        RegResult::Success)
      return names;
    std::string name;
    // Asks for index after index until the registry reports no more; the set makes the order of
    // the entries irrelevant.
    for (uint32_t i = 0; platform::RegEnumKey(key, i, &name) == RegResult::Success; ++i) names.insert(name);
    platform::RegCloseKey(key);
    return names;
  }

  static std::string NextName() {
    RegKey key = nullptr;
    // Creates the product key if it is missing, so a name can also be asked for when there are no
    // entries yet.
    platform::RegCreateKey(platform::RegLocalMachine(), ProductPath().c_str(), RegAccess::Full, &key);
    char* text = NewProductEntryName(key);
    std::string name = text ? text : "<null>";
    // The name belongs to the caller and is given back through Brov::Alloc; it was copied into a
    // string first.
    Brov::Alloc::Delete(text);
    platform::RegCloseKey(key);
    return name;
  }

  std::string Program(const char* name) {
    const std::string path = (dir_ / "programs" / name).string();
    std::ofstream(path) << "x";
    return path;
  }

  fs::path dir_;
};

TEST_F(ProductRegistryWriting, NewEntryNameIsTheLowestFreeNumber) {
  struct Case {
    std::vector<const char*> entries;
    const char* expected;
  };
  // Gaps are filled before the numbering goes on: 0, 1 and 3 give 2, not 4.
  const Case cases[] = {
      {{}, "0"},
      {{"0", "1", "3"}, "2"},
      {{"abc"}, "1"},          // no digits counts as 0
      {{"2", "1", "0"}, "3"},  // found in any order
      {{"7x", "0"}, "1"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    for (const char* entry : c.entries) AddEntry(entry, "C", "p");
    EXPECT_EQ(NextName(), c.expected) << c.entries.size();
  }
}

TEST_F(ProductRegistryWriting, RegisteringTwiceMakesOneOpenEntry) {
  const std::string exe = Program("sim.exe");
  RegisterProductKey(kProduct, "FerroxClassic", exe.c_str());
  EXPECT_EQ(Entries(), (std::set<std::string>{"0"}));
  EXPECT_STREQ(GetOpenProductKeyName(), "0");

  std::string upper = exe;
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // Program path and class are compared without case, so this finds entry "0" and adds none.
  RegisterProductKey(kProduct, "FERROXCLASSIC", upper.c_str());
  EXPECT_EQ(Entries(), (std::set<std::string>{"0"}));
  EXPECT_STREQ(GetOpenProductKeyName(), "0");

  // What was written reads back through the product registry's own readers.
  ASSERT_EQ(EnumerateProducts(kProduct, "ferroxclassic"), 1);
  // The path keeps the spelling of the first registration; the upper-case one did not replace it.
  EXPECT_EQ(std::string(GetListedProductExePath(0)), exe);

  // Another class on the same program is an entry of its own.
  RegisterProductKey(kProduct, "Other", exe.c_str());
  EXPECT_EQ(Entries(), (std::set<std::string>{"0", "1"}));
  EXPECT_STREQ(GetOpenProductKeyName(), "0");  // the first entry with that path opens

  // An empty path registers nothing and leaves no product open.
  RegisterProductKey(kProduct, "FerroxClassic", "");
  EXPECT_EQ(GetOpenProductClassKey(), nullptr);
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(ProductRegistryWriting, PruningRemovesEntriesWithoutAProgramFile) {
  const std::string kept = Program("kept.exe");
  // The file exists but cannot be opened, which tells a test for existence from a test for
  // reading.
  const std::string unreadable = Program("unreadable.exe");
  ::chmod(unreadable.c_str(), 0);
  AddEntry("0", "FerroxClassic", kept.c_str());
  AddEntry("1", "FerroxClassic", "");
  AddEntry("2", "FerroxClassic", nullptr);
  AddEntry("3", "FerroxClassic", (dir_ / "programs" / "gone.exe").c_str());
  AddEntry("4", "FerroxClassic", (dir_ / "programs").c_str());  // a folder
  AddEntry("5", "FerroxClassic", unreadable.c_str());          // exists: kept
  AddEntry("6", "Other", "");

  // No entry has this class, so even those without a program stay.
  PruneProducts(kProduct, "NoSuchClass");
  EXPECT_EQ(Entries().size(), 7u);

  // Entries 1 to 4 go: an empty path, no path, a missing file and a folder. Entry 6 has no program
  // either but belongs to another class.
  PruneProducts(kProduct, "ferroxclassic");
  EXPECT_EQ(Entries(), (std::set<std::string>{"0", "5", "6"}));
  EXPECT_EQ(GetOpenProductClassKey(), nullptr);

  // An empty class covers the entries of all classes, so now entry 6 goes as well.
  PruneProducts(kProduct, "");
  EXPECT_EQ(Entries(), (std::set<std::string>{"0", "5"}));
}

}  // namespace
