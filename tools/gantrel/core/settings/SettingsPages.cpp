/*
 * Moves the settings pages' values between their structures and the places that store them: the
 * program profile, the simulator's product entry, the user-settings record and the archive table.
 * The miscellaneous page's load and save must agree on profile keys, or a setting would not come
 * back. The archive functions take positions in the table's current order and hold the database
 * lock for the whole call.
 */
#include "SettingsPages.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/DriveKind.h"
#include "archives/KELArchiveTable.h"
#include "database/KELDatabase.h"
#include "files/ProductRegistry.h"
#include "search/HomeViewAccess.h"

namespace gantrel {

namespace {

constexpr const char* kMisc = kMiscSettingsSection;
constexpr const char* kProductClass = "FerroxClassic";

// Opens the simulator's entry the product values live in: the last of the enumeration. False
// when there is none.
bool OpenSimulatorProduct() {
  const int count = EnumerateProducts(kProductClass, kProductClass);
  for (int i = 0; i < count; ++i) OpenProductByIndex(i);
  const char* name = GetOpenProductKeyName();
  // A null or empty key name means no product is open. Callers close the product only after true.
  return name && *name;
}

std::string Cut(const std::string& text) {
  return text.size() > UserSettings::kMaxText ? text.substr(0, UserSettings::kMaxText) : text;
}

}  // namespace

MiscSettings LoadMiscSettings() {
  MiscSettings s;
  s.defaultView = AppProfile::GetInt(kMisc, "DefaultView", 0);
  s.iconSize = AppProfile::GetInt(kMisc, "IconSize", 0);
  s.confirmDeletes = AppProfile::GetInt(kMisc, "ConfirmDeletes", 1) != 0;
  s.disableSounds = AppProfile::GetInt(kMisc, "DisableSounds", 0) != 0;
  s.customScriptEditor = AppProfile::GetString(kMisc, "CustomScriptEditor", "");
  s.launchFerroxOption = AppProfile::GetInt(kMisc, "LaunchFerroxOption", 2);
  s.removeCompleted = AppProfile::GetInt(kMisc, "RemoveCompleted", 0) != 0;
  s.dontAutoApplyFilters = AppProfile::GetInt(kMisc, "DontAutoApplyFilters", 0) != 0;
  s.dontAutoUpdate = AppProfile::GetInt(kMisc, "DontAutoUpdate", 0) != 0;
  // Without a product entry these three keep the MiscSettings defaults: false, false and 10.
  if (OpenSimulatorProduct()) {
    GetDontShowError(s.dontShowError);
    GetAutoSave(s.autoSave);
    GetAutoSaveDelay(s.autoSaveDelay);
    CloseProduct();
  }
  s.userId = CGantrelApp::GetUserIdText();
  return s;
}

void SaveMiscSettings(const MiscSettings& s, HomeViewAccess* view) {
  AppProfile::WriteInt(kMisc, "DefaultView", s.defaultView);
  AppProfile::WriteInt(kMisc, "IconSize", s.iconSize);
  AppProfile::WriteInt(kMisc, "ConfirmDeletes", s.confirmDeletes ? 1 : 0);
  AppProfile::WriteInt(kMisc, "DisableSounds", s.disableSounds ? 1 : 0);
  AppProfile::WriteString(kMisc, "CustomScriptEditor", s.customScriptEditor);
  AppProfile::WriteInt(kMisc, "LaunchFerroxOption", s.launchFerroxOption);
  AppProfile::WriteInt(kMisc, "RemoveCompleted", s.removeCompleted ? 1 : 0);
  AppProfile::WriteInt(kMisc, "DontAutoApplyFilters", s.dontAutoApplyFilters ? 1 : 0);
  AppProfile::WriteInt(kMisc, "DontAutoUpdate", s.dontAutoUpdate ? 1 : 0);
  // With no product entry the three simulator values are not stored, while the profile values
  // above already are.
  if (OpenSimulatorProduct()) {
    SetDontShowError(s.dontShowError);
    SetAutoSave(s.autoSave);
    SetAutoSaveDelay(s.autoSaveDelay);
    CloseProduct();
  }
  if (view) view->SetIconSize(s.iconSize == 1 ? 16 : 32);
  // An empty or unreadable id leaves the current one alone. The comparison is by number, so "0042"
  // changes nothing when the id is already 42.
  int number = 0;
  if (!s.userId.empty() && ParseUserId(s.userId, number) && number != CGantrelApp::GetUserId())
    CGantrelApp::SetUserId(number);
}

bool ParseUserId(const std::string& text, int& number) {
  if (text.empty()) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  // strtoll would skip leading spaces and stop at trailing text, so " 12" and "12abc" have to be
  // refused here.
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success. The int check is still
  // needed: 2147483648 fits a long long and is refused.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  number = static_cast<int>(value);
  return true;
}

// With several flags set the later radio button wins: useIE with useManual gives Manual. With none
// set, proxy stays None.
InternetSettings LoadInternetSettings(const UserSettings& record) {
  InternetSettings page;
  page.userName = record.userName;
  page.password = record.password;
  page.proxyAddress = record.proxyAddress;
  page.proxyPort = record.proxyPort;
  // Radio buttons checked in the order use-IE, manual, no-proxy: the last set one stays.
  if (record.useNoProxy)
    page.proxy = ProxyChoice::NoProxy;
  else if (record.useManual)
    page.proxy = ProxyChoice::Manual;
  else if (record.useIE)
    page.proxy = ProxyChoice::UseIE;
  return page;
}

// Rewrites all three flags from the one choice, so at most one ends up set; None clears them all.
void SaveInternetSettings(const InternetSettings& page, UserSettings& record) {
  record.userName = Cut(page.userName);
  record.password = Cut(page.password);
  record.proxyAddress = Cut(page.proxyAddress);
  record.proxyPort = Cut(page.proxyPort);
  record.useIE = page.proxy == ProxyChoice::UseIE;
  record.useNoProxy = page.proxy == ProxyChoice::NoProxy;
  record.useManual = page.proxy == ProxyChoice::Manual;
}

std::vector<std::string> ArchiveNames() {
  std::vector<std::string> names;
  // Held over the whole walk; the names are copied into strings, so the result stays usable after
  // the lock is released.
  KELDatabaseLock lock;
  for (const KELArchiveIndex* archive : KELGetArchiveTable().GetArchives())
    names.push_back(static_cast<const char*>(archive->GetName()));
  return names;
}

bool RemoveArchiveAt(size_t position) {
  KELDatabaseLock lock;
  KELArchiveTable& table = KELGetArchiveTable();
  // A copy of the list, so the deletion does not alter the vector that supplies the pointer.
  const KELArchiveTable::ArchiveList archives = table.GetArchives();
  if (position >= archives.size()) return false;
  table.DeleteArchiveIndex(archives[position]);
  return true;
}

bool UpdateArchiveFileAt(size_t position, const std::string& path) {
  KELDatabaseLock lock;
  const KELArchiveTable::ArchiveList archives = KELGetArchiveTable().GetArchives();
  // An empty path is refused as well and leaves the archive as it was.
  if (position >= archives.size() || path.empty()) return false;
  archives[position]->SetArchiveFile(static_cast<uint32_t>(GetDriveKind(path)), path.c_str());
  return true;
}

std::vector<std::string> FilterNames(CGantrelApp& app) {
  std::vector<std::string> names;
  // Null entries are skipped, so a name's position can be lower than its filter's index in the
  // list.
  for (const auto& filter : app.GetFilters())
    if (filter) names.push_back(filter->name);
  return names;
}

}  // namespace gantrel
