#pragma once
// The user's settings kept in "userd.txt" in the simulator's "Settings" folder: the community
// site's name and password and the choice of proxy. Texts hold at most kMaxText characters.
// The password is held in plain text in memory only; it is never logged or shown.
#include <cstddef>
#include <string>

namespace gantrel {

struct UserSettings {
  static constexpr size_t kMaxText = 255;

  std::string userName;
  std::string password;
  bool useIE = true;       // the proxy of the system's internet settings
  bool useNoProxy = false;
  bool useManual = false;  // proxyAddress and proxyPort
  std::string proxyAddress;
  std::string proxyPort;   // decimal
  bool alwaysOnline = false;  // kept in the file; nothing else uses it
};

}  // namespace gantrel
