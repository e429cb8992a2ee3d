/*
 * Lists installed products from the registry, opens one of them to read and write its settings,
 * and picks the one with the highest build. EnumerateProducts fills a list of executable paths,
 * OpenProductByIndex uses that list to find and open a product, and the getters and setters then
 * work on it until CloseProduct. A second part maps a language code to a pair of ids and applies
 * them to the thread. All of this state is global and has no lock, so callers must not use it from
 * several threads at once.
 */
#include "files/ProductRegistry.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/CrtNumbers.h"
#include "platform/ThreadLocale.h"

using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;
using platform::RegType;

namespace {

// A text of the registry state: a fixed buffer, always terminated.
struct Text {
  char text[kProductTextSize] = {};
  void Set(const char* value) {
    // Null becomes an empty text, and longer values are cut to fit.
    std::snprintf(text, sizeof text, "%s", value ? value : "");
  }
  void Clear() { text[0] = 0; }
};

// The open product and what was remembered of it.
RegKey gProductKey = nullptr;
// Stays open together with the product key, and CloseProduct closes both.
RegKey gClassKey = nullptr;
Text gClassKeyName;
Text gProductClassFilter;
Text gExePath;
Text gProductKeyName;

// The last enumeration: the "ExePath" of each listed product.
std::vector<Text> gProductList;
// The last enumeration's class key name and filter, for OpenProductByIndex.
Text gListClassKeyName;
Text gListProductClassFilter;

// What SelectNewestProduct chose.
Text gSelectedInstallPath;
Text gSelectedLanguage;

// What SetLanguageLocale chose.
int gPrimaryLanguage = 9;
int gSubLanguage = 3;

// Reads a text value into a buffer of `size` bytes, cut to fit and terminated. A missing
// value, or one that is not text, gives false and leaves the buffer alone.
bool ReadText(RegKey key, const char* name, char* buffer, size_t size) {
  RegType type = RegType::None;
  std::string data;
  if (platform::RegQueryValue(key, name, &type, &data) != RegResult::Success || type != RegType::Text) return false;
  // One byte is kept for the zero, so a size of 12 holds 11 characters. The size must be at least
  // 1, or the subtraction wraps.
  const size_t n = std::min(data.size(), size - 1);
  std::memcpy(buffer, data.data(), n);
  buffer[n] = 0;
  return true;
}

void WriteText(RegKey key, const char* name, const char* text) {
  // The length passed leaves out the terminating zero.
  platform::RegSetValue(key, name, RegType::Text, text, static_cast<uint32_t>(std::strlen(text)));
}

// Opens a key with full access, else for reading; creates it first when asked.
RegKey OpenKey(RegKey parent, const char* name, bool create) {
  RegKey key = nullptr;
  if (create) {
    // Without write rights the full request fails and the read-only one may still succeed. Success
    // therefore does not promise that values can be written.
    if (platform::RegCreateKey(parent, name, RegAccess::Full, &key) == RegResult::Success) return key;
    if (platform::RegCreateKey(parent, name, RegAccess::Read, &key) == RegResult::Success) return key;
    return nullptr;
  }
  if (platform::RegOpenKey(parent, name, RegAccess::Full, &key) == RegResult::Success) return key;
  if (platform::RegOpenKey(parent, name, RegAccess::Read, &key) == RegResult::Success) return key;
  return nullptr;
}

void Close(RegKey& key) {
  if (key) platform::RegCloseKey(key);
  // Clearing the caller's handle makes a second Close do nothing.
  key = nullptr;
}

bool EqualsIgnoreCase(const char* a, const char* b) { return platform::Stricmp(a, b) == 0; }

// atoi over a text of the registry, saturating where atoi would overflow.
int ToInt(const char* text) { return platform::CrtStrtol(text, nullptr, 10); }

// A missing value leaves the buffer empty and gives 0, unlike ReadBool, which keeps the caller's
// value. The limit must not exceed the 64 bytes of the buffer.
void ReadInt(const char* name, size_t limit, int& out) {
  if (!gProductKey) return;
  char buffer[64] = {};
  ReadText(gProductKey, name, buffer, limit);
  out = ToInt(buffer);
}

void ReadBool(const char* name, bool& out) {
  if (!gProductKey) return;
  char buffer[kProductTextSize] = {};
  if (!ReadText(gProductKey, name, buffer, sizeof buffer)) return;
  // Only these exact lower-case words change the result. With anything else the caller's value
  // stays, so the caller must set a default first.
  if (std::strcmp(buffer, "true") == 0)
    out = true;
  else if (std::strcmp(buffer, "false") == 0)
    out = false;
}

// The buffer must hold kProductTextSize bytes. It is emptied when the value is missing, but left
// untouched when no product is open.
void ReadProductText(const char* name, char* out) {
  if (!gProductKey) return;
  out[0] = 0;
  ReadText(gProductKey, name, out, kProductTextSize);
}

struct LanguageEntry {
  const char* code;
  int primary;
  int sub;
};

// Several codes may share one pair: EN, AU and US all give 9 and 3.
const LanguageEntry kLanguages[] = {
    {"EN", 9, 3},  {"AU", 9, 3},  {"US", 9, 3},  {"UK", 9, 2},  {"DE", 7, 1},
    {"FR", 12, 1}, {"IT", 16, 1}, {"RU", 25, 1}, {"CZ", 5, 1},  {"PL", 21, 1},
    {"ES", 10, 3}, {"CH", 12, 4}, {"SE", 29, 1}, {"CN", 4, 1},  {"NL", 19, 1},
    {"KR", 18, 1},
};

}  // namespace

