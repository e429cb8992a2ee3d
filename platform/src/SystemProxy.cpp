/*
 * Works out the proxy the system is set to use, from the registry's internet settings first and
 * from the proxy environment variables otherwise. The two sources are not mixed: a ProxyEnable
 * value in the registry, even zero, keeps the environment out. Environment values pass through
 * ProxyHostFromAddress, which cuts an address down to host and port, and are joined into the
 * "http=...;ftp=..." form.
 */
#include "platform/SystemProxy.h"

#include "platform/Registry.h"

#include <cstdlib>

namespace platform {

namespace {

std::string EnvironmentProxy(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  // A lower-case variable that is set but empty counts as unset, so the upper-case one gets its
  // turn.
  if (!value || !*value) value = std::getenv(upper);
  return value ? ProxyHostFromAddress(value) : std::string();
}

}  // namespace

std::string ProxyHostFromAddress(const std::string& address) {
  std::string rest = address;
  std::string scheme;
  if (size_t at = rest.find("://"); at != std::string::npos) {
    scheme = rest.substr(0, at);
    rest.erase(0, at + 3);
  }
  rest = rest.substr(0, rest.find('/'));
  if (size_t at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
  if (rest.empty() || rest[0] == ':') return std::string();
  if (rest.find(':') == std::string::npos && (scheme.empty() || scheme == "http" || scheme == "HTTP"))
    rest += ":80";
  return rest;
}

SystemProxySettings ReadSystemProxySettings() {
  SystemProxySettings settings;
  RegKey key = nullptr;
  if (RegOpenKey(RegCurrentUser(), kInternetSettingsKey, RegAccess::Read, &key) == RegResult::Success) {
    uint32_t enable = 0, size = sizeof enable;
    RegType type = RegType::None;
    const bool present = RegQueryValue(key, "ProxyEnable", &type, &enable, &size) == RegResult::Success &&
                         type == RegType::Dword;
    if (present) {
      settings.proxyEnable = enable;
      std::string server;
      if (RegQueryValue(key, "ProxyServer", &type, &server) == RegResult::Success && type == RegType::Text)
        settings.proxyServer = server.substr(0, kMaxProxyServerText);
    }
    RegCloseKey(key);
    if (present) return settings;
  }
  const std::string http = EnvironmentProxy("http_proxy", "HTTP_PROXY");
  const std::string ftp = EnvironmentProxy("ftp_proxy", "FTP_PROXY");
  if (http.empty() && ftp.empty()) return settings;
  settings.proxyEnable = 1;
  if (!http.empty()) settings.proxyServer = "http=" + http;
  if (!ftp.empty()) settings.proxyServer += (settings.proxyServer.empty() ? "ftp=" : ";ftp=") + ftp;
  settings.proxyServer = settings.proxyServer.substr(0, kMaxProxyServerText);
  return settings;
}

}  // namespace platform
