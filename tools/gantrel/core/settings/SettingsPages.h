#pragma once
// The settings dialog's decisions, page by page: the miscellaneous settings with their stored
// forms and defaults, the internet page's fields over the user-settings record, and what the
// archives and filters pages do to the archive table and the saved filters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "UserSettings.h"

namespace gantrel {

class CGantrelApp;
class HomeViewAccess;

// The tabs' texts in page order: "Archives", "Filters", "Internet", "Miscellaneous".
inline constexpr uint32_t kSettingsTabIds[4] = {194, 195, 193, 196};
inline constexpr const char* kMiscSettingsSection = "Settings\\Misc";

// The values of the miscellaneous page.
struct MiscSettings {
  int defaultView = 0;          // 0 text, 1 thumbnails
  int iconSize = 0;             // 0 large, 1 small
  bool confirmDeletes = true;
  bool disableSounds = false;
  std::string customScriptEditor;
  int launchFerroxOption = 2;   // 0 ask, 1 don't commit, 2 commit, 3 commit and reopen
  bool removeCompleted = false;
  bool dontAutoApplyFilters = false;
  bool dontAutoUpdate = false;
  // The simulator's product entry.
  bool dontShowError = false;
  bool autoSave = false;
  int autoSaveDelay = 10;
  // The signed-in user's id; empty for none.
  std::string userId;
};

// Reads the page's values: the program's settings, the last enumerated simulator product's
// entry, and the current user id.
MiscSettings LoadMiscSettings();
// Stores them; the main view's status icons change size at once (16 for small, 32 for large).
// The user id is set only when the text is a number other than the current id.
void SaveMiscSettings(const MiscSettings& settings, HomeViewAccess* view);
// A user id as typed: a decimal number within int, optionally signed, nothing else.
bool ParseUserId(const std::string& text, int& number);

// The internet page's limits in characters.
inline constexpr size_t kUserNameLimit = 64;
inline constexpr size_t kPasswordLimit = 32;
inline constexpr size_t kProxyAddressLimit = 256;
inline constexpr size_t kProxyPortLimit = 5;
inline constexpr uint32_t IDS_FTP_PASSWORD_WARNING = 1057;

enum class ProxyChoice { None, UseIE, NoProxy, Manual };

struct InternetSettings {
  std::string userName;
  std::string password;
  ProxyChoice proxy = ProxyChoice::None;
  std::string proxyAddress;
  std::string proxyPort;
};

InternetSettings LoadInternetSettings(const UserSettings& record);
// Copies the page's values into the record, each text cut at 255 characters.
void SaveInternetSettings(const InternetSettings& page, UserSettings& record);
// The warning about an FTP password shows for a password of exactly 32 characters.
inline bool ShowsPasswordWarning(const std::string& password) { return password.size() == kPasswordLimit; }
// The address and port are edited only with manual proxy settings.
inline bool ProxyFieldsEnabled(ProxyChoice choice) { return choice == ProxyChoice::Manual; }

// The archives page: the archive table's names in order.
std::vector<std::string> ArchiveNames();
// Removes the archive at that position of the table (the selected row); false past the end.
bool RemoveArchiveAt(size_t position);
// Points the archive at that position to a new file; false past the end.
bool UpdateArchiveFileAt(size_t position, const std::string& path);
// The row selected after a removal at `position` from a list now `count` long; -1 for none.
inline int SelectionAfterRemoval(int position, int count) {
  if (count <= 0) return -1;
  if (position < 0) position = 0;
  return position < count ? position : count - 1;
}

// The filters page: the saved filters' names in order.
std::vector<std::string> FilterNames(CGantrelApp& app);

}  // namespace gantrel
