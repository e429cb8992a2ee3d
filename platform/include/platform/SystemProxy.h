#pragma once
// The system's proxy settings in the form the internet settings of the registry hold them:
// whether a proxy is on ("ProxyEnable" 1) and the server text, either "host:port" for every
// protocol or "http=host:port;ftp=host:port". They come from the current user's
// "Software\Microsoft\Windows\CurrentVersion\Internet Settings" when it holds "ProxyEnable";
// otherwise from the environment's http_proxy and ftp_proxy (lower case first, then upper
// case), which turn the proxy on and give the per-protocol text.
#include <cstdint>
#include <string>

namespace platform {

inline constexpr const char* kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Longest server text that is read (bytes).
inline constexpr size_t kMaxProxyServerText = 511;

struct SystemProxySettings {
  uint32_t proxyEnable = 0;
  std::string proxyServer;
};

SystemProxySettings ReadSystemProxySettings();

// "host:port" of a proxy address as the environment gives it ("http://user:pw@host:3128/"):
// scheme, user and path dropped; an http address without a port takes 80. Empty when no host.
std::string ProxyHostFromAddress(const std::string& address);

}  // namespace platform
