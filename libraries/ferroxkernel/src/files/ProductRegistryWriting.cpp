// Writing the product registry: finding, naming, registering and pruning installation entries.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brov/base/Alloc.h"
#include "files/ProductRegistry.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;
using platform::RegType;

namespace {

// A text value cut to the registry's 260-byte buffers; empty when missing or not text.
std::string ReadValue(RegKey key, const char* name) {
  // Type and size come from the query, so a number or binary value under this name reads as empty,
  // just like a missing one.
  RegType type = RegType::None;
  std::string data;
  if (platform::RegQueryValue(key, name, &type, &data) != RegResult::Success || type != RegType::Text) return {};
  if (data.size() >= kProductTextSize) data.resize(kProductTextSize - 1);
  // Stored text may carry its own terminator; cutting at the first zero keeps size() in step with
  // what c_str() shows.
  const size_t zero = data.find('\0');
  if (zero != std::string::npos) data.resize(zero);
  return data;
}

// Stores the text without its terminating zero, which ReadValue does not need. The text must not
// be null, so callers pass "" for a missing class.
void WriteValue(RegKey key, const char* name, const char* text) {
  platform::RegSetValue(key, name, RegType::Text, text, static_cast<uint32_t>(std::strlen(text)));
}

// Opens or creates a key with full access, else for reading.
RegKey OpenOrCreate(RegKey parent, const char* name) {
  // Falls back in steps, because a key that can only be read still lets FindProductEntry look for
  // an existing entry. The caller closes the key; null means that all three attempts failed.
  RegKey key = nullptr;
  if (platform::RegCreateKey(parent, name, RegAccess::Full, &key) == RegResult::Success) return key;
  if (platform::RegCreateKey(parent, name, RegAccess::Read, &key) == RegResult::Success) return key;
  if (platform::RegOpenKey(parent, name, RegAccess::Read, &key) == RegResult::Success) return key;
  return nullptr;
}

// The leading decimal digits of a name (0 without any).
unsigned long EntryNumber(const std::string& name) {
  // "12abc" gives 12, while "abc" gives 0 and so occupies number 0 for NewProductEntryName. Larger
  // values stop at 0xFFFFFFFF where unsigned long is wider than 32 bits.
  unsigned long n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<unsigned long>(c - '0');
    if (n > 0xFFFFFFFFul) return 0xFFFFFFFFul;
  }
  return n;
}

// An ExePath that names an existing regular file (a folder or nothing at all does not).
bool NamesProgramFile(const char* exePath) {
  if (!exePath || !*exePath) return false;
  struct stat st;
  return ::stat(platform::ResolvePath(exePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Both values must match in the same entry, ignoring case. A null argument counts as empty, and so
// does a missing value, so those two match each other. Entries that cannot be opened are passed
// over.
bool FindProductEntry(RegKey productKey, const char* productClass, const char* exePath) {
  if (!productKey) return false;
  std::string name;
  for (uint32_t i = 0; platform::RegEnumKey(productKey, i, &name) == RegResult::Success; ++i) {
    RegKey entry = nullptr;
    if (platform::RegOpenKey(productKey, name.c_str(), RegAccess::Read, &entry) != RegResult::Success) continue;
    const bool match = platform::Stricmp(ReadValue(entry, "ProductClass").c_str(), productClass ? productClass : "") == 0 &&
                       platform::Stricmp(ReadValue(entry, "ExePath").c_str(), exePath ? exePath : "") == 0;
    platform::RegCloseKey(entry);
    if (match) return true;
  }
  return false;
}

// Picks the lowest free number, filling gaps: entries "1", "0" and "2" move n to 1, 2 and then 3,
// and a full pass without a match yields "3"; "0" and "2" alone yield "1". The caller releases the
// text with Brov::Alloc::Delete, and gets null when the allocation fails.
char* NewProductEntryName(RegKey productKey) {
  unsigned long n = 0;
  std::string name;
  // Each match moves n on and starts the look again, so n ends free of every entry's number.
  for (uint32_t i = 0; productKey && platform::RegEnumKey(productKey, i, &name) == RegResult::Success;) {
    if (EntryNumber(name) == n) {
      ++n;
      i = 0;
    } else {
      ++i;
    }
  }
  auto* text = static_cast<char*>(Brov::Alloc::New(12));
  if (text) std::snprintf(text, 12, "%lu", n);
  return text;
}

void RegisterProductKey(const char* productName, const char* productClass, const char* exePath) {
  // Runs before the arguments are checked, so a refused call also leaves no product open.
  CloseProduct();
  if (!exePath || !*exePath || !productName) return;
  RegKey root = OpenOrCreate(platform::RegLocalMachine(), kProductsRootKey);
  if (!root) return;
  RegKey productKey = OpenOrCreate(root, productName);
  if (productKey) {
    // An entry with the same class and path is reused, so registering twice does not add a second
    // one.
    if (!FindProductEntry(productKey, productClass, exePath)) {
      if (char* entryName = NewProductEntryName(productKey)) {
        RegKey entry = nullptr;
        if (platform::RegCreateKey(productKey, entryName, RegAccess::Full, &entry) == RegResult::Success) {
          WriteValue(entry, "ProductClass", productClass ? productClass : "");
          WriteValue(entry, "ExePath", exePath);
          platform::RegCloseKey(entry);
        }
        Brov::Alloc::Delete(entryName);
      }
    }
    platform::RegCloseKey(productKey);
  }
  platform::RegCloseKey(root);
  // Reached whether the entry was found, added or could not be written; the lookup decides what
  // ends up open.
  OpenProductByExePath(productName, productClass, exePath);
}

void PruneProducts(const char* productName, const char* productClass) {
  const int count = EnumerateProducts(productName, productClass);
  if (count <= 0) {
    CloseProduct();
    return;
  }
  std::vector<std::string> exePaths;
  // Copied out first, so the loop below does not depend on the enumerated list while it opens and
  // deletes entries.
  for (int i = 0; i < count; ++i) exePaths.emplace_back(GetListedProductExePath(i));
  for (const std::string& exePath : exePaths) {
    // Opening by path is what makes the entry's parent key and name available to the delete below.
    OpenProductByExePath(productName, productClass, exePath.c_str());
    RegKey productKey = GetOpenProductClassKey();
    if (!productKey) continue;
    if (NamesProgramFile(exePath.c_str())) continue;
    const std::string entryName = GetOpenProductKeyName();
    // The open product was the entry just deleted, so it is closed at once; after a failed delete
    // the next open or the final close deals with it.
    if (platform::RegDeleteKey(productKey, entryName.c_str()) == RegResult::Success) CloseProduct();
  }
  CloseProduct();
}
