// The user settings file "userd.txt" in the simulator's "Settings" folder, and the network
// settings made from it: the community log-in and the HTTP and FTP proxies.
#include "app/CGantrelApp.h"

#include "app/AppProfile.h"
#include "app/NetworkAccess.h"

#include "DownloadManager.h"
#include "OnlineManager.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"
#include "log/FerroxLog.h"
#include "platform/SystemProxy.h"
#include "tags/TagContainer.h"

namespace gantrel {

namespace {

// Every text read from the file passes through here, so a hand-edited file cannot exceed kMaxText.
// Shorter texts come back unchanged.
std::string Cut(std::string text, size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// A null Text() becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string TextTag(const TagContainer& file, const char* name) {
  const Brov::PString value = file.GetString(name);
  return value.Text() ? std::string(value.Text()) : std::string();
}

// Takes lower-case digits only, matching what EncodePassword writes: 'c' gives 12, while 'C' gives
// -1 and makes DecodePassword refuse the whole text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A decimal port of 1 to 65535, digits only; 0 otherwise.
uint16_t PortOf(const std::string& text) {
  // Five digits at most keep the value at or below 99999, so the sum cannot overflow before the
  // range check: "8080" gives 8080, "65536" gives 0.
  if (text.empty() || text.size() > 5) return 0;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// "host:port" from `from` up to the next ';' (or the end); false when it is not one.
bool ReadHostPort(const std::string& text, size_t from, CGantrelApp::Proxy& proxy) {
  // From 5 in "http=a:80;ftp=b:21" the ';' is found at 9, which leaves the part "a:80".
  const size_t stop = text.find(';', from);
  const std::string part = text.substr(from, stop == std::string::npos ? std::string::npos : stop - from);
  const size_t colon = part.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const uint16_t port = PortOf(part.substr(colon + 1));
  if (port == 0) return false;
  // The proxy is written only after both halves have passed, so a failed read leaves the caller's
  // value as it was.
  proxy.host = part.substr(0, colon);
  proxy.port = port;
  return true;
}

}  // namespace

std::string CGantrelApp::UserSettingsPath(const std::string& simulatorPath) {
  Brov::File::Path path(simulatorPath.c_str());
  path.AddPath("Settings");
  path.AddPath("userd.txt");
  return path.Text();
}

// Replaces userSettings_ as a whole, so no value of an earlier load survives. Each tag has a
// fallback, and the function reports no failure to its caller.
void CGantrelApp::LoadUserSettings(const std::string& simulatorPath) {
  userSettings_ = UserSettings();
  TagContainer file;
  file.Read(nullptr, UserSettingsPath(simulatorPath).c_str());  // missing or damaged: empty
  UserSettings& r = userSettings_;
  r.userName = Cut(TextTag(file, "username"), UserSettings::kMaxText);
  // The stored form of a password of kMaxText characters is twice as long.
  const std::string stored = Cut(TextTag(file, "password"), 2 * UserSettings::kMaxText);
  // An odd length or a character that is not a hex digit costs only the password; the name and
  // proxy settings still load.
  if (!DecodePassword(stored, r.password)) {
    FerroxLog("CGantrelApp::LoadUserSettings> the stored password is not readable; it is left empty");
    r.password.clear();
  }
  r.password = Cut(r.password, UserSettings::kMaxText);
  if (file.GetBool("useie", false)) {
    r.useIE = true;
    r.useNoProxy = false;
  } else {
    // A file without "useie" comes here too, and without "usemanual" it ends with no proxy,
    // although a new UserSettings starts with useIE set. useNoProxy is derived from useManual; the
    // saved "usenoproxy" is not read.
    r.useIE = false;
    r.useManual = file.GetBool("usemanual", false);
    r.useNoProxy = !r.useManual;
  }
  r.proxyAddress = Cut(TextTag(file, "proxyaddress"), UserSettings::kMaxText);
  r.proxyPort = Cut(TextTag(file, "proxyport"), UserSettings::kMaxText);
  r.alwaysOnline = file.GetBool("alwaysonline", false);
}

bool CGantrelApp::SaveUserSettings(const std::string& simulatorPath) {
  Brov::File::Path folder(simulatorPath.c_str());
  folder.AddPath("Settings");
  if (Brov::File::Exists(folder.Text()) != Brov::File::RES_OK) Brov::File::Md(folder.Text());
  const UserSettings& r = userSettings_;
  TagContainer file;
  file.Create();
  file.SetString("username", r.userName.c_str());
  // Cutting before encoding keeps the stored text within the 510 characters LoadUserSettings
  // accepts.
  file.SetString("password", EncodePassword(Cut(r.password, UserSettings::kMaxText)).c_str());
  file.SetBool("useie", r.useIE);
  file.SetBool("usenoproxy", r.useNoProxy);
  file.SetBool("usemanual", r.useManual);
  file.SetString("proxyaddress", r.proxyAddress.c_str());
  file.SetString("proxyport", r.proxyPort.c_str());
  file.SetBool("alwaysonline", r.alwaysOnline);
  // The file holds the password: owner-only, and the old file stays until the new one is whole.
  const std::string path = UserSettingsPath(simulatorPath);
  if (file.WriteSafelyOwnerOnly(path.c_str())) return true;
  FerroxLog("CGantrelApp::SaveUserSettings> cannot write '%s'; the previous settings are kept", path.c_str());
  return false;
}

// Writes two hex digits a byte, high half first, so any byte value fits in a text tag: "Az"
// becomes "417a". This is a change of form, not encryption.
std::string CGantrelApp::EncodePassword(const std::string& password) {
  static const char kHex[] = "0123456789abcdef";
  std::string stored;
  stored.reserve(password.size() * 2);
  // The bytes must be unsigned: a negative char shifted right would index before the start of
  // kHex.
  for (unsigned char c : password) {
    stored += kHex[c >> 4];
    stored += kHex[c & 15];
  }
  return stored;
}

// Reverses EncodePassword. The result is built aside and moved in at the end, so a failure leaves
// the password empty, not half decoded. The two arguments must be different strings, since
// password is cleared before stored is read.
bool CGantrelApp::DecodePassword(const std::string& stored, std::string& password) {
  password.clear();
  if (stored.size() % 2) return false;
  std::string out;
  out.reserve(stored.size() / 2);
  for (size_t i = 0; i < stored.size(); i += 2) {
    const int hi = HexValue(stored[i]);
    const int lo = HexValue(stored[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
  }
  password = std::move(out);
  return true;
}

// Reads either one "host:port" or a list such as "ftp=b:21;http=a:80", in any order. Both results
// are reset first, and on false both are empty.
bool CGantrelApp::ParseProxyServer(const std::string& text, Proxy& http, Proxy& ftp) {
  http = Proxy();
  ftp = Proxy();
  const size_t ftpAt = text.find("ftp=");
  const size_t httpAt = text.find("http=");
  if (httpAt == std::string::npos && ftpAt == std::string::npos) {
    // One server for every protocol.
    if (!ReadHostPort(text, 0, http)) return false;
    ftp = http;
    return true;
  }
  // The per-protocol form needs its HTTP server; FTP takes the HTTP one when it names none.
  if (httpAt == std::string::npos || !ReadHostPort(text, httpAt + 5, http)) {
    http = Proxy();
    return false;
  }
  if (ftpAt == std::string::npos) {
    ftp = http;
  } else if (!ReadHostPort(text, ftpAt + 4, ftp)) {
    // An FTP entry that is named but unreadable gives no FTP proxy; the HTTP one stands in only
    // when "ftp=" is absent.
    ftp = Proxy();
  }
  return true;
}

void CGantrelApp::ApplyNetworkSettings(const UserSettings& record, DownloadManager* manager) {
  if (!manager) return;
  // The adapter lives only for this call, so the pointer handed on must not be kept.
  ManagerNetworkAccess network(*manager);
  ApplyNetworkSettings(record, &network);
}

// Chooses the proxies first, then hands everything to the network. The manual address is the
// starting value; the system's settings replace it under useIE, and useNoProxy overrides both.
void CGantrelApp::ApplyNetworkSettings(const UserSettings& record, NetworkAccess* network) {
  Proxy http, ftp;
  http.host = record.proxyAddress;
  http.port = PortOf(record.proxyPort);
  if (http.port == 0) http.host.clear();  // no usable port: no proxy
  ftp = http;
  if (record.useIE) {
    const platform::SystemProxySettings system = platform::ReadSystemProxySettings();
    if (system.proxyEnable == 1) {
      // The result can be ignored: a failed parse leaves http empty, which the check below turns
      // into no proxy at all.
      ParseProxyServer(system.proxyServer, http, ftp);
    } else {
      http = Proxy();
    }
  }
  // An empty HTTP host clears FTP as well. This also drops the manual FTP value still held when
  // the system's proxy is switched off.
  if (record.useNoProxy || http.host.empty()) {
    http = Proxy();
    ftp = Proxy();
  }
  if (!network) return;
  network->SetUserName(record.userName.c_str());
  network->SetPassword(record.password.c_str());
  network->SetHTTPProxy(http.host.c_str(), http.port);
  network->SetFTPProxy(ftp.host.c_str(), ftp.port);
}

// Hands over the log-in only when "DontAutoUpdate" is 0 or not set and both name and password are
// present. Otherwise the proxies are not applied from here either.
void CGantrelApp::AutoLogIn() {
  if (AppProfile::GetInt("Settings\\Misc", "DontAutoUpdate", 0) != 0) return;
  if (userSettings_.userName.empty() || userSettings_.password.empty()) return;
  // A network_ that is set takes precedence over the global download manager; if that is null too,
  // the call does nothing.
  if (network_) {
    ApplyNetworkSettings(userSettings_, network_);
  } else {
    ApplyNetworkSettings(userSettings_, gDownloadManager);
  }
}

// The name and password go to OnlineManager through the class, whereas the proxies below are set
// on the one manager this adapter holds.
void ManagerNetworkAccess::SetUserName(const char* name) { OnlineManager::SetUserName(name); }
void ManagerNetworkAccess::SetPassword(const char* password) { OnlineManager::SetPassword(password); }
void ManagerNetworkAccess::SetHTTPProxy(const char* host, uint16_t port) { manager_.SetHTTPProxy(host, port); }
void ManagerNetworkAccess::SetFTPProxy(const char* host, uint16_t port) { manager_.SetFTPProxy(host, port); }

}  // namespace gantrel