// Replaces the previous list, so indexes and text pointers taken from it no longer hold. The class
// key name and filter are remembered even if nothing is found.
int EnumerateProducts(const char* classKeyName, const char* productClassFilter) {
  gProductList.clear();
  gListClassKeyName.Set(classKeyName);
  gListProductClassFilter.Set(productClassFilter);
  RegKey root = OpenKey(platform::RegLocalMachine(), kProductsRootKey, false);
  if (!root) return 0;
  // Read access does when the registry cannot be written: listing only reads.
  RegKey classKey = OpenKey(root, classKeyName, false);
  if (!classKey) {
    Close(root);
    return 0;
  }
  uint32_t subKeys = 0;
  platform::RegQueryInfoKey(classKey, &subKeys, nullptr);
  // The key count only sizes the vector; the loop ends when RegEnumKey stops succeeding.
  gProductList.reserve(subKeys);
  const bool all = !productClassFilter || !productClassFilter[0];
  std::string name;
  for (uint32_t i = 0; platform::RegEnumKey(classKey, i, &name) == RegResult::Success; ++i) {
    RegKey product = OpenKey(classKey, name.c_str(), false);
    // A skipped key takes no place in the list, so list indexes can differ from registry indexes.
    if (!product) continue;
    char productClass[kProductTextSize] = {};
    ReadText(product, "ProductClass", productClass, sizeof productClass);
    // A product without a ProductClass has an empty one here, and so is listed only when there is
    // no filter.
    if (all || EqualsIgnoreCase(productClass, productClassFilter)) {
      Text exePath;
      ReadText(product, "ExePath", exePath.text, sizeof exePath.text);
      gProductList.push_back(exePath);
    }
    Close(product);
  }
  Close(classKey);
  Close(root);
  return static_cast<int>(gProductList.size());
}

// The pointer stays valid only until the list is next filled or released. A bad index gives an
// empty text, not null.
const char* GetListedProductExePath(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gProductList.size()) return "";
  return gProductList[static_cast<size_t>(index)].text;
}

void OpenProductByIndex(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gProductList.size()) {
    CloseProduct();
    return;
  }
  // The remembered texts are copied: opening clears them.
  const Text classKeyName = gListClassKeyName;
  const Text filter = gListProductClassFilter;
  const Text exePath = gProductList[static_cast<size_t>(index)];
  OpenProductByExePath(classKeyName.text, filter.text, exePath.text);
}

// Closes the open product first, then searches the class key for a matching path, ignoring case.
// There is no result: if nothing matches, no product is open and the getters leave their outputs
// alone. Unlike listing, this creates the root and class keys if they are missing.
void OpenProductByExePath(const char* classKeyName, const char* productClassFilter, const char* exePath) {
  CloseProduct();
  RegKey root = OpenKey(platform::RegLocalMachine(), kProductsRootKey, true);
  if (!root) return;
  RegKey classKey = OpenKey(root, classKeyName, true);
  Close(root);
  if (!classKey) return;
  std::string name;
  for (uint32_t i = 0; platform::RegEnumKey(classKey, i, &name) == RegResult::Success; ++i) {
    RegKey product = OpenKey(classKey, name.c_str(), false);
    if (!product) continue;
    char path[kProductTextSize] = {};
    ReadText(product, "ExePath", path, sizeof path);
    if (EqualsIgnoreCase(path, exePath ? exePath : "")) {
      // From here the globals own both keys, so this path must not close them.
      gProductKey = product;
      gClassKey = classKey;
      gClassKeyName.Set(classKeyName);
      gProductClassFilter.Set(productClassFilter);
      gExePath.Set(exePath);
      gProductKeyName.Set(name.c_str());
      return;
    }
    Close(product);
  }
  Close(classKey);
}

