/*
 * Keeps typed settings in the registry under the current user, opening and closing the key within
 * each call and holding no state between calls. Readers and writers build the key path through
 * SectionKey, so a value is found again only under the same section text. Reads do not create keys
 * and fall back when the key, the value or its type does not fit; writes create the key and report
 * success as a bool. DeleteProfile removes the program's own key and leaves the company key above
 * it.
 */
#include "AppProfile.h"

#include "StringTable.h"

#include "platform/Registry.h"

#include <cstring>

namespace gantrel {

using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;
using platform::RegType;

namespace {

// A null or empty section addresses the profile key itself; a nested one such as Settings\Misc is
// appended as it stands.
std::string SectionKey(const char* section) {
  std::string key = AppProfile::ProfileKey();
  if (section && *section) key += std::string("\\") + section;
  return key;
}

}  // namespace

std::string AppProfile::CompanyKey() { return "Software\\" + LoadString(IDS_COMPANY_KEY); }

std::string AppProfile::ProfileKey() { return CompanyKey() + "\\" + LoadString(IDS_APP_TITLE); }

int AppProfile::GetInt(const char* section, const char* entry, int defaultValue) {
  RegKey key = nullptr;
  if (platform::RegOpenKey(platform::RegCurrentUser(), SectionKey(section).c_str(),
                           RegAccess::Read, &key) != RegResult::Success)
    return defaultValue;
  uint32_t value = 0, size = sizeof value;
  RegType type = RegType::None;
  RegResult r = platform::RegQueryValue(key, entry, &type, &value, &size);
  platform::RegCloseKey(key);
  // A value of another type or length is treated like a missing one, so the number is used only
  // after a full 4-byte read.
  if (r != RegResult::Success || type != RegType::Dword || size != sizeof value) return defaultValue;
  return static_cast<int>(value);
}

bool AppProfile::WriteInt(const char* section, const char* entry, int value) {
  RegKey key = nullptr;
  if (platform::RegCreateKey(platform::RegCurrentUser(), SectionKey(section).c_str(),
                             RegAccess::Full, &key) != RegResult::Success)
    return false;
  // The bits are stored unsigned: -1 goes out as 0xFFFFFFFF and GetInt casts it back to -1.
  const uint32_t v = static_cast<uint32_t>(value);
  RegResult r = platform::RegSetValue(key, entry, RegType::Dword, &v, sizeof v);
  platform::RegCloseKey(key);
  return r == RegResult::Success;
}

std::string AppProfile::GetString(const char* section, const char* entry,
                                  const std::string& defaultValue) {
  RegKey key = nullptr;
  if (platform::RegOpenKey(platform::RegCurrentUser(), SectionKey(section).c_str(),
                           RegAccess::Read, &key) != RegResult::Success)
    return defaultValue;
  std::string value;
  RegType type = RegType::None;
  RegResult r = platform::RegQueryValue(key, entry, &type, &value);
  platform::RegCloseKey(key);
  // A stored empty text passes this test and is returned as empty, not replaced by the default.
  if (r != RegResult::Success || type != RegType::Text) return defaultValue;
  return value;
}

bool AppProfile::WriteString(const char* section, const char* entry, const std::string& value) {
  RegKey key = nullptr;
  if (platform::RegCreateKey(platform::RegCurrentUser(), SectionKey(section).c_str(),
                             RegAccess::Full, &key) != RegResult::Success)
    return false;
  // The size counts the terminating zero: "abc" is stored as 4 bytes.
  RegResult r = platform::RegSetValue(key, entry, RegType::Text, value.c_str(),
                                      static_cast<uint32_t>(value.size() + 1));
  platform::RegCloseKey(key);
  return r == RegResult::Success;
}

std::string AppProfile::GetBinary(const char* section, const char* entry) {
  RegKey key = nullptr;
  if (platform::RegOpenKey(platform::RegCurrentUser(), SectionKey(section).c_str(), RegAccess::Read, &key) !=
      RegResult::Success)
    return {};
  std::string value;
  RegType type = RegType::None;
  RegResult r = platform::RegQueryValue(key, entry, &type, &value);
  platform::RegCloseKey(key);
  if (r != RegResult::Success || type != RegType::Binary) return {};
  return value;
}

bool AppProfile::WriteBinary(const char* section, const char* entry, const std::string& bytes) {
  RegKey key = nullptr;
  if (platform::RegCreateKey(platform::RegCurrentUser(), SectionKey(section).c_str(), RegAccess::Full, &key) !=
      RegResult::Success)
    return false;
  // The length comes from size() and no terminator is added, so zero bytes inside the data are
  // kept.
  RegResult r = platform::RegSetValue(key, entry, RegType::Binary, bytes.data(), static_cast<uint32_t>(bytes.size()));
  platform::RegCloseKey(key);
  return r == RegResult::Success;
}

bool AppProfile::DeleteProfile() {
  // The tree is deleted by its name below the parent, so the company key is opened here. When that
  // key is missing there can be no profile either, which counts as success.
  RegKey company = nullptr;
  RegResult r = platform::RegOpenKey(platform::RegCurrentUser(), CompanyKey().c_str(),
                                     RegAccess::Full, &company);
  if (r == RegResult::NotFound) return true;
  if (r != RegResult::Success) return false;
  r = platform::RegDeleteTree(company, LoadString(IDS_APP_TITLE).c_str());
  platform::RegCloseKey(company);
  return r == RegResult::Success || r == RegResult::NotFound;
}

}  // namespace gantrel
