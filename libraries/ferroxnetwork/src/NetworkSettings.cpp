/*
 * Keeps one process-wide copy of the settings behind a mutex and hands it out by value, so a
 * caller reads a consistent snapshot; two helpers split "host:port" texts.
 */
#include "NetworkSettings.h"

#include <mutex>

namespace {
std::mutex gSettingsMutex;
NetworkSettings gSettings;
}  // namespace

NetworkSettings GetNetworkSettings() {
  std::lock_guard<std::mutex> guard(gSettingsMutex);
  return gSettings;
}

void SetNetworkSettings(const NetworkSettings& settings) {
  std::lock_guard<std::mutex> guard(gSettingsMutex);
  gSettings = settings;
}

std::string HostSettingName(const std::string& setting) {
  const size_t colon = setting.rfind(':');
  return colon == std::string::npos ? setting : setting.substr(0, colon);
}

// 0 stands for no usable port. The limit is tested after each digit, so port cannot overflow:
// "h:70000" reaches 7000, then 70000, and gives 0.
uint16_t HostSettingPort(const std::string& setting) {
  const size_t colon = setting.rfind(':');
  if (colon == std::string::npos) return 0;
  unsigned long port = 0;
  for (size_t i = colon + 1; i < setting.size(); ++i) {
    if (setting[i] < '0' || setting[i] > '9') return 0;
    port = port * 10 + static_cast<unsigned long>(setting[i] - '0');
    if (port > 65535) return 0;
  }
  return static_cast<uint16_t>(port);
}