void CloseProduct() {
  Close(gProductKey);
  Close(gClassKey);
  gClassKeyName.Clear();
  gProductClassFilter.Clear();
  gExePath.Clear();
  gProductKeyName.Clear();
}

void ReleaseProductList() {
  gProductList.clear();
  // clear alone keeps the memory; this asks for it to be given back.
  gProductList.shrink_to_fit();
  CloseProduct();
}

void GetProductName(char* name) { ReadProductText("ProductName", name); }
void GetProductInstallPath(char* installPath) { ReadProductText("ProductInstallPath", installPath); }
void GetProductLanguage(char* language) { ReadProductText("ProductLanguage", language); }
// The limit of 12 leaves room for 11 characters, enough for -2147483648.
void GetProductBuild(int& build) { ReadInt("ProductBuild", 12, build); }
void GetAutoSaveDelay(int& delay) { ReadInt("AutoSaveDelay", 60, delay); }
void GetDontShowError(bool& dontShowError) { ReadBool("DontShowError", dontShowError); }
void GetAutoSave(bool& autoSave) { ReadBool("AutoSave", autoSave); }

void SetDontShowError(bool dontShowError) {
  if (gProductKey) WriteText(gProductKey, "DontShowError", dontShowError ? "true" : "false");
}

void SetAutoSave(bool autoSave) {
  if (gProductKey) WriteText(gProductKey, "AutoSave", autoSave ? "true" : "false");
}

void SetAutoSaveDelay(int delay) {
  if (!gProductKey) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", delay);
  WriteText(gProductKey, "AutoSaveDelay", text);
}

// The key remains owned here: the caller must not close it, and it is no longer valid after
// CloseProduct.
platform::RegKey GetOpenProductClassKey() { return gClassKey; }
const char* GetOpenProductKeyName() { return gProductKeyName.text; }

// Replaces the product list and leaves no listed product open. If no install path matches, the
// first listed product is taken; with an empty list the path is empty and the language "US".
void SelectNewestProduct(const char* installPathFilter, const char* productClassFilter) {
  const int count = EnumerateProducts("FerroxClassic", productClassFilter);
  int bestBuild = 0;
  bool chosen = false;
  gSelectedInstallPath.Clear();
  gSelectedLanguage.Clear();
  Text firstInstallPath;
  Text firstLanguage;
  const bool anyPath = !installPathFilter || !installPathFilter[0];
  for (int i = 0; i < count; ++i) {
    OpenProductByIndex(i);
    Text installPath;
    GetProductInstallPath(installPath.text);
    if (i == 0) {
      firstInstallPath = installPath;
      GetProductLanguage(firstLanguage.text);
    }
    if (anyPath || EqualsIgnoreCase(installPathFilter, installPath.text)) {
      int build = 0;
      GetProductBuild(build);
      // The second test lets the first match in even with build 0. Builds 0, 120, 100 and 120
      // select the second product, as a tie keeps the earlier one.
      if (build > bestBuild || !chosen) {
        gSelectedInstallPath = installPath;
        GetProductLanguage(gSelectedLanguage.text);
        if (build > bestBuild) bestBuild = build;
        chosen = true;
      }
    }
    CloseProduct();
  }
  if (!chosen) {
    gSelectedInstallPath = firstInstallPath;
    gSelectedLanguage = firstLanguage;
  }
  if (!gSelectedLanguage.text[0]) gSelectedLanguage.Set("US");
}

const char* GetSelectedInstallPath() { return gSelectedInstallPath.text; }
const char* GetSelectedLanguage() { return gSelectedLanguage.text; }

// Ignores case and leaves a known code as written. An unknown one is overwritten with "US" in the
// caller's buffer, if that has the 3 bytes for two letters and the zero.
void SetLanguageLocale(char* code, size_t codeSize) {
  for (const LanguageEntry& entry : kLanguages) {
    if (code && EqualsIgnoreCase(code, entry.code)) {
      gPrimaryLanguage = entry.primary;
      gSubLanguage = entry.sub;
      return;
    }
  }
  if (code && codeSize >= 3) std::memcpy(code, "US", 3);
  gPrimaryLanguage = 9;
  gSubLanguage = 3;
}

int GetLanguagePrimaryId() { return gPrimaryLanguage; }
int GetLanguageSubId() { return gSubLanguage; }

// Affects the calling thread only, and uses the ids 9 and 3 if SetLanguageLocale has not run.
void ApplyThreadLocale() {
  platform::SetThreadLocale(platform::MakeLocaleId(
      platform::MakeLanguageId(static_cast<uint16_t>(gPrimaryLanguage), static_cast<uint16_t>(gSubLanguage))));
}
